// The instructions file, ten lines to a page.
#include <string>
#include <vector>

#include "control/caller_io.h"
#include "control/error_trap.h"
#include "control/game.h"
#include "data/text_file.h"
#include "door/terminal.h"
#include "features/features.h"

namespace tv {

namespace {
constexpr int kFirstRow = 2;
constexpr int kPromptRow = 12;  // ten lines on rows 2 to 11
const std::string kInstructionsFile = "tvplayer.doc";
}  // namespace

void InstructionsViewer(Game& g) {
  ClearRows(g, 3);
  // A supplied file the game never writes: no game lock.
  std::string text;
  OpenFileStep(g, kInstructionsFile);
  Trapped(g, [&] { text = g.files.ReadAll(kInstructionsFile); });
  const std::string green = ColorCode(g, 1, 2, 0, 0);
  const std::string white = ColorCode(g, 1, 7, 0, 0);
  int row = kFirstRow;
  for (const std::string& line : SplitLines(text)) {
    Send(g, ColorCode(g, 1, 6, 0, 0) + CursorCode(g, row, 24) + line);
    ++row;
    if (row == kPromptRow) {
      Send(g, green + CursorCode(g, kPromptRow, 39) + "[" + white + "C" + green + "]ontinue or [" +
                  white + "q" + green + "]uit");
      GetKey(g, true);
      if (g.KeyIn == "Q") return;
      ClearRows(g, 2);
      row = kFirstRow;
    }
  }
}

}  // namespace tv
