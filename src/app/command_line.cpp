#include <string>
#include <vector>

#include "app/startup.h"

namespace tv {

std::string CommandTail(const std::vector<std::string>& args) {
  std::string tail;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // The first argument may be an absolute path; after it, "/" too starts
    // the switches.
    const bool is_switch = !a.empty() && (a[0] == '-' || (i > 0 && a[0] == '/'));
    if (is_switch) break;
    if (i > 0) tail += ' ';
    tail += a;
  }
  return tail;
}


}  // namespace tv
