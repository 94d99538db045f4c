#include "base/money_date.h"

#include <algorithm>
#include <cmath>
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

std::string FormatMoney(int32_t value) {
  if (value == 0) return std::string(9, ' ') + "0";
  return PadLeft(Grouped(value, 3), 10);
}

std::string FormatCount(int16_t value) {
  if (value == 0) return std::string(4, ' ') + "0";
  return PadLeft(Grouped(value, 1), 5);
}

bool IsLeapYear(int y) { return y % 400 == 0 || (y % 4 == 0 && y % 100 != 0); }

int32_t DayNumber(const std::string& date) {
  const int m = std::stoi(date.substr(0, 2));
  const int d = std::stoi(date.substr(3, 2));
  const int y = std::stoi(date.substr(6, 4));
  static constexpr int kBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  int day_of_year = d + kBefore[(m - 1) % 12];
  if (IsLeapYear(y) && m > 2) ++day_of_year;
  const double ym1 = y - 1;
  const double l_real = ym1 / 4.0 - ym1 / 100.0 + ym1 / 400.0;
  const auto l = static_cast<int32_t>(RoundHalfEven(l_real));
  return 365 * y + l + day_of_year;
}

std::string NumberText(int64_t value) {
  return value < 0 ? std::to_string(value) : " " + std::to_string(value);
}

std::string TrimmedNumber(int64_t value) { return std::to_string(value); }

int64_t RoundHalfEven(double value) { return static_cast<int64_t>(std::nearbyint(value)); }

int32_t WithinPurseLimit(int64_t dollars) {
  return static_cast<int32_t>(std::clamp<int64_t>(dollars, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace tv
