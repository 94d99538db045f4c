/*
 * Copies an environment variable into a string; unset and empty look alike.
 */
#include "platform/environment.h"

#include <cstdlib>

namespace tv {

std::string EnvironmentValue(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

}  // namespace tv
