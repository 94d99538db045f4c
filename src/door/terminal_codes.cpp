/*
 * Turns a terminal kind into the byte strings that colour, position and clear the caller's screen;
 * nothing is sent from here. Color and Cursor build a new string on each call and give an empty
 * one for a kind that is neither ANSI nor AVATAR. The clearing and erasing texts come from shared
 * constant sets instead, picked by kind and by whether the fixed texts are switched on.
 */
#include "door/terminal_codes.h"

#include "base/pc_colors.h"

namespace tv {

namespace {

struct FixedTexts {
  std::string erase_left, cursor_left, clear_eol, clear_screen, erase_screen;
};

// The sets are static, so the references handed out stay valid after the Terminal that gave them
// is gone. Readiness is tested before the kind: until then even an ANSI terminal gets empty texts.
const FixedTexts& TextsFor(TerminalKind kind, bool ready) {
  static const FixedTexts none{};
  static const FixedTexts ansi{"\x1b[1D \x1b[1D", "\x1b[1D", "\x1b[K", "\x1b[2J\x1b[H", "\x1b[2J"};
  static const FixedTexts avatar{"\x16\x05 \x16\x05", "\x16\x05", "\x16\x07", "\x0c", "\x0c"};
  if (!ready) return none;
  return kind == TerminalKind::kAnsi ? ansi : avatar;
}

// A PC colour becomes base + its ANSI digit; any other number goes as it is.
int AnsiColorNumber(int base, int pc) {
  // The range test guards the table index. With base 30, a colour whose ANSI digit is 1 gives 31.
  return pc >= 0 && pc <= 7 ? base + kAnsiColorDigit[pc] : pc;
}

}  // namespace

TerminalKind TerminalKindFromNumber(int64_t number) {
  switch (number) {
    case 0:
      return TerminalKind::kNotChosen;
    case 1:
      return TerminalKind::kAnsi;
    case 2:
    case 5:
      return TerminalKind::kAvatar;
    default:
      return TerminalKind::kNoCodes;
  }
}

Terminal::Terminal(TerminalKind kind, bool fixed_texts, TextForm form)
    : kind_(kind), fixed_texts_(fixed_texts), form_(form) {}

std::string Terminal::Color(int attribute, int foreground, int background, int blink) const {
  if (kind_ == TerminalKind::kAnsi) {
    std::string out = Csi() + std::to_string(attribute) + ";" +
                      std::to_string(AnsiColorNumber(30, foreground)) + ";" +
                      std::to_string(AnsiColorNumber(40, background)) + "m";
    // Blink must follow the colour sequence, because an attribute of 0 there resets blinking too.
    if (blink == 1) out += Csi() + "5m";
    return out;
  }
  if (kind_ == TerminalKind::kAvatar) {
    if (8 * attribute + foreground == 9) foreground = 3;  // bright blue shows as bright cyan
    // One byte holds all three: background 1, bright, foreground 3 gives 16 + 8 + 3 = 27.
    const int a = 16 * background + 8 * attribute + foreground;
    std::string out = "\x16\x01";
    out += static_cast<char>(a & 0xFF);
    if (blink == 1) out += "\x16\x02";
    return out;
  }
  return {};
}

std::string Terminal::Cursor(int row, int column) const {
  if (kind_ == TerminalKind::kAnsi)
    return Csi() + std::to_string(row) + ";" + std::to_string(column) + "H";
  if (kind_ == TerminalKind::kAvatar) {
    // Column 26 and row 9 are never sent as their own bytes (0x1A and 0x09
    // mean other things to some terminals): column 25 plus a blank, and
    // row 8 plus cursor down.
    std::string col = column == 26 ? std::string("\x19\x20", 2)
                                   : std::string(1, static_cast<char>(column & 0xFF));
    // Cursor down goes last, as the column byte must first complete the position command. Row 9,
    // column 26 becomes row 8, column 25, a blank, then down.
    if (row == 9) return std::string("\x16\x08\x08", 3) + col + "\x16\x04";
    return std::string("\x16\x08", 2) + static_cast<char>(row & 0xFF) + col;
  }
  return {};
}

const std::string& Terminal::EraseLeft() const { return TextsFor(kind_, fixed_texts_).erase_left; }
const std::string& Terminal::CursorLeft() const {
  return TextsFor(kind_, fixed_texts_).cursor_left;
}
const std::string& Terminal::ClearEol() const { return TextsFor(kind_, fixed_texts_).clear_eol; }
const std::string& Terminal::ClearScreen() const {
  return TextsFor(kind_, fixed_texts_).clear_screen;
}
const std::string& Terminal::EraseScreen() const {
  return TextsFor(kind_, fixed_texts_).erase_screen;
}

const std::string& Terminal::CrLf() {
  static const std::string text = "\r\n";
  return text;
}

const std::string& Terminal::Csi() {
  static const std::string text = "\x1b[";
  return text;
}

const std::string& Terminal::SaveCursor() {
  // Csi builds its text on first use, so this works whatever the order of static initialisation.
  static const std::string text = Csi() + "s";
  return text;
}

const std::string& Terminal::RestoreCursor() {
  static const std::string text = Csi() + "u";
  return text;
}

std::string Terminal::ScreenFile(const std::string& base) const {
  return base + (SpeaksAnsi() ? ".scn" : ".avt");
}

}  // namespace tv
