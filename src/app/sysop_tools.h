// The sysop's commands on the game files (CHECK, REPAIR, PLAYERS, STATUS):
// the command line's words read, the command run (src/upkeep), its lines
// written to standard output and its status set. Each ends the run
// (EndVisit).
#pragma once

namespace tv {

struct Session;

[[noreturn]] void RunCheckCommand(Session& s);
[[noreturn]] void RunRepairCommand(Session& s);
[[noreturn]] void RunPlayersCommand(Session& s);
[[noreturn]] void RunStatusCommand(Session& s);

}  // namespace tv
