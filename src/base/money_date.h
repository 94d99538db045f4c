// Small shared routines: the money and count formats of every screen and
// bulletin, the day number behind the generator's seed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tv {

// Right-aligned in 10 columns with commas between groups of three;
// 0 is nine blanks and "0". A longer text stays whole.
std::string FormatMoney(int32_t value);
// FormatMoney's text appended to `out`, or put at `out` (room for
// kMoneyTextMax characters), giving its end.
void AppendMoney(std::string& out, int32_t value);
inline constexpr size_t kMoneyTextMax = 14;  // "-2,147,483,648"
char* PutMoney(char* out, int32_t value);
// Right-aligned in 5 columns with a comma before the last three digits.
std::string FormatCount(int16_t value);
// 365 x y + L + day of year, with L the rounded leap-day term.
int32_t DayNumber(const std::string& date_mm_dd_yyyy);
bool IsLeapYear(int year);
// The days of `month` in `year`; 0 for a month that is not 1 to 12.
int DaysInMonth(int year, int month);
// A date as a count of days (01-01-1970 is 0, the calendar's own months and
// leap years), so that dates of different years compare and subtract;
// empty for a text that is no valid MM-DD-YYYY date.
std::optional<int64_t> CalendarDay(const std::string& date_mm_dd_yyyy);
// The MM-DD-YYYY text of such a count.
std::string CalendarDate(int64_t day);

// A number text: decimal with a leading blank when zero or positive
// (5 gives " 5"), a minus sign when negative.
std::string NumberText(int64_t value);
// The same without the leading blank.
std::string TrimmedNumber(int64_t value);
// Nearest whole number, halves to the even one.
int64_t RoundHalfEven(double value);

// The purse limit: money is held in 32 bits, so a sum of dollars beyond
// them stops at the end it passed instead of wrapping round.
int32_t WithinPurseLimit(int64_t dollars);

}  // namespace tv
