// Colour and cursor codes for the caller's terminal, and the sending of
// prepared screen files.
#pragma once

#include <string>

#include "door/caller_line.h"
#include "door/terminal_codes.h"

namespace tv {

struct GameStore;

// Codes for the caller's terminal mode.
inline std::string ColorCode(const CallerLine& line, int attribute, int foreground, int background,
                             int blink) {
  return line.terminal().Color(attribute, foreground, background, blink);
}
inline std::string CursorCode(const CallerLine& line, int row, int column) {
  return line.terminal().Cursor(row, column);
}

// Sets EraseLeft, CursorLeft, ClearEol and ClearScreen for the line's
// terminal mode (ANSI's for ANSI, AVATAR's for every other mode).
inline void PrepareControlTexts(CallerLine& line) { line.PrepareControlTexts(); }

// Sends a prepared screen file line by line to the local screen and the
// caller; each line followed by CR LF.
void ShowFile(CallerLine& line, GameStore& store, const std::string& path);

// The screen file of a pair for the caller's mode: "<base>.scn" in ANSI,
// "<base>.avt" in every other mode.
inline std::string ScreenFileName(const CallerLine& line, const std::string& base) {
  return line.terminal().ScreenFile(base);
}

}  // namespace tv
