// The instructions file, ten lines to a page, each page read before the
// next.
#include <string>
#include <vector>

#include "base/trap.h"
#include "data/game_store.h"
#include "data/text_file.h"
#include "door/caller_line.h"
#include "door/terminal.h"
#include "features/features.h"

namespace tv {

namespace {
constexpr int kFirstRow = 2;
constexpr int kPromptRow = 12;  // ten lines on rows 2 to 11
const std::string kInstructionsFile = "tvplayer.doc";
}  // namespace

void InstructionsViewer(CallerLine& line, GameStore& store) {
  ClearRows(line, 3);
  // A supplied file the game never writes: no game lock.
  std::string text;
  store.WithFile(kInstructionsFile, [&] { text = store.files.ReadAll(kInstructionsFile); });
  const std::string green = ColorCode(line, 1, 2, 0, 0);
  const std::string white = ColorCode(line, 1, 7, 0, 0);
  int row = kFirstRow;
  const std::vector<std::string> lines = SplitLines(text);
  for (const std::string& item : lines) {
    Send(line, ColorCode(line, 1, 6, 0, 0) + CursorCode(line, row, 24) + item);
    ++row;
    if (row == kPromptRow) {
      Send(line, green + CursorCode(line, kPromptRow, 39) + "[" + white + "C" + green +
                     "]ontinue or [" + white + "q" + green + "]uit");
      const std::string KeyIn = GetKey(line, true);
      if (KeyIn == "Q") return;
      ClearRows(line, 2);
      row = kFirstRow;
    }
  }
  // The last page stays until the caller has read it: the menu's redraw
  // would otherwise replace it at once.
  if (row > kFirstRow) {
    Send(line, white + CursorCode(line, kPromptRow, 43) + "Press a key...");
    GetKey(line, true);
  }
}

}  // namespace tv
