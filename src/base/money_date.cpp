/*
 * Formats dollars and counts for fixed columns and converts dates written MM-DD-YYYY to day
 * numbers and back. There are two day scales: DayNumber has its own formula and trusts its input,
 * while CalendarDay validates, counts from 01-01-1970 and is undone by CalendarDate. Numbers from
 * the two scales must not be compared or subtracted.
 */
#include "base/money_date.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace tv {

namespace {
// Digits of |v| with a comma before every group of three from the right,
// up to `max_commas` commas.
std::string Grouped(int64_t v, int max_commas) {
  std::string digits = std::to_string(v < 0 ? -v : v);
  std::string out;
  int commas = 0;
  for (size_t i = 0; i < digits.size(); ++i) {
    out += digits[i];
    const size_t right = digits.size() - 1 - i;
    // right is the number of digits still to come. The last test keeps the commas to the rightmost
    // groups: with max_commas 1, 1234567 becomes 1234,567.
    if (right > 0 && right % 3 == 0 && commas < max_commas &&
        static_cast<int>(right / 3) <= max_commas) {
      out += ',';
      ++commas;
    }
  }
  return v < 0 ? "-" + out : out;
}

std::string PadLeft(std::string s, size_t width) {
  if (s.size() < width) s.insert(0, width - s.size(), ' ');
  return s;
}
}  // namespace

// Writes at least 10 characters, padded with blanks on the left, and returns the end without a
// closing NUL. The longest text, -2,147,483,648, takes 14, so out needs that much room.
char* PutMoney(char* out, int32_t value) {
  // Right to left in a buffer of its own: a month end's listing formats
  // every player's purse.
  char buf[16];
  char* const end = buf + sizeof buf;
  char* p = end;
  // Negating as unsigned keeps the lowest int32_t in range, where a signed negation would
  // overflow.
  uint32_t v = value < 0 ? 0U - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  // The digits == 0 test makes zero print one "0". A comma is written only when another digit
  // follows it, so none can lead the number.
  for (int digits = 0; digits == 0 || v != 0; ++digits, v /= 10) {
    if (digits > 0 && digits % 3 == 0) *--p = ',';
    *--p = static_cast<char>('0' + v % 10);
  }
  if (value < 0) *--p = '-';
  const auto len = static_cast<size_t>(end - p);
  if (len < 10) out = std::fill_n(out, 10 - len, ' ');
  return std::copy(p, end, out);
}

void AppendMoney(std::string& out, int32_t value) {
  char text[kMoneyTextMax];
  out.append(text, static_cast<size_t>(PutMoney(text, value) - text));
}

std::string FormatMoney(int32_t value) {
  std::string out;
  AppendMoney(out, value);
  return out;
}

// Pads to 5 columns; a longer text such as 32,767 is not cut.
std::string FormatCount(int16_t value) {
  if (value == 0) return std::string(4, ' ') + "0";
  return PadLeft(Grouped(value, 1), 5);
}

bool IsLeapYear(int y) { return y % 400 == 0 || (y % 4 == 0 && y % 100 != 0); }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

// Does not check the shape: std::stoi and substr throw on text they cannot use.
int32_t DayNumber(const std::string& date) {
  const int m = std::stoi(date.substr(0, 2));
  const int d = std::stoi(date.substr(3, 2));
  const int y = std::stoi(date.substr(6, 4));
  static constexpr int kBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  int day_of_year = d + kBefore[(m - 1) % 12];
  if (IsLeapYear(y) && m > 2) ++day_of_year;
  const double ym1 = y - 1;
  const double l_real = ym1 / 4.0 - ym1 / 100.0 + ym1 / 400.0;
  // The leap-day share is summed in fractions and rounded once. For 03-01-2024 it is 490.5775, so
  // 491; with 365 * 2024 and day 61 the result is 739312.
  const auto l = static_cast<int32_t>(RoundHalfEven(l_real));
  return 365 * y + l + day_of_year;
}

namespace {
// Days from 01-01-1970 of a date in the proleptic Gregorian calendar, years
// counted from March so that the leap day ends a year.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2 ? 1 : 0;
  // Division truncates toward zero, so a negative year is shifted by 399 first to land in the
  // right 400-year era.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Months count from March as 0, and (153 * month + 2) / 5 gives the days before each. January 1
  // is month 10, day 306.
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}
}  // namespace

std::optional<int64_t> CalendarDay(const std::string& date) {
  if (date.size() != 10 || date[2] != '-' || date[5] != '-') return std::nullopt;
  // With eight digits assured, the std::stoi calls below cannot throw.
  for (size_t i : {0, 1, 3, 4, 6, 7, 8, 9})
    if (date[i] < '0' || date[i] > '9') return std::nullopt;
  const int m = std::stoi(date.substr(0, 2));
  const int d = std::stoi(date.substr(3, 2));
  const int y = std::stoi(date.substr(6, 4));
  // The month is tested before the day, and 02-29-2023 fails because that February has 28 days.
  if (m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) return std::nullopt;
  return DaysFromCivil(y, m, d);
}

std::string CalendarDate(int64_t day) {
  const int64_t z = day + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing by 365, so the last day of a leap year stays in its
  // year. Day 0 gives era 4, year 369 and day 306, which is 01-01-1970 once January moves to the
  // next year.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", static_cast<int>(m), static_cast<int>(d),
                static_cast<int>(y));
  return text;
}

// A blank stands where a minus sign would, so 5 becomes " 5".
std::string NumberText(int64_t value) {
  return value < 0 ? std::to_string(value) : " " + std::to_string(value);
}

std::string TrimmedNumber(int64_t value) { return std::to_string(value); }

// Follows the current floating-point rounding mode; in the default one 2.5 gives 2 and 3.5 gives
// 4.
int64_t RoundHalfEven(double value) { return static_cast<int64_t>(std::nearbyint(value)); }

// Clamps while still 64 bits wide, so 3,000,000,000 becomes 2,147,483,647 instead of wrapping to a
// negative purse.
int32_t WithinPurseLimit(int64_t dollars) {
  return static_cast<int32_t>(std::clamp<int64_t>(dollars, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace tv
