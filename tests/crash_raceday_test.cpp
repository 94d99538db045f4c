// kill -9 of the real program at random moments of a race day and a month
// end with many players; the next start must work and leave every file
// whole, every bet paid once (or, at a month end, every player reset).
// TROTVANE_CRASH_RUNS sets the number of seeded runs (default 14).
#include <gtest/gtest.h>

#include <signal.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "data/game_files.h"
#include "support/e2e.h"
#include "support/fault_e2e.h"

namespace tv::test {
namespace {

constexpr int kPlayers = 20000;
const char* const kWhen = "2026-12-22 12:00:00";

std::vector<PlayerRecord> ManyBettors() {
  std::vector<PlayerRecord> players;
  for (int i = 0; i < kPlayers; ++i) {
    PlayerRecord p;
    p.Name = NameField("Player " + std::to_string(i));
    p.Purse = 100 + i % 900;
    p.ActiveFlag = 1;
    const int race = 1 + i % 3;
    p.BetAmount[race] = static_cast<int16_t>(2 + i % 300);
    p.BetHorse[race] = static_cast<int16_t>(5 * (race - 1) + 1 + i % 5);
    players.push_back(p);
  }
  PlayerRecord caller;
  caller.Name = NameField("Jim Bond");
  caller.ActiveFlag = 1;
  players.push_back(caller);
  return players;
}

RemoteCall::Options Call(const GameDir& dir) {
  RemoteCall::Options o;
  o.cwd = dir.path();
  o.args = {dir.Path("door.sys")};
  o.env = FakeTimeEnv(kWhen, 10);
  // A sanitizer build must accept libfaketime preloaded before its runtime.
  o.env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
  o.pipes = true;
  return o;
}

void SleepUs(int us) {
  timespec t{us / 1000000, (us % 1000000) * 1000L};
  while (nanosleep(&t, &t) != 0) {
  }
}

// A whole visit to the main menu, then quit; false when it never got there.
bool VisitToMenu(const GameDir& dir, std::string& why) {
  RemoteCall c(Call(dir));
  if (!c.WaitForScreen("Press a key...", 20000)) {
    why = "no logo\n" + c.Stderr();
    return false;
  }
  c.Send(" ");
  bool menu = false;
  for (int i = 0; i < 200 && !menu; ++i) {
    if (c.WaitForScreen("View the races", 50)) c.Send("n");
    menu = c.WaitForScreen("Main Menu", 50);
  }
  if (!menu) {
    why = "no menu\n" + c.Stderr();
    return false;
  }
  c.Send("q");
  c.WaitForScreen("You want to quit?");
  c.Send("y");
  const int status = c.WaitExit(20000);
  if (status != 0) {
    why = "exit status " + std::to_string(status);
    return false;
  }
  return true;
}

// What the run must leave: the race day run once, the files whole.
void ExpectRunOnce(const GameDir& dir, const std::vector<PlayerRecord>& before, int flag,
                   const std::string& what) {
  const FileMap files = ReadGameFiles(dir);
  ExpectFilesLoadWhole(files, what);
  EXPECT_FALSE(files.count("tvrace.jnl")) << what << ": the journal was left behind";
  EXPECT_FALSE(files.count("tverror.log")) << what << "\n" << files.at("tverror.log");
  ASSERT_TRUE(files.count("tvplayer.dta")) << what;
  const std::vector<PlayerRecord> after = PlayersOf(files.at("tvplayer.dta"));
  EXPECT_EQ(files.at("tvsetup.dta").find(",1222,"), std::string::npos)
      << what << ": the race day is still due";
  if (flag == 0) {
    ASSERT_EQ(after.size(), before.size()) << what;
    for (size_t i = 0; i < before.size(); ++i) {
      SCOPED_TRACE(what + ", " + TrimRight(before[i].Name));
      ASSERT_EQ(after[i].Name, before[i].Name);
      ASSERT_EQ(after[i].Purse, PaidPurse(files, before[i]));
      for (int r = 1; r <= 3; ++r) {
        ASSERT_EQ(after[i].BetAmount[r], 0);
        ASSERT_EQ(after[i].LastBetAmount[r], before[i].BetAmount[r]);
      }
    }
  } else {
    // Everyone who bet stays, reset for the new month; the listing is out.
    std::set<std::string> names;
    for (const PlayerRecord& p : after) {
      EXPECT_TRUE(names.insert(TrimRight(p.Name)).second) << what;
      EXPECT_EQ(p.Purse, 500) << what;
      EXPECT_EQ(p.BetAmount[1] + p.BetAmount[2] + p.BetAmount[3], 0) << what;
    }
    for (const PlayerRecord& p : before) EXPECT_TRUE(names.count(TrimRight(p.Name))) << what;
    EXPECT_TRUE(files.count("tvfinal.txt")) << what;
  }
}

TEST(CrashRaceDay, KillNineAtRandomMomentsThenTheNextStartPaysOnce) {
  if (FaketimeLibrary().empty()) GTEST_FAIL() << "libfaketime is not installed (Debian package faketime)";
  int runs = 14;
  if (const char* env = std::getenv("TROTVANE_CRASH_RUNS")) runs = std::max(1, std::atoi(env));
  const std::vector<PlayerRecord> players = ManyBettors();
  const std::string player_file = PlayerFileOf(players);

  // A clean run shows how long a start with a race day lasts: the kills
  // fall anywhere in it.
  int window_us = 0;
  {
    GameDir dir;
    PrepareGameDir(dir, 1222, 0);
    dir.Write("tvplayer.dta", player_file);
    dir.Write("door.sys", DoorSysFor("JIM BOND"));
    RemoteCall c(Call(dir));
    ASSERT_TRUE(c.WaitForScreen("Press a key...", 20000)) << c.Stderr();
    const auto start = std::chrono::steady_clock::now();
    c.Send(" ");
    while (!dir.Exists("tvsetup.dta") || dir.Read("tvsetup.dta").find(",1222,") != std::string::npos)
      SleepUs(200);
    window_us = static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now() - start)
                                     .count());
    ASSERT_TRUE(c.WaitForScreen("Main Menu", 20000)) << c.Stderr();
    c.Send("q");
    c.WaitForScreen("You want to quit?");
    c.Send("y");
    ASSERT_EQ(c.WaitExit(20000), 0);
    ExpectRunOnce(dir, players, 0, "clean run");
  }

