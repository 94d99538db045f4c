#include "raceday/race_rules.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "data/race_book.h"

namespace tv {

int GateBonus(int gate) { return gate == 1 ? 1 : (gate == GateCount ? -1 : 0); }

double Payout(int stake, int odds, int place) {
  static constexpr double kShare[4] = {0, 1.0, 2.0, 4.0};  // win, place, show
  if (place < 1 || place > 3) return 0;
  return static_cast<double>(stake) * odds / kShare[place];
}

namespace {
// A month and day as a place in a year of twelve 31-day months: the order
// of the dates is kept, and a day past its month's end (a 232 drawn on a
// 29 February) falls on the first days of the next month.
constexpr int kYearPlaces = 12 * 31;
int YearPlace(int mmdd) { return (mmdd / 100 - 1) * 31 + mmdd % 100; }
}  // namespace

RaceDayTiming TimeRaceDay(int today_mmdd, int next_race_day) {
  const int today = YearPlace(today_mmdd);
  int next = YearPlace(next_race_day);
  // The year of the next race day that puts it nearest today; half a year
  // either way. Exactly half a year off counts as past.
  if (next - today > kYearPlaces / 2) next -= kYearPlaces;
  if (today - next >= kYearPlaces / 2) next += kYearPlaces;
  RaceDayTiming t;
  t.due = next <= today;
  t.later_year = t.due && next <= 0;
  t.later_month = t.due && (t.later_year || next_race_day / 100 != today_mmdd / 100);
  return t;
}

bool IsRaceDayDue(int today_mmdd, int next_race_day) {
  return TimeRaceDay(today_mmdd, next_race_day).due;
}

int MonthEndFlagWhenRun(int drawn_flag, const RaceDayTiming& timing) {
  if (timing.later_year) return 1;
  if (timing.later_month && drawn_flag == 0) return 2;
  return drawn_flag;
}

void RankHorses(RaceBook& book) {
  const int n = book.HorseCount;
  book.WinRatio.assign(static_cast<size_t>(n) + 1, 0.0f);
  book.RankTag.assign(static_cast<size_t>(n) + 1, 0);
  std::vector<int> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), 1);
  auto raced = [&](int i) { return book.Horses[static_cast<size_t>(i)].Races > 0; };
  auto ratio = [&](int i) {
    const HorseRecord& h = book.Horses[static_cast<size_t>(i)];
    return h.Races > 0 ? static_cast<float>(h.Wins) / static_cast<float>(h.Races) : 0.0f;
  };
  // A horse that has not raced has no ratio: it ranks after every horse
  // that has. Equal ratios keep the horses' own order.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    if (raced(a) != raced(b)) return raced(a);
    return ratio(a) > ratio(b);
  });
  for (int k = 1; k <= n; ++k) {
    const int horse = order[static_cast<size_t>(k) - 1];
    book.RankTag[static_cast<size_t>(k)] = horse;
    book.WinRatio[static_cast<size_t>(k)] = ratio(horse);
  }
}

}  // namespace tv
