// The node's clock against the game's own dates (data/race_dates.h): a
// node whose date the game does not take runs no race day, no month end
// and no bet, and the log hears why once.
#pragma once

#include <string>

#include "raceday/race_rules.h"

namespace tv {

struct GameStore;

// This node's date judged against the game's dates (LoadClockDates:
// tvdates.dta, or a game's last listing from before it) and
// `next_race_day`, the race day on offer (MMDD). No dates recorded:
// nothing to judge by, and the clock agrees.
ClockJudgement JudgeThisClock(GameStore& store, int next_race_day);
// The same with the race day on offer read from tvsetup.dta (for a
// caller's sign-in, before the race day is loaded; 0 when the file cannot
// say).
ClockJudgement JudgeThisClock(GameStore& store);

// What a refused clock means and what to do about it, one line (the log's
// note, RACEDAY's and CLOCK's output); "" for a clock that agrees.
std::string RefusedClockText(const ClockJudgement& j);
// The note in tverror.log, unless the log's last entries hold it already:
// every visit on a node whose clock is wrong would write it again.
void NoteRefusedClock(GameStore& store, const ClockJudgement& j);

// The sysop's word that this node's date is right (CLOCK CONFIRM): kept
// in tvdates.dta until a race day runs, so that a long gap, or dates a
// wrong clock left, no longer stop the game.
void ConfirmThisClock(GameStore& store);

}  // namespace tv
