// A fortnight of daily race days, across a month end and a year end, on
// one game directory shared by a node whose clock is right, a node six
// months ahead and a node reset to 1970, every visit a real process under
// faketime. The correct node's caller bets each day and the first visit
// of each date runs its race day. Between them the wrong nodes' callers
// (a player of the game and a new one) sign in, see the game read-only and
// are refused at B, and each wrong node's RACEDAY exits 8: none of it
// changes a game file, so every purse and bet is what the correct node's
// visits make it. The game runs the race day of every date once and closes
// the one month that ended, on the first race day of January.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "data/game_files.h"
#include "support/e2e.h"
#include "support/fault_e2e.h"

namespace tv::test {
namespace {

constexpr const char* kNotice = "Read-only: this node's clock is wrong, so no bets.";

// Every file of the game directory but the log, which the wrong nodes'
// notes go to.
std::map<std::string, std::string> GameFilesNow(const GameDir& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = e.path().filename().string();
    if (e.is_regular_file() && name != "tverror.log" && name != "event.out")
      out[name] = dir.Read(name);
  }
  return out;
}

// Noon of the day `days` after `start` (seconds since 1970, UTC), as
// faketime takes it, and as the game writes it (MM-DD-YYYY).
std::string When(time_t start, int days, const char* format = "%Y-%m-%d 12:00:00") {
  const time_t t = start + static_cast<time_t>(days) * 86400;
  tm parts{};
  gmtime_r(&t, &parts);
  char text[32];
  strftime(text, sizeof text, format, &parts);
  return text;
}

// Pumps the line until `text` arrives after byte `from`.
bool WaitAfter(RemoteCall& c, size_t from, const std::string& text, int timeout_ms = 30000) {
  for (int waited = 0; waited < timeout_ms; waited += 20) {
    if (c.Received().find(text, from) != std::string::npos) return true;
    c.WaitFor("\x01\x02never", 20);
  }
  return false;
}

struct Call {
  std::unique_ptr<RemoteCall> line;
  std::string trouble;
  bool Fail(const std::string& step) {
    trouble = step + "\n" + line->Screen().Text() + "\n" + line->Stderr();
    line->Terminate(9);
    line->WaitExit();
    return false;
  }
};

// A caller of `node`'s DOOR.SYS on `when`, up to the main menu (passing
// the offer to view the races just run).
bool ToMenu(const GameDir& dir, const std::string& node, const std::string& when, Call& c) {
  RemoteCall::Options o;
  o.cwd = dir.path();
  // The pipes answer no question of the door's: it need not ask.
  o.args = {dir.Path(node + "/DOOR.SYS"), "--noprobe"};
  o.env = FakeTimeEnv(when, 5);
  o.env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
  o.pipes = true;
  c.line = std::make_unique<RemoteCall>(o);
  RemoteCall& l = *c.line;
  if (!WaitAfter(l, 0, "Press a key...")) return c.Fail("no logo");
  size_t at = l.Received().size();
  l.Send(" ");
  for (int waited = 0;; waited += 20) {
    const std::string& got = l.Received();
    if (got.find("View the races", at) != std::string::npos) {
      at = got.size();
      l.Send("n");
    }
    if (got.find("uit to Test BBS", at) != std::string::npos) return true;
    if (waited > 60000) return c.Fail("no menu");
    l.WaitFor("\x01\x02never", 20);
  }
}

bool Quit(Call& c) {
  RemoteCall& l = *c.line;
  size_t at = l.Received().size();
  l.Send("Q");
  if (!WaitAfter(l, at, "You want to quit?")) return c.Fail("no quit question");
  l.Send("Y");
  const int status = l.WaitExit(30000);
  if (status != 0) return c.Fail("exit status " + std::to_string(status));
  return true;
}

// The correct node's caller bets 10 on `gate` of `race`.
bool BettingVisit(const GameDir& dir, const std::string& when, int race, int gate, Call& c) {
  if (!ToMenu(dir, "right", when, c)) return false;
  RemoteCall& l = *c.line;
  const std::pair<std::string, std::string> steps[] = {{"B", "uit to Main Menu"},
                                                       {std::to_string(race), "] of horse, or ["},
                                                       {std::to_string(gate), "Correct?"},
                                                       {"Y", "Place your bet"},
                                                       {"10\r", "You wish to bet $"},
                                                       {"Y", "uit to Main Menu"},
                                                       {"Q", "uit to Test BBS"}};
  for (const auto& [keys, answer] : steps) {
    const size_t at = l.Received().size();
    l.Send(keys);
    if (!WaitAfter(l, at, answer)) return c.Fail("no \"" + answer + "\" after " + keys);
  }
  return Quit(c);
}

// A wrong node's caller: the notice on the main screen, and again at B
// instead of the betting window.
bool LookingVisit(const GameDir& dir, const std::string& node, const std::string& when, Call& c) {
  if (!ToMenu(dir, node, when, c)) return false;
  RemoteCall& l = *c.line;
  if (l.Received().find(kNotice) == std::string::npos) return c.Fail("no read-only notice");
  const size_t at = l.Received().size();
  l.Send("B");
  if (!WaitAfter(l, at, kNotice)) return c.Fail("no notice at B");
  if (l.Received().find("uit to Main Menu", at) != std::string::npos)
    return c.Fail("the betting window opened");
  return Quit(c);
}

int RaceDayRun(const GameDir& dir, const std::string& when) {
  const std::string cmd = "cd '" + dir.path() + "' && setsid -w env LD_PRELOAD='" +
                          FaketimeLibrary() + "' FAKETIME='@" + when + "' '" + TROTVANE_BINARY +
                          "' RACEDAY < /dev/null > event.out 2>&1";
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ClockFortnight, NodesSixMonthsAheadAndAt1970BesideARightOneChangeNothing) {
  REQUIRE_FAKETIME();
  const time_t start = 1797940800;  // 2026-12-22 12:00 UTC
  const time_t ahead = start + 186 * 86400;
  const time_t reset = 0;  // 1970-01-01
  GameDir dir;
  PrepareGameDir(dir, 1222, 0);
  // The game's dates: the race day before, and the last month end.
  dir.Write("tvdates.dta", "\"raceday\",\"12-21-2026\"\r\n\"monthend\",\"12-01-2026\"\r\n");
  for (const char* node : {"right", "ahead", "reset", "ahead2", "reset2"})
    mkdir(dir.Path(node).c_str(), 0755);
  dir.Write("right/DOOR.SYS", DoorSysFor("ANN RIGHT"));
  dir.Write("ahead/DOOR.SYS", DoorSysFor("ANN RIGHT"));
  dir.Write("reset/DOOR.SYS", DoorSysFor("ANN RIGHT"));
  dir.Write("ahead2/DOOR.SYS", DoorSysFor("ZED AHEAD"));
  dir.Write("reset2/DOOR.SYS", DoorSysFor("ZOE RESET"));

  int month_ends = 0;
  for (int day = 0; day < 14; ++day) {
    const std::string today = When(start, day);
    SCOPED_TRACE(today);
    const std::string final_before = dir.Read("tvfinal.txt");
    Call right;
    ASSERT_TRUE(BettingVisit(dir, today, 1 + day % 3, 1 + day % 5, right)) << right.trouble;
    // The race day of this date ran, on the right clock, once.
    const std::string dates = dir.Read("tvdates.dta");
    EXPECT_NE(dates.find("\"raceday\",\"" + When(start, day, "%m-%d-%Y") + "\""), std::string::npos)
        << dates;
    if (dir.Read("tvfinal.txt") != final_before) {
      ++month_ends;
      EXPECT_EQ(When(start, day, "%m-%d"), "01-01") << "a month closed on another day";
    }

    const std::map<std::string, std::string> before = GameFilesNow(dir);
    for (const auto& [node, from] : {std::pair{"ahead", ahead}, std::pair{"reset", reset}}) {
      const std::string when = When(from, day);
      SCOPED_TRACE(node);
      // A player of the game on one day, a new caller on the next.
      const std::string who = std::string(node) + (day % 2 == 0 ? "" : "2");
      Call c;
      ASSERT_TRUE(LookingVisit(dir, who, when, c)) << who << ": " << c.trouble;
      EXPECT_EQ(RaceDayRun(dir, when), 8) << dir.Read("event.out");
      EXPECT_NE(dir.Read("event.out")
                    .find("Clock refused: this node's date, " + When(from, day, "%m-%d-%Y")),
                std::string::npos)
          << dir.Read("event.out");
      ASSERT_EQ(GameFilesNow(dir), before) << "the wrong clock changed a game file";
    }
  }
  EXPECT_EQ(month_ends, 1);
  // Only the right node's caller plays; the wrong nodes' new callers were
  // never written.
  const std::vector<PlayerRecord> players = PlayersOf(dir.Read("tvplayer.dta"));
  ASSERT_EQ(players.size(), 1u);
  EXPECT_EQ(TrimRight(players[0].Name), "Ann Right");
  // The log holds the wrong nodes' notes and nothing else.
  const std::string log = dir.Read("tverror.log");
  EXPECT_NE(log.find("Clock refused: this node's date, 01-01-1970, is before"), std::string::npos);
  EXPECT_NE(log.find("Clock refused: this node's date, 06-26-2027, is more than 31 days"),
            std::string::npos);
  EXPECT_EQ(log.find(" error # "), std::string::npos) << log;
}

}  // namespace
}  // namespace tv::test
