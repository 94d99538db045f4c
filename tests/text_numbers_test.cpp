// The numbers a text holds: one lenient reader for the files BBSes and
// sysops write, one strict one for options that must be whole numbers.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/text.h"

namespace tv {
namespace {

TEST(LeadingWholeNumber, ReadsTheNumberATextStartsWith) {
  struct Case {
    const char* text;
    int64_t expected;
  };
  const Case cases[] = {
      {"42", 42},
      {"  42 minutes", 42},
      {"\t-7", -7},
      {"+3", 3},
      {"38400,N,8,1", 38400},
      {"2.5", 2},  // to the nearest, halves to the even one
      {"3.5", 4},
      {"-2.5", -2},
      {".6", 1},
      {"", 0},
      {"LOCAL ", 0},
      {"- 5", 0},
      {"1e3", 1},   // no exponent: a letter ends the number
      {"0x10", 0},  // nor hexadecimal
      {"inf", 0},
      {"99999999999999999999999", 1000000000000000},
      {"-99999999999999999999999", -1000000000000000},
  };
  for (const Case& c : cases) EXPECT_EQ(LeadingWholeNumber(c.text), c.expected) << c.text;
  EXPECT_DOUBLE_EQ(LeadingNumber("2.75 days"), 2.75);
}

TEST(DigitsValue, TakesOnlyATextOfDigits) {
  struct Case {
    const char* text;
    size_t max_digits;
    std::optional<int64_t> expected;
  };
  const Case cases[] = {
      {"38400", 7, 38400}, {"0", 1, 0},   {"12", 2, 12}, {"123", 2, {}}, {"", 5, {}},
      {"12a", 5, {}},      {"-1", 5, {}}, {" 1", 5, {}}, {"1.0", 5, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(DigitsValue(c.text, c.max_digits), c.expected) << c.text;
}

}  // namespace
}  // namespace tv
