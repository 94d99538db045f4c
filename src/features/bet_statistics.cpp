// The bets of all players on one race, then the money staked on each horse.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/money_date.h"
#include "data/game_files.h"
#include "data/game_store.h"
#include "data/player_book.h"
#include "data/race_book.h"
#include "door/caller_line.h"
#include "door/caller_screen.h"
#include "features/features.h"

namespace tv {

namespace {

using Totals = std::array<std::array<int32_t, GateCount + 1>, RaceCountConst + 1>;

constexpr int kBetsPerPage = 6;

// Blanks that right-align a number text in `width` columns; none when it
// is wider already.
std::string Fill(int width, const std::string& number_text) {
  const int n = width - static_cast<int>(number_text.size());
  return n > 0 ? std::string(static_cast<size_t>(n), ' ') : std::string();
}

void PressAKey(CallerLine& line) {
  CallerScreen(line).Bright(pc::kWhite).At(12, 43).Text("Press a key...").Flush();
  GetKey(line, true);
}

void ShowBet(CallerLine& line, RaceBook& book, int position, const PlayerRecord& p, int race) {
  const int row = 4 + position;
  const int stake = p.BetAmount[static_cast<size_t>(race)];
  CallerScreen out(line);
  out.Bright(pc::kYellow).At(row, 23).Text(p.Name).Bright(pc::kGreen).At(row, 49);
  out.Text("$" + Fill(5, NumberText(stake)) + TrimmedNumber(stake));
  out.Bright(pc::kCyan).At(row, 55).Text(" on ").Bright(pc::kWhite);
  out.Text(HorseOf(book, p.BetHorse[static_cast<size_t>(race)]).Name).Flush();
}

// Lists every player's bet on `race`, six to a page, and adds up the
// stakes on every horse of the race day.
Totals ShowCurrentBets(CallerLine& line, GameStore& store, RaceBook& book, int race) {
  ClearRows(line, 3);
  CallerScreen(line).Bright(pc::kGreen).At(3, 37).Text("Current Bets of All Players").Flush();
  Totals totals{};
  // One read under the shared lock; the pages are shown from this copy, so
  // no file or lock is held while the caller reads.
  const std::vector<PlayerRecord> records = ReadAllPlayers(store);
  int row = 1;
  for (size_t i = 0; i < records.size(); ++i) {
    const PlayerRecord& p = records[i];
    for (size_t k = 1; k <= RaceCountConst; ++k)
      for (size_t gate = 1; gate <= GateCount; ++gate)
        if (p.BetHorse[k] == book.RaceDay.Gates[k][gate].HorseIndex)
          totals[k][gate] += p.BetAmount[k];
    const int horse = p.BetHorse[static_cast<size_t>(race)];
    if (p.BetAmount[static_cast<size_t>(race)] >= 1 && horse >= 1 && horse <= book.HorseCount) {
      ShowBet(line, book, row, p, race);
      ++row;
    }
    if (row > kBetsPerPage && i + 1 < records.size()) {
      row = 1;
      PressAKey(line);
      ClearRows(line, 5);
    }
  }
  return totals;
}

// True for "Y" or Enter, false for "N"; other keys are not answers.
bool WantsStatistics(CallerLine& line) {
  CallerScreen out(line);
  out.Bright(pc::kGreen).At(12, 39).Text("View Statistics? (").Bright(pc::kWhite).Text("Y");
  out.Bright(pc::kGreen).Text("/").Bright(pc::kWhite).Text("n").Bright(pc::kGreen).Text(")");
  out.Flush();
  for (;;) {
    const std::string KeyIn = GetKey(line, true);
    if (KeyIn == "Y" || KeyIn == "\r") return true;
    if (KeyIn == "N") return false;
  }
}

void ShowStatistics(CallerLine& line, RaceBook& book, int race, const Totals& totals) {
  ClearRows(line, 3);
  CallerScreen out(line);
  out.Bright(pc::kGreen).At(3, 41).Text("Betting Statistics").Flush();
  for (int gate = 1; gate <= GateCount; ++gate) {
    const int row = 4 + gate;
    const GateEntry& e = GateOf(book, race, gate);
    if (gate == 1) {
      out.Bright(pc::kYellow).At(row, 24).Text("Race" + NumberText(race));
      out.Bright(pc::kWhite).Text("   ");
    } else {
      out.Bright(pc::kWhite).At(row, 33);
    }
    const std::string total =
        NumberText(totals[static_cast<size_t>(race)][static_cast<size_t>(gate)]);
    const std::string odds = NumberText(e.Odds);
    out.Text(HorseOf(book, e.HorseIndex).Name);
    out.Bright(pc::kGreen).At(row, 52).Text("$" + Fill(10, total) + total);
    out.Bright(pc::kYellow).At(row, 67).Text(Fill(3, odds) + odds + ":1").Flush();
  }
  PressAKey(line);
}

}  // namespace

void BetStatistics(CallerLine& line, GameStore& store, RaceBook& book) {
  for (;;) {
    ClearRows(line, 3);
    CallerScreen(line).Bright(pc::kGreen).At(3, 40).Text("View Bets / Stats").Flush();
    const int race = RaceSelector(line);
    if (race < 1 || race > RaceCountConst) return;
    const Totals totals = ShowCurrentBets(line, store, book, race);
    if (WantsStatistics(line)) ShowStatistics(line, book, race, totals);
  }
}

}  // namespace tv
