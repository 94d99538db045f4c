// Watching races through the real program: a local game under tmux at 80 by
// 25 in a game directory with a known last race day.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "base/cp437.h"
#include "base/money_date.h"
#include "data/game_files.h"
#include "data/records.h"
#include "support/assets.h"
#include "support/e2e.h"

namespace tv::test {
namespace {

// The name of horse `index` in the supplied horse list.
std::string HorseName(int index) {
  std::istringstream in(Asset("tvhorses.dta"));
  std::string line;
  for (int i = 1; i <= index; ++i) std::getline(in, line);
  const size_t open = line.find('"');
  return line.substr(open + 1, line.find('"', open + 1) - open - 1);
}

// The characters of a captured row (UTF-8) one per column.
std::vector<std::string> Columns(const std::string& row) {
  std::vector<std::string> cols;
  for (size_t i = 0; i < row.size();) {
    size_t n = 1;
    const auto c = static_cast<unsigned char>(row[i]);
    if (c >= 0xf0)
      n = 4;
    else if (c >= 0xe0)
      n = 3;
    else if (c >= 0xc0)
      n = 2;
    cols.push_back(row.substr(i, n));
    i += n;
  }
  return cols;
}

// `len` columns of row `row` from column `col`, as CP437 text shown in UTF-8.
std::string TextAt(TmuxGame& t, int row, int col, int len) {
  const auto cols = Columns(t.Row(row));
  std::string out;
  for (int c = col; c < col + len; ++c)
    out += c - 1 < static_cast<int>(cols.size()) ? cols[c - 1] : " ";
  return out;
}

std::string Shown(const std::string& cp437) { return Cp437TextToUtf8(cp437); }

// Race 1: gate horses 1..5 at odds 9, 3, 12, 5, 4; gate 2 won, then gates 4,
// 1, 5 and 3. Race 2 was never run. Race 3: horses 11..15 home in gate order
// at odds 7, 5, 6, 8, 10.
constexpr int kOdds[6] = {0, 9, 3, 12, 5, 4};
constexpr int kOdds3[6] = {0, 7, 5, 6, 8, 10};

class RaceViewerEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_FAKETIME();
    for (const char* name : {"tvhorses.dta", "tvjocks.dta", "raceseed.dta", "tvroutes.dta",
                             "tvtrack.scn", "tvtrack.avt", "tvplayer.doc"})
      if (!Asset(name).empty()) dir_.CopyAsset(name);
    // The menu and logo pictures, or plain ones while they are not supplied.
    for (const char* name : {"tvlogo.scn", "tvmenu.scn"}) {
      if (!Asset(name).empty())
        dir_.CopyAsset(name);
      else
        dir_.Write(name, "\x1b[2J\x1b[H\r\n");
    }
    dir_.WritePortFile("38400");
    dir_.Write("tvconfig.dta", "Test BBS\r\nSam\r\nSmith\r\n\r\n\r\n\r\n\r\n\r\n1\r\n");
    std::string setup = "\"Sam Smith\",\"$ 5000\",1224,0,1\r\n";
    for (int gate = 1; gate <= 15; ++gate)
      setup += std::to_string(gate) + "," + std::to_string(gate) + ",5\r\n";
    dir_.Write("tvsetup.dta", setup);
    const int finish1[6] = {0, 2, 4, 1, 5, 3};
    std::string r1, r3;
    for (int p = 1; p <= 5; ++p) {
      r1 += std::to_string(finish1[p]) + "," + std::to_string(p) + ",50," +
            std::to_string(kOdds[p]) + "\r\n";
      r3 += std::to_string(10 + p) + "," + std::to_string(10 + p) + ",50," +
            std::to_string(kOdds3[p]) + "\r\n";
    }
    dir_.Write("tvresult.rc1", r1);
    dir_.Write("tvresult.rc2", "0,0,0,0\r\n0,0,0,0\r\n0,0,0,0\r\n0,0,0,0\r\n0,0,0,0\r\n");
    dir_.Write("tvresult.rc3", r3);
  }

