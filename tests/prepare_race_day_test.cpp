#include "raceday/prepare_race_day.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "base/errors.h"
#include "data/game_files.h"
#include "raceday/race_rules.h"
#include "raceday/raceday.h"
#include "support/line_world.h"

namespace tv {
namespace {

// ---- Odds, checked against a plain rational-number working of the rules.

struct Frac {
  int64_t n = 0;
  int64_t d = 1;
};

Frac Norm(Frac f) {
  const int64_t k = std::gcd(f.n, f.d);
  return k > 1 ? Frac{f.n / k, f.d / k} : f;
}
Frac Add(Frac a, Frac b) { return Norm({a.n * b.d + b.n * a.d, a.d * b.d}); }
Frac Mul(Frac a, Frac b) { return Norm({a.n * b.n, a.d * b.d}); }

int ReferenceOdds(const std::array<int, 6>& base, int g) {
  Frac c;
  for (int d = 4; d >= -4; --d) {
    Frac p{1, 1};
    int t = 1;
    for (int j = 1; j <= 5; ++j) {
      if (j == g) continue;
      int e = 4;
      while (e >= -4 && base[j] + e > base[g] + d) --e;
      if (e < -4) {
        p = {0, 1};
      } else if (base[j] + e == base[g] + d) {
        ++t;
        p = Mul(p, {4 + e, 9});
      }
    }
    if (t > 1) {
      int64_t pow9 = 1;
      for (int i = 0; i < t; ++i) pow9 *= 9;
      c = Add(c, {1, t * pow9});
    }
    c = Add(c, Mul(p, {1, 9}));
  }
  int64_t x = c.n > 0 ? c.d / c.n : 0;
  x = std::clamp<int64_t>(x, 1, 75);
  const int up_to[] = {3, 6, 10, 14, 18, 22, 26, 30, 34, 38, 42, 46, 50, 60, 75};
  const int odds[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 20, 30};
  for (int i = 0;; ++i)
    if (x <= up_to[i]) return odds[i];
}

TEST(ComputeOdds, NamedRaces) {
  struct Case {
    const char* what;
    std::array<int, 6> base;
    std::array<int, 6> odds;
  };
  const Case cases[] = {
      {"five equal gates", {0, 50, 50, 50, 50, 50}, {0, 3, 3, 3, 3, 3}},
      {"clear favourite", {0, 54, 50, 50, 50, 50}, {0, 2, 6, 6, 6, 6}},
      {"hopeless outsider", {0, 51, 51, 51, 51, 47}, {0, 3, 3, 3, 3, 30}},
      // The same horse and jockey in gates 1 and 5: the gate bonus and
      // penalty separate them.
      {"equal horses in gates 1 and 5", {0, 51, 50, 50, 50, 49}, {0, 2, 3, 3, 3, 6}},
      {"mixed field", {0, 50, 52, 50, 49, 51}, {0, 4, 2, 4, 7, 3}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ComputeOdds(c.base), c.odds) << c.what;
    for (int g = 1; g <= 5; ++g) EXPECT_EQ(ReferenceOdds(c.base, g), c.odds[g]) << c.what;
  }
}

TEST(ComputeOdds, EveryFieldAgreesWithExactWorking) {
  // Every base-score set a race day can give (46..54: speed, weather,
  // skill and gate), and beyond, in steps that keep the sweep small.
  const std::set<int> posted = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 20, 30};
  std::array<int, 6> b{};
  const int lo = 45, hi = 55;
  for (b[1] = lo; b[1] <= hi; b[1] += 2)
    for (b[2] = lo; b[2] <= hi; ++b[2])
      for (b[3] = lo; b[3] <= hi; b[3] += 3)
        for (b[4] = lo; b[4] <= hi; b[4] += 2)
          for (b[5] = lo; b[5] <= hi; ++b[5]) {
            const std::array<int, 6> got = ComputeOdds(b);
            for (int g = 1; g <= 5; ++g) {
              ASSERT_EQ(got[g], ReferenceOdds(b, g)) << b[1] << " " << b[2] << " " << b[3] << " "
                                                     << b[4] << " " << b[5] << " gate " << g;
              ASSERT_TRUE(posted.count(got[g]));
            }
          }
}

// ---- The calendar.

TEST(NextRaceDate, CarryOverTable) {
  struct Case {
    int today, days, next, flag;
  };
  const Case cases[] = {
      {1015, 1, 1016, 0},
      {505, 2, 507, 0},
      {509, 2, 511, 0},  // run late: counts from the 9th
      {131, 2, 202, 2},
      {130, 3, 202, 2},
      {227, 3, 302, 2},
      {228, 3, 303, 2},
      {228, 1, 301, 2},
      {229, 1, 302, 2},
      {229, 2, 303, 2},
      // A leap day plus three is still the next month, and closes it.
      {229, 3, 304, 2},
      {331, 1, 401, 2},
      {430, 1, 501, 2},
      {430, 3, 503, 2},
      {531, 3, 603, 2},
      {630, 2, 702, 2},
      {731, 1, 801, 2},
      {831, 3, 903, 2},
      {930, 1, 1001, 2},
      {1031, 2, 1102, 2},
      {1130, 3, 1203, 2},
      {1229, 2, 1231, 0},
      {1229, 3, 101, 1},
      {1230, 2, 101, 1},
      {1230, 3, 102, 1},
      {1231, 1, 101, 1},
      {1231, 3, 103, 1},
      {1128, 3, 1201, 2},
  };
  for (const Case& c : cases) {
    const RaceDate d = CarryOver(c.today, c.days);
    EXPECT_EQ(d.day, c.next) << c.today << " + " << c.days;
    EXPECT_EQ(d.month_end_flag, c.flag) << c.today << " + " << c.days;
    EXPECT_EQ(NextRaceDate(c.today, c.days, 2026), c.next);
  }
}

// The start-up test and the calendar agree: a race day drawn on any day of
// the year falls due exactly `days` days later, also across the year end,
// and never earlier.
TEST(NextRaceDate, StartUpFindsItDueOnItsDay) {
  const int month_days[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  std::vector<int> year;  // a non-leap year, then the first days of the next
  for (int pass = 0; pass < 2; ++pass)
    for (int m = 1; m <= 12; ++m)
      for (int d = 1; d <= month_days[m]; ++d) year.push_back(100 * m + d);
  for (size_t start = 0; start < 365; ++start) {
    for (int days = 1; days <= 3; ++days) {
      const RaceDate next = CarryOver(year[start], days);
      for (int k = 0; k < days; ++k)
        EXPECT_FALSE(IsRaceDayDue(year[start + k], next.day))
            << "drawn " << year[start] << " + " << days << ", today " << year[start + k];
      const int due = year[start + days];
      EXPECT_TRUE(IsRaceDayDue(due, next.day)) << year[start] << " + " << days;
      EXPECT_EQ(next.day, due);
      const int expected_flag = due / 100 == year[start] / 100 ? 0 : (start + days >= 365 ? 1 : 2);
      EXPECT_EQ(next.month_end_flag, expected_flag) << year[start] << " + " << days;
    }
  }
}

TEST(NextRaceDate, FromTheGameSettings) {
  test::LineWorld w;
  w.game.book.TodayMMDD = 1231;
  w.game.store.Config.DaysBetweenRaces = "1";
  NextRaceDate(w.game.store, w.game.book);
  EXPECT_EQ(w.game.book.RaceDay.NextRaceDay, 101);
  EXPECT_EQ(w.game.book.RaceDay.MonthEndFlag, 1);
  EXPECT_FALSE(IsRaceDayDue(1231, w.game.book.RaceDay.NextRaceDay));
  EXPECT_TRUE(IsRaceDayDue(101, w.game.book.RaceDay.NextRaceDay));
}

// The next race day is taken in the year nearest today: the year-end
// table's cases stay not due, a missed December race day is due in
// January (and closes the month and the year), and a clock set back over
// the year end does not run a January race day in December.
TEST(RaceDayTiming, AcrossTheYearEnd) {
  struct Case {
    int today, next;
    bool due, later_month, later_year;
  };
  const Case cases[] = {
      // The year-end table: the next race day has wrapped into January.
      {1231, 101, false, false, false},
      {1230, 101, false, false, false},
      {1231, 102, false, false, false},
      {1229, 101, false, false, false},
      {1230, 102, false, false, false},
      {1231, 103, false, false, false},
      // Missed over the year end: due on the first January caller.
      {101, 1231, true, true, true},
      {102, 1230, true, true, true},
      {105, 1226, true, true, true},
      // The clock moved back from 2 January to 31 December.
      {1231, 102, false, false, false},
      // Within a year: on its day, late in the same month, in a later month.
      {1015, 1015, true, false, false},
      {1020, 1015, true, false, false},
      {1102, 1030, true, true, false},
      {1014, 1015, false, false, false},
      // 232, drawn on a 29 February, falls due on 1 March.
      {301, 232, true, true, false},
      {229, 232, false, false, false},
  };
  for (const Case& c : cases) {
    const RaceDayTiming t = TimeRaceDay(c.today, c.next);
    EXPECT_EQ(t.due, c.due) << c.today << " / " << c.next;
    EXPECT_EQ(t.later_month, c.later_month) << c.today << " / " << c.next;
    EXPECT_EQ(t.later_year, c.later_year) << c.today << " / " << c.next;
  }
  EXPECT_EQ(MonthEndFlagWhenRun(0, TimeRaceDay(1020, 1015)), 0);
  EXPECT_EQ(MonthEndFlagWhenRun(0, TimeRaceDay(1102, 1030)), 2);
  EXPECT_EQ(MonthEndFlagWhenRun(2, TimeRaceDay(101, 1231)), 1);
  EXPECT_EQ(MonthEndFlagWhenRun(1, TimeRaceDay(101, 101)), 1);
}

// A node's date against the game's own: a day before the last thing done
// passes (a node a little behind), more does not; up to the longest gap
// past the race day on offer passes, one day more does not. With no
// dates there is nothing to judge by. A confirmed date stands for the
// clock it was made on and counts the race day on offer as due however
// long ago it was; dates after it (a wrong clock's) no longer count.
TEST(ClockJudgement, AgainstTheGamesOwnDates) {
  const RaceDates played{"12-26-2026", "12-01-2026", "11-02-2026", ""};
  RaceDates confirmed = played;
  confirmed.Confirmed = "08-10-2027";
  const RaceDates overruled{"06-20-2027", "06-01-2027", "11-02-2026", "12-26-2026"};
  const RaceDates leap{"02-29-2028", "", "", ""};
  const RaceDates none{};
  struct Case {
    const char* what;
    const RaceDates& dates;
    int next;
    const char* today;
    ClockVerdict verdict;
    bool due, later_month, later_year;
  };
  const auto kAgrees = ClockVerdict::kAgrees;
  const auto kBehind = ClockVerdict::kBehind;
  const auto kAhead = ClockVerdict::kAhead;
  const Case cases[] = {
      {"the day of the last race day", played, 1228, "12-26-2026", kAgrees, false, false, false},
      {"a day behind it", played, 1228, "12-25-2026", kAgrees, false, false, false},
      {"two days behind", played, 1228, "12-24-2026", kBehind, false, false, false},
      {"reset to 1970", played, 1228, "01-01-1970", kBehind, false, false, false},
      {"the race day on offer", played, 1228, "12-28-2026", kAgrees, true, false, false},
      {"the longest gap after it", played, 1228, "01-28-2027", kAgrees, true, true, true},
      {"a day past the longest gap", played, 1228, "01-29-2027", kAhead, false, false, false},
      {"six months ahead", played, 1228, "06-26-2027", kAhead, false, false, false},
      {"nothing to judge by: the nearest year's rule", none, 1228, "01-01-1970", kAgrees, true,
       true, true},
      {"a long gap confirmed", confirmed, 1228, "08-10-2027", kAgrees, true, true, true},
      {"before the confirmed day", confirmed, 1228, "08-08-2027", kBehind, false, false, false},
      {"the longest gap after it", confirmed, 1228, "09-10-2027", kAgrees, true, true, true},
      {"past that", confirmed, 1228, "09-11-2027", kAhead, false, false, false},
      {"a wrong clock's dates overruled", overruled, 1228, "12-27-2026", kAgrees, false, false,
       false},
      {"a race day drawn past February's end", leap, 232, "03-03-2028", kAgrees, true, true, false},
      {"not before its day", leap, 232, "03-02-2028", kAgrees, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ClockJudgement j = JudgeClock(c.today, c.dates, c.next);
    EXPECT_EQ(j.verdict, c.verdict) << c.today;
    const int mmdd = std::atoi(c.today) * 100 + std::atoi(c.today + 3);
    const RaceDayTiming t = TimeRaceDay(j, mmdd, c.next);
    EXPECT_EQ(t.due, c.due);
    EXPECT_EQ(t.later_month, c.later_month);
    EXPECT_EQ(t.later_year, c.later_year);
  }
  const ClockJudgement j = JudgeClock("06-26-2027", played, 1228);
  EXPECT_EQ(j.earliest, "12-25-2026");
  EXPECT_EQ(j.latest, "01-28-2027");
  EXPECT_EQ(j.next, "12-28-2026");
}

// A month end's listing names the month it closes: the day it ran when the
// race day ran in its own month, the race day's date when it ran late, in
// the year the game's dates give it (a board down for months, confirmed),
// else the nearest year's.
TEST(Calendar, AMonthClosedLateIsTitledByTheMonthItCloses) {
  const RaceDates none{};
  // Down since 12-26-2026, the gap confirmed on the day it ends.
  const RaceDates april{"12-26-2026", "12-01-2026", "", "04-20-2027"};
  const RaceDates july{"12-26-2026", "12-01-2026", "", "07-15-2027"};
  const RaceDates year_on{"12-26-2026", "12-01-2026", "", "02-10-2028"};
  struct Case {
    const char* today;
    const RaceDates& dates;
    int race_day;
    const char* title;
  };
  const Case cases[] = {
      {"12-22-2026", none, 1222, "12-22-2026"},
      {"12-30-2026", none, 1228, "12-30-2026"},  // late, in its own month
      {"01-05-2027", none, 1229, "12-29-2026"},  // December's, run in January
      {"03-02-2027", none, 226, "02-26-2027"},
      {"03-01-2027", none, 232, "02-28-2027"},  // drawn past February's end
      {"03-01-2028", none, 232, "02-29-2028"},
      {"12-31-2026", none, 102, "12-31-2026"},  // not due: a clock moved back
      // Run after a confirmed gap of months: over half a year, over a year.
      {"04-20-2027", april, 1228, "12-28-2026"},
      {"07-15-2027", july, 1228, "12-28-2026"},
      {"02-10-2028", year_on, 1228, "12-28-2026"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MonthClosedDate(JudgeClock(c.today, c.dates, c.race_day), c.race_day), c.title)
        << c.today << " / " << c.race_day;
}

// ---- Drawing a race day.

class PrepareRaceDayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::LineParts& g = w.game;
    g.book.HorseCount = 15;
    g.book.Horses.resize(16);
    for (int i = 1; i <= 15; ++i)
      g.book.Horses[i] = {"Horse " + std::to_string(i), static_cast<int16_t>(49 + i % 3),
                          static_cast<int16_t>(i % 3 - 1), 0, 0};
    g.book.Jockeys.resize(31);
    for (int i = 1; i <= 30; ++i)
      g.book.Jockeys[i] = {"Jockey " + std::to_string(i), static_cast<int16_t>(i % 3 - 1)};
    g.book.TodayMMDD = 1230;
    g.store.Config.DaysBetweenRaces = "3";
    g.book.RaceDay.LeaderName = "Ann Lee";
    g.book.RaceDay.LeaderPurseText = "$ 5000";
    g.book.Rng.Seed(20261230);
  }

  std::vector<int> Column(int GateEntry::*field) {
    std::vector<int> v;
    for (int r = 1; r <= 3; ++r)
      for (int g = 1; g <= 5; ++g) v.push_back(w.game.book.RaceDay.Gates[r][g].*field);
    return v;
  }

  test::LineWorld w;
};

TEST_F(PrepareRaceDayTest, FifteenHorsesAllRunAndJockeysNeverRepeat) {
  std::vector<int> previous;
  for (int day = 0; day < 20; ++day) {
    PrepareRaceDay(w.game.store, w.game.book);
    std::vector<int> horses = Column(&GateEntry::HorseIndex);
    const std::vector<int> order = horses;
    std::sort(horses.begin(), horses.end());
    std::vector<int> all(15);
    std::iota(all.begin(), all.end(), 1);
    EXPECT_EQ(horses, all) << "race day " << day;
    std::vector<int> jockeys = Column(&GateEntry::JockeyIndex);
    EXPECT_EQ(std::set<int>(jockeys.begin(), jockeys.end()).size(), 15u);
    for (int j : jockeys) EXPECT_TRUE(j >= 1 && j <= 30);
    EXPECT_NE(order, previous);
    previous = order;
  }
}

TEST_F(PrepareRaceDayTest, DrawsInOrderAndSavesTheDay) {
  Random replay(20261230);
  PrepareRaceDay(w.game.store, w.game.book);
  const test::LineParts& g = w.game;

  // Horses gate by gate, redrawn on a repeat; then jockeys; then weather.
  std::vector<int> horses, jockeys;
  for (int i = 0; i < 15; ++i) {
    int h;
    do h = replay.Int(1, 15);
    while (std::count(horses.begin(), horses.end(), h));
    horses.push_back(h);
  }
  for (int i = 0; i < 15; ++i) {
    int j;
    do j = replay.Int(1, 30);
    while (std::count(jockeys.begin(), jockeys.end(), j));
    jockeys.push_back(j);
  }
  EXPECT_EQ(Column(&GateEntry::HorseIndex), horses);
  EXPECT_EQ(Column(&GateEntry::JockeyIndex), jockeys);
  EXPECT_EQ(g.book.RaceDay.Weather, replay.Int(-1, 1));

  EXPECT_EQ(g.book.RaceDay.NextRaceDay, 102);
  EXPECT_EQ(g.book.RaceDay.MonthEndFlag, 1);
  for (int r = 1; r <= 3; ++r) {
    std::array<int, 6> base{};
    for (int gate = 1; gate <= 5; ++gate) {
      const GateEntry& e = g.book.RaceDay.Gates[r][gate];
      base[gate] = (gate == 1   ? 1
                    : gate == 5 ? -1
                                : 0) +
                   g.book.RaceDay.Weather * g.book.Horses[e.HorseIndex].WeatherPreference +
                   g.book.Horses[e.HorseIndex].Speed + g.book.Jockeys[e.JockeyIndex].Skill;
      EXPECT_EQ(BaseScore(g.book, r, gate), base[gate]);
    }
    for (int gate = 1; gate <= 5; ++gate)
      EXPECT_EQ(g.book.RaceDay.Gates[r][gate].Odds, ReferenceOdds(base, gate));
  }

  // The file holds exactly this day, the leader untouched.
  const RaceDaySetup drawn = g.book.RaceDay;
  w.game.book.RaceDay = {};
  LoadRaceDaySetup(w.game.store, w.game.book);
  EXPECT_EQ(w.game.book.RaceDay.LeaderName, "Ann Lee");
  EXPECT_EQ(w.game.book.RaceDay.LeaderPurseText, "$ 5000");
  EXPECT_EQ(w.game.book.RaceDay.NextRaceDay, 102);
  EXPECT_EQ(w.game.book.RaceDay.MonthEndFlag, 1);
  EXPECT_EQ(w.game.book.RaceDay.Weather, drawn.Weather);
  for (int r = 1; r <= 3; ++r)
    for (int gate = 1; gate <= 5; ++gate) {
      EXPECT_EQ(w.game.book.RaceDay.Gates[r][gate].HorseIndex, drawn.Gates[r][gate].HorseIndex);
      EXPECT_EQ(w.game.book.RaceDay.Gates[r][gate].JockeyIndex, drawn.Gates[r][gate].JockeyIndex);
      EXPECT_EQ(w.game.book.RaceDay.Gates[r][gate].Odds, drawn.Gates[r][gate].Odds);
    }
}

TEST_F(PrepareRaceDayTest, ProgressStagesGoOnlyToTheProgressCallback) {
  const std::vector<std::string> stages = {
      "Selecting New Horses...",      "Selecting New Jockeys...", "Predicting Weather...",
      "Calculating Next Race Day...", "Calculating Odds...",      "Writing New TVSETUP.DTA..."};
  std::vector<std::string> told;
  PrepareRaceDay(w.game.store, w.game.book,
                 [&](std::string_view stage) { told.emplace_back(stage); });
  EXPECT_EQ(told, stages);
  // Without a callback the drawing is silent, and neither says a word to
  // the console or a caller.
  PrepareRaceDay(w.game.store, w.game.book);
  EXPECT_EQ(w.console.local_only, "");
  EXPECT_EQ(w.console.output, "");
}

TEST_F(PrepareRaceDayTest, TooFewHorsesStopsInsteadOfDrawingForever) {
  w.game.book.HorseCount = 14;
  w.game.book.Horses.resize(15);
  try {
    PrepareRaceDay(w.game.store, w.game.book);
    FAIL() << "no error";
  } catch (const GameError& e) {
    EXPECT_EQ(e.number(), err::kNotEnoughHorses);
  }
}

// ---- The main screen's date and weather.

TEST(MainScreenTexts, DateAndWeather) {
  test::LineWorld w;
  w.MakeRemote(1);
  const std::string white = "\x1b[1;37;40m";
  struct DateCase {
    int mmdd;
    std::string text;
  };
  const DateCase dates[] = {{1005, "Oct. 5"}, {115, "Jan. 15"},  {201, "Feb. 1"},
                            {331, "Mar. 31"}, {410, "Apr. 10"},  {502, "May 2"},
                            {620, "June 20"}, {704, "July 4"},   {808, "Aug. 8"},
                            {909, "Sep. 9"},  {1111, "Nov. 11"}, {1225, "Dec. 25"}};
  for (const DateCase& d : dates) {
    w.port->sent.clear();
    w.game.book.RaceDay.NextRaceDay = d.mmdd;
    NextRaceDayText(w.game.line, w.game.book);
    EXPECT_EQ(w.port->sent, white + "\x1b[16;63H" + d.text);
  }
  const std::pair<int, std::string> weathers[] = {{-1, "Rain"}, {0, "Light Drizzle"}, {1, "Sunny"}};
  for (const auto& [value, text] : weathers) {
    w.port->sent.clear();
    w.game.book.RaceDay.Weather = value;
    WeatherText(w.game.line, w.game.book);
    EXPECT_EQ(w.port->sent, white + "\x1b[18;62H" + text);
  }
}

}  // namespace
}  // namespace tv
