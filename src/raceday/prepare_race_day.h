// Drawing the next race day: the pieces that setup, the race day and the
// tests use besides the routines of raceday.h.
#pragma once

#include <string>

#include "raceday/raceday.h"

namespace tv {

struct GameStore;
struct RaceBook;

// PrepareRaceDay without the save: the next race day drawn into
// book.RaceDay only (a race day journals it before it writes anything).
void DrawNextRaceDay(GameStore& store, RaceBook& book, const RaceDayProgress& progress);

// A race-day date as 100 x month + day, and how far it lies from the day
// it was drawn: 0 same month, 2 a later month, 1 January of the next year.
struct RaceDate {
  int day = 0;
  int month_end_flag = 0;
};

// `days` days after `today_mmdd`, with February always 28 days long.
RaceDate CarryOver(int today_mmdd, int days);
// Sets book.RaceDay.NextRaceDay and MonthEndFlag from TodayMMDD and the days
// between races.
void NextRaceDate(GameStore& store, RaceBook& book);

// "Oct. 5" for 1005.
std::string NextRaceDayWords(int mmdd);
// "Rain", "Light Drizzle", "Sunny" (empty for any other value).
std::string WeatherWords(int weather);

}  // namespace tv
