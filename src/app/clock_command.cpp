// trotvane CLOCK and CLOCK CONFIRM: this node's date against the game's
// own, and the sysop's word that it is right.
#include <string>

#include "app/error_trap.h"
#include "app/session.h"
#include "app/startup_steps.h"
#include "base/errors.h"
#include "base/trap.h"
#include "data/race_dates.h"
#include "raceday/clock_check.h"

namespace tv {

namespace {

std::string Or(const std::string& date, const char* none) { return date.empty() ? none : date; }

// The dates the judgement went by, a line each.
std::string DatesLines(const ClockJudgement& j) {
  const RaceDates& d = j.dates;
  std::string out = "This node's date: " + j.today + "\r\n";
  out += "Last race day: " + RecordedDateText(d.LastRaceDay) + "\r\n";
  out += "Last month end: " + RecordedDateText(d.LastMonthEnd) + "\r\n";
  out += "Contest begun: " + RecordedDateText(d.ContestStart) + "\r\n";
  // This line appears only once a confirmation is on record.
  if (!d.Confirmed.empty()) out += "Confirmed by the sysop: " + d.Confirmed + "\r\n";
  out += "Race day on offer: " + Or(j.next, "not known") + "\r\n";
  // An empty earliest means there is no range to print; RunClockCommand reads the same emptiness
  // as no dates recorded yet.
  if (!j.earliest.empty())
    out += "Dates the game takes: " + j.earliest + " to " + j.latest + "\r\n";
  return out;
}

// Shared start of both commands. The phase is entered before the judgement, so a failure while
// judging is logged under the sysop command's step.
ClockJudgement StartClockCommand(Session& s) {
  s.line.StopLocalDisplay();
  EnterPhase(s.trap.marks, Phase::kSysopCommand);
  return JudgeThisClock(s.store);
}

}  // namespace

void RunClockCommand(Session& s) {
  const ClockJudgement j = StartClockCommand(s);
  std::string out = DatesLines(j);
  if (j.Refused()) {
    out += RefusedClockText(j) + "\r\n";
    // Set before the throw below, since EndVisit leaves this function at once.
    s.ExitStatus = kExitClockRefused;
  } else {
    out += j.earliest.empty() ? "No dates recorded yet: the first race day records them.\r\n"
                              : "The clock agrees with the game's dates.\r\n";
  }
  s.console.Write(out);
  throw EndVisit{};
}

// Confirms only a clock the game refuses; an agreeing one ends the visit before ConfirmThisClock
// is called.
void RunClockConfirm(Session& s) {
  const ClockJudgement j = StartClockCommand(s);
  if (!j.Refused()) {
    s.console.Write("Nothing to confirm: this node's clock agrees with the game's dates.\r\n");
    throw EndVisit{};
  }
  ConfirmThisClock(s.store);
  // Judged afresh, as j predates the confirmation.
  const ClockJudgement now = JudgeThisClock(s.store);
  std::string out = "Confirmed: the game takes " + j.today + " as today's date";
  // Either day may be unset, so both are tested before comparing. Equality counts as due: an offer
  // for day 100 is mentioned on day 100, but not on day 99.
  if (now.next_day && now.today_day && *now.next_day <= *now.today_day)
    out += "; the race day on offer (" + now.next + ") is run by the next caller or RACEDAY";
  s.console.Write(out + ".\r\n");
  throw EndVisit{};
}

}  // namespace tv
