// The next race day: fifteen horses and fifteen jockeys drawn without
// repeats, one weather for the day, the date with its month-end flag, and
// the odds the bookies post.
#include "raceday/prepare_race_day.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "data/game_files.h"
#include "data/game_store.h"
#include "data/race_book.h"
#include "door/call_info.h"
#include "door/caller_line.h"
#include "door/caller_screen.h"
#include "door/terminal.h"
#include "raceday/race_rules.h"
#include "raceday/raceday.h"

namespace tv {

namespace {

void Progress(const RaceDayProgress& progress, std::string_view stage) {
  if (progress) progress(stage);
}

// Every gate of every race gets a different index from 1 to `count` in
// `field` (a horse, a jockey): drawn again until it differs from all.
void DrawDistinct(RaceBook& book, int GateEntry::*field, int count) {
  for (int r = 1; r <= RaceCountConst; ++r) {
    for (int gate = 1; gate <= GateCount; ++gate) {
      int pick = 0;
      do {
        pick = book.Rng.Int(1, count);
      } while (
          std::any_of(book.RaceDay.Gates.begin(), book.RaceDay.Gates.end(), [&](const auto& race) {
            return std::any_of(race.begin(), race.end(),
                               [&](const GateEntry& e) { return e.*field == pick; });
          }));
      GateOf(book, r, gate).*field = pick;
    }
  }
}

void DrawHorses(RaceBook& book) {
  if (book.HorseCount < kMinimumHorses || static_cast<int>(book.Horses.size()) <= kMinimumHorses)
    Raise(err::kNotEnoughHorses,
          "fewer than " + std::to_string(kMinimumHorses) + " horses to draw from");
  DrawDistinct(book, &GateEntry::HorseIndex, book.HorseCount);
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
  // An unreadable setting counts as one day, as loading makes it.
  const int days = std::clamp(store.Config.Days(), 1, 3);
  const RaceDate d = CarryOver(book.TodayMMDD, days);
  book.RaceDay.NextRaceDay = d.day;
  book.RaceDay.MonthEndFlag = d.month_end_flag;
}

void PrepareRaceDay(GameStore& store, RaceBook& book, const RaceDayProgress& progress) {
  DrawNextRaceDay(store, book, progress);
  Progress(progress, "Writing New TVSETUP.DTA...");
  SaveRaceDaySetup(store, book);
}

void DrawNextRaceDay(GameStore& store, RaceBook& book, const RaceDayProgress& progress) {
  for (auto& race : book.RaceDay.Gates)
    for (GateEntry& e : race) e.HorseIndex = e.JockeyIndex = 0;

  Progress(progress, "Selecting New Horses...");
  DrawHorses(book);
  Progress(progress, "Selecting New Jockeys...");
  DrawDistinct(book, &GateEntry::JockeyIndex, JockeyCount);
  Progress(progress, "Predicting Weather...");
  book.RaceDay.Weather = book.Rng.Int(-1, 1);
  Progress(progress, "Calculating Next Race Day...");
  NextRaceDate(store, book);
  Progress(progress, "Calculating Odds...");
  for (auto& race : book.RaceDay.Gates)
    for (GateEntry& e : race) e.Odds = 0;
  PostOdds(book);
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

void NextRaceDayText(CallerLine& line, RaceBook& book) {
  CallerScreen(line)
      .Bright(pc::kWhite)
      .At(16, 63)
      .Text(NextRaceDayWords(book.RaceDay.NextRaceDay))
      .Flush();
}

void WeatherText(CallerLine& line, RaceBook& book) {
  CallerScreen(line).Bright(pc::kWhite).At(18, 62).Text(WeatherWords(book.RaceDay.Weather)).Flush();
}

}  // namespace tv
