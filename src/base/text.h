// Text rules shared by every floor: blanks trimmed, fixed-width fields,
// ASCII upper case, the numbers a text holds. The game's texts are single CP437 bytes, so none of
// these look at a locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tv {

// Trailing blanks removed (the game's fixed-width fields end in them).
std::string TrimRight(std::string_view text);
// Leading and trailing blanks removed.
std::string TrimBlanks(std::string_view text);
// Leading blanks removed.
std::string SkipLeadingBlanks(std::string_view text);
// Cut to `width` or filled with blanks on the right.
std::string Fit(std::string text, size_t width);
// Blanks in front up to `width`; a longer text stays whole.
std::string RightAligned(const std::string& text, size_t width);
// ASCII letters upper-cased; every other byte kept.
std::string Upper(std::string text);
// ASCII letters lower-cased; every other byte kept.
std::string Lower(std::string text);

// The number a text starts with, read the lenient way BBS and game files
// need: leading blanks and tabs skipped, an optional sign, digits and a
// fraction; anything after them ignored. 0 when the text does not start
// with a number; beyond 1e15 (far past any field, and exact) it stays there.
double LeadingNumber(std::string_view text);
// The same taken to the nearest whole number, halves to the even one.
int64_t LeadingWholeNumber(std::string_view text);
// A text of digits and nothing else, 1 to `max_digits` of them, as its
// number; nothing for any other text.
std::optional<int64_t> DigitsValue(std::string_view text, size_t max_digits);

}  // namespace tv
