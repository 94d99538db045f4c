/*
 * Turns a getcwd failure, such as a path beyond PATH_MAX, into ".".
 */
#include "platform/working_dir.h"

#include <unistd.h>

#include <climits>

namespace tv {

std::string WorkingDirectory() {
  char buf[PATH_MAX];
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string(".");
}

}  // namespace tv
