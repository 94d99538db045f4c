// The instructions file, ten lines to a page, each page read before the
// next.
#include <string>
#include <vector>

#include "base/trap.h"
#include "data/game_store.h"
#include "data/text_file.h"
#include "door/caller_line.h"
#include "door/caller_screen.h"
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
  CallerScreen out(line);
  int row = kFirstRow;
  const std::vector<std::string> lines = SplitLines(text);
  for (const std::string& item : lines) {
    out.Bright(pc::kYellow).At(row, 24).Text(item).Flush();
    ++row;
    if (row == kPromptRow) {
      out.Bright(pc::kGreen).At(kPromptRow, 39).Text("[").Bright(pc::kWhite).Text("C");
      out.Bright(pc::kGreen).Text("]ontinue or [").Bright(pc::kWhite).Text("q");
      out.Bright(pc::kGreen).Text("]uit").Flush();
      const std::string KeyIn = GetKey(line, true);
      if (KeyIn == "Q") return;
      ClearRows(line, 2);
      row = kFirstRow;
    }
  }
  // The last page stays until the caller has read it: the menu's redraw
  // would otherwise replace it at once.
  if (row > kFirstRow) {
    out.Bright(pc::kWhite).At(kPromptRow, 43).Text("Press a key...").Flush();
    GetKey(line, true);
  }
}

}  // namespace tv
