// Text rules shared by every floor: blanks trimmed, fixed-width fields,
// ASCII upper case. The game's texts are single CP437 bytes, so none of
// these look at a locale.
#pragma once

#include <cstddef>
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

}  // namespace tv
