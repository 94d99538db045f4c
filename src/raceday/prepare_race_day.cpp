// The next race day: fifteen horses and fifteen jockeys drawn without
// repeats, one weather for the day, the date with its month-end flag, and
// the odds the bookies post.
#include "raceday/prepare_race_day.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <sstream>

#include "base/errors.h"
#include "data/game_files.h"
#include "data/game_store.h"
#include "data/race_book.h"
#include "door/call_info.h"
#include "door/caller_line.h"
#include "door/terminal.h"
#include "raceday/race_rules.h"
#include "raceday/raceday.h"

namespace tv {

namespace {

constexpr int kRaceDayHorses = RaceCountConst * GateCount;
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
int64_t ChanceNumerator(const std::array<int, 6>& base, int g) {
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

void Progress(Console& console, bool shown, const char* text) {
  if (shown) console.WriteColored(std::string(text) + "\r\n", 7, 0);
}

void DrawHorses(RaceBook& book) {
  if (book.HorseCount < kRaceDayHorses || static_cast<int>(book.Horses.size()) <= kRaceDayHorses)
    Raise(err::kNotEnoughHorses, "fewer than 15 horses to draw from");
  for (int r = 1; r <= RaceCountConst; ++r) {
    for (int gate = 1; gate <= GateCount; ++gate) {
      int pick = 0;
      do {
        pick = book.Rng.Int(1, book.HorseCount);
      } while (
          std::any_of(book.RaceDay.Gates.begin(), book.RaceDay.Gates.end(), [&](const auto& race) {
            return std::any_of(race.begin(), race.end(),
                               [&](const GateEntry& e) { return e.HorseIndex == pick; });
          }));
      GateOf(book, r, gate).HorseIndex = pick;
    }
  }
}

void DrawJockeys(RaceBook& book) {
  for (int r = 1; r <= RaceCountConst; ++r) {
    for (int gate = 1; gate <= GateCount; ++gate) {
      int pick = 0;
      do {
        pick = book.Rng.Int(1, JockeyCount);
      } while (
          std::any_of(book.RaceDay.Gates.begin(), book.RaceDay.Gates.end(), [&](const auto& race) {
            return std::any_of(race.begin(), race.end(),
                               [&](const GateEntry& e) { return e.JockeyIndex == pick; });
          }));
      GateOf(book, r, gate).JockeyIndex = pick;
    }
  }
}

}  // namespace

RaceDate CarryOver(int today_mmdd, int days) {
  const int next = today_mmdd + days;
  const int day = next % 100;
  const int month = next / 100;
  // Day numbers past the end of their month, month by month (February is
  // always 28 days). A leap day plus three gives 232: it belongs to March
  // like 229 to 231 do, so the month still closes.
  switch (month) {
    case 1:
    case 3:
    case 5:
    case 7:
    case 8:
    case 10:
      if (day >= 32 && day <= 34) return {next + 69, 2};
      break;
    case 2:
      if (day >= 29 && day <= 32) return {next + 72, 2};
      break;
    case 4:
    case 6:
    case 9:
    case 11:
      if (day >= 31 && day <= 33) return {next + 70, 2};
      break;
    case 12:
      if (day >= 32 && day <= 34) return {next - 1131, 1};
      break;
    default:
      break;
  }
  return {next, 0};
}

int NextRaceDate(int today_mmdd, int days, int /*year*/) {
  // Month lengths are fixed, so the year does not change the date.
  return CarryOver(today_mmdd, days).day;
}

void NextRaceDate(GameStore& store, RaceBook& book) {
  int days = 1;
  try {
    days = std::clamp(store.Config.Days(), 1, 3);
  } catch (const std::exception&) {
    days = 1;  // an unreadable setting counts as one day, as loading makes it
  }
  const RaceDate d = CarryOver(book.TodayMMDD, days);
  book.RaceDay.NextRaceDay = d.day;
  book.RaceDay.MonthEndFlag = d.month_end_flag;
}

int BaseScore(const RaceBook& book, int race, int gate) {
  const GateEntry& e = GateOf(book, race, gate);
  const HorseRecord& h = HorseOf(book, e.HorseIndex);
  return GateBonus(gate) + book.RaceDay.Weather * h.WeatherPreference + h.Speed +
         JockeyOf(book, e.JockeyIndex).Skill;
}

std::array<int, 6> ComputeOdds(const std::array<int, 6>& base_scores) {
  std::array<int, 6> odds{};
  for (int g = 1; g <= GateCount; ++g) {
    const int64_t num = ChanceNumerator(base_scores, g);
    const int64_t x = num > 0 ? kChanceDenominator / num : 0;
    odds[static_cast<size_t>(g)] = OddsFor(static_cast<int>(std::min<int64_t>(x, 75)));
  }
  return odds;
}

bool IsSetupRun(const CallInfo& call) {
  std::istringstream words(UpperKey(call.CommandTail));
  std::string w;
  while (words >> w)
    if (w == "SETUP") return true;
  return false;
}

void PrepareRaceDay(const CallInfo& call, Console& console, GameStore& store, RaceBook& book) {
  DrawNextRaceDay(call, console, store, book);
  Progress(console, IsSetupRun(call), "Writing New TVSETUP.DTA...");
  SaveRaceDaySetup(store, book);
}

void DrawNextRaceDay(const CallInfo& call, Console& console, GameStore& store, RaceBook& book) {
  const bool progress = IsSetupRun(call);
  for (auto& race : book.RaceDay.Gates)
    for (GateEntry& e : race) e.HorseIndex = e.JockeyIndex = 0;

  Progress(console, progress, "Selecting New Horses...");
  DrawHorses(book);
  Progress(console, progress, "Selecting New Jockeys...");
  DrawJockeys(book);
  Progress(console, progress, "Predicting Weather...");
  book.RaceDay.Weather = book.Rng.Int(-1, 1);
  Progress(console, progress, "Calculating Next Race Day...");
  NextRaceDate(store, book);
  Progress(console, progress, "Calculating Odds...");
  for (auto& race : book.RaceDay.Gates)
    for (GateEntry& e : race) e.Odds = 0;
  for (int r = 1; r <= RaceCountConst; ++r) {
    std::array<int, 6> base{};
    for (int gate = 1; gate <= GateCount; ++gate)
      base[static_cast<size_t>(gate)] = BaseScore(book, r, gate);
    const std::array<int, 6> odds = ComputeOdds(base);
    for (int gate = 1; gate <= GateCount; ++gate)
      GateOf(book, r, gate).Odds = odds[static_cast<size_t>(gate)];
  }
}

std::string NextRaceDayWords(int mmdd) {
  static const char* const kMonths[12] = {"Jan.", "Feb.", "Mar.", "Apr.", "May",  "June",
                                          "July", "Aug.", "Sep.", "Oct.", "Nov.", "Dec."};
  const int month = mmdd / 100;
  const std::string name = month >= 1 && month <= 12 ? kMonths[month - 1] : "";
  return name + " " + std::to_string(mmdd % 100);
}

std::string WeatherWords(int weather) {
  switch (weather) {
    case -1:
      return "Rain";
    case 0:
      return "Light Drizzle";
    case 1:
      return "Sunny";
    default:
      return "";
  }
}

void NextRaceDayText(const CallInfo& call, CallerLine& line, RaceBook& book) {
  const std::string text = NextRaceDayWords(book.RaceDay.NextRaceDay);
  if (IsSetupRun(call)) {
    line.console.WriteColored("Next race day: " + text + "\r\n", 7, 0);
    return;
  }
  Send(line, ColorCode(line, 1, 7, 0, 0) + CursorCode(line, 16, 63) + text);
}

void WeatherText(CallerLine& line, RaceBook& book) {
  Send(line,
       ColorCode(line, 1, 7, 0, 0) + CursorCode(line, 18, 62) + WeatherWords(book.RaceDay.Weather));
}

}  // namespace tv
