// The end of a visit whatever the line does, through the real program: the
// BBS's SIGTERM during a race, a pause or a write nobody reads, a telnet
// client killed, a socket handed over under the BBS's own terminal, the
// idle warning's colours, and the keys the horse choice does not take.
// Times are the requirements themselves (a second to end, the logo at once),
// far above what the program takes, so a loaded machine does not flake them.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "base/cp437.h"
#include "data/game_files.h"
#include "data/records.h"
#include "support/dropfile_samples.h"
#include "support/e2e.h"

namespace tv::test {
namespace {

using Steady = std::chrono::steady_clock;

int64_t MsSince(Steady::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - t).count();
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Processor time a live process has used so far.
int64_t CpuMsOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string f;
  int64_t utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    if (i == 14) utime = std::stoll(f);
    if (i == 15) stime = std::stoll(f);
  }
  return (utime + stime) * 1000 / sysconf(_SC_CLK_TCK);
}

// Processor time of every child this test process has waited for.
int64_t WaitedChildrenCpuMs() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000 +
         (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000;
}

// The caller: Jim Bond with $ 777, a bet of 40 on horse 13 in race 3 of the
// day on offer, and 20 on horse 5 in race 1 of the day run.
PlayerRecord Jim() {
  PlayerRecord p;
  p.Name = NameField("Jim Bond");
  p.ActiveFlag = 1;
  p.Purse = 777;
  p.BetAmount[3] = 40;
  p.BetHorse[3] = 13;
  p.LastBetAmount[1] = 20;
  p.LastBetHorse[1] = 5;
  return p;
}

class VisitEndEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_FAKETIME();
    dir_.PrepareTestGame();
    dir_.WritePortFile();
    for (const char* name : {"tvtrack.scn", "tvtrack.avt"}) dir_.CopyAsset(name);
    // Race day on the 24th; gate line i runs horse i. Race 1 of the day run
    // finished gates 2, 4, 1, 5, 3.
    std::string setup = "\"Sam Smith\",\"$ 5000\",1224,0,1\r\n";
    for (int gate = 1; gate <= 15; ++gate)
      setup += std::to_string(gate) + "," + std::to_string(gate) + ",5\r\n";
    dir_.Write("tvsetup.dta", setup);
    const int finish[6] = {0, 2, 4, 1, 5, 3};
    std::string r1;
    for (int p = 1; p <= 5; ++p)
      r1 += std::to_string(finish[p]) + "," + std::to_string(p) + ",50,5\r\n";
    dir_.Write("tvresult.rc1", r1);
    const std::string unrun = "0,0,0,0\r\n0,0,0,0\r\n0,0,0,0\r\n0,0,0,0\r\n0,0,0,0\r\n";
    dir_.Write("tvresult.rc2", unrun);
    dir_.Write("tvresult.rc3", unrun);
    dir_.Write("tvplayer.dta", EncodePlayer(Jim()));
  }
  void TearDown() override {
    if (HasFailure()) std::cerr << "tverror.log:\n" << dir_.Read("tverror.log");
  }

  // DOOR32.SYS for Jim: comm type and handle as given, `emulation` 1 ANSI
  // or 2 AVATAR.
  void Door32(const std::string& comm, const std::string& handle, int emulation = 1) {
    dir_.Write(
        "door32.sys",
        EditedFixture("DOOR32.SYS",
                      {{1, comm}, {2, handle}, {6, "JIM BOND"}, {10, std::to_string(emulation)}}));
  }
  RemoteCall::Options Options() { return VisitOptions(dir_, "door32.sys"); }

  // The caller's record as the file holds it: whole, with the purse and
  // the bets it had.
  void ExpectRecordKept() {
    const std::string file = dir_.Read("tvplayer.dta");
    ASSERT_EQ(file.size(), 128u);
    const PlayerRecord now = DecodePlayer(file);
    const PlayerRecord was = Jim();
    EXPECT_EQ(now.Name, was.Name);
    EXPECT_EQ(now.Purse, was.Purse);
    EXPECT_EQ(now.BetAmount, was.BetAmount);
    EXPECT_EQ(now.BetHorse, was.BetHorse);
    EXPECT_EQ(now.LastBetAmount, was.LastBetAmount);
    EXPECT_EQ(now.LastBetHorse, was.LastBetHorse);
  }

  // Past the logo towards race 1 without reading a byte, until the door's
  // writes stop: the window is full (the log's "Carrier lost" then shows
  // that the door gave up on a write). `speed` is the faked clock's.
  void PlayIntoARaceUnread(RemoteCall& c, int speed) {
    for (const char* key : {" ", "r", "1"}) {
      SleepMs(key[0] == ' ' ? 5000 / speed : 300);  // past the logo's pause
      c.Send(key);
    }
    int unread = -1;
    for (int still = 0; still < 10;) {  // half a second without a byte more
      SleepMs(50);
      const int now = c.Unread();
      still = now == unread && now > 0 ? still + 1 : 0;
      unread = now;
    }
  }

  // SIGTERM now: the door exits 0 within a second, using under 0.1 s of
  // processor time from the signal on.
  // (`signo` SIGHUP: the BBS's hang-up instead.)
  void TerminateAndExpectAPromptEnd(RemoteCall& c, const char* where, bool read = true,
                                    int signo = SIGTERM) {
    const int64_t cpu_before = CpuMsOf(c.pid());
    const int64_t children_before = WaitedChildrenCpuMs();
    const auto signalled = Steady::now();
    c.Terminate(signo);
    const int status = c.WaitExit(10000, read);
    const int64_t took = MsSince(signalled);
    const int64_t cpu = WaitedChildrenCpuMs() - children_before - cpu_before;
    std::cout << (signo == SIGTERM ? "SIGTERM " : "SIGHUP ") << where << ": exit after " << took
              << " ms, " << cpu << " ms of processor time\n";
    EXPECT_EQ(status, 0);
    EXPECT_LT(took, 1000) << where;
    EXPECT_LT(cpu, 100) << where;
  }

  GameDir dir_;
};

