// The close of a monthly contest: the purse listing, the players kept for
// the new month (those who bet on the closing race day, and the caller),
// and at the first race day of a year the horses' new season.
#include <string>
#include <vector>

#include "control/error_trap.h"
#include "control/game.h"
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

std::string FinalListing(Game& g, const std::vector<PlayerRecord>& players) {
  const std::string crlf = "\r\n";
  std::string t;
  t += std::string(24, ' ') + "T R O T V A N E" + crlf + crlf;
  t += std::string(15, ' ') + "Player Purse Listing For Month Ending " + g.clock.DateText() + crlf + crlf;
  for (const PlayerRecord& p : players) {
    std::string name = TrimRight(p.Name);
    if (name.size() < 26) name.resize(26, '.');
    t += std::string(20, ' ') + name + " $" + FormatMoney(p.Purse) + crlf;
  }
  return t;
}

std::vector<PlayerRecord> MonthEndPlayers(Game& g, const std::vector<PlayerRecord>& players) {
  const std::string caller = TrimRight(g.CallerName);
  std::vector<PlayerRecord> kept;
  g.Standings.clear();
  g.ActiveCount = 0;
  g.MyRecordNumber = 0;
  for (const PlayerRecord& old : players) {
    const bool is_caller = !caller.empty() && TrimRight(old.Name) == caller;
    if (!BetOnLastRaceDay(old) && !is_caller) continue;
    PlayerRecord p = old;
    p.Signature = {240, 253};
    p.Purse = 500;
    for (int r = 1; r <= RaceCountConst; ++r) p.BetAmount[r] = p.BetHorse[r] = 0;
    p.ActiveFlag = 0;
    if (is_caller && g.MyRecordNumber == 0) {
      p.ActiveFlag = 1;
      kept.push_back(p);
      g.MyRecordNumber = static_cast<int>(kept.size());
      g.Player = p;
      g.Standings.push_back({p.Name, 500});
      g.ActiveCount = 1;
      continue;
    }
    kept.push_back(p);
  }
  g.PlayerCount = static_cast<int>(kept.size());
  return kept;
}

void ResetHorseYear(Game& g) {
  for (size_t i = 1; i < g.Horses.size(); ++i) g.Horses[i].Wins = g.Horses[i].Races = 0;
}

// On its own (the race day folds the same steps into its one journalled
// write): the listing first, then the player file in one replacement, then
// the horses, so that a stop part-way never loses a purse.
void MonthEndRollover(Game& g) {
  ExclusiveGameLock lock(g, "tvplayer.dta");
  std::vector<PlayerRecord> players = ReadAllPlayers(g);
  const std::string listing = FinalListing(g, players);
  OpenFileStep(g, "tvfinal.txt");
  Trapped(g, [&] { g.files.WriteWhole("tvfinal.txt", listing); });
  WriteAllPlayers(g, MonthEndPlayers(g, players));
  if (g.RaceDay.MonthEndFlag == 1) {
    ResetHorseYear(g);
    SaveHorses(g);
  }
}

}  // namespace tv
