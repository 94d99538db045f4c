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
  // Sleep for the given milliseconds (0 or less returns at once).
  virtual void SleepMs(int64_t ms) = 0;
  // Run at the start of every sleep (when set): the caller's line lets its
  // queued output leave before the game waits.
  std::function<void()> before_sleep;

  // Derived values.
  int Minute() { return std::stoi(TimeText().substr(3, 2)); }
  int SecondsSinceMidnight();
  // Milliseconds until the minute of the time of day next changes (>= 1).
  int64_t MsToNextMinute();
};

// The host's clock.
class SystemClock : public Clock {
 public:
  std::string DateText() override;
  std::string TimeText() override;
  int64_t MonotonicMs() override;
  void SleepMs(int64_t ms) override;
};

// A clock for tests: time moves only when told to, or when the code sleeps.
// Holds a wall-clock time (local, no zone) and a monotonic counter that move
// together.
class FakeClock : public Clock {
 public:
  // Start at the given date and time.
  FakeClock(int year = 2026, int month = 12, int day = 22, int hour = 12, int minute = 0,
            int second = 0);
  void Set(int year, int month, int day, int hour, int minute, int second);
  void AdvanceMs(int64_t ms);

  std::string DateText() override;
  std::string TimeText() override;
  int64_t MonotonicMs() override { return mono_ms_; }
  void SleepMs(int64_t ms) override {
    if (ms > 0) {
      if (before_sleep) before_sleep();
      AdvanceMs(ms);
      slept_ms_ += ms;
      if (on_sleep) on_sleep(slept_ms_);
    }
  }
  // Called after every sleep with the total slept so far, so a test can
  // change the world while the code waits (release a lock after 3 s).
  std::function<void(int64_t slept_ms)> on_sleep;
  int64_t slept_ms() const { return slept_ms_; }

 private:
  int64_t wall_ms_ = 0;  // milliseconds since 0001-01-01 00:00:00 (proleptic)
  int64_t mono_ms_ = 0;
  int64_t slept_ms_ = 0;
};

}  // namespace tv