TEST_F(VisitEndEndToEnd, SigtermDuringARaceEndsTheVisitAtOnceInAnsiAndAvatar) {
  for (const int emulation : {1, 2}) {
    SCOPED_TRACE(emulation == 1 ? "ANSI" : "AVATAR");
    dir_.Write("tvplayer.dta", EncodePlayer(Jim()));
    Door32("0", "-1", emulation);
    RemoteCall c(Options());
    ASSERT_TRUE(c.WaitForScreen("Press a key...")) << c.Stderr();
    c.Send(" ");
    ASSERT_TRUE(c.WaitForScreen("Main Menu"));
    c.Send("r");
    ASSERT_TRUE(c.WaitForScreen("Race Results"));
    c.Send("1");
    ASSERT_TRUE(c.WaitFor("OFF!"));
    SleepMs(500);  // the horses are running
    ASSERT_EQ(c.Received().find("Sorry, you lost your bet!"), std::string::npos);
    TerminateAndExpectAPromptEnd(c,
                                 emulation == 1 ? "during an ANSI race" : "during an AVATAR race");
    // The line took the farewell.
    EXPECT_NE(c.Received().find("Returning you back to the board, please wait..."),
              std::string::npos);
    EXPECT_EQ(c.Stderr(), "");
    ExpectRecordKept();
  }
}

TEST_F(VisitEndEndToEnd, SigtermDuringTheLogoPauseEndsTheVisitAtOnce) {
  Door32("0", "-1");
  RemoteCall c(Options());
  ASSERT_TRUE(c.WaitFor("ver 1.50")) << c.Stderr();
  ASSERT_EQ(c.Received().find("Press a key..."), std::string::npos) << "the pause had ended";
  TerminateAndExpectAPromptEnd(c, "during the logo pause");
  ExpectRecordKept();
}

// The caller's socket is never read: its window fills and the door's writes
// stop. The BBS's SIGTERM, or its SIGHUP, still cuts the blocked write short
// and ends the visit within a second; the farewell is dropped, the record
// kept.
TEST_F(VisitEndEndToEnd, SigtermEndsAVisitWhoseCallerReadsNothing) {
  for (const int signo : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signo == SIGTERM ? "SIGTERM" : "SIGHUP");
    std::remove(dir_.Path("tverror.log").c_str());
    dir_.Write("tvplayer.dta", EncodePlayer(Jim()));
    Door32("0", "-1");
    RemoteCall::Options o = Options();
    o.tcp = true;
    o.window = 2048;
    RemoteCall c(o);
    PlayIntoARaceUnread(c, 1);
    TerminateAndExpectAPromptEnd(c, "with the caller's socket unread", /*read=*/false, signo);
    const std::string log = dir_.Read("tverror.log");
    EXPECT_NE(log.find("Carrier lost"), std::string::npos) << log;
    ExpectRecordKept();
  }
}

