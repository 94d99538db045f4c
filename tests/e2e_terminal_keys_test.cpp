// A caller's terminal keys through the real program: cursor, editing and
// function keys arrive as escape sequences, each in one write as a terminal
// sends it, over pipes (the BBS's standard input and output) and over a
// pseudo-terminal that is the door's controlling terminal. Their letters
// and digits must never act as keys.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <iostream>
#include <memory>
#include <string>

#include "data/game_files.h"
#include "support/e2e.h"

namespace tv::test {
namespace {

// Every key of a PC keyboard's cursor, editing and function blocks as xterm,
// VT and ANSI-BBS terminals send it, with modifiers. Their last bytes are
// menu letters (A B C D H F P Q R S) and digits, enough to run an entry if
// any were read as typed. Then Alt (Esc and the key) with the mode
// question's answers, the menu's letters and a gate.
const char* const kSequences[] = {
    "\x1b[A",    "\x1b[B",    "\x1b[C",    "\x1b[D",    "\x1bOA",    "\x1bOB",     "\x1bOC",
    "\x1bOD",    "\x1b[H",    "\x1b[F",    "\x1bOH",    "\x1bOF",    "\x1b[1~",    "\x1b[4~",
    "\x1b[2~",   "\x1b[3~",   "\x1b[5~",   "\x1b[6~",   "\x1bOP",    "\x1bOQ",     "\x1bOR",
    "\x1bOS",    "\x1b[15~",  "\x1b[17~",  "\x1b[18~",  "\x1b[19~",  "\x1b[20~",   "\x1b[21~",
    "\x1b[23~",  "\x1b[24~",  "\x1b[1;5A", "\x1b[1;2B", "\x1b[1;3C", "\x1b[1;6D",  "\x1b[1;5H",
    "\x1b[1;2F", "\x1b[1;2P", "\x1b[1;5S", "\x1b[3;5~", "\x1b[6;2~", "\x1b[15;2~", "\x1b[24;5~",
    "\033a",     "\033v",     "\033V",     "\033q",     "\033b",     "\033h",      "\033r",
    "\033s",     "\033d",     "\033i",     "\0331",
};

// Lets whatever the door would do with a key happen (well past the wait
// for the rest of an escape sequence).
template <class Call>
void Settle(Call& c) {
  for (int i = 0; i < 14; ++i) {
    c.Received();
    ::usleep(50000);
  }
}

// Types every sequence, one write each, a moment apart as keys are, and
// checks that the door sent nothing: no entry ran, the screen is as it was.
template <class Call>
void EveryKeyChangesNothing(Call& c) {
  Settle(c);
  const std::string before = c.Received();
  const std::string screen = c.Screen().Text();
  std::string acted;  // the sequences after which bytes came, for the report
  for (const char* sequence : kSequences) {
    const size_t had = c.Received().size();
    c.Send(sequence);
    ::usleep(20000);
    if (c.Received().size() != had) acted += testing::PrintToString(std::string(sequence)) + " ";
  }
  Settle(c);
  EXPECT_EQ(c.Received().size(), before.size())
      << "after " << acted << "the door sent "
      << testing::PrintToString(c.Received().substr(std::min(before.size(), c.Received().size())));
  EXPECT_EQ(c.Screen().Text(), screen);
}

class TerminalKeys : public testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_FAKETIME();
    dir_.PrepareTestGame();
    dir_.WritePortFile();
  }
  // A DOOR.SYS for Jim Bond; without "GR" on line 20 the caller is asked
  // for the terminal mode.
  void DoorSys(const std::string& graphics) {
    dir_.Write("door.sys", DoorSysFor("JIM BOND", 60, graphics));
  }
  void RaceDayOn(const std::string& mmdd) {
    std::string setup = "\"Sam Smith\",\"$ 5000\"," + mmdd + ",0,1\r\n";
    for (int i = 1; i <= 15; ++i) setup += std::to_string(i) + "," + std::to_string(i) + ",5\r\n";
    dir_.Write("tvsetup.dta", setup);
  }
  // Twice as fast, to shorten the logo's pause; a visit still ends well
  // before the clock's first minute, which would redraw the minutes left.
  std::vector<std::string> Env() const { return FakeTimeEnv("2026-12-22 12:00:00", 2); }
  std::unique_ptr<RemoteCall> Pipes() {
    RemoteCall::Options o;
    o.cwd = dir_.path();
    o.args = {dir_.Path("door.sys")};
    o.env = Env();
    o.pipes = true;
    return std::make_unique<RemoteCall>(o);
  }
  std::unique_ptr<PtyCall> Pty() {
    return std::make_unique<PtyCall>(dir_.path(), std::vector<std::string>{dir_.Path("door.sys")},
                                     Env());
  }
  void TearDown() override {
    if (HasFailure()) std::cerr << "tverror.log:\n" << dir_.Read("tverror.log");
  }