  // The caller's record: no open bets, these stakes on the last race day.
  void Player(std::array<int, 4> stake, std::array<int, 4> horse) {
    PlayerRecord p;
    p.Name = NameField("Jim Bond");
    p.ActiveFlag = 1;
    for (int r = 1; r <= 3; ++r) {
      p.LastBetAmount[r] = static_cast<int16_t>(stake[r]);
      p.LastBetHorse[r] = static_cast<int16_t>(horse[r]);
    }
    dir_.Write("tvplayer.dta", EncodePlayer(p));
  }

  // Signs in and answers the offer to view the races (or goes to R).
  void Start(TmuxGame& t, bool offer) {
    ASSERT_TRUE(SignIn(t, "jim bond"));
    t.SendText(" ");
    if (offer) {
      ASSERT_TRUE(t.WaitFor("View the races now?")) << t.Screen();
      t.SendText("Y");
    } else {
      ASSERT_TRUE(t.WaitFor("Main Menu")) << t.Screen();
      t.SendText("R");
    }
    ASSERT_TRUE(t.WaitFor("Race Results")) << t.Screen();
  }

  std::string Digits(TmuxGame& t) {
    std::string d;
    for (int row = 12; row <= 16; ++row) d += TextAt(t, row, 49, 1);
    return d;
  }

  void TearDown() override {
    if (HasFailure()) std::cerr << "tverror.log:\n" << dir_.Read("tverror.log");
  }

  GameDir dir_;
};

TEST_F(RaceViewerEndToEnd, WatchingRacesEndsInTheStoredOrderAndPays) {
  // 5 on race 1's winner at 3:1, 3 on race 3's second at 5:1 (horse 12).
  Player({0, 5, 0, 3}, {0, 2, 0, 12});
  TmuxGame t(dir_.path(), {"LOCAL"}, FakeTimeEnv("2026-12-22 12:00:00", 4));
  Start(t, true);
  EXPECT_EQ(TextAt(t, 5, 53, 1), Shown("\xfb"));
  EXPECT_EQ(TextAt(t, 6, 53, 1), " ");
  EXPECT_EQ(TextAt(t, 7, 53, 1), Shown("\xfb"));

  t.SendText("2");
  ASSERT_TRUE(t.WaitFor("That race hasn't been run!")) << t.Screen();
  EXPECT_EQ(TextAt(t, 12, 36, 26), "That race hasn't been run!");

  t.SendText("1");
  ASSERT_TRUE(t.WaitFor("Press a key...", 30000)) << t.Screen();
  EXPECT_EQ(TextAt(t, 1, 44, 11), "Smith Downs");
  EXPECT_EQ(Digits(t), "31524");
  EXPECT_EQ(TextAt(t, 6, 27, 7) + TextAt(t, 6, 34, static_cast<int>(HorseName(2).size())),
            "Win  : " + HorseName(2));
  EXPECT_EQ(TextAt(t, 7, 34, static_cast<int>(HorseName(4).size())), HorseName(4));
  EXPECT_EQ(TextAt(t, 8, 34, static_cast<int>(HorseName(1).size())), HorseName(1));
  EXPECT_EQ(TextAt(t, 6, 27, 7) + TextAt(t, 7, 27, 7) + TextAt(t, 8, 27, 7),
            "Win  : Place: Show : ");
  EXPECT_EQ(TextAt(t, 3, 35, 30), "     You won $" + FormatMoney(15) + "!     ");
  EXPECT_EQ(TextAt(t, 19, 53, 4), " 9:1");
  EXPECT_EQ(TextAt(t, 21, 52, 5), " 12:1");
  EXPECT_EQ(TextAt(t, 20, 62, 3), "$ 5");

  t.SendText(" ");
  ASSERT_TRUE(t.WaitFor("]uit to Main Menu")) << t.Screen();
  EXPECT_EQ(TextAt(t, 6, 53, 1), Shown("\xfb"));
  EXPECT_EQ(TextAt(t, 8, 53, 1), Shown("\xfb"));
  t.SendText("2");
  ASSERT_TRUE(t.WaitFor("That race hasn't been run!")) << t.Screen();
  EXPECT_EQ(TextAt(t, 3, 36, 26), "That race hasn't been run!");
  t.SendText("3");
  ASSERT_TRUE(t.WaitFor("Press a key...", 30000)) << t.Screen();
  EXPECT_EQ(Digits(t), "12345");
  EXPECT_EQ(TextAt(t, 3, 35, 30), "     You won $" + FormatMoney(8) + "!     ");
  t.SendText(" ");
  ASSERT_TRUE(t.WaitFor("]uit to Main Menu")) << t.Screen();
  t.SendText("Q");
  ASSERT_TRUE(t.WaitFor("Main Menu")) << t.Screen();
  t.Terminate();
  EXPECT_TRUE(t.WaitExit());
}

