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

}  // namespace tv
