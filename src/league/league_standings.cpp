/*
 * Builds, reads, merges and displays standings kept as plain text, one keyword line per fact. A
 * board's text is made from its player records; the merge reads the stored text of each board
 * still in the league and makes one ranking and a table of totals. The screen and the bulletin are
 * then made from the parsed league text. Names are filtered both when text is written from player
 * records and when it is parsed, and the rankings share one sort and one limit of places.
 */
#include "league/league_standings.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "base/errors.h"
#include "base/money_date.h"
#include "base/text.h"
#include "data/game_files.h"
#include "data/game_log.h"
#include "data/game_store.h"

namespace tv {

namespace {

constexpr size_t kTopPlaces = 15;

// What another board's name may show here.
std::string CleanName(const std::string& raw) {
  // Bytes above 126 fail the test whether char is signed or not. Line ends are dropped too, so a
  // name cannot start a new keyword line in the text.
  std::string out;
  for (const char c : raw)
    if (c >= 32 && c <= 126 && out.size() < NameWidth) out += c;
  return TrimRight(out);
}

// Highest worth first. The sort is stable, so equal worths keep their earlier order: that of the
// player records on a board, and that of the league file's boards in a merge.
void SortEntries(std::vector<LeagueEntry>& v) {
  std::stable_sort(v.begin(), v.end(),
                   [](const LeagueEntry& a, const LeagueEntry& b) { return a.worth > b.worth; });
}

struct BoardStandings {
  int raceday = 0;
  int players = 0;
  int64_t total = 0;
  std::vector<LeagueEntry> top;
  bool ok = false;
};

// The keywords may come in any order. ok becomes true only when the whole text was read and the
// race day, player count and total were all found; an unknown word or a bad number, such as a
// worth too large for 32 bits, leaves it false. An empty text is therefore not ok.
BoardStandings ParseBoard(const std::string& text) {
  BoardStandings b;
  std::istringstream in(text);
  std::string word;
  bool have_day = false, have_players = false, have_total = false;
  while (in >> word) {
    if (word == "raceday") {
      have_day = static_cast<bool>(in >> b.raceday);
    } else if (word == "players") {
      have_players = static_cast<bool>(in >> b.players);
    } else if (word == "total") {
      have_total = static_cast<bool>(in >> b.total);
    } else if (word == "top") {
      LeagueEntry e;
      std::string name;
      if (!(in >> e.worth)) return b;
      // The rest of the line is the name, which may contain spaces. From "top 1234 NAME" it is "
      // NAME", and substr drops the separating space. An empty rest is passed as it is, because
      // substr(1) on an empty string throws.
      std::getline(in, name);
      e.name = CleanName(name.empty() ? name : name.substr(1));
      // Entries past the limit are still read, so they do not make the text invalid, but they are
      // not kept.
      if (b.top.size() < kTopPlaces) b.top.push_back(e);
    } else {
      return b;
    }
  }
  b.ok = have_day && have_players && have_total;
  return b;
}

}  // namespace

std::string BoardStandingsFile(int board) {
  char name[32];
  // Padded to three digits: board 7 gives league/board.007.
  std::snprintf(name, sizeof name, "league/board.%03d", board);
  return name;
}

std::string BoardStandingsText(GameStore& store, int raceday) {
  const std::vector<PlayerRecord> records = ReadAllPlayers(store);
  std::vector<LeagueEntry> all;
  int64_t total = 0;
  for (const PlayerRecord& p : records) {
    // The total and the player count cover every record, not just those listed in the top places.
    total += p.Purse;
    all.push_back({0, p.Purse, CleanName(p.Name)});
  }
  SortEntries(all);
  std::string t = "raceday " + std::to_string(raceday) + "\nplayers " +
                  std::to_string(records.size()) + "\ntotal " + std::to_string(total) + "\n";
  for (size_t i = 0; i < all.size() && i < kTopPlaces; ++i)
    t += "top " + std::to_string(all[i].worth) + " " + all[i].name + "\n";
  return t;
}

// More lenient than ParseBoard: there is no ok flag, and an unknown word ends the reading with
// what was gathered so far. Here a top line has the board number before the worth.
LeagueStandings ParseLeagueStandings(const std::string& text) {
  LeagueStandings s;
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    if (word == "raceday") {
      in >> s.raceday;
    } else if (word == "board") {
      LeagueBoardTotals b;
      in >> b.board >> b.players >> b.total >> b.raceday;
      s.boards.push_back(b);
    } else if (word == "top") {
      LeagueEntry e;
      std::string name;
      in >> e.board >> e.worth;
      std::getline(in, name);
      e.name = CleanName(name.empty() ? name : name.substr(1));
      if (s.top.size() < kTopPlaces) s.top.push_back(e);
    } else {
      break;
    }
  }
  return s;
}