  std::mt19937 rng(20261222);
  int killed_mid_way = 0;
  for (int run = 0; run < runs; ++run) {
    const int flag = run % 2 == 0 ? 0 : 2;
    // Most kills inside the race day itself, a few after it.
    const int delay = std::uniform_int_distribution<int>(0, window_us + window_us / 8)(rng);
    const std::string what = "run " + std::to_string(run) + (flag ? " (month end)" : "") +
                             ", kill after " + std::to_string(delay) + " us";
    GameDir dir;
    PrepareGameDir(dir, 1222, flag);
    dir.Write("tvplayer.dta", player_file);
    dir.Write("door.sys", DoorSysFor("JIM BOND"));
    {
      RemoteCall c(Call(dir));
      ASSERT_TRUE(c.WaitForScreen("Press a key...", 20000)) << what << c.Stderr();
      c.Send(" ");
      SleepUs(delay);
      kill(c.pid(), SIGKILL);
      c.WaitExit(20000);
    }
    if (dir.Exists("tvrace.jnl") || dir.Read("tvsetup.dta").find(",1222,") != std::string::npos)
      ++killed_mid_way;
    std::string why;
    ASSERT_TRUE(VisitToMenu(dir, why)) << what << ": the next start failed: " << why;
    ExpectRunOnce(dir, players, flag, what);
    if (::testing::Test::HasFailure()) break;
  }
  std::printf("[ crash    ] %d kills in a %d us race day, %d before it was done\n", runs,
              window_us, killed_mid_way);
}

}  // namespace
}  // namespace tv::test
