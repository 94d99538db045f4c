// Standings across the league: each board's own (its Top Fifteen, its
// players and their worth), sent by the board to the coordinator, and the
// league's, merged by the coordinator and sent to every member, which
// shows them to its callers and writes them as a bulletin.
//
// A board's standings text:            The league's:
//   raceday 5                            raceday 5
//   players 12                           board 1 12 34567 5
//   total 34567                          board 2 7 8000 4
//   top 1234 NAME                        top 1 1234 NAME
// Names come from another board: only printable ASCII is kept, at most a
// name field's width, so no board can put codes on another's screens.
#pragma once

#include <string>
#include <vector>

#include "league/league_file.h"

namespace tv {

struct GameStore;

inline constexpr const char* kLeagueStandingsFile = "league/standings";
std::string BoardStandingsFile(int board);

// This board's standings after the league's race day `raceday`.
std::string BoardStandingsText(GameStore& store, int raceday);
// True when `text` reads as standings (a board's, or the league's).
bool ValidStandings(const std::string& text, bool league);

struct LeagueEntry {
  int board = 0;
  int32_t worth = 0;
  std::string name;
};
struct LeagueBoardTotals {
  int board = 0;
  int players = 0;
  int64_t total = 0;
  int raceday = 0;
};
struct LeagueStandings {
  int raceday = 0;
  std::vector<LeagueEntry> top;  // at most fifteen, by worth
  std::vector<LeagueBoardTotals> boards;
};
LeagueStandings ParseLeagueStandings(const std::string& text);

// The league's standings from every board's last standings held here.
std::string MergeStandings(GameStore& store, const LeagueFile& league, int raceday);
// The standings as the callers see them (the bulletin's and the menu's
// text), CR LF lines.
std::string LeagueStandingsScreen(const LeagueFile& league, const LeagueStandings& s);
// Writes the bulletin when the league file names one.
void WriteLeagueBulletin(GameStore& store, const LeagueFile& league);

}  // namespace tv
