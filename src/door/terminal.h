// Colour and cursor codes for ANSI and AVATAR terminals, the fixed control
// texts, and the sending of prepared screen files.
#pragma once

#include <string>

namespace tv {

struct CallerLine;
struct GameStore;

// Codes for an explicitly named terminal mode (1 ANSI, 2 or 5 AVATAR,
// anything else: no codes).
std::string ColorCodeFor(int mode, int attribute, int foreground, int background, int blink);
std::string CursorCodeFor(int mode, int row, int column);

// Codes for the caller's terminal mode.
std::string ColorCode(const CallerLine& line, int attribute, int foreground, int background,
                      int blink);
std::string CursorCode(const CallerLine& line, int row, int column);

// The bright colours that most screens are written in (on black unless a
// background is named).
inline std::string Green(const CallerLine& line, int background = 0) {
  return ColorCode(line, 1, 2, background, 0);
}
inline std::string White(const CallerLine& line, int background = 0) {
  return ColorCode(line, 1, 7, background, 0);
}
inline std::string Cyan(const CallerLine& line, int background = 0) {
  return ColorCode(line, 1, 3, background, 0);
}
inline std::string Yellow(const CallerLine& line, int background = 0) {
  return ColorCode(line, 1, 6, background, 0);
}

// Sets EraseLeft, CursorLeft, ClearEol and ClearScreen for line.TerminalMode
// (ANSI for mode 1, AVATAR for every other mode).
void PrepareControlTexts(CallerLine& line);

// Sends a prepared screen file line by line to the local screen and the
// caller; each line followed by CR LF.
void ShowFile(CallerLine& line, GameStore& store, const std::string& path);

// The screen file of a pair for the caller's mode: "<base>.scn" in ANSI,
// "<base>.avt" in every other mode.
std::string ScreenFileName(const CallerLine& line, const std::string& base);

}  // namespace tv
