// The bets of all players on one race, then the money staked on each horse.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "control/caller_io.h"
#include "control/game.h"
#include "data/game_files.h"
#include "door/terminal.h"
#include "features/features.h"
#include "base/money_date.h"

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

std::string HorseName(const Game& g, int horse) {
  if (horse < 1 || horse >= static_cast<int>(g.Horses.size())) return {};
  return g.Horses[static_cast<size_t>(horse)].Name;
}

void PressAKey(Game& g) {
  Send(g, White(g) + CursorCode(g, 12, 43) + "Press a key...");
  GetKey(g, true);
}

void ShowBet(Game& g, int line, const PlayerRecord& p, int race) {
  const int row = 4 + line;
  const int stake = p.BetAmount[static_cast<size_t>(race)];
  Send(g, Yellow(g) + CursorCode(g, row, 23) + p.Name + Green(g) + CursorCode(g, row, 49) + "$" +
              Fill(5, NumberText(stake)) + TrimmedNumber(stake) + Cyan(g) + CursorCode(g, row, 55) +
              " on " + White(g) + HorseName(g, p.BetHorse[static_cast<size_t>(race)]));
}

// Lists every player's bet on `race`, six to a page, and adds up the
// stakes on every horse of the race day.
Totals ShowCurrentBets(Game& g, int race) {
  ClearRows(g, 3);
  Send(g, Green(g) + CursorCode(g, 3, 37) + "Current Bets of All Players");
  Totals totals{};
  // One read under the shared lock; the pages are shown from this copy, so
  // no file or lock is held while the caller reads.
  const std::vector<PlayerRecord> players = ReadAllPlayers(g);
  int line = 1;
  for (size_t i = 0; i < players.size(); ++i) {
    const PlayerRecord& p = players[i];
    for (size_t k = 1; k <= RaceCountConst; ++k)
      for (size_t gate = 1; gate <= GateCount; ++gate)
        if (p.BetHorse[k] == g.RaceDay.Gates[k][gate].HorseIndex) totals[k][gate] += p.BetAmount[k];
    const int horse = p.BetHorse[static_cast<size_t>(race)];
    if (p.BetAmount[static_cast<size_t>(race)] >= 1 && horse >= 1 && horse <= g.HorseCount) {
      ShowBet(g, line, p, race);
      ++line;
    }
    if (line > kBetsPerPage && i + 1 < players.size()) {
      line = 1;
      PressAKey(g);
      ClearRows(g, 5);
    }
  }
  return totals;
}

// True for "Y" or Enter, false for "N"; other keys are not answers.
bool WantsStatistics(Game& g) {
  Send(g, Green(g) + CursorCode(g, 12, 39) + "View Statistics? (" + White(g) + "Y" + Green(g) +
              "/" + White(g) + "n" + Green(g) + ")");
  for (;;) {
    GetKey(g, true);
    if (g.KeyIn == "Y" || g.KeyIn == "\r") return true;
    if (g.KeyIn == "N") return false;
  }
}

void ShowStatistics(Game& g, int race, const Totals& totals) {
  ClearRows(g, 3);
  Send(g, Green(g) + CursorCode(g, 3, 41) + "Betting Statistics");
  for (int gate = 1; gate <= GateCount; ++gate) {
    const int row = 4 + gate;
    const GateEntry& e = g.RaceDay.Gates[static_cast<size_t>(race)][static_cast<size_t>(gate)];
    std::string text;
    if (gate == 1) {
      text = Yellow(g) + CursorCode(g, row, 24) + "Race" + NumberText(race) + White(g) + "   ";
    } else {
      text = White(g) + CursorCode(g, row, 33);
    }
    const std::string total =
        NumberText(totals[static_cast<size_t>(race)][static_cast<size_t>(gate)]);
    const std::string odds = NumberText(e.Odds);
    text += HorseName(g, e.HorseIndex) + Green(g) + CursorCode(g, row, 52) + "$" + Fill(10, total) +
            total + Yellow(g) + CursorCode(g, row, 67) + Fill(3, odds) + odds + ":1";
    Send(g, text);
  }
  PressAKey(g);
}

}  // namespace

void BetStatistics(Game& g) {
  for (;;) {
    ClearRows(g, 3);
    Send(g, Green(g) + CursorCode(g, 3, 40) + "View Bets / Stats");
    const int race = RaceSelector(g);
    if (race < 1 || race > RaceCountConst) return;
    const Totals totals = ShowCurrentBets(g, race);
    if (WantsStatistics(g)) ShowStatistics(g, race, totals);
  }
}

}  // namespace tv
