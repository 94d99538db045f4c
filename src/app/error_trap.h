// The one error trap. Every failure is a GameError carrying an error number;
// the trap retries a lock another node holds (70, up to ten times a second
// apart) and otherwise makes the fatal report, log entry and end of the
// visit, whose caller message depends on the phase of the moment. Failures
// the game gets over (an older configuration layout, a setup answer to ask
// again) are decided where they happen. Game code reaches the trap through
// base/trap.h; VisitTrap (app/session.h) is this.
#pragma once

#include <string>

namespace tv {

struct Session;

// The fatal path: caller message, local report, log entry, EndVisit.
// A failure while it runs stops the process at once (AbortProcess).
[[noreturn]] void FatalError(Session& s, int number);

// The six lines of a log entry, each ending in CR LF. The "program counter"
// of line 1 is the StepNumber at the moment of the failure: it names the
// phase of the program that failed (start-up step, menu, key wait, send,
// setup question), which is what a sysop's log entry needs to tell us.
std::string ErrorLogEntry(Session& s, int number, int location);

// The exit statuses of SETUP and RACEDAY (docs/errors.md lists them); a
// caller's visit always exits 0.
inline constexpr int kExitLogged = 1;        // failed; the entry is in tverror.log
inline constexpr int kExitNotLogged = 2;     // failed; the log would not take the entry
inline constexpr int kExitNoBulletin = 3;    // RACEDAY ran, but a bulletin was not written
inline constexpr int kExitNoGame = 4;        // RACEDAY outside a game directory
inline constexpr int kExitLeagueFault = 7;   // LEAGUE refused a packet or heard no word
inline constexpr int kExitClockRefused = 8;  // RACEDAY, CLOCK: the game's dates refuse this clock

// The log's real path: the game directory's tverror.log.
std::string LogPath();
// The text without its CRs: lines for standard error and the system log.
std::string PlainLines(const std::string& text);

}  // namespace tv
