// The one error trap. Every failure is a GameError carrying an error number;
// the trap decides by that number and the StepNumber of the moment:
// retry (70, up to ten times a second apart), skip, continue at a known
// point, or the fatal report, log entry and end of the visit.
#pragma once

#include <functional>
#include <string>

namespace tv {

struct Game;

enum class TrapOutcome {
  kDone,        // the operation succeeded (perhaps after retries)
  kSkipped,     // failed, and the program goes on after it
  kContinueAt,  // failed, and the program goes on at the point the step names
};

// Runs `op` under the trap. Retries happen here; skip and continue-at are
// returned for the caller to carry out; a fatal failure never returns (it
// reports, logs and throws EndVisit).
TrapOutcome Trapped(Game& g, const std::function<void()>& op);

// Stores the file name for the log and resets the retry count: done before
// every game-file operation.
void OpenFileStep(Game& g, const std::string& name);

// The fatal path: caller message, local report, log entry, EndVisit.
// A failure while it runs stops the process at once (AbortProcess).
[[noreturn]] void FatalError(Game& g, int number);

// The table of error texts ("Untrapped" for numbers outside it).
std::string ErrorText(int number);

// The six lines of a log entry, each ending in CR LF. The "program counter"
// of line 1 is the StepNumber at the moment of the failure: it names the
// phase of the program that failed (start-up step, menu, key wait, send,
// setup question), which is what a sysop's log entry needs to tell us.
std::string ErrorLogEntry(Game& g, int number, int location);

}  // namespace tv
