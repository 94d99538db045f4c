// A race day whose gates name horses or jockeys the files no longer hold
// (a horse file cut shorter, a jockey file replaced) cannot be run: every
// start would fail on it. It is drawn afresh instead, and every stake on
// it goes back to its purse.
#include <string>
#include <vector>

#include "base/money_date.h"
#include "data/game_files.h"
#include "data/game_log.h"
#include "data/game_store.h"
#include "data/race_book.h"
#include "door/call_info.h"
#include "raceday/race_day_work.h"
#include "raceday/race_rules.h"
#include "raceday/raceday.h"

namespace tv {

namespace {

// The first gate entry the files cannot back, or 0.
int MissingIndexOf(const RaceBook& book, bool& is_jockey) {
  for (int r = 1; r <= RaceCountConst; ++r)
    for (int g = 1; g <= GateCount; ++g) {
      const GateEntry& e = book.RaceDay.Gates[static_cast<size_t>(r)][static_cast<size_t>(g)];
      if (e.HorseIndex != 0 && !HasHorse(book, e.HorseIndex)) {
        is_jockey = false;
        return e.HorseIndex;
      }
      if (e.HorseIndex != 0 && !HasJockey(book, e.JockeyIndex)) {
        is_jockey = true;
        return e.JockeyIndex;
      }
    }
  return 0;
}

void RefundStakes(GameStore& store) {
  std::vector<PlayerRecord> records = ReadAllPlayers(store);
  for (PlayerRecord& p : records) RefundBets(p);
  WriteAllPlayers(store, records);
}

}  // namespace

bool RedrawUnrunnableRaceDay(GameStore& store, RaceBook& book) {
  bool is_jockey = false;
  if (MissingIndexOf(book, is_jockey) == 0) return false;
  ExclusiveGameLock lock(store, "tvsetup.dta");
  // Another node may have drawn it afresh while we waited.
  LoadRaceDaySetup(store, book);
  LoadHorsesAndJockeys(store, book);
  const int missing = MissingIndexOf(book, is_jockey);
  if (missing == 0) return true;
  LogNotice(
      store,
      std::string("Race day drawn afresh: tvsetup.dta names ") + (is_jockey ? "jockey" : "horse") +
          NumberText(missing) + ", " + (is_jockey ? "tvjocks.dta" : "tvhorses.dta") + " holds" +
          NumberText(is_jockey ? static_cast<int>(book.Jockeys.size()) - 1 : book.HorseCount) +
          "; every stake on it refunded");
  RefundStakes(store);
  PrepareRaceDay(store, book);
  return true;
}

}  // namespace tv
