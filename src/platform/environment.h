// The process's environment, as the BBS set it for the door.
#pragma once

#include <string>

namespace tv {

// The value of the variable `name`, or "" when it is not set.
std::string EnvironmentValue(const char* name);

}  // namespace tv
