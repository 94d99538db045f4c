// The command line: the tail that names what to run, and the switches
// after it.
#include <string>
#include <vector>

#include "app/startup.h"
#include "door/call_info.h"

namespace tv {

namespace {

// The first argument may be an absolute path; after it, "/" too starts
// the switches.
bool IsSwitch(const std::string& a, size_t i) {
  return !a.empty() && (a[0] == '-' || (i > 0 && a[0] == '/'));
}

// A whole number of minutes, or -1 for anything else.
int Minutes(const std::string& text) {
  if (text.empty() || text.size() > 4) return -1;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

}  // namespace

std::string CommandTail(const std::vector<std::string>& args) {
  std::string tail;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (IsSwitch(a, i)) break;
    if (i > 0) tail += ' ';
    tail += a;
  }
  return tail;
}

void ReadSwitches(const std::vector<std::string>& args, CallInfo& call) {
  size_t i = 0;
  while (i < args.size() && !IsSwitch(args[i], i)) ++i;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--utf8") {
      call.Utf8 = true;
      call.EncodingKnown = true;
    } else if (a == "--noprobe") {
      call.NoProbe = true;
    } else if (a == "--quiet") {
      call.Quiet = true;
    } else if (a == "--cp437") {
      call.RawCp437Console = true;
    } else if (a == "--console") {
      call.ConsoleCopy = true;
    } else if (a == "--ascii") {
      call.Ascii = true;
    } else if (a == "--reader") {
      call.Reader = true;
    } else if (a.rfind("--idle=", 0) == 0) {
      // A value that is no number of minutes keeps the default.
      const int m = Minutes(a.substr(7));
      if (m >= 0) call.IdleMinutes = m;
    }
    // Any other switch is ignored, as BBS packages add their own.
  }
}

}  // namespace tv
