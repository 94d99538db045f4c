// The game's pages for the BBS's web site: the standings, the last race
// day, the horses' form and the months closed, as HTML (with the sysop's
// header, footer and style sheet) and as JSON. One more renderer of what
// the bulletins and the screens show: it takes the same standings, race
// results and race card, and hands each finished file to a sink.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "data/records.h"

namespace tv {

struct RaceBook;
struct WebHistory;

// What the pages are made from.
struct WebPageData {
  std::string bbs_name;
  std::string written;  // MM-DD-YYYY
  std::string leader_name;
  std::string leader_purse;
  const RaceBook* book = nullptr;     // the horses and jockeys
  const RaceDaySetup* run = nullptr;  // the race day the results are of
  // [race][place] as the result files hold them.
  std::array<RaceLines, RaceCountConst + 1> results{};
  std::string_view records;  // every player's 128-byte record, after the payouts
  const WebHistory* history = nullptr;
  std::string month_closed;  // MM-DD-YYYY when this race day closed a month
  std::string header;        // the sysop's, HTML as it stands
  std::string footer;
  bool style_sheet = false;  // a trotvane.css goes beside the pages
  bool league_page = false;  // a league board's league.html: the pages link to it
};

// The league's page, written by a league board's runs.
inline constexpr const char* kLeagueWebPage = "league.html";

// Each file by its name in the web directory, and its bytes.
using WebSink = std::function<void(const std::string& name, const std::string& text)>;

// Players on one standings (or month listing) page.
inline constexpr int kWebPageRows = 5000;
// "standings-N.html"; and how many such pages `players` take (1 at least).
std::string StandingsPageName(int page);
int StandingsPageCount(int players);
// "month-YYYY-MM-DD.html" (page 1) or "month-YYYY-MM-DD-N.html" for the
// month end of MM-DD-YYYY.
std::string MonthPageName(const std::string& date, int page);

// Every page and JSON file, one at a time (a sink that writes each may let
// it go at once: nothing holds them all).
void RenderWebPages(const WebPageData& d, const WebSink& sink);

// One more page in the site's look (the pages' links, the sysop's header
// and footer, the date written) around `body`, HTML the caller made; for
// the pages of the floors above (the league's). Only the data's BBS name,
// date, header, footer and style sheet are used.
std::string WebPageText(const WebPageData& d, const std::string& title, const std::string& body);

// Text from the game's files (CP437) as HTML text, and as a JSON string
// with its quotes.
std::string HtmlText(std::string_view cp437);
std::string JsonText(std::string_view cp437);

}  // namespace tv

namespace tv {

struct GameStore;

// The sysop's look, supplied with the game and kept by an install once
// edited: put around every page (the header and footer, "@BBS@" standing
// for the BBS's name) and copied beside the pages as trotvane.css.
inline constexpr const char* kWebHeaderFile = "tvwebtop.htm";
inline constexpr const char* kWebFooterFile = "tvwebend.htm";
inline constexpr const char* kWebStyleFile = "tvweb.css";

// The race day's (or the setup's) pages, written when tvweb.ini names a
// directory: the history in tvweb.dta taken forward with this race day
// (none when its races are not run), every page and JSON file replaced
// whole in that directory, and standings pages left from a larger field
// removed. `month_closed` (MM-DD-YYYY) when the race day closed a month.
// Call under the exclusive game lock. A page that cannot be written is
// noted in the error log and the rest are let be: a race day never stops
// for its web pages.
void WriteWebPages(GameStore& store, const RaceBook& book, const RaceDaySetup& run,
                   const std::array<RaceLines, RaceCountConst + 1>& results,
                   std::string_view records, const std::string& leader_name,
                   const std::string& leader_purse, const std::string& month_closed);
// Writes the page `name` (WebPageText of `title` and `body`) into the web
// directory when tvweb.ini names one, as the race day's pages are written
// (a page that cannot be written is noted in the error log).
void WriteWebPage(GameStore& store, const std::string& name, const std::string& title,
                  const std::string& body);
// The setup's fresh contest: the month's days forgotten.
void ForgetWebMonth(GameStore& store);

}  // namespace tv
