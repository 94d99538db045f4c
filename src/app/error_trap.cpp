#include "app/error_trap.h"

#include "app/session.h"
#include "base/errors.h"
#include "base/money_date.h"
#include "base/text.h"
#include "data/game_log.h"
#include "door/caller_line.h"
#include "door/caller_screen.h"
#include "door/terminal.h"
#include "platform/descriptors.h"
#include "platform/working_dir.h"

namespace tv {

namespace {

bool IsPortError(int e) { return e == 24 || e == 57 || e == 68 || e == 69 || e == 155; }

// Before the caller's line is open (the sign-in comes after it) nothing
// reaches the caller; a port or carrier error cannot reach the caller at all.
void TellCaller(Session& s, int number, int step) {
  CallerLine& line = s.line;
  const GameConfig& config = s.store.Config;
  if (step < PhaseNumber(Phase::kTerminalMode) && !line.Attached()) return;
  if (number == err::kPermissionDenied) {
    CallerScreen(line)
        .ClearScreen()
        .Bright(pc::kWhite)
        .Text("Network problems: I cannot get/record needed info. Please play again later.")
        .Flush();
  } else if (!IsPortError(number)) {
    CallerScreen(line)
        .ClearScreen()
        .Bright(pc::kWhite)
        .Text("An error has occured! Please inform your sysop: " +
              TrimRight(config.SysopFirstName) + " " + TrimRight(config.SysopLastName) + "!")
        .Flush();
  }
}

// SETUP, RACEDAY and the sysop's commands: one plain line on standard error naming the log by
// its real path, or the entry itself when the log would not take it.
[[noreturn]] void ReportToSysop(Session& s, int number, int location) {
  const std::string head = "Trotvane: " + ErrorText(number) + " error #" + NumberText(number) +
                           " at step" + NumberText(location);
  const std::string log = LogPath();
  if (number == err::kDiskNotReady) {
    WriteStandardError(head + "; not logged (disk not ready)\n");
    s.ExitStatus = kExitNotLogged;
    throw EndVisit{};
  }
  const std::string entry = ErrorLogEntry(s, number, location);
  try {
    s.store.files.Append("tverror.log", entry);
    WriteStandardError(head + "; logged in " + log + "\n");
    s.ExitStatus = kExitLogged;
  } catch (const GameError& e) {
    WriteStandardError(head + "; the entry could not be written to " + log + " (" +
                       ErrorText(e.number()) + " error #" + NumberText(e.number()) + "):\n");
    ReportUnlogged(PlainLines(entry));
    s.ExitStatus = kExitNotLogged;
  }
  throw EndVisit{};
}

// The rest of the fatal path after the caller's message (steps 5 to 7).
[[noreturn]] void ReportAndEnd(Session& s, int number, int location) {
  EnterPhase(s.trap.marks, Phase::kTrapReport);
  // The setup's local screen gets its report as a visit's does; a race day
  // run by cron, a setup run from its answers file and the sysop's commands
  // have no screen.
  if (s.mode.Unattended() || s.mode.Scripted()) ReportToSysop(s, number, location);
  const GameConfig& config = s.store.Config;
  Console& c = s.console;
  c.Clear();
  c.Report(ErrorText(number) + " error has occured, " + TrimRight(config.SysopFirstName) +
           "!\r\n\r\n");
  c.Report("Errors are posted in your TROTVANE subdirectory in the file TVERROR.LOG\r\n");
  if (s.mode.ForSysop()) ReportToSysop(s, number, location);
  if (number == err::kDiskNotReady) {
    c.Report("Disk Not Ready, aborting game...\r\n");
  } else {
    // Written without the game lock: the failure may be that another node
    // holds it, and one small O_APPEND write does not interleave.
    const std::string entry = ErrorLogEntry(s, number, location);
    try {
      s.store.files.Append("tverror.log", entry);
    } catch (const GameError&) {
      // A log that is a link or a special file is not written through.
      // Standard error is the caller's stream during a visit: the entry
      // goes to the system log.
      ReportUnlogged(PlainLines(entry));
    }
  }
  throw EndVisit{};
}

}  // namespace

std::string LogPath() { return WorkingDirectory() + "/tverror.log"; }

std::string PlainLines(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

std::string ErrorLogEntry(Session& s, int number, int location) {
  const std::string rate = Fit(s.call.ConnectRate, kRateWidth);
  // A failure before the caller's record is read (the sign-in waiting for
  // another node) names the caller as the drop file or the login gave it.
  const std::string name =
      Fit(s.players.SignedIn ? s.players.Player.Name : s.call.CallerName, NameWidth);
  std::string e;
  e += ErrorText(number) + " error #" + NumberText(number) + " occured at program counter" +
       NumberText(location) + "\r\n";
  e += "Date: " + s.store.clock.DateText() + "  Time: " + s.store.clock.TimeText() + "\r\n";
  e += "Port:" + NumberText(s.call.PortNumber) + "  Baud: " + rate +
       "  Port Control: " + (s.line.UsesFossil() ? "FOSSIL Driver" : "Basic Driver") + "\r\n";
  e += "Last filename accessed = " + s.trap.marks.LastFileName + "\r\n";
  e += "Current player: " + name + "\r\n";
  e += kLogRule;
  return e;
}

[[noreturn]] void FatalError(Session& s, int number) {
  if (s.trap.InTrap) throw AbortProcess{number};
  s.trap.InTrap = true;
  const int step = s.trap.marks.StepNumber;
  try {
    if (!s.mode.Scripted()) TellCaller(s, number, step);
    ReportAndEnd(s, number, step);
  } catch (const GameError& inner) {
    throw AbortProcess{inner.number()};
  }
}

void VisitTrap::Run(const std::function<void()>& op) {
  for (;;) {
    int number = 0;
    try {
      op();
      return;
    } catch (const GameError& e) {
      number = e.number();
    }
    if (InTrap) throw AbortProcess{number};
    // Another node holds the lock or the file: tried again, a second
    // apart, ten times; the eleventh failure is fatal.
    if (number == err::kPermissionDenied && ++marks.RetryCount <= 10) {
      try {
        // A lock wait already took its second, in jittered polls.
        if (!s_.store.lock.waiting_for_lock()) PauseSeconds(s_.store.clock, 1);
      } catch (const GameError& inner) {
        throw AbortProcess{inner.number()};
      }
      continue;
    }
    FatalError(s_, number);
  }
}

}  // namespace tv
