// The close of a monthly contest: the purse listing, the players kept for
// the new month (those who bet on the closing race day, and the caller),
// and at the first race day of a year the horses' new season.
#include <string>
#include <vector>

#include "base/trap.h"
#include "door/call_info.h"
#include "data/game_store.h"
#include "data/race_book.h"
#include "data/player_book.h"
#include "data/game_files.h"
#include "base/money_date.h"
#include "raceday/race_day_work.h"
#include "raceday/raceday.h"

namespace tv {

namespace {

bool BetOnLastRaceDay(const PlayerRecord& p) {
  for (int r = 1; r <= RaceCountConst; ++r)
    if (p.LastBetAmount[r] > 0) return true;
  return false;
}

}  // namespace

std::string FinalListing(GameStore& store, const std::vector<PlayerRecord>& players) {
  const std::string crlf = "\r\n";
  std::string t;
  t += std::string(24, ' ') + "T R O T V A N E" + crlf + crlf;
  t += std::string(15, ' ') + "Player Purse Listing For Month Ending " + store.clock.DateText() + crlf + crlf;
  for (const PlayerRecord& p : players) {
    std::string name = TrimRight(p.Name);
    if (name.size() < 26) name.resize(26, '.');
    t += std::string(20, ' ') + name + " $" + FormatMoney(p.Purse) + crlf;
  }
  return t;
}

std::vector<PlayerRecord> MonthEndPlayers(const CallInfo& call, PlayerBook& players, const std::vector<PlayerRecord>& records) {
  const std::string caller = TrimRight(call.CallerName);
  std::vector<PlayerRecord> kept;
  players.Standings.clear();
  players.ActiveCount = 0;
  players.MyRecordNumber = 0;
  for (const PlayerRecord& old : records) {
    const bool is_caller = players.SignedIn && TrimRight(old.Name) == caller;
    if (!BetOnLastRaceDay(old) && !is_caller) continue;
    PlayerRecord p = old;
    p.Signature = {240, 253};
    p.Purse = 500;
    for (int r = 1; r <= RaceCountConst; ++r) p.BetAmount[r] = p.BetHorse[r] = 0;
    p.ActiveFlag = 0;
    if (is_caller && players.MyRecordNumber == 0) {
      p.ActiveFlag = 1;
      kept.push_back(p);
      players.MyRecordNumber = static_cast<int>(kept.size());
      players.Player = p;
      players.Standings.push_back({p.Name, 500});
      players.ActiveCount = 1;
      continue;
    }
    kept.push_back(p);
  }
  players.PlayerCount = static_cast<int>(kept.size());
  return kept;
}

void ResetHorseYear(RaceBook& book) {
  for (size_t i = 1; i < book.Horses.size(); ++i) book.Horses[i].Wins = book.Horses[i].Races = 0;
}

// On its own (the race day folds the same steps into its one journalled
// write): the listing first, then the player file in one replacement, then
// the horses, so that a stop part-way never loses a purse.
void MonthEndRollover(const CallInfo& call, GameStore& store, RaceBook& book, PlayerBook& players) {
  ExclusiveGameLock lock(store, "tvplayer.dta");
  const std::vector<PlayerRecord> records = ReadAllPlayers(store);
  const std::string listing = FinalListing(store, records);
  OpenFileStep(store.trap, "tvfinal.txt");
  Trapped(store.trap, [&] { store.files.WriteWhole("tvfinal.txt", listing); });
  WriteAllPlayers(store, MonthEndPlayers(call, players, records));
  if (book.RaceDay.MonthEndFlag == 1) {
    ResetHorseYear(book);
    SaveHorses(store, book);
  }
}

}  // namespace tv
