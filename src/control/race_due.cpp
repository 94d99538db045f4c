#include <string>
#include <vector>

#include "control/startup.h"

namespace tv {

std::string CommandTail(const std::vector<std::string>& args) {
  std::string tail;
  for (const std::string& a : args) {
    if (!a.empty() && (a[0] == '/' || a[0] == '-')) break;
    if (!tail.empty()) tail += ' ';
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
