// Sample drop files for the reader tests: the project's own fixtures with
// lines replaced, line ends chosen, and binary records built from offsets;
// and the call values a reader sets, to compare in one go.
#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "data/text_file.h"
#include "door/call_info.h"
#include "door/terminal_codes.h"

namespace tv::test {

inline std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string DropFixture(const std::string& name) {
  return ReadHostFile(std::string(TROTVANE_SOURCE_DIR) + "/tests/fixtures/dropfiles/" + name);
}

// A fixture's lines with some replaced (numbered from 1), cut to `count`
// lines when that is not negative, joined with `eol`, the last line ending
// in `eol` only when `final_eol`.
inline std::string EditedFixture(const std::string& name, const std::map<int, std::string>& edits,
                                 const std::string& eol = "\r\n", int count = -1,
                                 bool final_eol = true) {
  std::vector<std::string> lines = SplitLines(DropFixture(name));
  for (const auto& [n, text] : edits) {
    if (static_cast<size_t>(n) > lines.size()) lines.resize(static_cast<size_t>(n));
    lines[static_cast<size_t>(n) - 1] = text;
  }
  if (count >= 0) lines.resize(static_cast<size_t>(count));
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    out += lines[i];
    if (i + 1 < lines.size() || final_eol) out += eol;
  }
  return out;
}

// A binary record of `size` zero bytes with fields written at offsets.
class Record {
 public:
  explicit Record(size_t size, char fill = '\0') : bytes_(size, fill) {}
  Record& Text(size_t offset, const std::string& text) {
    bytes_.replace(offset, text.size(), text);
    return *this;
  }
  Record& Word(size_t offset, int value) {
    const auto v = static_cast<uint16_t>(value);
    bytes_[offset] = static_cast<char>(v & 0xFF);
    bytes_[offset + 1] = static_cast<char>(v >> 8);
    return *this;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

struct CallValues {
  std::string name;   // CallerName, all 25 characters
  std::string first;  // CallerFirstName, all 15
  std::string rate;   // ConnectRate, all 6
  int port = 0;
  int minutes = 0;
  TerminalKind mode = TerminalKind::kNotChosen;
  int local = 0;
  bool operator==(const CallValues&) const = default;
};

inline std::string Pad(std::string s, size_t width) {
  s.resize(width, ' ');
  return s;
}

// Expected values with the widths filled in.
inline CallValues Call(const std::string& name, const std::string& first, const std::string& rate,
                       int port, int minutes, int mode, int local) {
  return {Pad(name, 25), Pad(first, 15), Pad(rate, 6), port, minutes, TerminalKindFromNumber(mode),
          local};
}

// The call's values of a world's parts (or a visit).
template <class Parts>
CallValues CallOf(const Parts& g) {
  return {g.call.CallerName,  g.call.CallerFirstName, g.call.ConnectRate, g.call.PortNumber,
          g.call.MinutesLeft, g.call.TerminalMode,    g.call.LocalDisplay};
}

inline std::ostream& operator<<(std::ostream& os, const CallValues& c) {
  return os << "{name '" << c.name << "' first '" << c.first << "' rate '" << c.rate << "' port "
            << c.port << " minutes " << c.minutes << " mode " << static_cast<int>(c.mode)
            << " local " << c.local << "}";
}

}  // namespace tv::test
