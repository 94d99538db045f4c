/*
 * Checks the money, count and number texts, the rounding, the two ways of numbering days and the
 * clocks. Most tests walk a table of inputs and wanted results, chosen at the edges: type limits,
 * exact halves, century years and midnight. FakeClock supplies time that moves only when told to
 * or slept on, and its own calendar serves as the yardstick for CalendarDay, so it is tested here
 * as well.
 */
#include "base/money_date.h"

#include <gtest/gtest.h>

#include <optional>

#include "fakes/fake_clock.h"
#include "platform/clock.h"

namespace tv {
namespace {

// Ten is a minimum width: 123,456,789 takes eleven characters and is not cut. The lowest value is
// written as a subtraction because 2147483648 does not fit an int before the minus is applied.
// AppendMoney must keep both the text already there and the padding.
TEST(FormatMoney, RightAlignedInTenWithCommas) {
  struct {
    int32_t v;
    const char* want;
  } cases[] = {
      {0, "         0"},        {7, "         7"},          {500, "       500"},
      {1000, "     1,000"},     {999999, "   999,999"},     {1234567, " 1,234,567"},
      {12345678, "12,345,678"}, {123456789, "123,456,789"}, {2147483647, "2,147,483,647"},
      {-5, "        -5"},       {-1000, "    -1,000"},      {-2147483647 - 1, "-2,147,483,648"}};
  for (const auto& c : cases) {
    EXPECT_EQ(FormatMoney(c.v), c.want) << c.v;
    std::string after = "$";
    AppendMoney(after, c.v);
    EXPECT_EQ(after, std::string("$") + c.want) << c.v;
  }
}

// Five is likewise a minimum, as 32,767 takes six characters.
TEST(FormatCount, RightAlignedInFiveWithOneComma) {
  struct {
    int16_t v;
    const char* want;
  } cases[] = {{0, "    0"}, {25, "   25"}, {999, "  999"}, {5000, "5,000"}, {32767, "32,767"}};
  for (const auto& c : cases) EXPECT_EQ(FormatCount(c.v), c.want) << c.v;
}

// The wanted values are 365 * year + L + day of the year, with L = (year - 1) * 0.2425 rounded
// half to even. For 2026 that is 2025 * 0.2425 = 491.0625, so 491.
TEST(DayNumber, WholeDayNumbers) {
  struct {
    const char* date;
    int32_t want;
  } cases[] = {
      {"01-01-2000", 365 * 2000 + 485 + 1},   // L is 484.7575 rounded, not 484
      {"03-01-2000", 365 * 2000 + 485 + 61},  // leap year: 60 days before March
      {"03-01-1900", 365 * 1900 + 461 + 60},  // not a leap year; L is 460.5075
      {"12-31-2026", 365 * 2026 + 491 + 365},
      {"01-01-1801", 365 * 1801 + 436 + 1},  // L exactly 436.5: to the even 436
      {"01-01-2201", 365 * 2201 + 534 + 1},  // L exactly 533.5: to the even 534
  };
  for (const auto& c : cases) EXPECT_EQ(DayNumber(c.date), c.want) << c.date;
}

TEST(IsLeapYear, CenturiesOnlyEveryFourHundred) {
  struct {
    int year;
    bool leap;
  } cases[] = {{1900, false}, {2000, true},  {2024, true},
               {2026, false}, {2100, false}, {2400, true}};
  for (const auto& c : cases) EXPECT_EQ(IsLeapYear(c.year), c.leap) << c.year;
}

TEST(NumberText, LeadingBlankUnlessNegative) {
  EXPECT_EQ(NumberText(5), " 5");
  EXPECT_EQ(NumberText(0), " 0");
  // The minus sign takes the place of the leading blank.
  EXPECT_EQ(NumberText(-3), "-3");
  EXPECT_EQ(TrimmedNumber(5), "5");
  EXPECT_EQ(RoundHalfEven(2.5), 2);
  EXPECT_EQ(RoundHalfEven(3.5), 4);
  EXPECT_EQ(RoundHalfEven(-2.5), -2);
  // Only an exact half goes to the even neighbour; anything above it rounds up as usual.
  EXPECT_EQ(RoundHalfEven(2.51), 3);
}

// Seconds since midnight fall back to 0 during this pause, so a plain difference from the start
// would turn negative and never reach 4.
TEST(PauseSeconds, EndsAfterTheSecondsEvenAcrossMidnight) {
  FakeClock clock(2026, 12, 31, 23, 59, 58);
  PauseSeconds(clock, 4);
  EXPECT_EQ(clock.slept_ms(), 4000);
  EXPECT_EQ(clock.DateText(), "01-01-2027");
  EXPECT_EQ(clock.TimeText(), "00:00:02");
}

TEST(FakeClock, CalendarAndTimeOfDay) {
  FakeClock clock(2024, 2, 28, 23, 59, 59);
  EXPECT_EQ(clock.DateText(), "02-28-2024");
  EXPECT_EQ(clock.SecondsSinceMidnight(), 86399);
  EXPECT_EQ(clock.MsToNextMinute(), 1000);
  clock.AdvanceMs(1000);
  EXPECT_EQ(clock.DateText(), "02-29-2024");
  EXPECT_EQ(clock.TimeText(), "00:00:00");
  EXPECT_EQ(clock.Minute(), 0);
  // On a full minute the wait is the whole next minute, not 0.
  EXPECT_EQ(clock.MsToNextMinute(), 60000);
  clock.AdvanceMs(86400000LL);
  EXPECT_EQ(clock.DateText(), "03-01-2024");
  // 2100 is no leap year, so the day after February 28 is March 1, unlike in 2024 above.
  clock.Set(2100, 2, 28, 12, 0, 0);
  clock.AdvanceMs(86400000LL);
  EXPECT_EQ(clock.DateText(), "03-01-2100");
}

// The day count against the fake clock's own calendar, day after day over
// two century ends (2000 a leap year, 1900 and 2100 not): one more each
// day, and its text the clock's date again.
TEST(CalendarDay, CountsEveryDayOnceAndGivesItsDateBack) {
  FakeClock clock(1899, 12, 20, 12, 0, 0);
  std::optional<int64_t> before = CalendarDay(clock.DateText());
  ASSERT_TRUE(before);
  // 73,730 days lead from December 1899 into November 2101, past February of 1900, 2000 and 2100.
  // The assertions stop the loop at the first wrong day.
  for (int i = 0; i < 365 * 202; ++i) {
    clock.AdvanceMs(86400000LL);
    const std::string date = clock.DateText();
    const std::optional<int64_t> day = CalendarDay(date);
    ASSERT_TRUE(day) << date;
    ASSERT_EQ(*day, *before + 1) << date;
    ASSERT_EQ(CalendarDate(*day), date);
    before = day;
  }
  // Day 0 is January 1, 1970, and earlier dates count below zero.
  EXPECT_EQ(CalendarDay("01-01-1970"), 0);
  EXPECT_EQ(CalendarDate(-1), "12-31-1969");
}

TEST(CalendarDay, ATextThatIsNoDateIsNone) {
  // Covers days beyond the month's end, a month or day of zero, a short year, wrong separators, a
  // letter and an empty text.
  for (const char* text : {"02-29-2026", "02-30-2024", "04-31-2026", "13-01-2026", "00-10-2026",
                           "12-00-2026", "12-26-26", "12/26/2026", "1a-26-2026", ""})
    EXPECT_FALSE(CalendarDay(text)) << text;
  EXPECT_TRUE(CalendarDay("02-29-2024"));
}

// The real time is unknown to the test, so only the shape is checked. The sizes are asserted first
// because the indexing relies on them.
TEST(SystemClock, TextsHaveTheirForms) {
  SystemClock clock;
  const std::string d = clock.DateText();
  const std::string t = clock.TimeText();
  ASSERT_EQ(d.size(), 10u);
  EXPECT_EQ(d[2], '-');
  EXPECT_EQ(d[5], '-');
  ASSERT_EQ(t.size(), 8u);
  EXPECT_EQ(t[2], ':');
  EXPECT_EQ(t[5], ':');
}

}  // namespace
}  // namespace tv
