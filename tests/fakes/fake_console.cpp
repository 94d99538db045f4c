/*
 * Plays scripted keys and lines back from the front of their queues, and passes idle waits on the
 * clock instead of blocking.
 */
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

std::optional<std::string> FakeConsole::ReadLine(size_t max_len) {
  // A reported end leaves the scripted lines unconsumed.
  if (wait_result != InputWait::kMaybeInput) return std::nullopt;
  if (lines.empty()) Raise(err::kInputPastEnd, "console input ended");
  std::string l = lines.front();
  lines.pop_front();
  if (l.size() > max_len) l.resize(max_len);
  output.append(l).append("\r\n");
  return l;
}

InputWait FakeConsole::WaitForInput(int, int64_t timeout_ms) {
  if (wait_result != InputWait::kMaybeInput) return wait_result;
  if (!keys.empty() || !clock_) return InputWait::kMaybeInput;
  clock_->SleepMs(std::min(timeout_ms, idle_step_ms));
  // Returned even when no key came, so a caller must ask KeyWaiting before ReadKey.
  return InputWait::kMaybeInput;
}

}  // namespace tv
