#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/money_date.h"
#include "data/game_files.h"
#include "data/race_dates.h"
#include "raceday/race_day_work.h"
#include "raceday/race_rules.h"
#include "raceday/raceday.h"
#include "raceday_world.h"

namespace tv {
namespace {

using test::Player;
using test::RaceDayWorld;

// One race, gates 1..5 holding horses 11..15 at the given odds, finishing in
// `finish` order (horse indexes; 0 for no horse).
struct OneRace {
  RaceDaySetup setup;
  RaceOutcome out;
  OneRace(std::vector<int> odds, std::vector<int> finish) {
    for (int p = 1; p <= 5; ++p) {
      if (p <= static_cast<int>(odds.size())) setup.Gates[1][p] = {10 + p, p, odds[p - 1]};
      out.FinishHorse[1][p] = finish[p - 1];
    }
  }
};

TEST(PayPlayer, PaysWinPlaceAndShowToTheNearestEvenDollar) {
  struct Case {
    const char* what;
    int odds, place, stake, purse, expected;
  };
  const Case cases[] = {
      {"win 10 at 7:1", 7, 1, 10, 490, 560},
      {"show 10 at 7:1 on 490 (507.5)", 7, 3, 10, 490, 508},
      {"show 3 at 6:1 on 100 (104.5)", 6, 3, 3, 100, 104},
      {"show 3 at 6:1 on 101 (105.5)", 6, 3, 3, 101, 106},
      {"place 3 at 5:1 (7.5)", 5, 2, 3, 0, 8},
      {"fourth pays nothing", 5, 4, 3, 200, 200},
      {"fifth pays nothing", 5, 5, 3, 200, 200},
      {"a win past the purse limit stops at it", 7, 1, 10, 2147483600, 2147483647},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The horse bet on (gate 2, horse 12) finishes at c.place.
    std::vector<int> finish = {11, 13, 14, 15};
    finish.insert(finish.begin() + (c.place - 1), 12);
    OneRace race({2, c.odds, 3, 4, 5}, finish);
    PlayerRecord p = Player("Bettor", c.purse);
    p.BetAmount[1] = static_cast<int16_t>(c.stake);
    p.BetHorse[1] = 12;
    PayPlayer(ResultsOf(race.setup, race.out), p);
    EXPECT_EQ(p.Purse, c.expected);
    EXPECT_EQ(p.LastBetAmount[1], c.stake);
    EXPECT_EQ(p.LastBetHorse[1], 12);
    EXPECT_EQ(p.BetAmount[1], 0);
    EXPECT_EQ(p.BetHorse[1], 0);
  }
}

TEST(PayPlayer, NoBetIsNeverPaidEvenWhereAPlaceIsEmpty) {
  // Two horses ran: places 3 to 5 hold no horse (0), like a bet of no horse.
  OneRace race({4, 5}, {12, 11, 0, 0, 0});
  PlayerRecord p = Player("Idle", 100);
  p.BetAmount[1] = 5;  // a stake without a horse
  p.LastBetAmount[2] = 9;
  p.BetAmount[4] = 7;  // reserved elements stay as they are
  PayPlayer(ResultsOf(race.setup, race.out), p);
  EXPECT_EQ(p.Purse, 100);
  EXPECT_EQ(p.LastBetAmount[2], 0);
  EXPECT_EQ(p.BetAmount[4], 7);
}

// Scores for race 1 set by hand; the order is drawn for ties only.
std::vector<int> FinishFor(RaceDayWorld& w, const std::vector<int>& scores, uint32_t seed) {
  w.game.book.Rng.Seed(seed);
  RaceOutcome out;
  for (int p = 1; p <= 5; ++p) out.GateScore[1][p] = scores[p - 1];
  OrderFinish(w.game.book, out);
  std::vector<int> finish;
  for (int p = 1; p <= 5; ++p) finish.push_back(out.FinishHorse[1][p]);
  return finish;
}

TEST(OrderFinish, HigherScoresFinishAheadWhateverTheGate) {
  RaceDayWorld w;  // race 1: gate p holds horse p
  struct Case {
    std::vector<int> scores;
    int first, last;  // horse indexes
  };
  const Case cases[] = {
      {{57, 57, 57, 57, 58}, 5, 0},  // 58 always wins
      {{42, 43, 43, 43, 43}, 0, 1},  // 42 is always last
      {{50, 42, 58, 44, 44}, 3, 2},
  };
  for (const Case& c : cases) {
    for (uint32_t seed = 1; seed <= 200; ++seed) {
      const std::vector<int> finish = FinishFor(w, c.scores, seed);
      if (c.first) {
        ASSERT_EQ(finish.front(), c.first) << "seed " << seed;
      }
      if (c.last) {
        ASSERT_EQ(finish.back(), c.last) << "seed " << seed;
      }
      ASSERT_EQ(std::set<int>(finish.begin(), finish.end()), (std::set<int>{1, 2, 3, 4, 5}));
    }
  }
  // Distinct scores need no draw: the order is by score alone.
  EXPECT_EQ(FinishFor(w, {44, 58, 50, 42, 51}, 9), (std::vector<int>{2, 5, 3, 1, 4}));
}

TEST(OrderFinish, EqualScoresShareFirstPlaceFairly) {
  RaceDayWorld w;
  int gate1_first = 0;
  for (uint32_t seed = 1; seed <= 2000; ++seed)
    if (FinishFor(w, {50, 45, 45, 44, 50}, seed).front() == 1) ++gate1_first;
  // A fair draw is 1000 +- 22 (one standard deviation); gate order would
  // give 2000 and a gate-biased draw far from 1000.
  EXPECT_GT(gate1_first, 880);
  EXPECT_LT(gate1_first, 1120);
}

TEST(DecideRaces, DrawsTwoTermsPerGateInGateThenRaceOrder) {
  RaceDayWorld w;
  w.game.book.Rng.Seed(4242);
  const RaceOutcome out = DecideRaces(w.game.book);
  Random r(4242);
  const RaceDaySetup& s = w.game.book.RaceDay;
  for (int race = 1; race <= 3; ++race)
    for (int gate = 1; gate <= 5; ++gate) {
      const HorseRecord& h = w.game.book.Horses[s.Gates[race][gate].HorseIndex];
      const int skill = w.game.book.Jockeys[s.Gates[race][gate].JockeyIndex].Skill;
      const int bonus = gate == 1 ? 1 : gate == 5 ? -1 : 0;
      const int r1 = r.Int(-2, 2);
      const int r2 = r.Int(-2, 2);
      EXPECT_EQ(out.GateScore[race][gate],
                r1 + s.Weather * h.WeatherPreference + bonus + h.Speed + r2 + skill)
          << "race " << race << " gate " << gate;
    }
}

// ---- The whole race day.

struct RunFixture : ::testing::Test {
  RaceDayWorld w;
  void SetUp() override {
    w.SaveSetup();
    PlayerRecord a = Player("Ann Bettor", 400);
    a.BetAmount[1] = 50;
    a.BetHorse[1] = 3;
    a.BetAmount[3] = 20;
    a.BetHorse[3] = 12;
    PlayerRecord idle = Player("Idle Inactive", 900, 0);
    idle.BetAmount[2] = 10;
    idle.BetHorse[2] = 7;
    w.SavePlayers({a, idle, Player("Jim Mack", 500)});
  }
  std::map<std::string, std::string> Files() const { return w.files.files; }
};

TEST_F(RunFixture, PaysEveryPlayerMovesBetsAndCountsOnlyActivePlayers) {
  w.game.book.Rng.Seed(7);
  w.Run();
  const std::vector<PlayerRecord> players = w.Players();
  ASSERT_EQ(players.size(), 3u);
  // Each bet paid from the stored result of its race.
  auto expected = [&](int race, int horse, int stake, int32_t purse) {
    const auto lines = ReadRaceResult(w.game.store, race);
    int odds = 0;
    for (int p = 1; p <= 5; ++p)
      if (lines[p].GateHorse == horse) odds = lines[p].GateOdds;
    for (int place = 1; place <= 3; ++place)
      if (lines[place].FinishHorse == horse)
        return static_cast<int32_t>(RoundHalfEven(purse + stake * odds /
                                                              (place == 1   ? 1.0
                                                               : place == 2 ? 2.0
                                                                            : 4.0)));
    return purse;
  };
  EXPECT_EQ(players[0].Purse, expected(3, 12, 20, expected(1, 3, 50, 400)));
  EXPECT_EQ(players[1].Purse, expected(2, 7, 10, 900));
  EXPECT_EQ(players[0].LastBetHorse[1], 3);
  EXPECT_EQ(players[0].LastBetAmount[3], 20);
  EXPECT_EQ(players[0].BetAmount[1], 0);
  EXPECT_EQ(players[1].LastBetAmount[2], 10);
  EXPECT_EQ(players[1].ActiveFlag, 0);
  // Listed, but not counted as active.
  EnsureStandings(w.game.store, w.game.players);  // as the score sheet makes them
  EXPECT_EQ(w.game.players.Standings.size(), 3u);
  EXPECT_EQ(w.game.players.ActiveCount, 2);
  EXPECT_TRUE(std::is_sorted(
      w.game.players.Standings.begin(), w.game.players.Standings.end(),
      [](const StandingEntry& a, const StandingEntry& b) { return a.Worth > b.Worth; }));
  EXPECT_EQ(w.game.players.MyRecordNumber, 3);
  // The next race day is on file, and the journal is gone.
  EXPECT_FALSE(w.files.files.count("tvrace.jnl"));
  LoadRaceDaySetup(w.game.store, w.game.book);
  EXPECT_EQ(w.game.book.RaceDay.NextRaceDay, 1223);
}

TEST_F(RunFixture, CountsTheRacesAndWinsOfTheHorsesThatRan) {
  std::vector<HorseRecord> before = w.game.book.Horses;
  w.Run();
  LoadHorsesAndJockeys(w.game.store, w.game.book);
  int wins = 0;
  for (int h = 1; h < static_cast<int>(before.size()); ++h) {
    EXPECT_EQ(w.game.book.Horses[h].Races - before[h].Races, h <= 15 ? 1 : 0) << "horse " << h;
    wins += w.game.book.Horses[h].Wins - before[h].Wins;
  }
  EXPECT_EQ(wins, 3);
  for (int race = 1; race <= 3; ++race) {
    const auto lines = ReadRaceResult(w.game.store, race);
    std::set<int> finish;
    for (int p = 1; p <= 5; ++p) {
      finish.insert(lines[p].FinishHorse);
      EXPECT_EQ(lines[p].GateHorse, 5 * (race - 1) + p);
      EXPECT_EQ(lines[p].GateOdds, 2 + p);
      EXPECT_GE(lines[p].GateScore, 42);
      EXPECT_LE(lines[p].GateScore, 58);
    }
    EXPECT_EQ(finish.size(), 5u);
    const int winner = lines[1].FinishHorse;
    EXPECT_EQ(w.game.book.Horses[winner].Wins, before[winner].Wins + 1);
  }
}

TEST_F(RunFixture, ARaceDayAnotherNodeRanMeanwhileIsNotRunAgain) {
  // The other node's run is on file: the next race day is tomorrow.
  w.game.book.RaceDay.NextRaceDay = 1223;
  w.SaveSetup();
  w.game.book.RaceDay.NextRaceDay = 1222;  // what this node read before the lock
  const std::string players_before = w.files.files["tvplayer.dta"];
  w.Run();
  EXPECT_EQ(w.files.files["tvplayer.dta"], players_before);
  EXPECT_EQ(w.game.book.RaceDay.NextRaceDay, 1223);
  EXPECT_EQ(w.game.players.MyRecordNumber, 3);
  EnsureStandings(w.game.store, w.game.players);
  EXPECT_EQ(w.game.players.Standings.size(), 3u);
}

// The visit's trap retries a busy lock and ends the visit on one held for
// good (trapped_failures_test); the race day itself leaves the bets unpaid.
TEST_F(RunFixture, ALockAnotherNodeHoldsFailsWithTheBetsUnpaid) {
  w.files.lock_held_elsewhere = true;
  EXPECT_EQ(test::FailureOf([&] { w.Run(); }), err::kPermissionDenied);
  w.files.lock_held_elsewhere = false;
  EXPECT_EQ(w.Players()[0].BetAmount[1], 50);
}

TEST_F(RunFixture, AMonthEndNamesTheLeaderListsThePursesAndResetsThePlayers) {
  w.game.book.RaceDay.MonthEndFlag = 2;
  w.SaveSetup();
  w.Run();
  LoadRaceDaySetup(w.game.store, w.game.book);
  const std::vector<PlayerRecord> players = w.Players();
  // Ann and Idle bet, Jim is the caller: all kept, all at 500.
  ASSERT_EQ(players.size(), 3u);
  for (const PlayerRecord& p : players) EXPECT_EQ(p.Purse, 500);
  EXPECT_EQ(w.game.book.RaceDay.LeaderPurseText.substr(0, 2), "$ ");
  EXPECT_TRUE(w.files.files.count("tvfinal.txt"));
  EXPECT_NE(w.files.files["tvfinal.txt"].find(TrimRight(w.game.book.RaceDay.LeaderName)),
            std::string::npos);
  EXPECT_EQ(w.game.players.Standings.size(), 1u);
  EXPECT_EQ(TrimRight(w.game.players.Standings[0].Name), "Jim Mack");
}

// The game's own dates: every race day records the date it ran, with the
// year, and a month end its date too; an earlier month end stays. The
// listing is titled by the month it closes, also when the race day on offer
// is run half a year late, the gap confirmed.
TEST(RunRaceDay, RecordsTheDateItRanAndAMonthEndsWithTheYear) {
  struct Case {
    const char* what;
    int year, month, day;
    const char* confirmed;
    int month_end_flag;
    const char* month_end_after;
    const char* title;  // of tvfinal.txt; "" for none written
  };
  const Case cases[] = {
      {"a race day", 2026, 12, 22, "", 0, "11-01-2026", ""},
      {"a month end", 2026, 12, 22, "", 2, "12-22-2026", "12-22-2026"},
      {"after a confirmed gap", 2027, 7, 15, "07-15-2027", 0, "07-15-2027", "12-22-2026"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RaceDayWorld w;
    w.clock.Set(c.year, c.month, c.day, 12, 0, 30);
    w.game.book.TodayMMDD = c.month * 100 + c.day;
    SaveRaceDates(w.game.store, {"12-21-2026", "11-01-2026", "", c.confirmed});
    w.game.book.RaceDay.MonthEndFlag = c.month_end_flag;
    w.SaveSetup();
    w.SavePlayers({Player("Jim Mack", 500)});
    w.Run();
    const RaceDates d = LoadRaceDates(w.game.store);
    EXPECT_EQ(d.LastRaceDay, w.clock.DateText());
    EXPECT_EQ(d.LastMonthEnd, c.month_end_after);
    const std::string title = std::string("Month Ending ") + c.title + "\r\n";
    if (*c.title == '\0') {
      EXPECT_FALSE(w.files.files.count("tvfinal.txt"));
    } else {
      EXPECT_NE(w.files.files["tvfinal.txt"].find(title), std::string::npos)
          << w.files.files["tvfinal.txt"].substr(0, 120);
    }
  }
}

// A player file of more records than one chunk of the race day's pass
// holds, bettors on both sides of every chunk boundary and the caller near
// the end: every record is paid as paying it alone pays it, a month end
// lists every paid purse and keeps the bettors and the caller in their
// order, the leader is the richest paid player, and the caller plays on
// their own record, whether the sign-in's record number still holds it or
// not.
TEST(RunRaceDay, AFileOfManyChunksIsPaidAndClosedRecordByRecord) {
  const int count = 2 * static_cast<int>(kPlayerChunkRecords) + 7;
  const int caller = count - 2;  // record number, from 1
  std::vector<PlayerRecord> before;
  for (int i = 1; i <= count; ++i) {
    PlayerRecord p = Player(i == caller ? "Jim Mack" : "P" + std::to_string(i), 100 + i % 97,
                            i == caller ? 0 : 1);
    if (i % 3 == 0 && i != caller) {
      p.BetAmount[1 + i % 3] = static_cast<int16_t>(1 + i % 40);
      p.BetHorse[1 + i % 3] = static_cast<int16_t>(5 * (i % 3) + 1 + i % 5);
    }
    before.push_back(p);
  }
  struct Case {
    const char* what;
    bool month_end;
    int known;  // the caller's record number as the sign-in left it
  };
  for (const Case& c :
       {Case{"race day, record known", false, caller}, Case{"race day, record moved", false, 5},
        Case{"month end", true, caller}}) {
    SCOPED_TRACE(c.what);
    RaceDayWorld w;
    w.game.book.RaceDay.MonthEndFlag = c.month_end ? 2 : 0;
    w.SaveSetup();
    w.SavePlayers(before);
    w.game.players.MyRecordNumber = c.known;
    w.game.book.Rng.Seed(9);
    w.Run();
    RaceDayResults results{};
    for (int r = 1; r <= RaceCountConst; ++r) results[r] = ReadRaceResult(w.game.store, r);
    std::string paid;
    for (PlayerRecord p : before) {
      PayPlayer(results, p);
      AppendEncodedPlayer(paid, p);
    }
    std::string want;
    int want_caller = 0;
    for (int n = 1; n <= count; ++n) {
      PlayerRecord p = DecodePlayer(std::string_view(paid).substr((n - 1) * 128, 128));
      const bool is_caller = n == caller;
      if (c.month_end) {
        if (!is_caller && !BetOnLastRaceDay(std::string_view(paid).substr((n - 1) * 128, 128)))
          continue;
        StartNewMonth(p);
      }
      if (is_caller) {
        p.ActiveFlag = 1;
        want_caller = static_cast<int>(want.size() / 128) + 1;
      }
      AppendEncodedPlayer(want, p);
    }
    ASSERT_EQ(w.files.files["tvplayer.dta"].size(), want.size());
    EXPECT_TRUE(w.files.files["tvplayer.dta"] == want);
    EXPECT_EQ(w.game.players.MyRecordNumber, want_caller);
    EXPECT_EQ(EncodePlayer(w.game.players.Player), want.substr((want_caller - 1) * 128, 128));
    EXPECT_EQ(w.game.players.PlayerCount, static_cast<int>(want.size() / 128));
    if (!c.month_end) continue;
    EXPECT_TRUE(w.files.files["tvfinal.txt"] == FinalListing(w.game.store.clock.DateText(), paid));
    size_t richest = 0;
    for (size_t k = 0; k < static_cast<size_t>(count); ++k)
      if (RecordPurse(std::string_view(paid).substr(k * 128, 128)) >
          RecordPurse(std::string_view(paid).substr(richest * 128, 128)))
        richest = k;
    LoadRaceDaySetup(w.game.store, w.game.book);
    EXPECT_EQ(w.game.book.RaceDay.LeaderName,
              TrimRight(RecordName(std::string_view(paid).substr(richest * 128, 128))));
  }
}

// Race days nobody ran before the year end: each runs on the first caller
// in January, pays, closes the month and the year, and the next race day
// counts from the day it ran.
TEST(RunRaceDay, AMissedDecemberRaceDayRunsInJanuaryAndClosesTheYear) {
  struct Case {
    int next, days, today;
  };
  const Case cases[] = {{1231, 1, 101}, {1230, 3, 102}, {1226, 2, 105}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.next);
    RaceDayWorld w;
    w.clock.Set(2027, 1, c.today % 100, 12, 0, 30);
    w.game.store.Config.DaysBetweenRaces = std::to_string(c.days);
    w.game.book.RaceDay.NextRaceDay = c.next;
    w.game.book.RaceDay.MonthEndFlag = 0;  // drawn in December for December
    w.game.book.Horses[1].Wins = 4;
    SaveHorses(w.game.store, w.game.book);
    w.SaveSetup();
    PlayerRecord a = Player("Ann Bettor", 400);
    a.BetAmount[1] = 50;
    a.BetHorse[1] = 3;
    w.SavePlayers({a, Player("Idle Nobet", 900), Player("Jim Mack", 500)});
    w.game.book.TodayMMDD = c.today;
    w.Run();
    const std::vector<PlayerRecord> players = w.Players();
    // Paid, then the month closed: the bettor and the caller stay at 500.
    ASSERT_EQ(players.size(), 2u);
    EXPECT_EQ(players[0].LastBetAmount[1], 50);
    EXPECT_EQ(players[0].Purse, 500);
    // The listing is titled by the month it closed, December's.
    EXPECT_NE(w.files.files["tvfinal.txt"].find("For Month Ending 12-" +
                                                std::to_string(c.next % 100) + "-2026\r\n"),
              std::string::npos)
        << w.files.files["tvfinal.txt"];
    // The year closed too: the horses' counts start again.
    LoadHorsesAndJockeys(w.game.store, w.game.book);
    EXPECT_EQ(w.game.book.Horses[1].Wins, 0);
    LoadRaceDaySetup(w.game.store, w.game.book);
    EXPECT_EQ(w.game.book.RaceDay.NextRaceDay, c.today + c.days);
    EXPECT_EQ(w.game.book.RaceDay.MonthEndFlag, 0);
  }
}

// A bulletin path that cannot be written (its directory is gone) is noted
// in the log and skipped: the race day finishes and pays, the other
// bulletins are written, and the next caller finds nothing due.
TEST_F(RunFixture, ABulletinThatCannotBeWrittenIsLoggedAndTheRaceDayFinishes) {
  w.game.store.Config.AnsiBulletinPath = "gone/top.ans";
  w.game.store.Config.AsciiBulletinPath = "top.asc";
  w.Run();
  EXPECT_NE(w.files.files["tverror.log"].find(
                "Bulletin not written: gone/top.ans: Path not found error # 76\r\n"),
            std::string::npos)
      << w.files.files["tverror.log"];
  EXPECT_TRUE(w.files.files.count("top.asc"));
  EXPECT_EQ(w.Players()[0].BetAmount[1], 0);  // paid
  LoadRaceDaySetup(w.game.store, w.game.book);
  EXPECT_EQ(w.game.book.RaceDay.NextRaceDay, 1223);
}

// A crash at any write of the race day: the next run pays every bet once
// and leaves the same players, results and horses as an uninterrupted run.
struct Crash {};

TEST_F(RunFixture, ACrashAtAnyWriteNeverPaysTwiceOrLosesAPayout) {
  RaceDayWorld clean;
  clean.FilesFrom(w.files);
  clean.game.book.Rng.Seed(11);
  clean.Run();
  const auto& want = clean.files.files;
  const std::vector<std::string> kept = {"tvplayer.dta", "tvhorses.dta", "tvresult.rc1",
                                         "tvresult.rc2", "tvresult.rc3"};
  bool completed = false;
  int replays = 0;  // crashes after the journal, finished from it
  for (int crash_at = 1; !completed; ++crash_at) {
    SCOPED_TRACE("crash at write " + std::to_string(crash_at));
    RaceDayWorld first;
    first.FilesFrom(w.files);
    first.game.book.Rng.Seed(11);
    int writes = 0;
    first.faults.fault = [&](const std::string& op, const std::string&) {
      if (op == "writewhole" || op == "writeat" || op == "remove" || op == "rename")
        if (++writes == crash_at) throw Crash{};
    };
    try {
      first.Run();
      completed = true;
    } catch (const Crash&) {
      replays += first.files.files.count("tvrace.jnl") ? 1 : 0;
    }
    // Every file the game keeps still loads whole.
    RaceDayWorld next;
    next.FilesFrom(first.files);
    EXPECT_EQ(next.files.files["tvplayer.dta"].size() % 128, 0u);
    LoadRaceDaySetup(next.game.store, next.game.book);
    LoadHorsesAndJockeys(next.game.store, next.game.book);
    if (!completed) {
      // A caller signs in before the race day is run again.
      SignInPlayer(next.game.store, next.game.players, "Jim Mack");
      next.game.book.Rng.Seed(11);
      next.game.book.TodayMMDD = 1222;
      next.game.book.RaceDay.NextRaceDay = 1222;
      next.Run();
    }
    for (const std::string& f : kept) EXPECT_EQ(next.files.files[f], want.at(f)) << f;
    ASSERT_LT(crash_at, 100);
  }
  EXPECT_GE(replays, 5);
}

// A crash between the last write of a race day and the journal's removal
// leaves a journal for a tvsetup.dta no longer current: the next race day
// ignores it, runs as if it were not there, and writes its own over it.
TEST_F(RunFixture, AJournalLeftByTheRaceDayBeforeIsIgnoredByTheNext) {
  w.game.book.Rng.Seed(3);
  w.faults.fault = [](const std::string& op, const std::string& path) {
    if (op == "remove" && path == "tvrace.jnl") throw Crash{};
  };
  EXPECT_THROW(w.Run(), Crash);
  ASSERT_TRUE(w.files.files.count("tvrace.jnl"));
  std::map<std::string, std::string> without = Files();
  without.erase("tvrace.jnl");
  std::map<std::string, std::string> after[2];
  for (const bool left : {true, false}) {
    RaceDayWorld next;
    next.files.files = left ? Files() : without;
    next.files.inodes = w.files.inodes;
    LoadRaceDaySetup(next.game.store, next.game.book);
    LoadHorsesAndJockeys(next.game.store, next.game.book);
    next.game.book.TodayMMDD = next.game.book.RaceDay.NextRaceDay;
    next.clock.Set(2026, 12, 23, 12, 0, 30);
    next.game.book.Rng.Seed(4);
    next.Run();
    EXPECT_FALSE(next.files.files.count("tvrace.jnl"));
    after[left] = next.files.files;
  }
  EXPECT_EQ(after[true], after[false]);
}

// The journal holds what was decided, not the players: its size does not
// grow with the player file.
TEST(RaceDayJournal, HoldsTheDecisionsAndNoCopyOfThePlayers) {
  std::vector<size_t> sizes;
  for (const int count : {20, 2000}) {
    RaceDayWorld w;
    w.SaveSetup();
    std::vector<PlayerRecord> players;
    for (int i = 0; i < count; ++i) {
      PlayerRecord p = Player("Player " + std::to_string(100000 + i), 100 + i % 7);
      p.BetAmount[1] = 10;
      p.BetHorse[1] = 1 + i % 5;
      players.push_back(p);
    }
    w.SavePlayers(players);
    bool journal_written = false;
    w.faults.fault = [&](const std::string& op, const std::string& path) {
      if (journal_written) throw Crash{};
      if (op == "writewhole" && path == "tvrace.jnl") journal_written = true;
    };
    EXPECT_THROW(w.Run(), Crash);
    ASSERT_TRUE(w.files.files.count("tvrace.jnl")) << count;
    const std::string& journal = w.files.files["tvrace.jnl"];
    sizes.push_back(journal.size());
    EXPECT_EQ(journal.find("Player 100019"), std::string::npos)
        << "a player outside the Top Fifteen";
  }
  EXPECT_LT(sizes[1], 20u * 128u);
  EXPECT_LE(sizes[1], sizes[0] + 8) << "only the players' count is longer";
}

// A race day stopped after its journal, then the players' file changed by
// other nodes before the next run: the next run pays every bet once. A
// file not yet paid is paid, with what was stored in it since; a file paid
// already keeps its payouts, and a bet stored in it since (for the race
// day already run) has its stake back.
TEST_F(RunFixture, AReplayPaysOnceWhateverNodesStoredSince) {
  RaceDayWorld clean;
  clean.FilesFrom(w.files);
  clean.game.book.Rng.Seed(5);
  clean.Run();
  const std::vector<PlayerRecord> paid = clean.Players();

  struct Case {
    const char* what;
    const char* crash_before;  // the first write that does not happen
    bool restored;             // the directory then restored from a copy: every file a new one
  };
  for (const Case& c : {Case{"players not yet written", "tvplayer.dta", false},
                        Case{"players written", "tvresult.rc1", false},
                        Case{"players not yet written, restored", "tvplayer.dta", true},
                        Case{"players written, restored", "tvresult.rc1", true}}) {
    SCOPED_TRACE(c.what);
    RaceDayWorld first;
    first.FilesFrom(w.files);
    first.game.book.Rng.Seed(5);
    first.faults.fault = [&](const std::string& op, const std::string& path) {
      if (op == "writewhole" && path == c.crash_before) throw Crash{};
    };
    EXPECT_THROW(first.Run(), Crash);
    first.faults.fault = nullptr;
    ASSERT_TRUE(first.files.files.count("tvrace.jnl"));
    // Meanwhile: a new player signs in, and Jim bets on race 2 of the race
    // day on offer (the one being run).
    SignInPlayer(first.game.store, first.game.players, "New Comer");
    PlayerRecord jim = ReadPlayer(first.game.store, 3);
    jim.Purse -= 30;
    jim.BetAmount[2] = 30;
    jim.BetHorse[2] = 6;
    WritePlayer(first.game.store, 3, jim);

    RaceDayWorld next;
    next.files.files = first.files.files;
    if (!c.restored) next.files.inodes = first.files.inodes;
    LoadRaceDaySetup(next.game.store, next.game.book);
    LoadHorsesAndJockeys(next.game.store, next.game.book);
    next.Run();
    EXPECT_FALSE(next.files.files.count("tvrace.jnl"));
    const std::vector<PlayerRecord> after = next.Players();
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[0].Purse, paid[0].Purse) << "Ann paid once";
    EXPECT_EQ(after[1].Purse, paid[1].Purse);
    EXPECT_EQ(after[0].LastBetAmount[1], 50);
    EXPECT_EQ(after[3].Name, NameField("New Comer"));
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(after[2].BetAmount[r], 0);
    if (std::string(c.crash_before) == "tvplayer.dta") {
      // Stored before the payouts: paid on the race run, as any bet on it.
      const auto lines = ReadRaceResult(next.game.store, 2);
      const bool placed =
          lines[1].FinishHorse == 6 || lines[2].FinishHorse == 6 || lines[3].FinishHorse == 6;
      EXPECT_EQ(after[2].LastBetAmount[2], 30);
      if (placed) {
        EXPECT_GT(after[2].Purse, 470);
      } else {
        EXPECT_EQ(after[2].Purse, 470);
      }
    } else {
      EXPECT_EQ(after[2].Purse, 500) << "the stake back";
      EXPECT_EQ(after[2].LastBetAmount[2], 0);
    }
    for (const std::string f : {"tvresult.rc1", "tvresult.rc2", "tvresult.rc3", "tvhorses.dta"})
      EXPECT_EQ(next.files.files[f], clean.files.files[f]) << f;
  }
}

}  // namespace
}  // namespace tv
