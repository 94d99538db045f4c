// The league's standings for a league board's callers (the menu's L): the
// league's Top Fifteen with each player's board, and each board's totals,
// as the coordinator last sent them.
#include <cstdio>
#include <string>

#include "base/money_date.h"
#include "data/game_store.h"
#include "door/caller_line.h"
#include "door/caller_screen.h"
#include "features/features.h"
#include "features/score_sheet.h"
#include "league/league_run.h"
#include "league/league_standings.h"

namespace tv {

void LeagueSheet(CallerLine& line, GameStore& store) {
  const LeagueFile league = LoadLeagueFile(store);
  const std::string text = store.ReadUnlocked(kLeagueStandingsFile);
  const LeagueStandings s = ParseLeagueStandings(text);
  ClearWorkArea(line);
  CallerScreen out(line);
  out.Bright(pc::kGreen).At(1, 30).Text("League ").Bright(pc::kWhite).Text(league.name);
  out.Bright(pc::kGreen)
      .Text(text.empty() ? std::string(": no standings yet")
                         : ": after race day " + std::to_string(s.raceday));
  out.Flush();
  int row = 3;
  int place = 0;
  for (const LeagueEntry& e : s.top) {
    char entry[96];
    std::snprintf(entry, sizeof entry, "%2d. %-25s board %-3d %14s", ++place, e.name.c_str(),
                  e.board, ("$" + NumberText(e.worth)).c_str());
    out.Bright(pc::kWhite).At(row++, 20).Text(entry).Flush();
  }
  ListPager pager(line, row, row + 1);
  pager.Finish();
}

}  // namespace tv
