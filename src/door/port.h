// Opening the caller's line from the port configuration file, and the
// dialog that creates that file.
#pragma once

#include <string>

namespace tv {

struct Game;

// Reads the caller's section of the port configuration file at `ini_path`
// and opens the port (nothing is opened for a local visit).
void OpenPort(Game& g, const std::string& ini_path);

// The sysop dialog that writes doorctrl.ini; never returns (ends the run).
[[noreturn]] void CreateDoorCtrl(Game& g);

}  // namespace tv
