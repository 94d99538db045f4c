/*
 * Turns text from code page 437 to UTF-8 and back, and quotes UTF-8 text for JSON. The functions
 * share no state, and only FileName reports failure.
 */
#include "upkeep/tool_result.h"

#include <cstdio>

#include "base/cp437.h"
#include "base/text.h"

namespace tv {

std::string ShownName(std::string_view field) {
  return Cp437TextToUtf8(TrimRight(std::string(field)));
}

bool FileName(std::string_view shown, std::string& cp437) {
  cp437.clear();
  size_t at = 0;
  while (at < shown.size()) {
    // The longest code page 437 character that the text goes on with.
    int best = -1;
    size_t best_len = 0;
    for (int b = 0; b < 256; ++b) {
      const std::string_view u = Cp437ToUtf8(static_cast<unsigned char>(b));
      // best_len starts at 0, so an empty spelling never wins and each pass either moves on or
      // returns.
      if (u.size() > best_len && shown.substr(at, u.size()) == u) {
        best = b;
        best_len = u.size();
      }
    }
    // cp437 now holds just the characters before the unknown one, so its content counts only when
    // the result is true.
    if (best < 0) return false;
    cp437 += static_cast<char>(best);
    at += best_len;
  }
  return true;
}

std::string JsonUtf8(std::string_view utf8) {
  std::string out = "\"";
  for (const char c : utf8) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7f) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", u);
      out += esc;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace tv