TEST_F(RaceViewerEndToEnd, EscStopsTheRaceAndALosingBetLoses) {
  // 20 on race 1's fourth horse (gate 5).
  Player({0, 20, 0, 0}, {0, 5, 0, 0});
  TmuxGame t(dir_.path(), {"LOCAL"}, FakeTimeEnv("2026-12-22 12:00:00", 2));
  Start(t, true);
  t.SendText("1");
  ASSERT_TRUE(t.WaitFor("[Esc] to abort")) << t.Screen();
  t.SendKey("Escape");
  ASSERT_TRUE(t.WaitFor("Press a key...", 30000)) << t.Screen();
  EXPECT_NE(Digits(t), "31524");  // stopped before the horses were home
  EXPECT_EQ(TextAt(t, 11, 43, 14), Shown(std::string(6, '\xcd') + "\xd1" + std::string(7, '\xcd')));
  EXPECT_EQ(TextAt(t, 3, 37, 25), "Sorry, you lost your bet!");
  EXPECT_EQ(TextAt(t, 6, 27, 7), "Win  : ");
  t.SendText(" ");
  ASSERT_TRUE(t.WaitFor("]uit to Main Menu")) << t.Screen();
  t.SendText("Q");
  ASSERT_TRUE(t.WaitFor("Main Menu")) << t.Screen();
  t.SendText("R");
  ASSERT_TRUE(t.WaitFor("Race Results")) << t.Screen();
  t.SendText("3");
  ASSERT_TRUE(t.WaitFor("Press a key...", 30000)) << t.Screen();
  EXPECT_EQ(TextAt(t, 3, 33, 33), "Nothing ventured, nothing gained!");
  t.Terminate();
  EXPECT_TRUE(t.WaitExit());
}

// The lines of a transcript, split at CR LF.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(text.substr(at, end - at));
  lines.push_back(text.substr(at));
  return lines;
}

// A caller who signs in by DOOR.SYS, watches race 1 (5 on the winner)
// through the offer and leaves the game: `answer` is the key for the
// terminal mode question, or "" when DOOR.SYS says ANSI. `wait` is what a
// step waits for: a screen's text, or the bytes themselves.
template <typename Call, typename Wait>
void WatchRaceOneAndLeave(Call& c, Wait wait, const std::string& answer) {
  if (!answer.empty()) {
    ASSERT_TRUE(wait("<Q>uit"));
    c.Send(answer);
  }
  ASSERT_TRUE(wait("Press a key..."));
  c.Send(" ");
  ASSERT_TRUE(wait("View the races now?"));
  c.Send("Y");
  ASSERT_TRUE(wait("Race Results"));
  c.Send("1");
  ASSERT_TRUE(wait("Pays BET x ODDS"));
  c.Send(" ");
  ASSERT_TRUE(wait("uit to Main Menu"));
  c.Send("Q");
  ASSERT_TRUE(wait("Main Menu"));
  c.Send("Q");
  ASSERT_TRUE(wait("You want to quit?"));
  c.Send("Y");
  ASSERT_TRUE(wait("Returning you back to the board"));
}

