#include "fakes/fake_console.h"

#include <algorithm>

#include "base/errors.h"
#include "platform/clock.h"

namespace tv {

std::string FakeConsole::ReadKey() {
  if (keys.empty()) throw ScriptEnded{};
  std::string k = keys.front();
  keys.pop_front();
  return k;
}

std::string FakeConsole::ReadLine(size_t max_len) {
  if (lines.empty()) Raise(err::kInputPastEnd, "console input ended");
  std::string l = lines.front();
  lines.pop_front();
  if (l.size() > max_len) l.resize(max_len);
  output.append(l).append("\r\n");
  return l;
}

void FakeConsole::WaitForInput(int, int64_t timeout_ms) {
  if (!keys.empty() || !clock_) return;
  clock_->SleepMs(std::min(timeout_ms, idle_step_ms));
}

}  // namespace tv
