#include "raceday/race_rules.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "base/errors.h"
#include "base/money_date.h"
#include "data/game_files.h"
#include "data/race_book.h"

namespace tv {

// ---- Scoring.

int GateBonus(int gate) { return gate == 1 ? 1 : (gate == GateCount ? -1 : 0); }

int BaseScore(const RaceBook& book, int race, int gate) {
  const GateEntry& e = GateOf(book, race, gate);
  const HorseRecord& h = HorseOf(book, e.HorseIndex);
  return GateBonus(gate) + book.RaceDay.Weather * h.WeatherPreference + h.Speed +
         JockeyOf(book, e.JockeyIndex).Skill;
}

int FilledGates(const RaceDaySetup& s, int race) {
  int n = 0;
  while (n < GateCount && s.Gates[race][n + 1].HorseIndex != 0) ++n;
  return n;
}

// ---- The finishing order.

namespace {

// A race day runs only on horses and jockeys the files hold.
void RequireRunnable(const RaceBook& book, const GateEntry& e) {
  if (!HasHorse(book, e.HorseIndex) || !HasJockey(book, e.JockeyIndex))
    Raise(err::kSubscriptOutOfRange);
}

void RequireHorse(const RaceBook& book, int index) {
  if (!HasHorse(book, index)) Raise(err::kSubscriptOutOfRange);
}

}  // namespace

RaceOutcome DecideRaces(RaceBook& book) {
  RaceOutcome out;
  const RaceDaySetup& s = book.RaceDay;
  for (int r = 1; r <= RaceCountConst; ++r) {
    for (int gate = 1; gate <= GateCount; ++gate) {
      const GateEntry& e = s.Gates[r][gate];
      if (e.HorseIndex == 0) break;
      const int r1 = book.Rng.Int(-2, 2);
      RequireRunnable(book, e);
      const int r2 = book.Rng.Int(-2, 2);
      out.GateScore[r][gate] = r1 + BaseScore(book, r, gate) + r2;
    }
  }
  OrderFinish(book, out);
  return out;
}

void OrderFinish(RaceBook& book, RaceOutcome& out) {
  const RaceDaySetup& s = book.RaceDay;
  for (int r = 1; r <= RaceCountConst; ++r) {
    const int n = FilledGates(s, r);
    if (n == 0) continue;
    // 58 down to 42 with the stated ranges; wider when a horse or jockey
    // file holds values outside them, so that every horse gets a place.
    int high = 58, low = 42;
    for (int gate = 1; gate <= n; ++gate) {
      high = std::max(high, out.GateScore[r][gate]);
      low = std::min(low, out.GateScore[r][gate]);
    }
    int next = 1;
    for (int score = high; score >= low; --score) {
      std::vector<int> tie;
      for (int gate = 1; gate <= n; ++gate) {
        if (out.GateScore[r][gate] != score) continue;
        out.FinishHorse[r][next++] = s.Gates[r][gate].HorseIndex;
        tie.push_back(s.Gates[r][gate].HorseIndex);
      }
      const int tied = static_cast<int>(tie.size());
      if (tied < 2) continue;
      for (int k = tied; k >= 1; --k) {
        int slot;
        do {
          slot = book.Rng.Int(1, tied);
        } while (tie[static_cast<size_t>(slot - 1)] == 0);
        out.FinishHorse[r][next - k] = tie[static_cast<size_t>(slot - 1)];
        tie[static_cast<size_t>(slot - 1)] = 0;
      }
    }
  }
}

void CountRacesRun(RaceBook& book, const RaceOutcome& out) {
  for (int r = 1; r <= RaceCountConst; ++r) {
    const int n = FilledGates(book.RaceDay, r);
    if (n == 0) continue;
    RequireHorse(book, out.FinishHorse[r][1]);
    ++book.Horses[static_cast<size_t>(out.FinishHorse[r][1])].Wins;
    for (int gate = 1; gate <= n; ++gate) {
      RequireHorse(book, book.RaceDay.Gates[r][gate].HorseIndex);
      ++book.Horses[static_cast<size_t>(book.RaceDay.Gates[r][gate].HorseIndex)].Races;
    }
  }
}

RaceDayResults ResultsOf(const RaceDaySetup& s, const RaceOutcome& out) {
  RaceDayResults results{};
  for (int r = 1; r <= RaceCountConst; ++r)
    for (int p = 1; p <= GateCount; ++p) {
      RaceResultLine& line = results[r][p];
      line.FinishHorse = out.FinishHorse[r][p];
      line.GateHorse = s.Gates[r][p].HorseIndex;
      line.GateScore = out.GateScore[r][p];
      line.GateOdds = s.Gates[r][p].Odds;
    }
  return results;
}

// ---- The odds.

namespace {

constexpr int kLowOffset = -4;
constexpr int kHighOffset = 4;

// A common denominator for every term of the chance sum: P / 9 has at
// most 9^5 below it, a tie term 1 / (T x 9^T) at most 5 x 9^5 for T up to
// five; 60 x 9^5 covers them all, so the sum is exact in integers.
constexpr int64_t kPow9[6] = {1, 9, 81, 729, 6561, 59049};
constexpr int64_t kChanceDenominator = 60 * kPow9[5];
static_assert(kPow9[1] == kHighOffset - kLowOffset + 1, "nine offsets, each 1/9");

// Odds for x = floor(1 / chance), clamped to 1..75.
int OddsFor(int x) {
  struct Row {
    int up_to;
    int odds;
  };
  static constexpr Row kTable[] = {{3, 2},   {6, 3},   {10, 4},  {14, 5},  {18, 6},
                                   {22, 7},  {26, 8},  {30, 9},  {34, 10}, {38, 11},
                                   {42, 12}, {46, 14}, {50, 15}, {60, 20}, {75, 30}};
  x = std::clamp(x, 1, 75);
  for (const Row& r : kTable)
    if (x <= r.up_to) return r.odds;
  return 30;
}

// The chance of gate g, as a numerator over kChanceDenominator.
int64_t ChanceNumerator(const std::array<int, GateCount + 1>& base, int g) {
  int64_t sum = 0;
  for (int d = kHighOffset; d >= kLowOffset; --d) {
    const int mine = base[static_cast<size_t>(g)] + d;
    // P as a fraction over 9^(ties so far - 1).
    int64_t p_num = 1;
    int p_pow = 0;
    int ties = 1;
    for (int j = 1; j <= GateCount; ++j) {
      if (j == g) continue;
      const int other = base[static_cast<size_t>(j)];
      if (other + kHighOffset < mine) continue;  // never catches g
      if (other + kLowOffset > mine) {           // always beats g
        p_num = 0;
        continue;
      }
      // Here other - 4 <= mine <= other + 4: j ties g at E = mine - other.
      const int e = mine - other;
      ++ties;
      p_num *= (kHighOffset + e);
      ++p_pow;
    }
    if (ties > 1) sum += kChanceDenominator / (ties * kPow9[ties]);
    // P / 9 = p_num / 9^(p_pow + 1).
    sum += p_num * (kChanceDenominator / kPow9[p_pow + 1]);
  }
  return sum;
}

}  // namespace

std::array<int, GateCount + 1> ComputeOdds(const std::array<int, GateCount + 1>& base_scores) {
  std::array<int, GateCount + 1> odds{};
  for (int g = 1; g <= GateCount; ++g) {
    const int64_t num = ChanceNumerator(base_scores, g);
    const int64_t x = num > 0 ? kChanceDenominator / num : 0;
    odds[static_cast<size_t>(g)] = OddsFor(static_cast<int>(std::min<int64_t>(x, 75)));
  }
  return odds;
}

void PostOdds(RaceBook& book) {
  for (int r = 1; r <= RaceCountConst; ++r) {
    std::array<int, GateCount + 1> base{};
    for (int gate = 1; gate <= GateCount; ++gate)
      base[static_cast<size_t>(gate)] = BaseScore(book, r, gate);
    const std::array<int, GateCount + 1> odds = ComputeOdds(base);
    for (int gate = 1; gate <= GateCount; ++gate)
      GateOf(book, r, gate).Odds = odds[static_cast<size_t>(gate)];
  }
}

// ---- Paying.

int PaidPlace(const RaceLines& race, int horse) {
  if (horse == 0) return 0;
  for (int place = 1; place <= kPaidPlaces; ++place)
    if (race[static_cast<size_t>(place)].FinishHorse == horse) return place;
  return 0;
}

double Payout(int stake, int odds, int place) {
  static constexpr double kShare[kPaidPlaces + 1] = {0, 1.0, 2.0, 4.0};  // win, place, show
  if (place < 1 || place > kPaidPlaces) return 0;
  return static_cast<double>(stake) * odds / kShare[place];
}

double Winnings(const RaceLines& race, int horse, int stake) {
  const int place = PaidPlace(race, horse);
  if (place == 0) return 0;
  int odds = 0;
  for (int gate = 1; gate <= GateCount; ++gate) {
    if (race[static_cast<size_t>(gate)].GateHorse != horse) continue;
    odds = race[static_cast<size_t>(gate)].GateOdds;
    break;
  }
  return Payout(stake, odds, place);
}

int32_t PurseAfterWinnings(int32_t purse, double winnings) {
  return WithinPurseLimit(RoundHalfEven(static_cast<double>(purse) + winnings));
}

PayTable PayTableOf(const RaceDayResults& results) {
  PayTable t{};
  for (int r = 1; r <= RaceCountConst; ++r) {
    const RaceLines& race = results[static_cast<size_t>(r)];
    RacePayouts& paid = t[static_cast<size_t>(r)];
    paid.run = race[1].GateHorse != 0;
    for (int place = 1; place <= kPaidPlaces; ++place) {
      const int horse = race[static_cast<size_t>(place)].FinishHorse;
      // The first place a horse finished in is the one it pays for.
      if (horse == 0 || PaidPlace(race, horse) != place) continue;
      paid.horse[static_cast<size_t>(place)] = horse;
      for (int gate = 1; gate <= GateCount; ++gate) {
        if (race[static_cast<size_t>(gate)].GateHorse != horse) continue;
        paid.odds[static_cast<size_t>(place)] = race[static_cast<size_t>(gate)].GateOdds;
        break;
      }
    }
  }
  return t;
}

void PayPlayer(const PayTable& table, PlayerRecord& p) {
  for (int r = 1; r <= RaceCountConst; ++r) {
    const RacePayouts& paid = table[static_cast<size_t>(r)];
    const int horse = p.BetHorse[r];
    if (!paid.run || horse == 0) continue;
    // A horse out of the places wins nothing, and the purse stays as it is.
    for (int place = 1; place <= kPaidPlaces; ++place) {
      if (paid.horse[static_cast<size_t>(place)] != horse) continue;
      const double won = Payout(p.BetAmount[r], paid.odds[static_cast<size_t>(place)], place);
      p.Purse = PurseAfterWinnings(p.Purse, won);
      break;
    }
  }
  for (int r = 1; r <= RaceCountConst; ++r) {
    p.LastBetAmount[r] = p.BetAmount[r];
    p.LastBetHorse[r] = p.BetHorse[r];
    p.BetAmount[r] = 0;
    p.BetHorse[r] = 0;
  }
}

void PayPlayer(const RaceDayResults& results, PlayerRecord& p) {
  PayPlayer(PayTableOf(results), p);
}

bool PayRecordAt(const PayTable& table, std::string& records, size_t at, PlayerRecord& money) {
  const std::string_view rec = std::string_view(records).substr(at, PlayerRecordSize);
  if (!HasBetFields(rec)) return false;
  DecodeMoneyInto(rec, money);
  PayPlayer(table, money);
  EncodeMoneyAt(records, at, money);
  return true;
}

// Every record of the image paid on the decided races, in place.
void PayImage(const RaceDayResults& results, PlayerImage& image) {
  const PayTable table = PayTableOf(results);
  PlayerRecord money;
  for (size_t at = 0; at + PlayerRecordSize <= image.data.size(); at += PlayerRecordSize)
    PayRecordAt(table, image.data, at, money);
}

bool RefundBets(PlayerRecord& p) {
  bool held = false;
  for (int r = 1; r <= RaceCountConst; ++r) {
    if (p.BetAmount[r] == 0 && p.BetHorse[r] == 0) continue;
    held = true;
    p.Purse = WithinPurseLimit(static_cast<int64_t>(p.Purse) + p.BetAmount[r]);
    p.BetAmount[r] = p.BetHorse[r] = 0;
  }
  return held;
}

// ---- The calendar.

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

// ---- The clock.

namespace {

// A month and day (MMDD) in `year` as days from 01-01-1970; a day past its
// month's end (a 232 drawn on a 29 February) runs into the next month.
std::optional<int64_t> MonthDayIn(int year, int mmdd) {
  char first[32];
  std::snprintf(first, sizeof first, "%02d-01-%04d", mmdd / 100, year);
  const std::optional<int64_t> day = CalendarDay(first);
  if (!day || mmdd % 100 < 1) return std::nullopt;
  return *day + mmdd % 100 - 1;
}

int YearOf(int64_t day) { return std::atoi(CalendarDate(day).substr(6, 4).c_str()); }

// The race day on offer, MMDD, in the year that puts it nearest `near`,
// the day the game last did something: it is drawn then, a few days
// ahead, and one a restore put back (a tvsetup.dta older than the dates)
// still comes out overdue, not a year off.
std::optional<int64_t> NextNear(int64_t near, int mmdd) {
  std::optional<int64_t> best;
  for (int year = YearOf(near) - 1; year <= YearOf(near) + 1; ++year) {
    const std::optional<int64_t> day = MonthDayIn(year, mmdd);
    if (day && (!best || std::llabs(*day - near) < std::llabs(*best - near))) best = day;
  }
  return best;
}

// The latest of the game's own dates, those after `confirmed` left out
// (a clock the sysop overruled wrote them).
std::optional<int64_t> LastDone(const RaceDates& dates, const std::optional<int64_t>& confirmed) {
  std::optional<int64_t> last;
  for (const std::string* text : {&dates.LastRaceDay, &dates.LastMonthEnd, &dates.ContestStart}) {
    const std::optional<int64_t> day = CalendarDay(*text);
    if (!day || (confirmed && *day > *confirmed)) continue;
    if (!last || *day > *last) last = day;
  }
  return last;
}

}  // namespace

ClockJudgement JudgeClock(const std::string& today, const RaceDates& dates, int next_race_day) {
  ClockJudgement j;
  j.today = today;
  j.dates = dates;
  j.today_day = CalendarDay(today);
  const std::optional<int64_t> confirmed = CalendarDay(dates.Confirmed);
  const std::optional<int64_t> done = LastDone(dates, confirmed);
  if (!j.today_day || (!done && !confirmed)) return j;
  const int64_t floor = std::max(done.value_or(*confirmed), confirmed.value_or(*done));
  if (next_race_day > 0) j.next_day = NextNear(done.value_or(*confirmed), next_race_day);
  const int64_t last = std::max(j.next_day.value_or(floor), confirmed.value_or(floor));
  j.earliest = CalendarDate(floor - 1);
  j.latest = CalendarDate(last + kLongestGapDays);
  if (j.next_day) j.next = CalendarDate(*j.next_day);
  if (*j.today_day < floor - 1) j.verdict = ClockVerdict::kBehind;
  if (*j.today_day > last + kLongestGapDays) j.verdict = ClockVerdict::kAhead;
  return j;
}

RaceDayTiming TimeRaceDay(const ClockJudgement& clock, int today_mmdd, int next_race_day) {
  if (clock.Refused()) return {};
  if (!clock.next_day || !clock.today_day) return TimeRaceDay(today_mmdd, next_race_day);
  RaceDayTiming t;
  t.due = *clock.next_day <= *clock.today_day;
  t.later_year = t.due && YearOf(*clock.today_day) > YearOf(*clock.next_day);
  // By the month the race day was drawn for: one drawn past its month's
  // end (232) still closes February when it runs in March.
  t.later_month = t.due && (t.later_year || next_race_day / 100 != today_mmdd / 100);
  return t;
}

std::string MonthClosedDate(const ClockJudgement& clock, int race_day_mmdd) {
  const std::string& today_text = clock.today;
  if (today_text.size() != 10) return today_text;
  const int month = std::atoi(today_text.substr(0, 2).c_str());
  const int day = std::atoi(today_text.substr(3, 2).c_str());
  const int year = std::atoi(today_text.substr(6, 4).c_str());
  if (!TimeRaceDay(clock, month * 100 + day, race_day_mmdd).later_month) return today_text;
  const int race_month = race_day_mmdd / 100;
  // The year its month began in: a day drawn past the month's end (232)
  // runs into the next.
  int race_year = race_month > month ? year - 1 : year;
  if (clock.next_day) race_year = YearOf(*clock.next_day - (race_day_mmdd % 100 - 1));
  // A day drawn past its month's end is that month's last.
  const int race_day = std::min(race_day_mmdd % 100, DaysInMonth(race_year, race_month));
  char text[40];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", race_month, race_day, race_year);
  return text;
}

// ---- The ranking.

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
