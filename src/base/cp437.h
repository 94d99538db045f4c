// Code page 437, the PC character set the game's text is written in, as
// Unicode for a local terminal that shows UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace tv {

// The UTF-8 form of one CP437 byte. Bytes below 0x80 are returned unchanged
// (control codes keep their meaning).
std::string_view Cp437ToUtf8(unsigned char byte);

// A whole text, byte by byte.
std::string Cp437TextToUtf8(std::string_view text);

// A readable ASCII character for one CP437 byte, for a terminal that takes
// nothing above 0x7F: box lines as + - |, blocks and dark shades as #, the
// light shade as a blank, the running horse as h, letters without their
// accents. Bytes below 0x80 are returned unchanged.
char Cp437ToAscii(unsigned char byte);

// A whole text, byte by byte; the same text when it is ASCII already.
std::string Cp437TextToAscii(std::string_view text);

// True for the characters that only draw (box lines, blocks, shades, the
// running horse, the dots and squares of a picture): a reading of the
// screen passes over them.
bool IsCp437Drawing(unsigned char byte);

}  // namespace tv