// A caller who stops reading holds the door no longer than the write limit
// (30 s, ten times faster here): then the visit ends as a lost carrier.
TEST_F(VisitEndEndToEnd, ACallerWhoStopsReadingIsDroppedAtTheWriteLimit) {
  Door32("0", "-1");
  RemoteCall::Options o = Options();
  o.env = FakeTimeEnv("2026-12-22 12:00:00", 10);
  o.tcp = true;
  o.window = 2048;
  const auto start = Steady::now();
  RemoteCall c(o);
  PlayIntoARaceUnread(c, 10);
  const int status = c.WaitExit(30000, /*read=*/false);
  const int64_t took = MsSince(start);
  std::cout << "a caller who stopped reading: the visit ended " << took
            << " ms after its start (ten times fast)\n";
  EXPECT_EQ(status, 0);
  EXPECT_GT(took, 3000) << "dropped before the limit";
  const std::string log = dir_.Read("tverror.log");
  EXPECT_NE(log.find("Carrier lost error # 155"), std::string::npos) << log;
  ExpectRecordKept();
}

// A caller behind Debian's telnet client whose client is killed: the
// socket closes and the door ends within a second, "Carrier lost" logged.
TEST_F(VisitEndEndToEnd, KillingTheTelnetClientEndsTheVisitWithinASecond) {
  struct Place {
    const char* name;
    std::vector<std::pair<std::string, std::string>> keys_then_text;
  };
  const Place places[] = {
      {"at the menu", {}},
      {"at the stake prompt",
       {{"b", "]uit to Main Menu"},
        {"2", "Race 2 Window"},
        {"3", "Correct? (Y/n)"},
        {"y", "Place your bet (zero aborts) :"}}},
      {"during a race", {{"r", "Race Results"}, {"1", "OFF!"}}},
  };
  for (const Place& place : places) {
    SCOPED_TRACE(place.name);
    std::remove(dir_.Path("tverror.log").c_str());
    dir_.Write("tvplayer.dta", EncodePlayer(Jim()));
    Door32("2", "7");
    Listener listener;
    TmuxGame client(dir_.path(),
                    TmuxGame::Program({"telnet", "127.0.0.1", std::to_string(listener.port())}));
    const int connection = listener.Accept(10000);
    ASSERT_GE(connection, 0) << client.Screen();
    RemoteCall::Options o = Options();
    o.connection = connection;
    o.socket_fd = 7;
    RemoteCall door(o);
    ASSERT_TRUE(client.WaitFor("Press a key...")) << client.Screen() << door.Stderr();
    client.SendText(" ");
    ASSERT_TRUE(client.WaitFor("Main Menu")) << client.Screen();
    for (const auto& [keys, text] : place.keys_then_text) {
      client.SendText(keys);
      ASSERT_TRUE(client.WaitFor(text)) << client.Screen();
    }
    const auto killed = Steady::now();
    client.Terminate(SIGKILL);
    const int status = door.WaitExit(10000);
    const int64_t took = MsSince(killed);
    std::cout << "telnet client killed " << place.name << ": exit after " << took << " ms\n";
    EXPECT_EQ(status, 0);
    EXPECT_LT(took, 1000);
    const std::string log = dir_.Read("tverror.log");
    EXPECT_NE(log.find("Carrier lost error # 155"), std::string::npos) << log;
    ExpectRecordKept();
  }
}

