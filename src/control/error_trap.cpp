/*
 * Turns a GameError into a retry, an answer for the calling code or the end of the visit. Trapped
 * runs the operation and judges a failure by its number and StepNumber; what it cannot settle goes
 * to FatalError, which tells the caller, reports locally, logs and throws EndVisit. OpenFileStep
 * has to come before the operation. InTrap, set by FatalError and not cleared here, turns a
 * further failure into AbortProcess.
 */
#include "control/error_trap.h"

#include "control/caller_io.h"
#include "base/errors.h"
#include "control/game.h"
#include "door/terminal.h"
#include "base/money_date.h"

namespace tv {

namespace {

// At these steps a mistyped path goes back to the sysop instead of ending the visit.
bool IsSetupQuestion(int step) {
  return step == 4900 || step == 4910 || step == 4950 || step == 4960;
}

// Failures of the line itself. TellCaller stays silent for them, since a send that failed again
// would abort the process before the log entry is written.
bool IsPortError(int e) { return e == 24 || e == 57 || e == 68 || e == 69 || e == 155; }

std::string Trimmed(const std::string& s) {
  const auto end = s.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

// Before step 50 the caller's terminal is not set up; a port or carrier
// error cannot reach the caller at all.
void TellCaller(Game& g, int number, int step) {
  if (step < 50) return;
  if (number == err::kPermissionDenied) {
    Send(g, g.ClearScreen + ColorCode(g, 1, 7, 0, 0) +
                "Network problems: I cannot get/record needed info. Please play again later.");
  } else if (!IsPortError(number)) {
    Send(g, g.ClearScreen + ColorCode(g, 1, 7, 0, 0) +
                "An error has occured! Please inform your sysop: " + Trimmed(g.Config.SysopFirstName) +
                " " + Trimmed(g.Config.SysopLastName) + "!");
  }
}

// The rest of the fatal path after the caller's message (steps 5 to 7).
[[noreturn]] void ReportAndEnd(Game& g, int number, int location) {
  g.StepNumber = 10500;
  Console& c = g.console;
  c.Clear();
  c.Report(ErrorText(number) + " error has occured, " + Trimmed(g.Config.SysopFirstName) + "!\r\n\r\n");
  c.Report("Errors are posted in your TROTVANE subdirectory in the file TVERROR.LOG\r\n");
  // With the disk not ready the log is not tried: a failing write would turn the orderly end into
  // AbortProcess.
  if (number == err::kDiskNotReady) {
    c.Report("Disk Not Ready, aborting game...\r\n");
  } else {
    // Written without the game lock: the failure may be that another node
    // holds it, and one small O_APPEND write does not interleave.
    g.files.Append("tverror.log", ErrorLogEntry(g, number, location));
  }
  throw EndVisit{};
}

}  // namespace

std::string ErrorText(int number) {
  switch (number) {
    case 5: return "Illegal function call";
    case 7: return "Out of memory";
    case 9: return "Subscript out of range";
    case 11: return "Division by zero";
    case 14: return "Out of string space";
    case 24: return "Device timeout (possible carrier lost)";
    case 25: return "Device fault";
    case 52: return "Bad file name or number";
    case 53: return "File not found";
    case 55: return "File already open";
    case 57: return "Device I/O";
    case 61: return "Disk full";
    case 62: return "Input past end of file";
    case 64: return "Invalid characters in file name";
    case 67: return "Too many files";
    case 68: return "Device unavailable";
    case 69: return "Communication buffer overflow";
    case 70: return "Permission denied";
    case 71: return "Disk not ready";
    case 72: return "Disk media bad";
    case 75: return "Path given without filename";
    case 76: return "Path not found";
    case 153: return "Not enough horses to fill races";
    case 154: return "Fossil not found";
    case 155: return "Carrier lost";
    default: return "Untrapped";
  }
}

// `location` is passed in because StepNumber has moved on by now. NumberText brings its own blank:
// number 53 at step 110 reads "File not found error # 53 occured at program counter 110".
std::string ErrorLogEntry(Game& g, int number, int location) {
  std::string rate = g.ConnectRate;
  rate.resize(6, ' ');
  std::string name = g.Player.Name;
  name.resize(NameWidth, ' ');
  std::string e;
  e += ErrorText(number) + " error #" + NumberText(number) + " occured at program counter" +
       NumberText(location) + "\r\n";
  e += "Date: " + g.clock.DateText() + "  Time: " + g.clock.TimeText() + "\r\n";
  e += "Port:" + NumberText(g.PortNumber) + "  Baud: " + rate + "  Port Control: " +
       (g.UseFossil == 0 ? "Basic Driver" : "FOSSIL Driver") + "\r\n";
  e += "Last filename accessed = " + g.LastFileName + "\r\n";
  e += "Current player: " + name + "\r\n";
  e += std::string(40, '-') + "\r\n";
  return e;
}

// Trapped does not reset the count itself: without this call, retries spent on an earlier file
// would leave fewer for the next.
void OpenFileStep(Game& g, const std::string& name) {
  g.LastFileName = name;
  g.RetryCount = 0;
}

[[noreturn]] void FatalError(Game& g, int number) {
  if (g.InTrap) throw AbortProcess{number};
  g.InTrap = true;
  // Saved first, because the Send in TellCaller sets StepNumber to 1700 and the log would then
  // name the wrong phase.
  const int step = g.StepNumber;
  try {
    TellCaller(g, number, step);
    ReportAndEnd(g, number, step);
  } catch (const GameError& inner) {
    throw AbortProcess{inner.number()};
  }
}

TrapOutcome Trapped(Game& g, const std::function<void()>& op) {
  for (;;) {
    int number = 0;
    try {
      // A retry runs `op` again from its start, so it must bear being repeated after failing
      // partway.
      op();
      return TrapOutcome::kDone;
    } catch (const GameError& e) {
      number = e.number();
    }
    if (g.InTrap) throw AbortProcess{number};
    const int step = g.StepNumber;
    if (number == err::kPermissionDenied) {
      // With the count starting at 0, failures 1 to 10 each wait a second and retry; the eleventh
      // is fatal.
      ++g.RetryCount;
      if (g.RetryCount <= 10) {
        try {
          PauseSeconds(g.clock, 1);
        } catch (const GameError& inner) {
          throw AbortProcess{inner.number()};
        }
        continue;
      }
      FatalError(g, number);
    }
    if ((number == err::kBadFileName || number == err::kPathWithoutFilename ||
         number == err::kPathNotFound) &&
        IsSetupQuestion(step)) {
      g.console.WriteColored("\r\n" + ErrorText(number) + ", please retry.\r\n\r\n", 15, 0);
      return TrapOutcome::kContinueAt;
    }
    // Unlike a bad path, a missing file at these steps brings no message and lets the setup go on.
    if (number == err::kFileNotFound && IsSetupQuestion(step)) return TrapOutcome::kSkipped;
    // Step 10 reads the settings, where a file that ends early need not stop the visit.
    if (number == err::kInputPastEnd && step == 10) return TrapOutcome::kContinueAt;
    FatalError(g, number);
  }
}

}  // namespace tv
