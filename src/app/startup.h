// The program from its command line to the main menu, and main's body.
#pragma once

#include <string>
#include <vector>

namespace tv {

struct CallInfo;
struct Session;

// Everything main does: builds the platform, runs the visit under the error
// trap, runs the closing steps. Always returns 0.
int ProgramMain(int argc, char** argv);

// The visit for a prepared Game (tests run it with fakes): start-up, then
// the main menu. Ends by throwing EndVisit (or a GameError for the trap).
void RunVisit(Session& s);

// RunVisit and whatever ends it: the fatal path for a failure, then the
// closing steps. A failure inside the error trap is reported on the local
// screen and the closing steps are left out.
void RunVisitToEnd(Session& s);

// The farewell, then the end of the visit (throws EndVisit).
[[noreturn]] void ReturnToBoard(Session& s);
// The closing steps every end of a visit runs (called from main).
void ClosingSteps(Session& s);

// The terminal-mode question of start-up, asked when the drop file left
// TerminalMode 0: A is ANSI, V AVATAR, Q the quit question.
void AskTerminalMode(Session& s);

// The command tail of linux-port.md: the arguments up to the first one that
// begins with "/" or "-", joined by blanks.
std::string CommandTail(const std::vector<std::string>& args);
// The switches after the tail: --utf8, --cp437 and --idle=MINUTES; any
// other is ignored.
void ReadSwitches(const std::vector<std::string>& args, CallInfo& call);

}  // namespace tv
