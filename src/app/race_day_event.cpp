// The race day run by the BBS's nightly event instead of the next caller.
#include "app/error_trap.h"
#include "app/session.h"
#include "app/startup_steps.h"
#include "base/errors.h"
#include "data/game_files.h"
#include "league/league_file.h"
#include "raceday/clock_check.h"
#include "raceday/prepare_race_day.h"
#include "raceday/race_rules.h"
#include "raceday/raceday.h"

namespace tv {

void PrepareUnwatchedRun(Session& s) {
  // Nobody watches: no waiting message for a lock another node holds, and
  // none of the race day's.
  s.line.StopLocalDisplay();
  PrepareBasics(s);
  SeedGenerator(s);
  LoadConfiguration(s);
  EnterPhase(s.trap.marks, Phase::kSignIn);
  ConvertLegacyPlayerFile(s.store);
  EnterPhase(s.trap.marks, Phase::kHorseCheck);
  if (s.book.HorseCount < kMinimumHorses) Raise(err::kNotEnoughHorses);
  EnterPhase(s.trap.marks, Phase::kRaceDaySetup);
  LoadRaceDaySetup(s.store, s.book);
  EnterPhase(s.trap.marks, Phase::kHorsesAndJockeys);
  LoadHorsesAndJockeys(s.store, s.book);
  EnterPhase(s.trap.marks, Phase::kRaceDay);
}

void RunRaceDayEvent(Session& s) {
  PrepareUnwatchedRun(s);
  s.book.TodayMMDD = s.store.clock.TodayMMDD();
  if (InLeague(s.store)) {
    s.console.Write("This board is in a league: TROTVANE LEAGUE runs its race days.\r\n");
    throw EndVisit{};
  }
  const ClockJudgement clock = JudgeThisClock(s.store, s.book.RaceDay.NextRaceDay);
  if (clock.Refused()) {
    // Cron must hear of it: nothing runs until the clock or the sysop says.
    NoteRefusedClock(s.store, clock);
    s.console.Write(RefusedClockText(clock) + " No race day run.\r\n");
    s.ExitStatus = kExitClockRefused;
    throw EndVisit{};
  }
  RedrawUnrunnableRaceDay(s.store, s.book);
  std::string said = "No race day due.";
  if (TimeRaceDay(clock, s.book.TodayMMDD, s.book.RaceDay.NextRaceDay).due) {
    // Checked again under the lock: a caller on another node may have run
    // it meanwhile, and then nothing is paid twice, and nothing was due
    // for this run.
    if (RunRaceDay(s.call, s.store, s.book, s.players)) said = "Race day run.";
    LoadRaceDaySetup(s.store, s.book);
  }
  said += " Next race day: " + NextRaceDayWords(s.book.RaceDay.NextRaceDay);
  // Cron must hear of it: the race day is done, the BBS's bulletin is not.
  for (const std::string& path : s.book.BulletinsNotWritten) {
    said += "; bulletin not written: " + path + " (" + LogPath() + " says why)";
    s.ExitStatus = kExitNoBulletin;
  }
  s.console.Write(said + "\r\n");
  throw EndVisit{};
}

}  // namespace tv
