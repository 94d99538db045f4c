#include "door/terminal.h"

#include "base/trap.h"
#include "data/game_store.h"
#include "data/text_file.h"
#include "door/caller_line.h"

namespace tv {

namespace {
constexpr int kAnsiDigit[8] = {0, 4, 2, 6, 1, 5, 3, 7};

bool IsAvatar(int mode) { return mode == 2 || mode == 5; }
}  // namespace

std::string ColorCodeFor(int mode, int attribute, int foreground, int background, int blink) {
  if (mode == 1) {
    const int fg = foreground >= 0 && foreground <= 7 ? 30 + kAnsiDigit[foreground] : foreground;
    const int bg = background >= 0 && background <= 7 ? 40 + kAnsiDigit[background] : background;
    std::string out = "\x1b[" + std::to_string(attribute) + ";" + std::to_string(fg) + ";" +
                      std::to_string(bg) + "m";
    if (blink == 1) out += "\x1b[5m";
    return out;
  }
  if (IsAvatar(mode)) {
    if (8 * attribute + foreground == 9) foreground = 3;  // bright blue shows as bright cyan
    const int a = 16 * background + 8 * attribute + foreground;
    std::string out = "\x16\x01";
    out += static_cast<char>(a & 0xFF);
    if (blink == 1) out += "\x16\x02";
    return out;
  }
  return {};
}

std::string CursorCodeFor(int mode, int row, int column) {
  if (mode == 1) return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
  if (IsAvatar(mode)) {
    // Column 26 and row 9 are never sent as their own bytes (0x1A and 0x09
    // mean other things to some terminals): column 25 plus a blank, and
    // row 8 plus cursor down.
    std::string col = column == 26 ? std::string("\x19\x20", 2)
                                   : std::string(1, static_cast<char>(column & 0xFF));
    if (row == 9) return std::string("\x16\x08\x08", 3) + col + "\x16\x04";
    return std::string("\x16\x08", 2) + static_cast<char>(row & 0xFF) + col;
  }
  return {};
}

std::string ColorCode(const CallerLine& line, int attribute, int foreground, int background,
                      int blink) {
  return ColorCodeFor(line.TerminalMode, attribute, foreground, background, blink);
}

std::string CursorCode(const CallerLine& line, int row, int column) {
  return CursorCodeFor(line.TerminalMode, row, column);
}

void PrepareControlTexts(CallerLine& line) {
  if (line.TerminalMode == 1) {
    line.EraseLeft = "\x1b[1D \x1b[1D";
    line.CursorLeft = "\x1b[1D";
    line.ClearEol = "\x1b[K";
    // BBS terminals home the cursor on a clear; xterm-class ones do not.
    line.ClearScreen = "\x1b[2J\x1b[H";
  } else {
    line.EraseLeft = "\x16\x05 \x16\x05";
    line.CursorLeft = "\x16\x05";
    line.ClearEol = "\x16\x07";
    line.ClearScreen = "\x0c";
  }
}

std::string ScreenFileName(const CallerLine& line, const std::string& base) {
  return base + (line.TerminalMode == 1 ? ".scn" : ".avt");
}

void ShowFile(CallerLine& line, GameStore& store, const std::string& path) {
  std::string data;
  store.WithFile(path, [&] { data = store.files.ReadAll(path); });
  for (const std::string& text : SplitLines(data)) {
    if (line.LocalDisplay == -1) {
      line.console.Write(text);
      line.console.Write("\r\n");
    }
    if (!line.IsLocal() && line.Port) line.Port->SendFileLine(text);
  }
}

}  // namespace tv
