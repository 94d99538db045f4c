// Test double of the platform's clock: linked into tests only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/clock.h"

namespace tv {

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
  // The wall-clock time read as UTC.
  int64_t UtcSeconds() override {
    return wall_ms_ >= 0 ? wall_ms_ / 1000 : -((-wall_ms_ + 999) / 1000);
  }
  void SleepMs(int64_t ms) override {
    if (ms > 0) {
      if (before_sleep) before_sleep();
      // The line is looked at without waiting: the time passes here.
      WaitOnLine(0);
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
  int64_t wall_ms_ = 0;  // milliseconds since 1970-01-01 00:00:00 (proleptic)
  int64_t mono_ms_ = 0;
  int64_t slept_ms_ = 0;
};

}  // namespace tv
