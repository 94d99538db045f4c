// The bets of all players on one race, then the money staked on each horse.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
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

// A bet on the race shown, as its line on the page needs it.
struct ShownBet {
  std::array<char, NameWidth> name;  // the name field as the file holds it
  int64_t record;                    // from 0
  int16_t stake;
  int16_t horse;
};

// The bets of every player as one read under the shared lock found them:
// the stakes on each horse of the race day, the bets on the race shown and
// how many records there were. The pages are shown from this, so no file
// or lock is held while the caller reads; only the bettors of the race
// are kept, and no record is made into texts.
struct RaceBets {
  Totals totals{};
  std::vector<ShownBet> shown;
  int64_t records = 0;
};

void TakeBets(const RaceBook& book, int race, std::string_view rec, int64_t record,
              PlayerRecord& money, RaceBets& bets) {
  DecodeMoneyInto(rec, money);
  for (size_t k = 1; k <= RaceCountConst; ++k)
    for (size_t gate = 1; gate <= GateCount; ++gate)
      if (money.BetHorse[k] == book.RaceDay.Gates[k][gate].HorseIndex)
        bets.totals[k][gate] += money.BetAmount[k];
  const auto r = static_cast<size_t>(race);
  const int horse = money.BetHorse[r];
  if (money.BetAmount[r] < 1 || horse < 1 || horse > book.HorseCount) return;
  ShownBet b{{}, record, money.BetAmount[r], money.BetHorse[r]};
  const std::string_view name = RecordName(rec);
  std::copy(name.begin(), name.end(), b.name.begin());
  bets.shown.push_back(b);
}

RaceBets ReadRaceBets(GameStore& store, const RaceBook& book, int race) {
  RaceBets bets;
  store.WithLock(kPlayerFile, LockMode::kShared, [&] {
    bets = RaceBets{};
    const PlayerFileState file = PlayerFileNow(store);
    bets.records = file.count;
    PlayerRecord money;
    ForEachPlayerChunk(store, file, [&](std::string& chunk, int64_t first) {
      const std::string_view records(chunk);
      for (size_t at = 0; at + PlayerRecordSize <= records.size(); at += PlayerRecordSize) {
        const int64_t record = first - 1 + static_cast<int64_t>(at / PlayerRecordSize);
        TakeBets(book, race, records.substr(at, PlayerRecordSize), record, money, bets);
        bets.records = std::max(bets.records, record + 1);
      }
      return false;
    });
  });
  return bets;
}

void ShowBet(CallerLine& line, RaceBook& book, int position, const ShownBet& bet) {
  const int row = 4 + position;
  const int stake = bet.stake;
  CallerScreen out(line);
  out.Bright(pc::kYellow).At(row, 23).Text(std::string(bet.name.begin(), bet.name.end()));
  out.Bright(pc::kGreen).At(row, 49);
  out.Text("$" + Fill(5, NumberText(stake)) + TrimmedNumber(stake));
  out.Bright(pc::kCyan).At(row, 55).Text(" on ").Bright(pc::kWhite);
  out.Text(HorseOf(book, bet.horse).Name).Flush();
}

// Lists every player's bet on `race`, six to a page, and adds up the
// stakes on every horse of the race day.
Totals ShowCurrentBets(CallerLine& line, GameStore& store, RaceBook& book, int race) {
  ClearRows(line, 3);
  CallerScreen(line).Bright(pc::kGreen).At(3, 37).Text("Current Bets of All Players").Flush();
  const RaceBets bets = ReadRaceBets(store, book, race);
  int row = 1;
  for (const ShownBet& bet : bets.shown) {
    ShowBet(line, book, row, bet);
    ++row;
    // A full page waits for a key unless its last bet is the file's last
    // record.
    if (row > kBetsPerPage && bet.record + 1 < bets.records) {
      row = 1;
      PressAKey(line);
      ClearRows(line, 5);
    }
  }
  return bets.totals;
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
