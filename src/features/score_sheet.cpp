// The score sheet: last month's wealthiest player and every active player
// by worth, fifteen to a page.
#include "features/score_sheet.h"

#include <algorithm>
#include <string>

#include "control/caller_io.h"
#include "control/game.h"
#include "data/game_files.h"
#include "door/terminal.h"
#include "features/features.h"
#include "base/money_date.h"

namespace tv {

namespace {

constexpr int kFirstRow = 6;
constexpr int kPageEndRow = 21;  // fifteen players on rows 6 to 20


std::string RightAligned(const std::string& text, size_t width) {
  return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

void ShowLeader(Game& g) {
  const std::string leader = TrimRight(g.RaceDay.LeaderName);
  const auto length = static_cast<double>(leader.size() + g.RaceDay.LeaderPurseText.size());
  const int column = std::max<int64_t>(1, 20 + RoundHalfEven((60 - (length + 6)) / 2));
  Send(g, Green(g) + CursorCode(g, 2, 34) + "Last Month's Wealthiest Player:");
  Send(g, White(g) + CursorCode(g, 3, column) + leader + Green(g) + " with " + White(g) +
              g.RaceDay.LeaderPurseText);
}

}  // namespace

bool AskContinueOrQuit(Game& g) {
  Send(g, Green(g) + CursorCode(g, 23, 39) + "[" + White(g) + "C" + Green(g) + "]ontinue or [" +
              White(g) + "q" + Green(g) + "]uit");
  GetKey(g, false);
  return g.KeyIn == "Q";
}

void ScoreSheet(Game& g) {
  ClearWorkArea(g);
  Send(g, Green(g) + CursorCode(g, 1, 35) + "TRO " + Yellow(g) + "TVA " + Green(g) + "NE" +
              White(g) + " Score Sheet");
  ShowLeader(g);
  Send(g, Green(g) + CursorCode(g, 5, 20) + "\xC6" + std::string(57, '\xCD') + "\xB5" + g.CrLf);
  const int count = std::min<int>(g.ActiveCount, static_cast<int>(g.Standings.size()));
  int row = kFirstRow;
  for (int n = 1; n <= count; ++n) {
    const StandingEntry& s = g.Standings[static_cast<size_t>(n - 1)];
    const int fill = std::max(0, 27 - static_cast<int>(s.Name.size()));
    Send(g, Green(g) + CursorCode(g, row, 27) + RightAligned(TrimmedNumber(n), 3) + "  " + Cyan(g) +
                s.Name + Yellow(g) + std::string(static_cast<size_t>(fill), ' ') + "$" +
                FormatMoney(s.Worth));
    ++row;
    if (row == kPageEndRow) {
      if (AskContinueOrQuit(g)) return;
      ClearLowerArea(g);
      row = kFirstRow;
    }
  }
  Send(g, Yellow(g) + CursorCode(g, 22, 43) + "Press a key...");
  GetKey(g, false);
}

}  // namespace tv
