// The start-up steps that a visit and the race-day event without a caller
// share (app/startup.cpp).
#pragma once

namespace tv {

struct Session;

// Step 0: the clock's minute, the lane colours and the horse count.
void PrepareBasics(Session& s);
// The generator's seed and the race viewer's seed index.
void SeedGenerator(Session& s);
// Steps 10 and 15: tvconfig.dta.
void LoadConfiguration(Session& s);

// A caller's visit (a drop file, LOCAL) and the sysop's SETUP, which share
// start-up up to step 20: start-up, then the main menu.
void RunCallerVisit(Session& s);

// `trotvane RACEDAY`: the due race day without a caller (for the BBS's
// nightly event or cron), run under the same lock as a caller's; one line
// names the next race day. Ends the visit (EndVisit).
// The start of a run nobody watches (the nightly race day, the league's
// run): configuration, player file, horses and the race day's setup.
void PrepareUnwatchedRun(Session& s);
[[noreturn]] void RunRaceDayEvent(Session& s);

// `trotvane CLOCK`: this node's date against the game's own (the dates
// recorded, the race day on offer, the dates the game takes); exits
// kExitClockRefused when they refuse it. `trotvane CLOCK CONFIRM`: the
// sysop's word that this node's date is right, for a clock refused.
[[noreturn]] void RunClockCommand(Session& s);
[[noreturn]] void RunClockConfirm(Session& s);

// `trotvane LEAGUE`: the league run (league/league_run.h); one line for
// each thing done or refused. Exits non-zero when it met a new fault.
[[noreturn]] void RunLeagueEvent(Session& s);
// `trotvane LEAGUE STATUS` and `trotvane LEAGUE KEYGEN`.
[[noreturn]] void RunLeagueStatus(Session& s);
[[noreturn]] void RunLeagueKeys(Session& s);
[[noreturn]] void RunLeagueDrop(Session& s);

}  // namespace tv
