// Race-day maintenance: running a due race day, drawing the next one, the
// month end and bulletins, and the sysop setup.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "data/records.h"

namespace tv {

struct Game;

// Draws and saves the next race day into g.RaceDay / tvsetup.dta.
void PrepareRaceDay(Game& g);
// The date `days` days after `today_mmdd`, as MMDD (the carry-over table).
int NextRaceDate(int today_mmdd, int days, int year);
// Posted odds for the five base scores of a race ([1..5]).
std::array<int, 6> ComputeOdds(const std::array<int, 6>& base_scores);
// The main screen's date and weather lines.
void NextRaceDayText(Game& g);
void WeatherText(Game& g);

// Runs the due race day: results, payouts, standings, bulletins, month end,
// next race day.
void RunRaceDay(Game& g);
void WriteBulletins(Game& g);
void MonthEndRollover(Game& g);

// The sysop setup; never returns.
[[noreturn]] void SysopSetup(Game& g);

}  // namespace tv