TEST_F(RaceViewerEndToEnd, AnAsciiCallerGetsNoByteAboveSevenFAndSeesTheRace) {
  struct Case {
    const char* graphics;  // DOOR.SYS line 20
    const char* answer;    // the terminal mode question's key
  };
  for (const Case& k : {Case{"GR", ""}, Case{"NG", "V"}}) {
    SCOPED_TRACE(k.graphics);
    for (const char* name : {"tvlogo.avt", "tvmenu.avt"}) dir_.CopyAsset(name);
    Player({0, 5, 0, 0}, {0, 2, 0, 0});
    dir_.Write("door.sys", DoorSysFor("JIM BOND", 60, k.graphics));
    RemoteCall::Options o;
    o.cwd = dir_.path();
    o.args = {dir_.Path("door.sys"), "--ascii"};
    o.env = FakeTimeEnv("2026-12-22 12:00:00", 4);
    RemoteCall c(o);
    WatchRaceOneAndLeave(
        c, [&](const char* text) { return c.WaitForScreen(text, 30000); }, k.answer);
    EXPECT_EQ(c.WaitExit(), 0);
    const std::string& got = c.Received();
    const auto high = std::find_if(got.begin(), got.end(),
                                   [](char b) { return static_cast<unsigned char>(b) > 0x7f; });
    EXPECT_EQ(high, got.end()) << "byte " << (high - got.begin()) << " of " << got.size();
    // The track and the race as drawn, in ASCII: the finishers' digits, the
    // winner, the pay line's division sign and the finish line.
    ScreenModel race;
    race.Feed(got.substr(0, got.find("Press a key...", got.find("Pays BET x ODDS"))));
    std::string digits;
    for (int row = 12; row <= 16; ++row) digits += static_cast<char>(race.Char(row, 49));
    EXPECT_EQ(digits, "31524") << race.Text();
    EXPECT_TRUE(race.Contains("Win  : " + HorseName(2))) << race.Text();
    EXPECT_TRUE(race.Contains("Pays BET x ODDS / 2")) << race.Text();
    EXPECT_TRUE(race.Contains("------+-------")) << race.Text();
    EXPECT_TRUE(race.Contains("You won $" + FormatMoney(15))) << race.Text();
  }
}

TEST_F(RaceViewerEndToEnd, AScreenReaderHearsLinesAndTheRaceToldInSentences) {
  Player({0, 5, 0, 0}, {0, 2, 0, 0});
  dir_.Write("door.sys", DoorSysFor("JIM BOND"));
  PtyCall c(dir_.path(), {dir_.Path("door.sys"), "--reader"},
            FakeTimeEnv("2026-12-22 12:00:00", 4));
  WatchRaceOneAndLeave(
      c, [&](const char* text) { return c.WaitFor(text, 30000); }, "");
  EXPECT_EQ(c.WaitExit(15000), 0);
  const std::string& got = c.received();
  // Not a code of any kind: no ESC (ANSI), ^V (AVATAR) or ^L, nothing
  // above 0x7F; every line is text to read.
  for (const std::string& line : Lines(got)) {
    const auto odd =
        std::find_if(line.begin(), line.end(), [](char b) { return b < 0x20 || b > 0x7e; });
    EXPECT_EQ(odd, line.end()) << "in the line: " << line;
    const bool readable =
        std::any_of(line.begin(), line.end(), [](char b) { return std::isalnum(b) != 0; });
    EXPECT_TRUE(line.empty() || readable) << "stray symbols: " << line;
  }
  // The race as it runs, then the finishers in order and what the bet won.
  const std::vector<std::string> said = {
      "And they're off!",
      "At the first quarter ",
      "At the second quarter ",
      "At the third quarter ",
      "At the finish: first " + HorseName(2) + ", second " + HorseName(4) + ", third " +
          HorseName(1) + ", fourth " + HorseName(5) + ", fifth " + HorseName(3) + ".",
      "Your bet of $5 on " + HorseName(2) + " won $15.",
  };
  size_t at = 0;
  for (const std::string& sentence : said) {
    const size_t found = got.find("\r\n" + sentence, at);
    ASSERT_NE(found, std::string::npos) << sentence << "\n" << got.substr(at);
    at = found + 2;
  }
  // Every prompt is a line of its own.
  const std::vector<std::string> lines = Lines(got);
  for (const char* prompt : {"Press a key...", "View the races now? (Y/n)",
                             "You want to quit? (y/N)", "[Q]uit to Main Menu"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), prompt), lines.end()) << prompt << "\n" << got;
}

