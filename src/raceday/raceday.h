// Race-day maintenance: running a due race day, drawing the next one, the
// month end and bulletins, and the sysop setup.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "data/records.h"

namespace tv {

class Console;
struct CallInfo;
struct CallerLine;
struct GameStore;
struct RaceBook;
struct PlayerBook;

// Draws and saves the next race day into book.RaceDay / tvsetup.dta.
void PrepareRaceDay(const CallInfo& call, Console& console, GameStore& store, RaceBook& book);
// The date `days` days after `today_mmdd`, as MMDD (the carry-over table).
int NextRaceDate(int today_mmdd, int days, int year);
// The main screen's date and weather lines.
void NextRaceDayText(const CallInfo& call, CallerLine& line, RaceBook& book);
void WeatherText(CallerLine& line, RaceBook& book);

// Runs the due race day: results, payouts, standings, bulletins, month end,
// next race day.
// A race day whose gates name horses or jockeys the files no longer hold
// is drawn afresh from today, every stake on it refunded and a note logged.
// True when the race day on file changed (here or by another node).
bool RedrawUnrunnableRaceDay(const CallInfo& call, Console& console, GameStore& store,
                             RaceBook& book);

// Takes up what another node (or the nightly event) did meanwhile: a race
// day run elsewhere (the new race day, the horses' records, the standings)
// and the caller's record as the file holds it now.
void TakeUpOtherNodes(GameStore& store, RaceBook& book, PlayerBook& players);

void RunRaceDay(const CallInfo& call, CallerLine& line, GameStore& store, RaceBook& book,
                PlayerBook& players);
void WriteBulletins(GameStore& store, RaceBook& book, PlayerBook& players);
void MonthEndRollover(const CallInfo& call, GameStore& store, RaceBook& book, PlayerBook& players);

// The sysop setup; never returns.
[[noreturn]] void SysopSetup(const CallInfo& call, CallerLine& line, GameStore& store,
                             RaceBook& book, PlayerBook& players);

}  // namespace tv
