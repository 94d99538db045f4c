/*
 * Keeps a running picture of the caller's colours from the bytes sent, and turns it back into a
 * code on request. Take finds the colour codes and hands ANSI ones to Sgr; Code reads the ANSI or
 * the AVATAR fields according to the terminal's kind.
 */
#include "door/caller_colours.h"

#include <algorithm>

#include "door/terminal_codes.h"

namespace tv {

namespace {
// ANSI colour number to PC colour number (the table is its own inverse).
constexpr int kPcOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
}  // namespace

void CallerColours::Sgr(std::string_view params) {
  if (params.empty()) params = "0";
  size_t at = 0;
  // The "<=" lets an empty last parameter count as 0: "1;" sets bold and then resets everything.
  while (at <= params.size()) {
    const size_t end = std::min(params.find(';', at), params.size());
    int v = 0;
    for (size_t i = at; i < end; ++i)
      if (params[i] >= '0' && params[i] <= '9') v = v * 10 + (params[i] - '0');
    if (v == 0) {
      bold_ = 0, fg_ = 7, bg_ = 0, blink_ = false;
    } else if (v == 1) {
      bold_ = 1;
    } else if (v == 22) {
      bold_ = 0;
    } else if (v == 5) {
      blink_ = true;
    } else if (v == 25) {
      blink_ = false;
    } else if (v >= 30 && v <= 37) {
      fg_ = kPcOfAnsi[v - 30];
    } else if (v >= 40 && v <= 47) {
      bg_ = kPcOfAnsi[v - 40];
    }
    at = end + 1;
  }
}

void CallerColours::Take(std::string_view b) {
  for (size_t i = 0; i < b.size(); ++i) {
    const char c = b[i];
    if (c == '\x1b' && i + 1 < b.size() && b[i + 1] == '[') {
      // Skips to the sequence's final byte; one cut off by the end of `b` changes nothing, as no
      // part of it is kept for the next call.
      size_t j = i + 2;
      while (j < b.size() && (b[j] < 0x40 || b[j] > 0x7e)) ++j;
      if (j < b.size() && b[j] == 'm') Sgr(b.substr(i + 2, j - i - 2));
      i = j;
    } else if (c == '\x19') {
      i += 2;  // AVATAR repeat: the character and the count
    } else if (c == '\x16' && i + 1 < b.size()) {
      const char code = b[++i];
      if (code == '\x01' && i + 1 < b.size()) {
        attr_ = static_cast<unsigned char>(b[++i]) & 0x7f;
        avatar_blink_ = false;
      } else if (code == '\x02') {
        avatar_blink_ = true;
      } else if (code == '\x08') {
        i += 2;  // row and column
      } else if (code == '\x19' && i + 1 < b.size()) {
        // With a pattern of 3 bytes this adds 5, landing on the count; the loop's own step then
        // passes it.
        i += 2 + static_cast<unsigned char>(b[i + 1]);  // length, pattern, count
      }
    }
  }
}

std::string CallerColours::Code(const Terminal& t) const {
  if (t.kind() == TerminalKind::kAvatar) {
    // The attribute must come before the blink code, because setting an attribute turns blink off.
    std::string out = "\x16\x01";
    out += static_cast<char>(attr_);
    if (avatar_blink_) out += "\x16\x02";
    return out;
  }
  return t.Color(bold_, fg_, bg_, blink_ ? 1 : 0);
}

}  // namespace tv
