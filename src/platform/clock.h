// The system clock: local date and time of day for the game, and a monotonic
// clock for pauses and frame waits (right across midnight).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tv {

class Clock {
 public:
  virtual ~Clock() = default;
  // Today's local date as MM-DD-YYYY.
  virtual std::string DateText() = 0;
  // The local time of day as HH:MM:SS (24-hour).
  virtual std::string TimeText() = 0;
  // Milliseconds on a monotonic clock (arbitrary origin).
  virtual int64_t MonotonicMs() = 0;
  // Seconds since 1970-01-01 00:00:00 UTC, for times a BBS gives with their
  // zone.
  virtual int64_t UtcSeconds() = 0;
  // Sleep for the given milliseconds (0 or less returns at once).
  virtual void SleepMs(int64_t ms) = 0;
  // Run at the start of every sleep (when set): the caller's line lets its
  // queued output leave before the game waits.
  std::function<void()> before_sleep;
  // Set while the caller's line is open: a sleep waits on the line too, so
  // what the caller sends meanwhile is read at once (telnet requests are
  // answered) and a hang-up is seen. Waits at most `ms`; false once the
  // line is gone.
  std::function<bool(int64_t ms)> wait_on_line;
  // True once a sleep found the caller's line gone: nobody is left to
  // wait for, so pauses and frame waits end.
  bool LineGone() const { return line_gone_; }

  // Derived values.
  int Minute() { return std::stoi(TimeText().substr(3, 2)); }
  // Today as the game dates things: 100 x month + day (1231 is 31 December).
  int TodayMMDD() {
    const std::string date = DateText();  // MM-DD-YYYY
    return std::stoi(date.substr(0, 2)) * 100 + std::stoi(date.substr(3, 2));
  }
  int SecondsSinceMidnight();
  // Milliseconds until the minute of the time of day next changes (>= 1).
  int64_t MsToNextMinute();

 protected:
  // A sleep's wait on the caller's line; false when there is no line to
  // wait on (any more): the sleep is then the clock's own.
  bool WaitOnLine(int64_t ms) {
    if (!wait_on_line || line_gone_) return false;
    if (!wait_on_line(ms)) line_gone_ = true;
    return true;
  }

 private:
  bool line_gone_ = false;
};

// The host's clock.
class SystemClock : public Clock {
 public:
  std::string DateText() override;
  std::string TimeText() override;
  int64_t MonotonicMs() override;
  int64_t UtcSeconds() override;
  void SleepMs(int64_t ms) override;
};

// Returns after n whole seconds on the clock (right across midnight), or
// sooner when the visit is ending or the caller's line is gone.
void PauseSeconds(Clock& clock, int seconds);

}  // namespace tv
