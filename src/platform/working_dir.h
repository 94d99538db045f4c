// The process's working directory: the game directory a door runs in.
#pragma once

#include <string>

namespace tv {

// Its absolute path, or "." when the system cannot tell it.
std::string WorkingDirectory();

}  // namespace tv