// A board's text is parsed in full; the league's needs only to begin with "raceday" and a space.
bool ValidStandings(const std::string& text, bool league) {
  if (!league) return ParseBoard(text).ok;
  return text.rfind("raceday ", 0) == 0;
}

std::string MergeStandings(GameStore& store, const LeagueFile& league, int raceday) {
  std::vector<LeagueEntry> top;
  std::string boards;
  for (const LeagueBoard& lb : league.boards) {
    if (lb.left) continue;
    const std::string file = BoardStandingsFile(lb.number);
    const BoardStandings b = ParseBoard(store.ReadUnlocked(file));
    // A board whose stored text is empty or unreadable is left out of both the ranking and the
    // table until a good one is held.
    if (!b.ok) continue;
    boards += "board " + std::to_string(lb.number) + " " + std::to_string(b.players) + " " +
              std::to_string(b.total) + " " + std::to_string(b.raceday) + "\n";
    for (LeagueEntry e : b.top) {
      // The number comes from the league file, since a board's own top lines carry none. Merging
      // just each board's top places is enough: no board can fill more than fifteen of the
      // league's fifteen.
      e.board = lb.number;
      top.push_back(e);
    }
  }
  SortEntries(top);
  std::string t = "raceday " + std::to_string(raceday) + "\n" + boards;
  for (size_t i = 0; i < top.size() && i < kTopPlaces; ++i)
    t += "top " + std::to_string(top[i].board) + " " + std::to_string(top[i].worth) + " " +
         top[i].name + "\n";
  return t;
}

std::string LeagueStandingsScreen(const LeagueFile& league, const LeagueStandings& s) {
  std::string t = "League " + league.name + ": standings after race day " +
                  std::to_string(s.raceday) + "\r\n\r\n";
  int place = 0;
  for (const LeagueEntry& e : s.top) {
    char line[96];
    // The dollar sign is joined to the number before padding, so it stays next to the digits in
    // the right-aligned column. At these widths a row is 57 characters, and snprintf cuts anything
    // beyond the buffer.
    std::snprintf(line, sizeof line, "%3d. %-25s board %-3d %14s\r\n", ++place, e.name.c_str(),
                  e.board, ("$" + NumberText(e.worth)).c_str());
    t += line;
  }
  t += "\r\nBoard  Players          Worth  Race day\r\n";
  for (const LeagueBoardTotals& b : s.boards) {
    char line[96];
    std::snprintf(line, sizeof line, "%5d  %7d %14s  %8d\r\n", b.board, b.players,
                  ("$" + NumberText(b.total)).c_str(), b.raceday);
    t += line;
  }
  return t;
}

// Does nothing when no bulletin is named or no league standings are held yet, so an existing
// bulletin is not replaced by an empty table.
void WriteLeagueBulletin(GameStore& store, const LeagueFile& league) {
  if (league.bulletin.empty()) return;
  const std::string text = store.ReadUnlocked(kLeagueStandingsFile);
  if (text.empty()) return;
  const std::string screen = LeagueStandingsScreen(league, ParseLeagueStandings(text));
  try {
    // The BBS's file, outside the game: the league run never stops for it.
    store.files.WriteWholeThroughLink(league.bulletin, screen);
  } catch (const GameError& e) {
    LogNotice(store, "League bulletin not written: " + league.bulletin + ": " +
                         ErrorText(e.number()) + " error #" + NumberText(e.number()));
  }
}

}  // namespace tv