  template <class Call>
  void AtTheModeQuestionMenuAndBettingWindow(Call& c) {
    ASSERT_TRUE(c.WaitForScreen("<Q>uit")) << c.Screen().Text();
    EveryKeyChangesNothing(c);
    c.Send("a");
    ASSERT_TRUE(c.WaitForScreen("Press a key...")) << c.Screen().Text();

    // At the logo's prompt a sequence is one key, and the menu comes: its
    // letter does not go on to open the betting window.
    c.Send("\x1b[B");
    ASSERT_TRUE(c.WaitForScreen("Main Menu")) << c.Screen().Text();
    Settle(c);
    EXPECT_FALSE(c.Screen().Contains("Betting Window")) << c.Screen().Text();
    ASSERT_TRUE(c.Screen().Contains("iew Bet Statistics")) << c.Screen().Text();

    EveryKeyChangesNothing(c);
    c.Send("b");
    ASSERT_TRUE(c.WaitForScreen("Betting Window")) << c.Screen().Text();
    ASSERT_TRUE(c.WaitForScreen("]uit to Main Menu")) << c.Screen().Text();

    EveryKeyChangesNothing(c);
    c.Send("1");
    ASSERT_TRUE(c.WaitForScreen("Race 1 Window")) << c.Screen().Text();
    ASSERT_TRUE(c.WaitForScreen("]uit:")) << c.Screen().Text();
    c.Send("3");
    ASSERT_TRUE(c.WaitForScreen("Correct? (Y/n)")) << c.Screen().Text();
    c.Send("y");
    ASSERT_TRUE(c.WaitForScreen("Place your bet (zero aborts) :")) << c.Screen().Text();
    // The stake is typed digit by digit: no digit of a sequence joins it.
    EveryKeyChangesNothing(c);
    c.Send("0\r");
    ASSERT_TRUE(c.WaitForScreen("]uit to Main Menu")) << c.Screen().Text();
    c.Send("q");
    ASSERT_TRUE(c.WaitForScreen("iew Bet Statistics")) << c.Screen().Text();
    c.Send("q");
    ASSERT_TRUE(c.WaitForScreen("You want to quit? (y/N)")) << c.Screen().Text();
    c.Send("y");
    ASSERT_TRUE(c.WaitForScreen("Returning you back to the board, please wait..."))
        << c.Screen().Text();
    EXPECT_EQ(c.WaitExit(10000), 0);
  }

  template <class Call>
  void EscStopsTheRace(Call& c) {
    ASSERT_TRUE(c.WaitForScreen("Press a key...")) << c.Screen().Text();
    c.Send(" ");
    ASSERT_TRUE(c.WaitForScreen("View the races now?")) << c.Screen().Text();
    c.Send("y");
    ASSERT_TRUE(c.WaitForScreen("Race Results")) << c.Screen().Text();
    c.Send("1");
    ASSERT_TRUE(c.WaitForScreen("[Esc] to abort")) << c.Screen().Text();
    c.Send("\x1b");
    ASSERT_TRUE(c.WaitForScreen("Press a key...", 5000)) << c.Screen().Text();
    // The finishing order was not reached: the horses were stopped on the
    // track.
    std::string order;
    for (int row = 12; row <= 16; ++row) order += static_cast<char>(c.Screen().Char(row, 49));
    EXPECT_NE(order, "31524") << c.Screen().Text();
    EXPECT_TRUE(c.Screen().Contains("Sorry, you lost your bet!")) << c.Screen().Text();
    c.Send(" ");
    ASSERT_TRUE(c.WaitForScreen("]uit to Main Menu")) << c.Screen().Text();
    c.Send("q");
    ASSERT_TRUE(c.WaitForScreen("Main Menu")) << c.Screen().Text();
    c.Send("qy");
    ASSERT_TRUE(c.WaitForScreen("Returning you back to the board, please wait..."))
        << c.Screen().Text();
    EXPECT_EQ(c.WaitExit(10000), 0);
  }

  GameDir dir_;
};

TEST_F(TerminalKeys, NoKeySequenceActsAtTheModeQuestionTheMenuOrInTheBettingWindow) {
  DoorSys("NG");
  RaceDayOn("1223");
  {
    SCOPED_TRACE("pipes");
    auto c = Pipes();
    AtTheModeQuestionMenuAndBettingWindow(*c);
  }
  {
    SCOPED_TRACE("pseudo-terminal");
    auto c = Pty();
    AtTheModeQuestionMenuAndBettingWindow(*c);
  }
  EXPECT_FALSE(dir_.Exists("tverror.log"));
}

// The last race day's results: race 1 finished gates 2, 4, 1, 5, 3; the
// caller bet 20 on gate 5.
TEST_F(TerminalKeys, ALoneEscFromTheCallerStopsTheRace) {
  DoorSys("GR");
  RaceDayOn("1224");
  const int finish[6] = {0, 2, 4, 1, 5, 3};
  const int odds[6] = {0, 9, 3, 12, 5, 4};
  std::string r1, r3;
  for (int p = 1; p <= 5; ++p) {
    r1 += std::to_string(finish[p]) + "," + std::to_string(p) + ",50," + std::to_string(odds[p]) +
          "\r\n";
    r3 += std::to_string(10 + p) + "," + std::to_string(10 + p) + ",50,5\r\n";
  }
  dir_.Write("tvresult.rc1", r1);
  dir_.Write("tvresult.rc2", "0,0,0,0\r\n0,0,0,0\r\n0,0,0,0\r\n0,0,0,0\r\n0,0,0,0\r\n");
  dir_.Write("tvresult.rc3", r3);
  dir_.CopyAssets({"tvtrack.scn"});
  for (int run = 0; run < 2; ++run) {
    PlayerRecord p;
    p.Name = NameField("Jim Bond");
    p.ActiveFlag = 1;
    p.LastBetAmount[1] = 20;
    p.LastBetHorse[1] = 5;
    dir_.Write("tvplayer.dta", EncodePlayer(p));
    if (run == 0) {
      SCOPED_TRACE("pipes");
      auto c = Pipes();
      EscStopsTheRace(*c);
    } else {
      SCOPED_TRACE("pseudo-terminal");
      auto c = Pty();
      EscStopsTheRace(*c);
    }
  }
  EXPECT_FALSE(dir_.Exists("tverror.log"));
}

}  // namespace
}  // namespace tv::test
