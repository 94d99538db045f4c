// kill -9 of the real program at random moments of a sign-in, a bet, a
// race day and a month end with many players; the next start must work and
// leave every file whole, every bet paid once (or, at a month end, every
// player reset), and a record written in place either old or new, never
// half. TROTVANE_CRASH_RUNS sets the number of seeded runs of each (default
// 14). And the same visits, unkilled, at a million players.
#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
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

std::vector<PlayerRecord> ManyBettors(int count = kPlayers) {
  std::vector<PlayerRecord> players;
  players.reserve(static_cast<size_t>(count) + 1);
  for (int i = 0; i < count; ++i) {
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

// A game on race day `day` (`flag`: the month-end flag) holding
// `player_file`, and the drop file of its caller.
void PrepareBettorsGame(const GameDir& dir, int day, int flag, const std::string& player_file,
                        const std::string& caller = "JIM BOND") {
  PrepareGameDir(dir, day, flag);
  dir.Write("tvplayer.dta", player_file);
  dir.Write("door.sys", DoorSysFor(caller));
}

RemoteCall::Options Call(const GameDir& dir) {
  RemoteCall::Options o;
  o.cwd = dir.path();
  // The pipes answer no question of the door's: it need not ask.
  o.args = {dir.Path("door.sys"), "--noprobe"};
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

int Runs() {
  int runs = 14;
  if (const char* env = std::getenv("TROTVANE_CRASH_RUNS")) runs = std::max(1, std::atoi(env));
  return runs;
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
  // Up to a minute: a race day of a million players in a sanitizer build.
  for (int i = 0; i < 600 && !menu; ++i) {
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

// A journal left by a kill after the race day's last write, before its
// removal, names a tvsetup.dta no longer current: stale, and the next race
// day writes its own over it.
bool JournalIsStale(const FileMap& files) {
  const std::string& journal = files.at("tvrace.jnl");
  const std::string head = "TROTVANE RACE DAY 2\nsetup ";
  if (journal.compare(0, head.size(), head) != 0) return false;
  const size_t eol = journal.find('\n', head.size());
  if (eol == std::string::npos) return false;
  const size_t len = std::stoul(journal.substr(head.size(), eol - head.size()));
  return journal.compare(eol + 1, len, files.at("tvsetup.dta")) != 0;
}

// What the run must leave: the race day run once, the files whole.
void ExpectRunOnce(const GameDir& dir, const std::vector<PlayerRecord>& before, int flag,
                   const std::string& what) {
  const FileMap files = ReadGameFiles(dir);
  ExpectFilesLoadWhole(files, what);
  EXPECT_TRUE(!files.count("tvrace.jnl") || JournalIsStale(files))
      << what << ": the journal of the current race day was left behind";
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
  REQUIRE_FAKETIME();
  const int runs = Runs();
  const std::vector<PlayerRecord> players = ManyBettors();
  const std::string player_file = PlayerFileOf(players);

  // A clean run shows how long a start with a race day lasts: the kills
  // fall anywhere in it.
  int window_us = 0;
  {
    GameDir dir;
    PrepareBettorsGame(dir, 1222, 0, player_file);
    RemoteCall c(Call(dir));
    ASSERT_TRUE(c.WaitForScreen("Press a key...", 20000)) << c.Stderr();
    const auto start = std::chrono::steady_clock::now();
    c.Send(" ");
    while (!dir.Exists("tvsetup.dta") ||
           dir.Read("tvsetup.dta").find(",1222,") != std::string::npos)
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
    PrepareBettorsGame(dir, 1222, flag, player_file);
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
  std::printf("[ crash    ] %d kills in a %d us race day, %d before it was done\n", runs, window_us,
              killed_mid_way);
}

// ---- Records written in place: sign-ins and bets.

// Every record but `caller`'s as it was; the caller's (if any) once, and
// one of `allowed`; the file whole.
// Returns which of `allowed` the caller's record is (-1 for none).
int ExpectRecordsWhole(const GameDir& dir, const std::string& before, const std::string& caller,
                       const std::vector<std::string>& allowed, const std::string& what) {
  int which = -1;
  const FileMap files = ReadGameFiles(dir);
  ExpectFilesLoadWhole(files, what);
  EXPECT_FALSE(files.count("tverror.log")) << what << "\n" << files.at("tverror.log");
  const std::string& now = files.at("tvplayer.dta");
  const size_t kept = std::min(now.size(), before.size()) / PlayerRecordSize;
  int caller_records = 0;
  for (size_t n = 0; n * PlayerRecordSize < now.size(); ++n) {
    const std::string_view rec =
        std::string_view(now).substr(n * PlayerRecordSize, PlayerRecordSize);
    if (TrimRight(DecodePlayer(rec).Name) == caller) {
      ++caller_records;
      const auto it = std::find(allowed.begin(), allowed.end(), std::string(rec));
      EXPECT_NE(it, allowed.end())
          << what << ": the caller's record is neither the old one nor the new one";
      which = static_cast<int>(it - allowed.begin());
    } else {
      EXPECT_LT(n, kept) << what << ": a record that is nobody's";
      if (n >= kept) break;
      EXPECT_EQ(rec, std::string_view(before).substr(n * PlayerRecordSize, PlayerRecordSize))
          << what << ": record " << n + 1 << " changed";
    }
  }
  EXPECT_LE(caller_records, 1) << what;
  return which;
}

TEST(CrashRecordWrites, KillNineDuringASignInLeavesTheRecordOldOrNew) {
  REQUIRE_FAKETIME();
  const std::vector<PlayerRecord> players = ManyBettors();
  const std::string before = PlayerFileOf(players);
  // How long a start takes up to the logo: the kills fall anywhere in it.
  int window_us = 0;
  {
    GameDir dir;
    PrepareBettorsGame(dir, 1223, 0, before, "NEW CALLER");
    const auto start = std::chrono::steady_clock::now();
    RemoteCall c(Call(dir));
    ASSERT_TRUE(c.WaitFor("ver 1.50", 20000)) << c.Stderr();
    window_us = static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now() - start)
                                     .count());
  }
  std::mt19937 rng(20261223);
  const int runs = Runs();
  int written = 0;
  for (int run = 0; run < runs; ++run) {
    // A known caller is written in place; a new one is appended.
    const bool known = run % 2 == 0;
    const std::string caller = known ? "Jim Bond" : "New Caller";
    const int delay = std::uniform_int_distribution<int>(0, window_us)(rng);
    const std::string what = "sign-in run " + std::to_string(run) + " of " + caller +
                             ", kill after " + std::to_string(delay) + " us";
    GameDir dir;
    PrepareBettorsGame(dir, 1223, 0, before, known ? "JIM BOND" : "NEW CALLER");
    {
      RemoteCall c(Call(dir));
      SleepUs(delay);
      kill(c.pid(), SIGKILL);
      c.WaitExit(20000);
    }
    PlayerRecord signed_in;
    if (known) signed_in = players.back();
    signed_in.Name = NameField(caller);
    signed_in.Purse = 500;
    signed_in.ActiveFlag = 1;
    std::vector<std::string> allowed = {EncodePlayer(signed_in)};
    if (known) allowed.push_back(EncodePlayer(players.back()));
    written += ExpectRecordsWhole(dir, before, caller, allowed, what) == 0 ? 1 : 0;
    std::string why;
    ASSERT_TRUE(VisitToMenu(dir, why)) << what << ": the next start failed: " << why;
    ExpectRecordsWhole(dir, before, caller, {EncodePlayer(signed_in)}, what + ", next start");
    if (::testing::Test::HasFailure()) break;
  }
  std::printf("[ crash    ] %d kills in a %d us start, %d after the record was written\n", runs,
              window_us, written);
}

TEST(CrashRecordWrites, KillNineDuringABetTakesTheStakeWithTheBetOrNeither) {
  REQUIRE_FAKETIME();
  const std::vector<PlayerRecord> players = ManyBettors();
  const std::string before = PlayerFileOf(players);
  PlayerRecord signed_in = players.back();  // Jim Bond, no bets, 500
  PlayerRecord bet = signed_in;
  bet.Purse -= 25;
  bet.BetAmount[1] = 25;
  std::mt19937 rng(20261224);
  const int runs = Runs();
  int stored = 0;
  for (int run = 0; run < runs; ++run) {
    const int delay = std::uniform_int_distribution<int>(0, 4000)(rng);
    const std::string what =
        "bet run " + std::to_string(run) + ", kill after " + std::to_string(delay) + " us";
    GameDir dir;
    PrepareBettorsGame(dir, 1223, 0, before);
    {
      RemoteCall c(Call(dir));
      ASSERT_TRUE(c.WaitForScreen("Press a key...", 20000)) << what << c.Stderr();
      c.Send(" ");
      ASSERT_TRUE(c.WaitForScreen("Main Menu", 20000)) << what;
      c.Send("b");
      ASSERT_TRUE(c.WaitFor("Betting Window")) << what;
      c.Send("1");
      ASSERT_TRUE(c.WaitFor("of horse")) << what;
      c.Send("3");
      ASSERT_TRUE(c.WaitFor("Correct? (")) << what;
      c.Send("y");
      ASSERT_TRUE(c.WaitFor("Place your bet")) << what;
      c.Send("25\r");
      ASSERT_TRUE(c.WaitFor(", correct? (")) << what;
      c.Send("y");
      SleepUs(delay);
      kill(c.pid(), SIGKILL);
      c.WaitExit(20000);
    }
    // The horse in gate 3 of race 1 (PrepareGameDir: horse 3).
    bet.BetHorse[1] = 3;
    stored += ExpectRecordsWhole(dir, before, "Jim Bond",
                                 {EncodePlayer(signed_in), EncodePlayer(bet)}, what) == 1;
    std::string why;
    ASSERT_TRUE(VisitToMenu(dir, why)) << what << ": the next start failed: " << why;
    ExpectRecordsWhole(dir, before, "Jim Bond", {EncodePlayer(signed_in), EncodePlayer(bet)},
                       what + ", next start");
    if (::testing::Test::HasFailure()) break;
  }
  std::printf("[ crash    ] %d kills within 4 ms of a bet's confirmation, %d after it was stored\n",
              runs, stored);
}

// ---- A million players: the whole visit at that size, no kill.

TEST(MillionPlayers, ASignInABetARaceDayAndAMonthEndWorkAndPayEveryBetOnce) {
  REQUIRE_FAKETIME();
  const std::vector<PlayerRecord> players = ManyBettors(1000000);
  const std::string before = PlayerFileOf(players);
  for (const int flag : {0, 2}) {
    const std::string what = flag ? "month end" : "race day";
    GameDir dir;
    PrepareBettorsGame(dir, 1222, flag, before);
    std::string why;
    ASSERT_TRUE(VisitToMenu(dir, why)) << what << ": " << why;
    ExpectRunOnce(dir, players, flag, what);
  }
  // A bet, the race day not due: the caller's record alone changes.
  GameDir dir;
  PrepareBettorsGame(dir, 1223, 0, before);
  {
    RemoteCall c(Call(dir));
    ASSERT_TRUE(c.WaitForScreen("Press a key...", 20000)) << c.Stderr();
    c.Send(" ");
    ASSERT_TRUE(c.WaitForScreen("Main Menu", 20000));
    for (const auto& [key, answer] :
         std::vector<std::pair<std::string, std::string>>{{"b", "Betting Window"},
                                                          {"1", "of horse"},
                                                          {"3", "Correct? ("},
                                                          {"y", "Place your bet"},
                                                          {"25\r", ", correct? ("}}) {
      c.Send(key);
      ASSERT_TRUE(c.WaitFor(answer)) << "after " << key;
    }
    c.Send("y");  // the bet confirmed, then back to the main menu
    c.Send("q");
    ASSERT_TRUE(c.WaitForScreen("iew Bet Statistics"));
    c.Send("q");
    ASSERT_TRUE(c.WaitForScreen("You want to quit?"));
    c.Send("y");
    ASSERT_EQ(c.WaitExit(20000), 0);
  }
  PlayerRecord bet = players.back();  // Jim Bond, no bets, 500
  bet.Purse -= 25;
  bet.BetAmount[1] = 25;
  bet.BetHorse[1] = 3;  // gate 3 of race 1 (PrepareGameDir: horse 3)
  EXPECT_EQ(ExpectRecordsWhole(dir, before, "Jim Bond", {EncodePlayer(bet)}, "bet"), 0);
}

}  // namespace
}  // namespace tv::test
