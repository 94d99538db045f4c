#include "platform/clock.h"

#include <time.h>

#include <cerrno>
#include <cstdio>

#include "platform/signals.h"

namespace tv {

int Clock::SecondsSinceMidnight() {
  const std::string t = TimeText();
  return std::stoi(t.substr(0, 2)) * 3600 + std::stoi(t.substr(3, 2)) * 60 +
         std::stoi(t.substr(6, 2));
}

int64_t Clock::MsToNextMinute() {
  const std::string t = TimeText();
  const int sec = std::stoi(t.substr(6, 2));
  return (60 - sec) * 1000LL;
}

namespace {
struct tm LocalNow() {
  time_t now = time(nullptr);
  struct tm out {};
  localtime_r(&now, &out);
  return out;
}
}  // namespace

std::string SystemClock::DateText() {
  struct tm t = LocalNow();
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900);
  return buf;
}

std::string SystemClock::TimeText() {
  struct tm t = LocalNow();
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

int64_t SystemClock::MonotonicMs() {
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int64_t SystemClock::UtcSeconds() { return static_cast<int64_t>(time(nullptr)); }

void SystemClock::SleepMs(int64_t ms) {
  if (ms <= 0 || EndedByBbs()) return;
  if (before_sleep) before_sleep();
  if (WaitOnLine(ms)) return;
  struct timespec req {};
  req.tv_sec = static_cast<time_t>(ms / 1000);
  req.tv_nsec = static_cast<long>((ms % 1000) * 1000000);
  // Only an interruption resumes the sleep, and not when the BBS is ending
  // the door; any other failure ends it.
  while (nanosleep(&req, &req) != 0 && errno == EINTR && !EndedByBbs()) {
  }
}

void PauseSeconds(Clock& clock, int seconds) {
  // Measured on the monotonic clock, so a pause across midnight still ends
  // after the given seconds.
  const int64_t end = clock.MonotonicMs() + seconds * 1000LL;
  // The BBS ending the door cuts every pause short.
  for (int64_t now = clock.MonotonicMs(); now < end && !EndedByBbs() && !clock.LineGone();
       now = clock.MonotonicMs())
    clock.SleepMs(end - now);
}

}  // namespace tv
