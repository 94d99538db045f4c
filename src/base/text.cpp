/*
 * Trims, pads and changes the case of byte strings and reads numbers out of them, with no state
 * shared between calls. Numbers are read in two ways: LeadingNumber takes what it can from the
 * front and falls back to 0, while DigitsValue refuses a text with a single foreign byte.
 */
#include "base/text.h"

#include <algorithm>

#include "base/money_date.h"

namespace tv {

std::string TrimRight(std::string_view text) {
  const size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

std::string TrimBlanks(std::string_view text) { return TrimRight(SkipLeadingBlanks(text)); }

std::string SkipLeadingBlanks(std::string_view text) {
  const size_t start = text.find_first_not_of(' ');
  return start == std::string_view::npos ? std::string() : std::string(text.substr(start));
}

std::string Fit(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

std::string RightAligned(const std::string& text, size_t width) {
  return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

namespace {
// A plain range test also works for CP437 bytes above 127, which may be negative as char and which
// std::isdigit does not accept.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

// "-12.5x" builds 12, adds 0.1 x 5 and is negated last, giving -12.5.
double LeadingNumber(std::string_view text) {
  constexpr double kCap = 1e15;
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  double value = 0;
  // Capping at each digit keeps a very long run from growing to infinity.
  for (; i < text.size() && IsDigit(text[i]); ++i)
    value = std::min(kCap, value * 10 + (text[i] - '0'));
  if (i < text.size() && text[i] == '.') {
    double scale = 0.1;
    for (++i; i < text.size() && IsDigit(text[i]); ++i, scale /= 10)
      value += scale * (text[i] - '0');
  }
  return negative ? -value : value;
}

int64_t LeadingWholeNumber(std::string_view text) { return RoundHalfEven(LeadingNumber(text)); }

// The sum has no overflow check of its own: 18 digits always fit in 64 bits, 19 may not, so
// `max_digits` guards the range.
std::optional<int64_t> DigitsValue(std::string_view text, size_t max_digits) {
  if (text.empty() || text.size() > max_digits || !std::all_of(text.begin(), text.end(), IsDigit))
    return {};
  int64_t value = 0;
  for (char c : text) value = value * 10 + (c - '0');
  return value;
}

}  // namespace tv
