// Test double of the platform's console: linked into tests only.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace tv {

// A console for tests: records every byte written, hands out scripted keys
// and lines. When the script is empty a key read raises ScriptEnded, so a
// test never hangs. WaitForInput moves the fake clock on.
class FakeConsole : public Console {
 public:
  struct ScriptEnded {};

  explicit FakeConsole(Clock* clock = nullptr) : clock_(clock) {}

  bool present = true;
  std::string output;             // everything written, as written
  std::string local_only;         // WriteColored / WriteAt text
  std::deque<std::string> keys;   // scripted keys
  std::deque<std::string> lines;  // scripted input lines
  // Milliseconds the clock moves on while WaitForInput finds no key.
  int64_t idle_step_ms = 1000;
  int clears = 0;
  bool raw_cp437 = false;  // what SetRawCp437 was last told
  // What every wait reports (a key wait or a dialog asked to end, the
  // terminal gone); an empty key or a missing line stand for the same in
  // the scripts.
  InputWait wait_result = InputWait::kMaybeInput;

  void PushKeys(std::string_view chars) {
    for (char c : chars) keys.emplace_back(1, c);
  }

  bool Present() const override { return present; }
  void SetPresent(bool p) override { present = p; }
  void SetRawCp437(bool raw) override { raw_cp437 = raw; }
  void Write(std::string_view bytes) override {
    if (present) output.append(bytes);
  }
  void WriteColored(std::string_view text, int, int) override {
    if (present) local_only.append(text);
  }
  void Clear() override { ++clears; }
  void WriteAt(int, int, std::string_view text, int, int) override {
    if (present) local_only.append(text);
  }
  bool KeyWaiting() override { return present && !keys.empty(); }
  std::string ReadKey() override;
  std::optional<std::string> ReadLine(size_t max_len) override;
  InputWait WaitForInput(int remote_fd, int64_t timeout_ms) override;

 private:
  Clock* clock_;
};

}  // namespace tv
