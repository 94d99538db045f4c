// The error trap as the game's code sees it, and the phases the program
// marks for it. Every game-file operation runs under the trap (through the
// game store, data/game_store.h); the visit (app/) retries a lock another
// node holds and otherwise reports, logs and ends the visit. The marks say
// where the program is, for the log.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

namespace tv {

// The phases of the program, each with the number the error log names as
// its "program counter". These are the only values StepNumber takes.
enum class Phase : int16_t {
  kBasics = 0,                 // the clock's minute, the lane colours, the horse count
  kConfig = 10,                // reading tvconfig.dta
  kConfigRead = 15,            // the settings read and clamped
  kIdentify = 20,              // the command line and the drop file
  kSignIn = 30,                // the player file
  kOpenLine = 40,              // the port configuration and the port
  kTerminalMode = 50,          // from here on the caller's terminal is set up
  kLogo = 60,                  // the logo screen
  kHorseCheck = 70,            // enough horses, then the first key
  kRaceDaySetup = 80,          // tvsetup.dta
  kHorsesAndJockeys = 90,      // the horse and jockey lists
  kRaceDay = 100,              // a due race day, run or not
  kMenu = 110,                 // the main menu
  kClosing = 150,              // the closing steps
  kPortKey = 1400,             // the key wait asking the port
  kLocalKey = 1420,            // a key from the local keyboard
  kSend = 1700,                // text going to the caller
  kMinutesLeft = 1740,         // the minutes shown on the main screen
  kStatusLine = 1760,          // the local status line
  kAnsiBulletinPath = 4900,    // the setup asking for the ANSI bulletin's path
  kAvatarBulletinPath = 4910,  // ... the AVATAR bulletin's
  kAsciiBulletinPath = 4950,   // ... the ASCII bulletin's
  kPortConfigPath = 4960,      // ... the DOORCTRL.INI directory
  kWebDirPath = 4970,          // ... the web pages' directory
  kSetup = 5000,               // the rest of the sysop setup
  kSysopCommand = 6000,        // CHECK, REPAIR, PLAYERS or STATUS at work
  kTrapReport = 10500,         // the error trap reporting a failure
};

inline constexpr int16_t PhaseNumber(Phase p) { return static_cast<int16_t>(p); }

// Where the program is: the phase, the game file last opened, and the
// retries spent on it.
struct TrapMarks {
  int16_t StepNumber = PhaseNumber(Phase::kBasics);
  std::string LastFileName;
  int16_t RetryCount = 0;
};

// The phase from here on, until the next one is entered.
inline void EnterPhase(TrapMarks& marks, Phase phase) { marks.StepNumber = PhaseNumber(phase); }

// A phase for one scope, inside another: the enclosing phase is back when
// the scope ends normally. A failure leaves the phase it happened in, so
// that the log names it.
class PhaseScope {
 public:
  PhaseScope(TrapMarks& marks, Phase phase)
      : marks_(marks), outer_(marks.StepNumber), failures_(std::uncaught_exceptions()) {
    EnterPhase(marks, phase);
  }
  ~PhaseScope() {
    if (std::uncaught_exceptions() == failures_) marks_.StepNumber = outer_;
  }
  PhaseScope(const PhaseScope&) = delete;
  PhaseScope& operator=(const PhaseScope&) = delete;

 private:
  TrapMarks& marks_;
  int16_t outer_;
  int failures_;
};

class Trap {
 public:
  virtual ~Trap() = default;
  // Runs `op`. A lock another node holds is retried inside; any other
  // failure is the fatal report and never returns.
  virtual void Run(const std::function<void()>& op) = 0;

  TrapMarks marks;
};

inline void Trapped(Trap& trap, const std::function<void()>& op) { trap.Run(op); }

// Stores the file name for the log and resets the retry count: done before
// every game-file operation.
inline void OpenFileStep(Trap& trap, const std::string& name) {
  trap.marks.LastFileName = name;
  trap.marks.RetryCount = 0;
}

}  // namespace tv
