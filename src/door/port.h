// Opening the caller's line from the port configuration file, and the
// dialog that creates that file.
#pragma once

#include <string>

namespace tv {

struct CallInfo;
class CallerLine;
struct GameStore;
struct PortSettings;
class SetupAnswers;

// Reads the caller's section of the port configuration file at `ini_path`
// and opens the port (nothing is opened for a local visit).
void OpenPort(CallInfo& call, CallerLine& line, GameStore& store, const std::string& ini_path);
// The same with the section's settings as already read from it.
void OpenPort(CallInfo& call, CallerLine& line, GameStore& store, const std::string& ini_path,
              const PortSettings& s);

// The sysop dialog that writes doorctrl.ini, its answers from the console
// or an answers file; never returns (ends the run).
[[noreturn]] void CreateDoorCtrl(CallerLine& line, GameStore& store, SetupAnswers& answers);
[[noreturn]] void CreateDoorCtrl(CallerLine& line, GameStore& store);

}  // namespace tv
