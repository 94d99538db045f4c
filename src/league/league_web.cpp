/*
 * Builds the league page's HTML as one string and hands it to the site's page writer.
 * WriteLeagueWebPage gathers the input: the web directory setting, the standings text and, when a
 * race day is on offer, the card and its runners. LeagueWebBody then joins the introduction, the
 * standings tables and the card from small helpers that each return a piece of markup. Names and
 * addresses go through HtmlText where they are put in, because the table helpers add their text
 * unescaped.
 */
#include "league/league_web.h"

#include <cstdio>

#include "base/text.h"
#include "data/game_files.h"
#include "data/game_store.h"
#include "data/race_book.h"
#include "data/web_files.h"
#include "raceday/web_pages.h"

namespace tv {

namespace {

// "$1,234,567": the figures of the other boards may pass a purse's range.
std::string Dollars(int64_t value) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  // Works from the right, so a comma put in never shifts the places still to come: 1234567 becomes
  // 1234,567 and then 1,234,567. Stopping above 0 keeps 123 from getting a leading comma.
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<size_t>(at), ",");
  return (value < 0 ? "-$" : "$") + digits;
}

// The text goes in as it is, so a caller escapes names first.
std::string Cell(const std::string& text, bool number = false) {
  return (number ? "<td class=\"num\">" : "<td>") + text + "</td>";
}

// Leaves the div, table and tbody open; the caller adds its rows and then kTableEnd, which closes
// all three.
std::string TableHead(const std::string& cls, const std::string& caption,
                      std::initializer_list<const char*> columns) {
  std::string t = "<div class=\"scroll\">\n<table class=\"" + cls + "\">\n<caption>" + caption +
                  "</caption>\n<thead><tr>";
  for (const char* c : columns) t += std::string("<th scope=\"col\">") + c + "</th>";
  return t + "</tr></thead>\n<tbody>\n";
}

const char* const kTableEnd = "</tbody>\n</table>\n</div>\n";

// Returns text already escaped for HTML. A number the league file doesn't list gives the number
// alone, such as "board 7".
std::string BoardName(const LeagueFile& league, int board) {
  const LeagueBoard* b = league.Board(board);
  return "board " + std::to_string(board) + (b != nullptr ? " (" + HtmlText(b->address) + ")" : "");
}

std::string Standings(const LeagueFile& league, const LeagueStandings& s) {
  std::string t =
      "<h2>The league's Top Fifteen</h2>\n" +
      TableHead("players",
                "The league's wealthiest players after race day " + std::to_string(s.raceday),
                {"Rank", "Player", "Board", "Purse"});
  // Rank is the place in the list, so the order of s.top decides it and equal purses still get
  // different ranks.
  int rank = 0;
  for (const LeagueEntry& e : s.top)
    t += "<tr>" + Cell(std::to_string(++rank), true) + "<th scope=\"row\">" + HtmlText(e.name) +
         "</th>" + Cell(BoardName(league, e.board)) + Cell(Dollars(e.worth), true) + "</tr>\n";
  t += kTableEnd;
  t += "<h2>The boards</h2>\n" + TableHead("boards", "Each board's players and their purses",
                                           {"Board", "Players", "Purses", "Race day"});
  for (const LeagueBoardTotals& b : s.boards)
    t += "<tr><th scope=\"row\">" + BoardName(league, b.board) + "</th>" +
         Cell(std::to_string(b.players), true) + Cell(Dollars(b.total), true) +
         Cell(std::to_string(b.raceday), true) + "</tr>\n";
  return t + kTableEnd;
}

std::string Card(const RaceBook& book, int raceday) {
  const RaceDaySetup& card = book.RaceDay;
  char day[16];
  // Month and day are taken from a number such as 1231, which prints as 12-31.
  std::snprintf(day, sizeof day, "%02d-%02d", card.NextRaceDay / 100 % 100, card.NextRaceDay % 100);
  std::string t = "<h2>The races on offer</h2>\n<p>League race day " + std::to_string(raceday) +
                  ", to be run on " + day + ".</p>\n";
  for (int r = 1; r <= RaceCountConst; ++r) {
    t += TableHead("field", "Race " + std::to_string(r) + ": the field",
                   {"Gate", "Horse", "Jockey", "Odds"});
    for (int g = 1; g <= GateCount; ++g) {
      // Races and gates are both counted from 1 here, and the entry holds indexes that are looked
      // up in the book.
      const GateEntry& e = card.Gates[static_cast<size_t>(r)][static_cast<size_t>(g)];
      t += "<tr>" + Cell(std::to_string(g), true) + "<th scope=\"row\">" +
           HtmlText(TrimRight(HorseOf(book, e.HorseIndex).Name)) + "</th>" +
           Cell(HtmlText(TrimRight(JockeyOf(book, e.JockeyIndex).Name))) +
           Cell(std::to_string(e.Odds) + ":1", true) + "</tr>\n";
    }
    t += kTableEnd;
  }
  return t;
}

}  // namespace

std::string LeagueWebBody(const LeagueFile& league, const LeagueStandings& standings,
                          bool have_standings, const RaceBook& book, int raceday) {
  std::string t = "<p>This board is " + BoardName(league, league.this_board) + " of the league " +
                  HtmlText(league.name) + "; the coordinator is " +
                  BoardName(league, league.coordinator) + ".</p>\n";
  t += have_standings ? Standings(league, standings)
                      : std::string("<p>No league standings have come yet.</p>\n");
  if (raceday > 0) t += Card(book, raceday);
  return t;
}

void WriteLeagueWebPage(GameStore& store, const LeagueFile& league, RaceBook& book, int raceday) {
  if (LoadWebSettings(store).Dir.empty()) return;
  // Empty text stands for no standings yet; it is still parsed, but the body then ignores the
  // result.
  const std::string text = store.ReadUnlocked(kLeagueStandingsFile);
  // Card needs both loads: the gates with their odds, and the names their indexes lead to.
  if (raceday > 0) {
    LoadRaceDaySetup(store, book);
    LoadHorsesAndJockeys(store, book);
  }
  WriteWebPage(store, kLeagueWebPage, "League " + HtmlText(league.name),
               LeagueWebBody(league, ParseLeagueStandings(text), !text.empty(), book, raceday));
}

}  // namespace tv
