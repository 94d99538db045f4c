#include "door/terminal.h"

#include "control/caller_io.h"
#include "control/error_trap.h"
#include "control/game.h"
#include "data/text_file.h"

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
    std::string col = column == 26 ? std::string("\x19\x20", 2) : std::string(1, static_cast<char>(column & 0xFF));
    if (row == 9) return std::string("\x16\x08\x08", 3) + col + "\x16\x04";
    return std::string("\x16\x08", 2) + static_cast<char>(row & 0xFF) + col;
  }
  return {};
}

std::string ColorCode(const Game& g, int attribute, int foreground, int background, int blink) {
  return ColorCodeFor(g.TerminalMode, attribute, foreground, background, blink);
}

std::string CursorCode(const Game& g, int row, int column) {
  return CursorCodeFor(g.TerminalMode, row, column);
}

void PrepareControlTexts(Game& g) {
  if (g.TerminalMode == 1) {
    g.EraseLeft = "\x1b[1D \x1b[1D";
    g.CursorLeft = "\x1b[1D";
    g.ClearEol = "\x1b[K";
    g.ClearScreen = "\x1b[2J";
  } else {
    g.EraseLeft = "\x16\x05 \x16\x05";
    g.CursorLeft = "\x16\x05";
    g.ClearEol = "\x16\x07";
    g.ClearScreen = "\x0c";
  }
}

std::string ScreenFileName(const Game& g, const std::string& base) {
  return base + (g.TerminalMode == 1 ? ".scn" : ".avt");
}

void ShowFile(Game& g, const std::string& path) {
  std::string data;
  OpenFileStep(g, path);
  Trapped(g, [&] { data = g.files.ReadAll(path); });
  for (const std::string& line : SplitLines(data)) {
    if (g.LocalDisplay == -1) {
      g.console.Write(line);
      g.console.Write("\r\n");
    }
    if (!g.IsLocal() && g.Port) g.Port->SendFileLine(line);
  }
}

}  // namespace tv
