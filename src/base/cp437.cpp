/*
 * Turns single CP437 bytes into UTF-8 or plain ASCII and tells picture characters from text. Both
 * conversions pass bytes below 0x80 through, so control codes and escape sequences survive, and
 * look up the rest in constant tables indexed by the byte less 0x80. The whole-text versions call
 * the single-byte ones for each byte. Nothing here keeps state between calls.
 */
#include "base/cp437.h"

#include <array>

namespace tv {

namespace {
// The upper half of the code page (0x80..0xFF), UTF-8 encoded.
constexpr std::string_view kUpperHalf[128] = {
    "\xc3\x87",     "\xc3\xbc",     "\xc3\xa9",     "\xc3\xa2",     "\xc3\xa4",     "\xc3\xa0",
    "\xc3\xa5",     "\xc3\xa7",     "\xc3\xaa",     "\xc3\xab",     "\xc3\xa8",     "\xc3\xaf",
    "\xc3\xae",     "\xc3\xac",     "\xc3\x84",     "\xc3\x85",     "\xc3\x89",     "\xc3\xa6",
    "\xc3\x86",     "\xc3\xb4",     "\xc3\xb6",     "\xc3\xb2",     "\xc3\xbb",     "\xc3\xb9",
    "\xc3\xbf",     "\xc3\x96",     "\xc3\x9c",     "\xc2\xa2",     "\xc2\xa3",     "\xc2\xa5",
    "\xe2\x82\xa7", "\xc6\x92",     "\xc3\xa1",     "\xc3\xad",     "\xc3\xb3",     "\xc3\xba",
    "\xc3\xb1",     "\xc3\x91",     "\xc2\xaa",     "\xc2\xba",     "\xc2\xbf",     "\xe2\x8c\x90",
    "\xc2\xac",     "\xc2\xbd",     "\xc2\xbc",     "\xc2\xa1",     "\xc2\xab",     "\xc2\xbb",
    "\xe2\x96\x91", "\xe2\x96\x92", "\xe2\x96\x93", "\xe2\x94\x82", "\xe2\x94\xa4", "\xe2\x95\xa1",
    "\xe2\x95\xa2", "\xe2\x95\x96", "\xe2\x95\x95", "\xe2\x95\xa3", "\xe2\x95\x91", "\xe2\x95\x97",
    "\xe2\x95\x9d", "\xe2\x95\x9c", "\xe2\x95\x9b", "\xe2\x94\x90", "\xe2\x94\x94", "\xe2\x94\xb4",
    "\xe2\x94\xac", "\xe2\x94\x9c", "\xe2\x94\x80", "\xe2\x94\xbc", "\xe2\x95\x9e", "\xe2\x95\x9f",
    "\xe2\x95\x9a", "\xe2\x95\x94", "\xe2\x95\xa9", "\xe2\x95\xa6", "\xe2\x95\xa0", "\xe2\x95\x90",
    "\xe2\x95\xac", "\xe2\x95\xa7", "\xe2\x95\xa8", "\xe2\x95\xa4", "\xe2\x95\xa5", "\xe2\x95\x99",
    "\xe2\x95\x98", "\xe2\x95\x92", "\xe2\x95\x93", "\xe2\x95\xab", "\xe2\x95\xaa", "\xe2\x94\x98",
    "\xe2\x94\x8c", "\xe2\x96\x88", "\xe2\x96\x84", "\xe2\x96\x8c", "\xe2\x96\x90", "\xe2\x96\x80",
    "\xce\xb1",     "\xc3\x9f",     "\xce\x93",     "\xcf\x80",     "\xce\xa3",     "\xcf\x83",
    "\xc2\xb5",     "\xcf\x84",     "\xce\xa6",     "\xce\x98",     "\xce\xa9",     "\xce\xb4",
    "\xe2\x88\x9e", "\xcf\x86",     "\xce\xb5",     "\xe2\x88\xa9", "\xe2\x89\xa1", "\xc2\xb1",
    "\xe2\x89\xa5", "\xe2\x89\xa4", "\xe2\x8c\xa0", "\xe2\x8c\xa1", "\xc3\xb7",     "\xe2\x89\x88",
    "\xc2\xb0",     "\xe2\x88\x99", "\xc2\xb7",     "\xe2\x88\x9a", "\xe2\x81\xbf", "\xc2\xb2",
    "\xe2\x96\xa0", "\xc2\xa0",
};

// Gives each low byte a place in static storage, so that Cp437ToUtf8 can return a view of it that
// stays valid after the call.
constexpr auto kLowerHalf = [] {
  std::array<char, 128> a{};
  for (int i = 0; i < 128; ++i) a[i] = static_cast<char>(i);
  return a;
}();
}  // namespace

std::string_view Cp437ToUtf8(unsigned char byte) {
  if (byte >= 0x80) return kUpperHalf[byte - 0x80];
  // The length is given outright, so byte 0 yields a view of one NUL character, not an empty one.
  // A view of the parameter itself would dangle.
  return std::string_view(&kLowerHalf[byte], 1);
}

std::string Cp437TextToUtf8(std::string_view text) {
  std::string out;
  // Exact for ASCII text only; an upper-half byte becomes two or three bytes, and the string then
  // grows as needed.
  out.reserve(text.size());
  for (char c : text) out.append(Cp437ToUtf8(static_cast<unsigned char>(c)));
  return out;
}

namespace {

// 0x80 to 0xFF, sixteen to a row.
constexpr const char* kAsciiOf[8] = {
    "CueaaaaceeeiiiAA",  // 0x80
    "EaAooouuyOUcLYPf",  // 0x90
    "aiounNao?--//!<>",  // 0xa0
    " ##|++++++|+++++",  // 0xb0
    "++++-++++++++-++",  // 0xc0
    "+++++++++++#####",  // 0xd0
    "aBGhSsutFOOd8fen",  // 0xe0
    "=+><||/~o..*n2# ",  // 0xf0
};

}  // namespace

char Cp437ToAscii(unsigned char byte) {
  if (byte < 0x80) return static_cast<char>(byte);
  const int i = byte - 0x80;
  // Row, then column: 0xC4 gives i = 68, row 4, column 4, which is '-'; 0xE3 gives row 6, column
  // 3, 'h'.
  return kAsciiOf[i / 16][i % 16];
}

std::string Cp437TextToAscii(std::string_view text) {
  // One byte replaces one byte, so the length and every column position stay as they were.
  std::string out(text);
  for (char& c : out) c = Cp437ToAscii(static_cast<unsigned char>(c));
  return out;
}

bool IsCp437Drawing(unsigned char byte) {
  // 0xB0 to 0xDF are the shades, box lines and blocks. 0xE3 counts as drawing although Cp437ToUtf8
  // gives the Greek pi for it, and 0xF8, the degree sign, counts with the dots. The blank at 0xFF
  // does not count.
  return (byte >= 0xB0 && byte <= 0xDF) || byte == 0xE3 || (byte >= 0xF8 && byte <= 0xFA) ||
         byte == 0xFE;
}

}  // namespace tv
