// The instructions file, ten lines to a page.
#include <string>
#include <vector>

#include "door/caller_line.h"
#include "base/trap.h"
#include "data/game_store.h"
#include "data/text_file.h"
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
  OpenFileStep(store.trap, kInstructionsFile);
  Trapped(store.trap, [&] { text = store.files.ReadAll(kInstructionsFile); });
  const std::string green = ColorCode(line, 1, 2, 0, 0);
  const std::string white = ColorCode(line, 1, 7, 0, 0);
  int row = kFirstRow;
  for (const std::string& item : SplitLines(text)) {
    Send(line, ColorCode(line, 1, 6, 0, 0) + CursorCode(line, row, 24) + item);
    ++row;
    if (row == kPromptRow) {
      Send(line, green + CursorCode(line, kPromptRow, 39) + "[" + white + "C" + green + "]ontinue or [" +
                  white + "q" + green + "]uit");
      GetKey(line, true);
      if (line.KeyIn == "Q") return;
      ClearRows(line, 2);
      row = kFirstRow;
    }
  }
}

}  // namespace tv
