// The score sheet: last month's wealthiest player and every active player
// by worth, fifteen to a page.
#include "features/score_sheet.h"

#include <algorithm>
#include <string>

#include "base/money_date.h"
#include "base/text.h"
#include "data/game_files.h"
#include "data/player_book.h"
#include "data/race_book.h"
#include "door/caller_line.h"
#include "door/caller_screen.h"
#include "features/features.h"

namespace tv {

namespace {

constexpr int kFirstRow = 6;
constexpr int kPageEndRow = 21;  // fifteen players on rows 6 to 20

void ShowLeader(CallerLine& line, RaceBook& book) {
  const std::string leader = TrimRight(book.RaceDay.LeaderName);
  const auto length = static_cast<double>(leader.size() + book.RaceDay.LeaderPurseText.size());
  // Centres "LEADER with PURSE" in the 60 columns from column 20; the 6 is the length of " with ".
  // A name of 10 and a purse of 8 make 24 characters, so the text starts at 20 + 18 = 38. A text
  // too long for that starts at column 1 at the least.
  const int column = std::max<int64_t>(1, 20 + RoundHalfEven((60 - (length + 6)) / 2));
  CallerScreen out(line);
  out.Bright(pc::kGreen).At(2, 34).Text("Last Month's Wealthiest Player:").Flush();
  out.Bright(pc::kWhite).At(3, column).Text(leader).Bright(pc::kGreen).Text(" with ");
  out.Bright(pc::kWhite).Text(book.RaceDay.LeaderPurseText).Flush();
}

}  // namespace

bool AskContinueOrQuit(CallerLine& line) {
  CallerScreen out(line);
  out.Bright(pc::kGreen).At(23, 39).Text("[").Bright(pc::kWhite).Text("C");
  out.Bright(pc::kGreen).Text("]ontinue or [").Bright(pc::kWhite).Text("q");
  out.Bright(pc::kGreen).Text("]uit").Flush();
  const std::string KeyIn = GetKey(line, false);
  return KeyIn == "Q";
}

bool ListPager::Next() {
  // `end_` is one past the last row: with rows 6 to 20 the prompt comes after the entry on row 20,
  // when `row_` reaches 21.
  if (++row_ < end_) return true;
  if (AskContinueOrQuit(line_)) return false;
  ClearLowerArea(line_);
  row_ = first_;
  return true;
}

void ListPager::Finish() {
  CallerScreen(line_).Bright(pc::kYellow).At(22, 43).Text("Press a key...").Flush();
  GetKey(line_, false);
}

void ScoreSheet(CallerLine& line, GameStore& store, RaceBook& book, PlayerBook& players) {
  // Standings not made yet are paged from the player file, fifteen at a
  // time: nothing the size of every player is held.
  const bool from_file = players.StandingsDue != StandingsSource::kTable;
  StandingsPlace place;
  std::vector<StandingEntry> page;
  size_t next = 0;
  if (from_file) page = ReadStandingsPage(store, players, place, kPageEndRow - kFirstRow);
  ClearWorkArea(line);
  CallerScreen out(line);
  out.Bright(pc::kGreen).At(1, 35).Text("TRO ").Bright(pc::kYellow).Text("TVA ");
  out.Bright(pc::kGreen).Text("NE").Bright(pc::kWhite).Text(" Score Sheet").Flush();
  ShowLeader(line, book);
  out.Bright(pc::kGreen).At(5, 20).Text("\xC6" + std::string(57, '\xCD') + "\xB5").LineEnd();
  out.Flush();
  // With the table, the count is held to the table's size as well, so `n - 1` below stays inside
  // `Standings`.
  const int count =
      from_file ? players.ActiveCount
                : std::min<int>(players.ActiveCount, static_cast<int>(players.Standings.size()));
  ListPager pager(line, kFirstRow, kPageEndRow);
  for (int n = 1; n <= count; ++n) {
    // A page read is as long as a page shown, so the 16th player calls for a new read just after
    // the caller chose to continue. `place` is handed to each read and must outlive the loop.
    if (from_file && next == page.size()) {
      page = ReadStandingsPage(store, players, place, kPageEndRow - kFirstRow);
      next = 0;
      if (page.empty()) break;  // fewer players than when the list began
    }
    const StandingEntry& s =
        from_file ? page[next++] : players.Standings[static_cast<size_t>(n - 1)];
    // Pads names to 27 characters so the "$" signs line up: a name of 10 gets 17 spaces, one of 27
    // or more gets none.
    const int fill = std::max(0, 27 - static_cast<int>(s.Name.size()));
    out.Bright(pc::kGreen).At(pager.row(), 27).Text(RightAligned(TrimmedNumber(n), 3) + "  ");
    out.Bright(pc::kCyan).Text(s.Name).Bright(pc::kYellow);
    out.Text(std::string(static_cast<size_t>(fill), ' ') + "$" + FormatMoney(s.Worth)).Flush();
    // Quitting leaves at once, without the "Press a key..." that Finish would ask for.
    if (!pager.Next()) return;
  }
  pager.Finish();
}

}  // namespace tv
