// The error trap as the game's code sees it. Every game-file operation runs
// under it (`Trapped`); the visit (app/) decides what a failure means: retry,
// skip, continue at a known point, or the fatal report and the end of the
// visit. The marks say where the program is, for that decision and the log.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tv {

enum class TrapOutcome {
  kDone,        // the operation succeeded (perhaps after retries)
  kSkipped,     // failed, and the program goes on after it
  kContinueAt,  // failed, and the program goes on at the point the step names
};

// Where the program is: the phase (start-up step, menu, key wait, setup
// question), the game file last opened, and the retries spent on it.
struct TrapMarks {
  int16_t StepNumber = 0;
  std::string LastFileName;
  int16_t RetryCount = 0;
};

class Trap {
 public:
  virtual ~Trap() = default;
  // Runs `op`; a failure is decided by its number and the marks. Retries
  // happen inside; a fatal failure never returns.
  virtual TrapOutcome Run(const std::function<void()>& op) = 0;

  TrapMarks marks;
};

inline TrapOutcome Trapped(Trap& trap, const std::function<void()>& op) { return trap.Run(op); }

// Stores the file name for the log and resets the retry count: done before
// every game-file operation.
inline void OpenFileStep(Trap& trap, const std::string& name) {
  trap.marks.LastFileName = name;
  trap.marks.RetryCount = 0;
}

}  // namespace tv
