/*
 * Converts a screen with ANSI codes to AVATAR bytes, line by line. ConvertScnToAvt gives each line
 * its own LineConverter, which passes escape sequences to Sequence and runs of equal bytes to
 * Text, both appending to out_. Rows, columns and counts go out as bytes, so values that would
 * break a file line are replaced by a lower one plus extra moves or characters. A code without an
 * AVATAR form throws ScreenConvertError with the line number, and no partial result is returned.
 */
#include "door/screen_convert.h"

#include <charconv>
#include <vector>

#include "base/pc_colors.h"
#include "data/text_file.h"
#include "door/terminal_codes.h"

namespace tv {

namespace {
const Terminal kAvatar(TerminalKind::kAvatar);

// Bytes a file line cannot hold (line ends, DOS end of file), and row 9,
// which the game never sends as its own byte either.
bool SafeRow(int v) { return v != 9 && v != 10 && v != 13 && v != 26; }
bool SafeColumn(int v) { return v != 10 && v != 13 && v != 26; }
bool SafeCount(int v) { return v != 10 && v != 13 && v != 26; }

// Both colours are PC colour numbers, already converted from the ANSI digits.
struct Colour {
  int bright = 0, fg = 7, bg = 0, blink = 0;
};

// One object serves one line: out_ is not emptied after Convert, while colour_ refers to state
// that outlives the object.
class LineConverter {
 public:
  LineConverter(Colour& colour, int line_no) : colour_(colour), line_no_(line_no) {}

  std::string Convert(std::string_view line) {
    size_t i = 0;
    while (i < line.size()) {
      if (line[i] == '\x1b') {
        if (i + 1 >= line.size() || line[i + 1] != '[') Fail("an escape code other than ESC [");
        size_t j = i + 2;
        while (j < line.size() && !(line[j] >= 0x40 && line[j] <= 0x7E)) ++j;
        // A sequence must end on the line it starts on; nothing is carried to the next.
        if (j >= line.size()) Fail("an unfinished escape sequence");
        Sequence(line.substr(i + 2, j - i - 2), line[j]);
        i = j + 1;
        continue;
      }
      size_t run = 1;
      while (i + run < line.size() && line[i + run] == line[i]) ++run;
      Text(line[i], run);
      i += run;
    }
    return out_;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw ScreenConvertError("line " + std::to_string(line_no_) + ": " + what);
  }

  std::vector<int> Params(std::string_view p) const {
    std::vector<int> v;
    size_t start = 0;
    for (;;) {
      const size_t end = std::min(p.find(';', start), p.size());
      // Absent stays apart from 0 so that each code can apply its own default: "" gives {-1} and
      // ";5" gives {-1, 5}.
      int n = -1;  // absent
      if (end > start) {
        const auto [ptr, ec] = std::from_chars(p.data() + start, p.data() + end, n);
        if (ec != std::errc() || ptr != p.data() + end || n > 255)
          Fail("a bad number in ESC [" + std::string(p));
      }
      v.push_back(n);
      if (end >= p.size()) break;
      start = end + 1;
    }
    return v;
  }

  static int Or(const std::vector<int>& v, size_t i, int def) {
    return i < v.size() && v[i] >= 0 ? v[i] : def;
  }

  void Sequence(std::string_view params, char final) {
    const std::vector<int> p = Params(params);
    switch (final) {
      case 'J':
        // A bare ESC [J counts as 0 and is refused too, since the form feed clears the whole
        // screen.
        if (Or(p, 0, 0) != 2) Fail("ESC [J other than 2J");
        out_ += '\x0c';
        break;
      case 'H':
      case 'f':
        Position(Or(p, 0, 1), Or(p, 1, 1));
        break;
      case 'K':
        if (Or(p, 0, 0) != 0) Fail("ESC [K other than to the end of the line");
        out_ += "\x16\x07";
        break;
      case 'A':
        Repeat("\x16\x03", Or(p, 0, 1));
        break;
      case 'B':
        Repeat("\x16\x04", Or(p, 0, 1));
        break;
      case 'C':
        Repeat("\x16\x06", Or(p, 0, 1));
        break;
      case 'D':
        Repeat("\x16\x05", Or(p, 0, 1));
        break;
      case 'm':
        Sgr(p);
        break;
      default:
        Fail(std::string("ESC [") + std::string(params) + final + " has no AVATAR form");
    }
  }

  void Position(int row, int col) {
    if (row < 1 || row > 25 || col < 1 || col > 80) Fail("a position off the 80 by 25 screen");
    // Steps back to the nearest allowed byte and makes up the difference with single moves: row 10
    // goes as 8 and two moves down, column 13 as 12 and one move right. Both loops end, as 1 is
    // allowed.
    int r = row, c = col;
    while (!SafeRow(r)) --r;
    while (!SafeColumn(c)) --c;
    out_ += "\x16\x08";
    out_ += static_cast<char>(r);
    out_ += static_cast<char>(c);
    Repeat("\x16\x04", row - r);
    Repeat("\x16\x06", col - c);
  }

  void Repeat(std::string_view code, int n) {
    for (int k = 0; k < n; ++k) out_ += code;
  }

  void Sgr(const std::vector<int>& p) {
    for (size_t k = 0; k < p.size(); ++k) {
      // An absent value means reset, so ESC [m acts as ESC [0m.
      const int v = p[k] < 0 ? 0 : p[k];
      if (v == 0)
        colour_ = Colour{};
      else if (v == 1)
        colour_.bright = 1;
      else if (v == 22)
        colour_.bright = 0;
      else if (v == 5)
        colour_.blink = 1;
      else if (v == 25)
        colour_.blink = 0;
      else if (v >= 30 && v <= 37)
        colour_.fg = PcColorOfAnsiDigit(v - 30);
      else if (v >= 40 && v <= 47)
        colour_.bg = PcColorOfAnsiDigit(v - 40);
      else
        Fail("colour code " + std::to_string(v) + " has no AVATAR form");
    }
    // The game's own AVATAR colours: bright blue shows as bright cyan (its
    // byte on black would be a tab).
    const std::string code = kAvatar.Color(colour_.bright, colour_.fg, colour_.bg, colour_.blink);
    // The third byte of the code is the colour attribute. Unlike a position or count it cannot be
    // split into smaller steps, so a value that ends the line is refused.
    const auto a = static_cast<unsigned char>(code[2]);
    if (a == '\n' || a == '\r')
      Fail("colour attribute " + std::to_string(a) +
           " would be a line end in the AVATAR file (bright green or bright magenta on black)");
    out_ += code;
  }

  void Text(char ch, size_t run) {
    // Long runs go as ^Y ch n, with counts that are safe bytes.
    while (run >= 4) {
      // The repeat code takes three bytes, so it saves space from a run of four. A run of 300 goes
      // as 255 and 45; a run of 26 goes as 25 and one plain character.
      int n = static_cast<int>(std::min<size_t>(run, 255));
      while (!SafeCount(n)) --n;
      out_ += '\x19';
      out_ += ch;
      out_ += static_cast<char>(n);
      run -= static_cast<size_t>(n);
    }
    out_.append(run, ch);
  }

  Colour& colour_;
  int line_no_;
  std::string out_;
};
}  // namespace

std::string ConvertScnToAvt(std::string_view scn) {
  std::string out;
  Colour colour;  // colours carry over from line to line, as on the terminal
  int line_no = 0;
  for (const std::string& line : SplitLines(scn)) {
    LineConverter conv(colour, ++line_no);
    out += conv.Convert(line);
    out += "\r\n";
  }
  return out;
}

}  // namespace tv
