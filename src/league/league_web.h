// The league's page of the web site (league.html): the league's Top
// Fifteen with each player's board, each board's totals, and the race day
// on offer, in the site's look. Written by each league run when tvweb.ini
// names a web directory; a board with no league writes no such page.
#pragma once

#include <string>

#include "league/league_file.h"
#include "league/league_standings.h"
#include "raceday/web_pages.h"

namespace tv {

struct GameStore;
struct RaceBook;

// The page's body: the standings as the coordinator last sent them (none
// yet: said so), and the card on offer as league race day `raceday`
// (0: none yet).
std::string LeagueWebBody(const LeagueFile& league, const LeagueStandings& standings,
                          bool have_standings, const RaceBook& book, int raceday);

void WriteLeagueWebPage(GameStore& store, const LeagueFile& league, RaceBook& book, int raceday);

}  // namespace tv