// A terminal that answers the door's questions as CTerm hears the bugle,
// CTerm's ANSI music (CSI |), once as each race it watches starts; one that
// answers as another terminal never gets the bytes. The clock runs twice as
// fast: the answers still go well within the door's wait.
TEST_F(RaceViewerEndToEnd, TheBugleReachesACtermTerminalOncePerRaceAndNoOther) {
  const std::string questions =
      "\x1b[s\x1b[255;255H\x1b[6n\x1b[255;1H\xe2\x80\x8b\x1b[6n\x1b[255;1H   \x1b[u\x1b[c";
  struct Case {
    const char* terminal;
    std::string attributes;  // its device-attributes answer
    size_t bugles;
  };
  const Case cases[] = {
      {"CTerm", "\x1b[=67;84;101;114;109;1;319c", 2},
      {"another terminal", "\x1b[?1;2c", 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.terminal);
    Player({0, 5, 0, 3}, {0, 2, 0, 12});
    dir_.Write("door.sys", DoorSysFor("JIM BOND"));
    PtyCall c(dir_.path(), {dir_.Path("door.sys")}, FakeTimeEnv("2026-12-22 12:00:00", 2));
    ASSERT_TRUE(c.WaitFor(questions)) << c.Received();
    c.Send("\x1b[25;80R\x1b[25;4R" + k.attributes);  // 80 by 25, CP437
    // Each step waits for its text in what came after the step before.
    size_t mark = 0;
    const auto step = [&](const std::string& text, const std::string& keys) {
      for (int i = 0; i < 3000; ++i) {  // a deadline of 30 s, not a measurement
        const size_t at = c.Received().find(text, mark);
        if (at != std::string::npos) {
          mark = at + text.size();
          c.Send(keys);
          return true;
        }
        ::usleep(10000);
      }
      return false;
    };
    // Each race is stopped with Esc once it is off: the bugle has sounded.
    const std::pair<const char*, const char*> steps[] = {
        {"Press a key...", " "}, {"View the races now?", "Y"}, {"Race Results", "1"},
        {"OFF!", "\x1b"},        {"Press a key...", " "},      {"uit to Main Menu", "3"},
        {"OFF!", "\x1b"},        {"Press a key...", " "},      {"uit to Main Menu", "Q"},
        {"Main Menu", "Q"},      {"You want to quit?", "Y"},
    };
    for (const auto& [text, keys] : steps) ASSERT_TRUE(step(text, keys)) << text << c.Received();
    EXPECT_EQ(c.WaitExit(15000), 0);
    const std::string& got = c.received();
    size_t bugles = 0;
    for (size_t at = got.find("\x1b[|"); at != std::string::npos; at = got.find("\x1b[|", at + 1))
      ++bugles;
    EXPECT_EQ(bugles, k.bugles);
    // Each before its race's start.
    if (k.bugles > 0) {
      const size_t first = got.find("\x1b[|");
      EXPECT_LT(first, got.find("OFF!")) << got;
    }
  }
}

}  // namespace
}  // namespace tv::test