// The BBS hands over a socket and starts the door on a pseudo-terminal of
// its own, 24 rows high: the door writes nothing there (no local copy, no
// status line, no size warning) and the logo reaches the caller at once.
TEST_F(VisitEndEndToEnd, AHandedSocketLeavesTheBbsTerminalAloneAndTheLogoComesAtOnce) {
  Door32("0", "7");
  const auto start = Steady::now();
  PtyCall door(dir_.path(), {dir_.Path("door32.sys")}, FakeTimeEnv("2026-12-22 12:00:00"),
               PtyCall::Options{24, 7});
  ASSERT_TRUE(door.WaitForSocket("ver 1.50")) << door.Received();
  const int64_t logo_ms = MsSince(start);
  std::cout << "logo over the handed socket after " << logo_ms << " ms\n";
  EXPECT_LT(logo_ms, 1000) << "the old size check alone took 3.5 s";
  ASSERT_TRUE(door.WaitForSocket("Press a key..."));
  // Through a visit to its end: the menu, the quit, the farewell.
  door.SendSocket(" ");
  ASSERT_TRUE(door.WaitForSocket("Main Menu"));
  door.SendSocket("qy");
  ASSERT_TRUE(door.WaitForSocket("Returning you back to the board, please wait..."));
  EXPECT_EQ(door.WaitExit(10000), 0);
  EXPECT_EQ(door.Received(), "") << "the BBS's terminal was written to";
}

// A local game under tmux: at the race results' "Press a key..." the
// caller's colours are black on black; the idle warning still shows.
TEST_F(VisitEndEndToEnd, TheIdleWarningAtTheRaceResultsIsReadable) {
  TmuxGame t(dir_.path(), {"LOCAL", "--idle=2"}, FakeTimeEnv("2026-12-22 12:00:00", 20));
  ASSERT_TRUE(SignInToMenu(t, "jim bond"));
  if (HasFatalFailure()) return;
  t.SendText("r");
  ASSERT_TRUE(t.WaitFor("Race Results")) << t.Screen();
  t.SendText("1");
  ASSERT_TRUE(t.WaitFor("Sorry, you lost your bet!", 30000)) << t.Screen();
  const std::string warning = "Are you still there? Press a key, or the game ends in a minute.";
  ASSERT_TRUE(t.WaitFor(warning, 30000)) << t.Screen();
  const ScreenModel shown = t.ColouredScreen();
  ASSERT_EQ(shown.Row(25).substr(0, warning.size()), warning) << shown.Text();
  for (int col = 1; col <= static_cast<int>(warning.size()); ++col) {
    const unsigned char a = shown.Attr(25, col);
    ASSERT_NE(a & 0x07, (a >> 4) & 0x07) << "column " << col << " is drawn unreadable";
  }
  t.Terminate();
  EXPECT_TRUE(t.WaitExit());
}

// Up, F1 and PgDn typed together at the horse choice are no answer: no
// message, no pause; the gate typed after them is taken at once.
TEST_F(VisitEndEndToEnd, CursorAndFunctionKeysAtTheHorseChoiceAreIgnored) {
  TmuxGame t(dir_.path(), {"LOCAL"}, FakeTimeEnv("2026-12-22 12:00:00"));
  ASSERT_TRUE(SignInToMenu(t, "jim bond"));
  if (HasFatalFailure()) return;
  t.SendText("b");
  ASSERT_TRUE(t.WaitFor("]uit to Main Menu")) << t.Screen();
  t.SendText("2");
  ASSERT_TRUE(t.WaitFor("] of horse, or [Q]uit:")) << t.Screen();
  const auto typed = Steady::now();
  t.SendBytes("\x1b[A\x1bOP\x1b[6~3");  // Up, F1, PgDn and gate 3, in one write
  ASSERT_TRUE(t.WaitFor("Correct? (Y/n)")) << t.Screen();
  const int64_t took = MsSince(typed);
  std::cout << "gate taken after the keys in " << took << " ms\n";
  EXPECT_LT(took, 1000) << "a pause was charged";
  EXPECT_EQ(t.Screen().find("You must choose"), std::string::npos) << t.Screen();
  t.SendText("n");
  ASSERT_TRUE(t.WaitFor("] of horse, or [Q]uit:")) << t.Screen();
  // A wrong character still gets its message.
  t.SendText("x");
  ASSERT_TRUE(t.WaitFor("You must choose a number between 1 and 5.")) << t.Screen();
  t.Terminate();
  EXPECT_TRUE(t.WaitExit());
}

}  // namespace
}  // namespace tv::test
