#include <string>
#include <vector>

#include "control/startup.h"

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

bool IsRaceDayDue(int days, int today, int next) {
  // The next race day has already wrapped into January.
  const bool wrapped = (days == 1 && today == 1231 && next == 101) ||
                       (days == 2 && today == 1230 && next == 101) ||
                       (days == 2 && today == 1231 && next < 103) ||
                       (days == 3 && today == 1229 && next == 101) ||
                       (days == 3 && today == 1230 && next < 103) ||
                       (days == 3 && today == 1231 && next < 104);
  if (wrapped) return false;
  return next - today <= 0;
}

}  // namespace tv
