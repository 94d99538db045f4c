/*
 * Turns a settable millisecond count into dates and times and back. Set converts a civil date to
 * days since 1970-01-01 and rewrites only the wall time, while AdvanceMs moves the wall and
 * monotonic counts together. DateText and TimeText work their text out from the wall count on each
 * call.
 */
#include "fakes/fake_clock.h"

#include <cstdio>

namespace tv {

// ---- FakeClock: a civil calendar over a millisecond count.

namespace {
// Years run from March here, so a leap day falls last and one formula gives the days before each
// month. For 1970-01-01, y becomes 1969, era 4, doy 306 and doe 135080, and the result is 0.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}
}  // namespace

FakeClock::FakeClock(int year, int month, int day, int hour, int minute, int second) {
  Set(year, month, day, hour, minute, second);
}

void FakeClock::Set(int year, int month, int day, int hour, int minute, int second) {
  const int64_t days =
      DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  wall_ms_ = ((days * 24 + hour) * 60 + minute) * 60000LL + second * 1000LL;
}

void FakeClock::AdvanceMs(int64_t ms) {
  wall_ms_ += ms;
  mono_ms_ += ms;
}

std::string FakeClock::DateText() {
  int64_t days = wall_ms_ / 86400000LL;
  // Division rounds toward zero, so a time before 1970 needs the floor: -1 ms is day -1,
  // 12-31-1969.
  if (wall_ms_ < 0 && wall_ms_ % 86400000LL != 0) --days;
  int y, m, d;
  CivilFromDays(days, y, m, d);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", m, d, y);
  return buf;
}

std::string FakeClock::TimeText() {
  int64_t ms = wall_ms_ % 86400000LL;
  // Matches the floor in DateText: -1 ms becomes 86399999, shown as 23:59:59.
  if (ms < 0) ms += 86400000LL;
  const int64_t s = ms / 1000;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", static_cast<int>(s / 3600),
                static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
  return buf;
}

}  // namespace tv
