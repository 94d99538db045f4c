// The web pages and their JSON (raceday/web_pages.h). Every text that comes
// from a file (names, the BBS's name, the leader) goes through HtmlText or
// JsonText; only the sysop's own header and footer are taken as HTML.
#include "raceday/web_pages.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "base/cp437.h"
#include "base/money_date.h"
#include "base/text.h"
#include "data/game_files.h"
#include "data/race_book.h"
#include "data/web_files.h"
#include "raceday/race_rules.h"

namespace tv {

namespace {

// The Top Fifteen page lists at most this many players; with fewer on file, TopFifteenPage lists
// those there are.
constexpr int kTopFifteen = 15;
// Sizes the colour table and also ends the loop in PurseRace, so a series number can be used as an
// index into the colours without a check.
constexpr size_t kChartLeaders = 5;
// The chart lines' colours, also as classes a style sheet may change.
constexpr const char* kLineColours[kChartLeaders] = {"#1f5fa8", "#b03020", "#2a8a3a", "#7a3a9a",
                                                     "#b07000"};

// The blanks in front of the formatted figure are dropped so that the dollar sign stands right
// against the digits.
std::string Money(int32_t value) { return "$" + SkipLeadingBlanks(FormatMoney(value)); }

// Splits a number that holds month times 100 plus day: 305 gives 305 / 100 = 3 and 305 % 100 = 5,
// so "03-05". The remainders keep each half to two digits, which is what lets the text fit the
// small buffer for whatever number comes in.
std::string DayText(int mmdd) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d-%02d", (mmdd / 100) % 100, mmdd % 100);
  return buf;
}

std::string Cents(double dollars) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", dollars);
  return buf;
}

// Only the sign counts: below zero is rain, above zero is sun, and zero itself is the drizzle.
std::string Weather(int w) {
  if (w < 0) return "Rain";
  if (w > 0) return "Sunny";
  return "Light Drizzle";
}

std::string Name(std::string_view field) { return TrimRight(field); }

// The players in standings order: worth from high to low, equal worths in
// record order, as the bulletins and the score sheet have them. Eight
// bytes a player beside the records.
std::vector<std::pair<int32_t, uint32_t>> StandingsOrder(std::string_view records) {
  std::vector<std::pair<int32_t, uint32_t>> order;
  order.reserve(records.size() / PlayerRecordSize);
  // The loop stops before a tail shorter than one record, so only whole records are ranked. The
  // second half of each pair is the record's index from 0, which RecordAt takes later.
  for (size_t at = 0, n = 0; at + PlayerRecordSize <= records.size(); at += PlayerRecordSize, ++n)
    order.emplace_back(RecordPurse(records.substr(at, PlayerRecordSize)), static_cast<uint32_t>(n));
  // The sort is not stable by itself, so the record index decides between equal purses. Purses
  // 500, 900, 500 come out as indexes 1, 0, 2.
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  return order;
}

// The index counts from 0, while the race day history counts records from 1. The result is a view
// into the records, so it lasts no longer than they do. An index past the end must not be passed:
// substr throws when the start lies beyond the text.
std::string_view RecordAt(std::string_view records, size_t index) {
  return records.substr(index * PlayerRecordSize, PlayerRecordSize);
}

// The division drops an incomplete record at the end, so this count agrees with the number of
// entries StandingsOrder makes.
int PlayerCountOf(std::string_view records) {
  return static_cast<int>(records.size() / PlayerRecordSize);
}

// ---- The page around the content.

struct Link {
  const char* href;
  const char* text;
};
// These names must stay the same as those the page functions pass to the sink, and the standings
// link must match StandingsPageName(1), or the navigation points nowhere.
constexpr Link kNav[] = {{"index.html", "Top Fifteen"},
                         {"standings-1.html", "All players"},
                         {"results.html", "Race results"},
                         {"horses.html", "Horses"},
                         {"months.html", "Months"}};

// Puts the BBS's name in place of each marker in the sysop's header or footer. The name is
// escaped, but the text around it is left as HTML.
std::string Substituted(std::string text, const WebPageData& d) {
  const std::string bbs = HtmlText(d.bbs_name);
  for (size_t at = text.find("@BBS@"); at != std::string::npos; at = text.find("@BBS@", at)) {
    text.replace(at, 5, bbs);
    // The search goes on behind the inserted name. Starting again at the same place would find a
    // marker inside the name itself and never end.
    at += bbs.size();
  }
  return text;
}

// Opens the document and leaves the body and main elements open for PageFoot to close, so the two
// are called as a pair. The title goes into the page as it stands, twice, so a caller that builds
// it from file data must pass it through HtmlText first, as MonthPages does.
void PageHead(std::string& t, const WebPageData& d, const std::string& title) {
  t += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  t += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  t += "<title>" + title;
  if (!TrimBlanks(d.bbs_name).empty()) t += " - " + HtmlText(TrimBlanks(d.bbs_name));
  // The empty data address serves as the icon, so browsers don't ask the server for a favicon
  // file.
  t += "</title>\n<link rel=\"icon\" href=\"data:,\">\n";
  if (d.style_sheet) t += "<link rel=\"stylesheet\" href=\"trotvane.css\">\n";
  t += "</head>\n<body>\n";
  t += Substituted(d.header, d);
  t += "<nav aria-label=\"Trotvane pages\">\n<ul>\n";
  for (const Link& l : kNav)
    t += std::string("<li><a href=\"") + l.href + "\">" + l.text + "</a></li>\n";
  if (d.league_page) t += std::string("<li><a href=\"") + kLeagueWebPage + "\">League</a></li>\n";
  t += "</ul>\n</nav>\n<main>\n<h1>" + title + "</h1>\n";
}

// Closes what PageHead opened. The sysop's footer comes after the main element, as the header
// comes before it.
void PageFoot(std::string& t, const WebPageData& d) {
  t += "<p class=\"written\">Written " + HtmlText(d.written) + ".</p>\n</main>\n";
  t += Substituted(d.footer, d);
  t += "</body>\n</html>\n";
}

// Links to the other pages of a paged list.
void Pager(std::string& t, int page, int pages, const std::function<std::string(int)>& name) {
  // A list that fits on one page gets no page links at all.
  if (pages <= 1) return;
  t += "<nav class=\"pager\" aria-label=\"Pages of this list\">\n<ul>\n";
  // Adds one entry; the page being shown is marked as current instead of being linked to itself.
  const auto item = [&](int p, const std::string& text) {
    if (p == page)
      t += "<li class=\"current\"><strong>" + text + "</strong> (this page)</li>\n";
    else
      t += "<li><a href=\"" + name(p) + "\">" + text + "</a></li>\n";
  };
  if (page > 1) item(page - 1, "Previous");
  // The first, the last, and the pages near this one.
  int last_shown = 0;
  // Shows the first and last page and up to three on each side of this one. Page 10 of 20 gives 1,
  // a gap, 7 to 13, a gap, 20.
  for (int p = 1; p <= pages; ++p) {
    if (p != 1 && p != pages && (p < page - 3 || p > page + 3)) continue;
    // A gap mark is due when pages were skipped since the last one shown. Zero means that nothing
    // has been shown yet, so the list can't begin with a gap.
    if (last_shown && p > last_shown + 1) t += "<li>&hellip;</li>\n";
    item(p, std::to_string(p));
    last_shown = p;
  }
  if (page < pages) item(page + 1, "Next");
  t += "</ul>\n</nav>\n";
}

// ---- Standings.

void PlayerRow(std::string& t, int rank, std::string_view rec) {
  t += "<tr><td class=\"num\">";
  t += std::to_string(rank);
  t += "</td><th scope=\"row\">";
  t += HtmlText(Name(RecordName(rec)));
  t += "</th><td class=\"num\">";
  t += Money(RecordPurse(rec));
  t += "</td></tr>\n";
}

// Opens the scroll box, the table and its body, which PlayerTableEnd must close after the rows.
// The caption is added as HTML without escaping. The first column's heading varies because
// standings show a rank there and the month pages a place in the player file.
void PlayerTableHead(std::string& t, const std::string& caption, const char* first) {
  t += "<div class=\"scroll\">\n<table class=\"players\">\n<caption>" + caption + "</caption>\n";
  t += std::string("<thead><tr><th scope=\"col\">") + first +
       "</th><th scope=\"col\">Player</th><th scope=\"col\">Purse</th></tr></thead>\n<tbody>\n";
}

void PlayerTableEnd(std::string& t) { t += "</tbody>\n</table>\n</div>\n"; }

// The leaders shown in the purse race: this race day's first five.
struct Series {
  int record = 0;                                  // from 1
  std::vector<std::pair<size_t, int32_t>> points;  // (day, purse)
};

// Picks the leaders from the last race day stored, at most five in their stored order, then goes
// back over the whole history for their purses. Someone who led earlier but is not among those of
// the last day gets no line.
std::vector<Series> PurseRace(const WebHistory& h) {
  std::vector<Series> out;
  if (h.days.empty()) return out;
  for (const auto& [rec, purse] : h.days.back().leaders) {
    if (out.size() == kChartLeaders) break;
    Series s;
    s.record = rec;
    // The points come out in day order. A day on which this record was not among the stored
    // leaders adds no point, so a series may be shorter than the history: a leader seen on days 1
    // and 2 but not on day 0 has two points of three.
    for (size_t day = 0; day < h.days.size(); ++day)
      for (const auto& [r, p] : h.days[day].leaders)
        if (r == rec) s.points.emplace_back(day, p);
    out.push_back(std::move(s));
  }
  return out;
}

// The history keeps record numbers and not names, so the name is read from the records as they are
// now. A number outside the records gives "?"; the check comes first because RecordAt needs a
// valid index.
std::string LeaderName(std::string_view records, int record) {
  if (record < 1 || record > PlayerCountOf(records)) return "?";
  return Name(RecordName(RecordAt(records, static_cast<size_t>(record - 1))));
}

void PurseRaceChart(std::string& t, const WebPageData& d) {
  const WebHistory& h = *d.history;
  const std::vector<Series> series = PurseRace(h);
  t += "<section aria-labelledby=\"purse-race\">\n<h2 id=\"purse-race\">The purse race</h2>\n";
  // No series means that the history has no days, or that its last day has no leaders. Past this
  // point there is at least one day, which the x scale below relies on.
  if (series.empty()) {
    t += "<p>No race day has been run this month.</p>\n</section>\n";
    return;
  }
  // Starting from 1 and not 0 keeps the division in the y scale valid when every purse is zero or
  // negative.
  int32_t top = 1;
  for (const Series& s : series)
    for (const auto& p : s.points) top = std::max(top, p.second);
  const int left = 80, right = 630, upper = 15, lower = 260;
  const size_t days = h.days.size();
  // Spreads the days evenly from the left to the right edge: three days stand at 80, 355 and 630.
  // A single day goes in the middle, at 355, since days - 1 would be a division by zero.
  const auto x = [&](size_t day) {
    return days == 1 ? (left + right) / 2
                     : left + static_cast<int>(static_cast<int64_t>(right - left) *
                                               static_cast<int64_t>(day) /
                                               static_cast<int64_t>(days - 1));
  };
  // SVG counts y downwards, so a larger purse gives a smaller y: the top purse lands on 15 and
  // zero on 260. Negative purses are drawn on the axis, though labels and table still show their
  // real value. The 64-bit product is needed because 245 times a large purse would overflow 32
  // bits.
  const auto y = [&](int32_t purse) {
    const int64_t p = std::max<int64_t>(purse, 0);
    return lower - static_cast<int>((lower - upper) * p / top);
  };
  // One legend line a leader under the axis: a name may be 25 characters.
  const int height = 290 + static_cast<int>(series.size()) * 16;
  t += "<figure>\n<svg class=\"chart\" viewBox=\"0 0 640 " + std::to_string(height) +
       "\" role=\"img\" aria-label=\"The "
       "leaders' purses over this month's race days (the table below gives the figures)\">\n";
  t += "<title>The leaders' purses over this month's race days</title>\n";
  t += "<line class=\"axis\" x1=\"" + std::to_string(left) + "\" y1=\"" + std::to_string(lower) +
       "\" x2=\"" + std::to_string(right) + "\" y2=\"" + std::to_string(lower) +
       "\" stroke=\"#888\"/>\n";
  t += "<line class=\"axis\" x1=\"" + std::to_string(left) + "\" y1=\"" + std::to_string(upper) +
       "\" x2=\"" + std::to_string(left) + "\" y2=\"" + std::to_string(lower) +
       "\" stroke=\"#888\"/>\n";
  // Labels zero, half and the top of the scale; the small shift of 4 brings the text's baseline
  // down so that the figure sits level with its value.
  for (const int32_t v : {int32_t{0}, top / 2, top})
    t += "<text x=\"" + std::to_string(left - 6) + "\" y=\"" + std::to_string(y(v) + 4) +
         "\" text-anchor=\"end\" font-size=\"12\">" + Money(v) + "</text>\n";
  for (size_t day = 0; day < days; ++day)
    t += "<text x=\"" + std::to_string(x(day)) + "\" y=\"" + std::to_string(lower + 18) +
         "\" text-anchor=\"middle\" font-size=\"12\">" + DayText(h.days[day].date) + "</text>\n";
  for (size_t k = 0; k < series.size(); ++k) {
    const std::string colour = kLineColours[k];
    const std::string name = HtmlText(LeaderName(d.records, series[k].record));
    std::string points;
    // The line joins the points that exist, so it runs straight across a day on which this leader
    // has none.
    for (const auto& [day, purse] : series[k].points)
      points += std::to_string(x(day)) + "," + std::to_string(y(purse)) + " ";
    t += "<g class=\"series s" + std::to_string(k + 1) + "\">\n";
    t += "<polyline fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"2\" points=\"" + points +
         "\"/>\n";
    // Each dot carries a title, which browsers show as a tip with the name, day and exact purse.
    for (const auto& [day, purse] : series[k].points)
      t += "<circle cx=\"" + std::to_string(x(day)) + "\" cy=\"" + std::to_string(y(purse)) +
           "\" r=\"3\" fill=\"" + colour + "\"><title>" + name + ", " + DayText(h.days[day].date) +
           ": " + Money(purse) + "</title></circle>\n";
    const int ly = 286 + static_cast<int>(k) * 16;
    t += "<rect x=\"" + std::to_string(left) + "\" y=\"" + std::to_string(ly) +
         "\" width=\"10\" height=\"10\" fill=\"" + colour + "\"/>\n<text x=\"" +
         std::to_string(left + 14) + "\" y=\"" + std::to_string(ly + 9) + "\" font-size=\"12\">" +
         name + "</text>\n</g>\n";
  }
  t += "</svg>\n<figcaption>The month's five leaders, race day by race day.</figcaption>\n"
       "</figure>\n";
  // The same figures as a table.
  t += "<div class=\"scroll\">\n<table>\n<caption>The leaders' purses by race day</caption>\n"
       "<thead><tr><th scope=\"col\">Race day</th>";
  for (const Series& s : series)
    t += "<th scope=\"col\">" + HtmlText(LeaderName(d.records, s.record)) + "</th>";
  t += "</tr></thead>\n<tbody>\n";
  for (size_t day = 0; day < days; ++day) {
    t += "<tr><th scope=\"row\">" + DayText(h.days[day].date) + "</th>";
    for (const Series& s : series) {
      // Days without a point for this leader are looked up by day number and shown as a dash, so a
      // missing figure is not mistaken for a purse of zero.
      const auto it = std::find_if(s.points.begin(), s.points.end(),
                                   [&](const auto& p) { return p.first == day; });
      t += "<td class=\"num\">" +
           (it == s.points.end() ? std::string("&ndash;") : Money(it->second)) + "</td>";
    }
    t += "</tr>\n";
  }
  t += "</tbody>\n</table>\n</div>\n</section>\n";
}

void TopFifteenPage(const WebPageData& d, const std::vector<std::pair<int32_t, uint32_t>>& order,
                    const WebSink& sink) {
  std::string t;
  PageHead(t, d, "Trotvane Top Fifteen");
  t += "<p class=\"leader\">Last Month's Wealthiest Player: <strong>" +
       HtmlText(TrimRight(d.leader_name)) + "</strong> with <strong>" + HtmlText(d.leader_purse) +
       "</strong></p>\n";
  // The order is already sorted, so its first entries are the leaders, and the rank is the
  // position plus one. Equal purses therefore get different ranks, the earlier record first.
  const size_t listed = std::min(order.size(), static_cast<size_t>(kTopFifteen));
  PlayerTableHead(t, "Top Fifteen", "Rank");
  for (size_t i = 0; i < listed; ++i)
    PlayerRow(t, static_cast<int>(i + 1), RecordAt(d.records, order[i].second));
  // Keeps the table from being empty; the cell spans the rank, player and purse columns.
  if (listed == 0) t += "<tr><td colspan=\"3\">No Score here!</td></tr>\n";
  PlayerTableEnd(t);
  t += "<p><a href=\"standings-1.html\">Every player's rank and purse</a> (" +
       std::to_string(order.size()) + " players)</p>\n";
  PurseRaceChart(t, d);
  PageFoot(t, d);
  sink("index.html", t);
}

void StandingsPages(const WebPageData& d, const std::vector<std::pair<int32_t, uint32_t>>& order,
                    const WebSink& sink) {
  // There is at least one page even without players, so the link to the first standings page in
  // the navigation has a target.
  const int pages = StandingsPageCount(static_cast<int>(order.size()));
  std::string t;
  for (int page = 1; page <= pages; ++page) {
    t.clear();
    // Ranks run on from page to page. If a page held 100 rows, page 2 of 250 players would go from
    // index 100 up to but not including 200 and be captioned "Ranks 101 to 200 of 250".
    const size_t first = static_cast<size_t>(page - 1) * kWebPageRows;
    const size_t last = std::min(order.size(), first + kWebPageRows);
    PageHead(t, d, "Standings, page " + std::to_string(page) + " of " + std::to_string(pages));
    Pager(t, page, pages, StandingsPageName);
    PlayerTableHead(t,
                    order.empty()
                        ? std::string("No players yet")
                        : "Ranks " + std::to_string(first + 1) + " to " + std::to_string(last) +
                              " of " + std::to_string(order.size()),
                    "Rank");
    // About 120 bytes a row is only an estimate to save regrowing the text; longer rows still fit.
    t.reserve(t.size() + (last - first) * 120);
    for (size_t i = first; i < last; ++i)
      PlayerRow(t, static_cast<int>(i + 1), RecordAt(d.records, order[i].second));
    PlayerTableEnd(t);
    Pager(t, page, pages, StandingsPageName);
    PageFoot(t, d);
    sink(StandingsPageName(page), t);
  }
}

// ---- The race day.

bool RaceRun(const WebPageData& d, int race) { return d.results[race][1].FinishHorse != 0; }

// Races count from 1. A race counts as run once a horse stands in its first finishing place; the
// pages and the JSON both depend on this one test.
bool AnyRaceRun(const WebPageData& d) {
  for (int r = 1; r <= RaceCountConst; ++r)
    if (RaceRun(d, r)) return true;
  return false;
}

// "MM-DD" of the race day run, in quotes; null before the first.
std::string JsonRaceDay(const WebPageData& d) {
  // The quotes are added here because null must stand in the JSON without them; callers insert the
  // result as it is.
  return AnyRaceRun(d) ? "\"" + DayText(d.run->NextRaceDay) + "\"" : std::string("null");
}

// A result line serves two lists at once: by gate number it gives that gate's horse and odds, and
// by place it gives the horse that finished there. This search leads from the second list back to
// the first. It returns 0 when no gate had the horse.
int GateOfHorse(const WebPageData& d, int race, int horse) {
  for (int g = 1; g <= GateCount; ++g)
    if (d.results[race][g].GateHorse == horse) return g;
  return 0;
}

std::string HorseName(const WebPageData& d, int index) { return HorseOf(*d.book, index).Name; }

// The jockey is read from the run's gates and not from the results, so both must describe the same
// race day.
std::string JockeyName(const WebPageData& d, int race, int gate) {
  return JockeyOf(*d.book, d.run->Gates[race][gate].JockeyIndex).Name;
}

// What one dollar on the horse in `place` paid, for the first three.
double PaysPerDollar(const WebPageData& d, int race, int place) {
  const int gate = GateOfHorse(d, race, d.results[race][place].FinishHorse);
  return gate == 0 ? 0.0 : Payout(1, d.results[race][gate].GateOdds, place);
}

// Indexed by place from 1, so the first slot is only a filler. Callers must check against
// kPaidPlaces before they index it.
constexpr const char* kPlaceWords[kPaidPlaces + 1] = {"", "Win", "Place", "Show"};

void ResultsPage(const WebPageData& d, const WebSink& sink) {
  std::string t;
  PageHead(t, d, "Race results");
  if (AnyRaceRun(d))
    t += "<p>The race day of " + DayText(d.run->NextRaceDay) +
         ", weather: " + Weather(d.run->Weather) + ".</p>\n";
  else
    t += "<p>No race day has been run yet.</p>\n";
  for (int r = 1; r <= RaceCountConst; ++r) {
    const std::string id = "race-" + std::to_string(r);
    t += "<section aria-labelledby=\"" + id + "\">\n<h2 id=\"" + id + "\">Race " +
         std::to_string(r) + "</h2>\n";
    // A race not yet run keeps its heading and section, so the page shows all the races at any
    // time.
    if (!RaceRun(d, r)) {
      t += "<p>That race hasn't been run!</p>\n</section>\n";
      continue;
    }
    t += "<div class=\"scroll\">\n<table class=\"field\">\n<caption>Race " + std::to_string(r) +
         ": the field</caption>\n<thead><tr><th scope=\"col\">Gate</th><th "
         "scope=\"col\">Horse</th><th scope=\"col\">Jockey</th><th "
         "scope=\"col\">Odds</th></tr></thead>\n<tbody>\n";
    for (int g = 1; g <= GateCount; ++g) {
      const RaceResultLine& l = d.results[r][g];
      // A gate without a horse is left out; zero is no horse, and looking up its name would make
      // no sense. The finishing order below does the same.
      if (l.GateHorse == 0) continue;
      t += "<tr><td class=\"num\">" + std::to_string(g) + "</td><th scope=\"row\">" +
           HtmlText(HorseName(d, l.GateHorse)) + "</th><td>" + HtmlText(JockeyName(d, r, g)) +
           "</td><td class=\"num\">" + std::to_string(l.GateOdds) + ":1</td></tr>\n";
    }
    t += "</tbody>\n</table>\n</div>\n";
    t += "<div class=\"scroll\">\n<table class=\"finish\">\n<caption>Race " + std::to_string(r) +
         ": the finishing order and what a dollar paid</caption>\n<thead><tr><th "
         "scope=\"col\">Place</th><th scope=\"col\">Horse</th><th scope=\"col\">Gate</th><th "
         "scope=\"col\">Pays per $1</th></tr></thead>\n<tbody>\n";
    for (int p = 1; p <= GateCount; ++p) {
      const int horse = d.results[r][p].FinishHorse;
      if (horse == 0) continue;
      t += "<tr><td class=\"num\">" + std::to_string(p) + "</td><th scope=\"row\">" +
           HtmlText(HorseName(d, horse)) + "</th><td class=\"num\">" +
           std::to_string(GateOfHorse(d, r, horse)) + "</td><td class=\"num\">";
      // The test also guards the index into the place words. Places behind the paid ones show a
      // dash.
      t += p <= kPaidPlaces ? std::string(kPlaceWords[p]) + " $" + Cents(PaysPerDollar(d, r, p))
                            : std::string("&ndash;");
      t += "</td></tr>\n";
    }
    t += "</tbody>\n</table>\n</div>\n</section>\n";
  }
  PageFoot(t, d);
  sink("results.html", t);
}

// ---- The horses.

const std::vector<std::pair<int, int>>& FormOf(const WebPageData& d, int horse) {
  // The function returns a reference, so a horse without form needs an empty list that outlives
  // the call. It is shared by all such horses and is const so that nobody can fill it.
  static const std::vector<std::pair<int, int>> none;
  const auto it = d.history->form.find(horse);
  return it == d.history->form.end() ? none : it->second;
}

// Draws the finishes from left to right in stored order. The name goes into an attribute and into
// titles as it is, so it must already have been through HtmlText.
void FormChart(std::string& t, const std::string& name,
               const std::vector<std::pair<int, int>>& form) {
  // One finish every 22 units: the first stands at 40 and the eleventh at 260, where the grid
  // lines end. The list is not cut here, so a longer form needs a wider drawing.
  const auto x = [](size_t k) { return 40 + static_cast<int>(k) * 22; };
  // First place is at the top: place 1 gives 12 and place 3 gives 56. A place outside the gates is
  // drawn on the nearest edge, while its tip still shows the number stored.
  const auto y = [](int place) { return 12 + (std::clamp(place, 1, GateCount) - 1) * 22; };
  t += "<svg class=\"form\" viewBox=\"0 0 270 110\" role=\"img\" aria-label=\"" + name +
       ": finishing places over the last races\">\n<title>" + name +
       ": finishing places over the last races</title>\n";
  for (int p = 1; p <= GateCount; ++p)
    t += "<text x=\"24\" y=\"" + std::to_string(y(p) + 4) +
         "\" text-anchor=\"end\" font-size=\"11\">" + std::to_string(p) +
         "</text>\n"
         "<line x1=\"30\" y1=\"" +
         std::to_string(y(p)) + "\" x2=\"260\" y2=\"" + std::to_string(y(p)) +
         "\" stroke=\"#ddd\"/>\n";
  std::string points;
  for (size_t k = 0; k < form.size(); ++k)
    points += std::to_string(x(k)) + "," + std::to_string(y(form[k].second)) + " ";
  t +=
      "<polyline fill=\"none\" stroke=\"#1f5fa8\" stroke-width=\"2\" points=\"" + points + "\"/>\n";
  for (size_t k = 0; k < form.size(); ++k)
    t += "<circle cx=\"" + std::to_string(x(k)) + "\" cy=\"" + std::to_string(y(form[k].second)) +
         "\" r=\"3\" fill=\"#1f5fa8\"><title>" + DayText(form[k].first) + ": place " +
         std::to_string(form[k].second) + "</title></circle>\n";
  t += "</svg>\n";
}

void HorsesPage(const WebPageData& d, const WebSink& sink) {
  std::string t;
  PageHead(t, d, "The horses' form");
  const RaceBook& book = *d.book;
  t += "<div class=\"scroll\">\n<table class=\"horses\">\n<caption>Every horse's record this "
       "year and last finishes</caption>\n<thead><tr><th scope=\"col\">Horse</th><th "
       "scope=\"col\">Wins</th><th scope=\"col\">Races</th><th scope=\"col\">Last finishes, "
       "oldest first</th></tr></thead>\n<tbody>\n";
  // Horses count from 1, so slot 0 of the list is passed over. Both limits are needed: the stored
  // count may be larger than the list read, and the list may have more slots than horses.
  for (int i = 1; i <= book.HorseCount && i < static_cast<int>(book.Horses.size()); ++i) {
    const HorseRecord& h = book.Horses[static_cast<size_t>(i)];
    std::string last;
    // Joins the places with blanks and puts none before the first, so finishes 2, 1 and 4 read "2
    // 1 4".
    for (const auto& f : FormOf(d, i)) last += (last.empty() ? "" : " ") + std::to_string(f.second);
    t += "<tr><th scope=\"row\"><a href=\"#horse-" + std::to_string(i) + "\">" + HtmlText(h.Name) +
         "</a></th><td class=\"num\">" + std::to_string(h.Wins) + "</td><td class=\"num\">" +
         std::to_string(h.Races) + "</td><td>" + (last.empty() ? std::string("&ndash;") : last) +
         "</td></tr>\n";
  }
  t += "</tbody>\n</table>\n</div>\n";
  for (int i = 1; i <= book.HorseCount && i < static_cast<int>(book.Horses.size()); ++i) {
    const HorseRecord& h = book.Horses[static_cast<size_t>(i)];
    const std::string name = HtmlText(h.Name);
    const auto& form = FormOf(d, i);
    // The links in the table above are built from the same word and number, so the two must be
    // changed together.
    const std::string id = "horse-" + std::to_string(i);
    t += "<section id=\"" + id + "\" aria-labelledby=\"" + id + "-name\">\n<h2 id=\"" + id +
         "-name\">" + name + "</h2>\n<p>" + std::to_string(h.Wins) + " wins out of " +
         std::to_string(h.Races) + " races this year.</p>\n";
    // A horse without finishes gets a sentence in place of an empty chart and table; its section
    // must be closed here because the rest of the loop is skipped.
    if (form.empty()) {
      t += "<p>No races on record yet.</p>\n</section>\n";
      continue;
    }
    t += "<figure>\n";
    FormChart(t, name, form);
    t += "<figcaption>Place 1 at the top.</figcaption>\n</figure>\n";
    t += "<div class=\"scroll\">\n<table>\n<caption>" + name +
         ": the last races</caption>\n<thead><tr><th scope=\"col\">Race day</th><th "
         "scope=\"col\">Place</th></tr></thead>\n<tbody>\n";
    for (const auto& [date, place] : form)
      t += "<tr><th scope=\"row\">" + DayText(date) + "</th><td class=\"num\">" +
           std::to_string(place) + "</td></tr>\n";
    t += "</tbody>\n</table>\n</div>\n</section>\n";
  }
  PageFoot(t, d);
  sink("horses.html", t);
}

// ---- The months.

// YYYY-MM-DD from MM-DD-YYYY, for names that sort by date.
std::string SortableDate(const std::string& mm_dd_yyyy) {
  // Only the length is checked. A text of any other length is returned unchanged, which also keeps
  // the substr calls below within the text.
  if (mm_dd_yyyy.size() != 10) return mm_dd_yyyy;
  return mm_dd_yyyy.substr(6, 4) + "-" + mm_dd_yyyy.substr(0, 2) + "-" + mm_dd_yyyy.substr(3, 2);
}

// Lists the players in record order and not by purse, so this takes the records directly and the
// number column is the place in the file. Each page is named after the month just closed.
void MonthPages(const WebPageData& d, const WebSink& sink) {
  const int players = PlayerCountOf(d.records);
  const int pages = StandingsPageCount(players);
  const auto name = [&](int p) { return MonthPageName(d.month_closed, p); };
  std::string t;
  for (int page = 1; page <= pages; ++page) {
    t.clear();
    PageHead(t, d, "Player Purse Listing For Month Ending " + HtmlText(d.month_closed));
    Pager(t, page, pages, name);
    const int first = (page - 1) * kWebPageRows;
    const int last = std::min(players, first + kWebPageRows);
    PlayerTableHead(t, "Every player and purse, in the order of the player file", "No.");
    t.reserve(t.size() + static_cast<size_t>(last - first) * 120);
    for (int i = first; i < last; ++i)
      PlayerRow(t, i + 1, RecordAt(d.records, static_cast<size_t>(i)));
    PlayerTableEnd(t);
    Pager(t, page, pages, name);
    PageFoot(t, d);
    sink(name(page), t);
  }
}

void MonthsPage(const WebPageData& d, const WebSink& sink) {
  std::string t;
  PageHead(t, d, "Months closed");
  const auto& months = d.history->months;
  if (months.empty()) {
    t += "<p>No month has been closed yet.</p>\n";
  } else {
    t += "<ul class=\"months\">\n";
    // Runs backwards, so the month stored last heads the list. Only a month's first page is
    // linked; its page links lead to the others.
    for (auto it = months.rbegin(); it != months.rend(); ++it)
      t += "<li><a href=\"" + MonthPageName(it->first, 1) + "\">Month ending " +
           HtmlText(it->first) + "</a></li>\n";
    t += "</ul>\n";
  }
  PageFoot(t, d);
  sink("months.html", t);
}

// ---- JSON.

void JsonHead(std::string& t, const char* format, const WebPageData& d) {
  // Leaves the object open and ends with a comma, so the caller must add at least one more member
  // and the closing brace. The format word is added without escaping and has to be plain text.
  t += "{\n\"format\": \"";
  t += format;
  t += "\",\n\"version\": 1,\n\"bbs\": " + JsonText(TrimBlanks(d.bbs_name)) +
       ",\n\"written\": " + JsonText(d.written) + ",\n";
}

void StandingsJson(const WebPageData& d, const std::vector<std::pair<int32_t, uint32_t>>& order,
                   const WebSink& sink) {
  std::string t;
  JsonHead(t, "trotvane-standings", d);
  // The race day is already quoted or null. The leader's purse is text, as it came, while the
  // players' purses below are numbers.
  t += "\"raceDay\": " + JsonRaceDay(d) + ",\n";
  t += "\"leader\": {\"name\": " + JsonText(TrimRight(d.leader_name)) +
       ", \"purse\": " + JsonText(d.leader_purse) + "},\n";
  t += "\"players\": [";
  t.reserve(t.size() + order.size() * 60);
  // The separator goes before each entry except the first, because JSON allows no comma after the
  // last one.
  for (size_t i = 0; i < order.size(); ++i) {
    const std::string_view rec = RecordAt(d.records, order[i].second);
    t += i ? ",\n" : "\n";
    t += "{\"rank\": " + std::to_string(i + 1) + ", \"name\": " + JsonText(Name(RecordName(rec))) +
         ", \"purse\": " + std::to_string(RecordPurse(rec)) + "}";
  }
  t += "\n],\n\"purseRace\": [";
  const WebHistory& h = *d.history;
  for (size_t day = 0; day < h.days.size(); ++day) {
    t += day ? ",\n" : "\n";
    t += "{\"raceDay\": \"" + DayText(h.days[day].date) + "\", \"leaders\": [";
    // Every leader stored for the day is written here, not just the five of the chart, and the
    // names again come from the present records.
    for (size_t k = 0; k < h.days[day].leaders.size(); ++k) {
      const auto& [rec, purse] = h.days[day].leaders[k];
      t += (k ? ", " : "") + std::string("{\"name\": ") + JsonText(LeaderName(d.records, rec)) +
           ", \"purse\": " + std::to_string(purse) + "}";
    }
    t += "]}";
  }
  t += "\n]\n}\n";
  sink("standings.json", t);
}

void RaceDayJson(const WebPageData& d, const WebSink& sink) {
  std::string t;
  JsonHead(t, "trotvane-raceday", d);
  t += "\"raceDay\": " + JsonRaceDay(d) + ",\n\"weather\": \"" + Weather(d.run->Weather) +
       "\",\n\"races\": [";
  for (int r = 1; r <= RaceCountConst; ++r) {
    // The flag tells a reader why the two lists are empty: for a race that has not been run, the
    // loops below stop at once.
    t += (r > 1 ? ",\n" : "\n") + std::string("{\"race\": ") + std::to_string(r) +
         ", \"run\": " + (RaceRun(d, r) ? "true" : "false") + ",\n \"field\": [";
    // Empty gates are skipped, so the gate number can't tell whether a comma is due; this flag
    // does, and it is set again for the finishing order.
    bool first = true;
    for (int g = 1; g <= GateCount && RaceRun(d, r); ++g) {
      const RaceResultLine& l = d.results[r][g];
      if (l.GateHorse == 0) continue;
      t += (first ? "\n  " : ",\n  ") + std::string("{\"gate\": ") + std::to_string(g) +
           ", \"horse\": " + JsonText(HorseName(d, l.GateHorse)) +
           ", \"horseIndex\": " + std::to_string(l.GateHorse) +
           ", \"jockey\": " + JsonText(JockeyName(d, r, g)) +
           ", \"odds\": " + std::to_string(l.GateOdds) + "}";
      first = false;
    }
    t += "],\n \"finish\": [";
    first = true;
    for (int p = 1; p <= GateCount && RaceRun(d, r); ++p) {
      const int horse = d.results[r][p].FinishHorse;
      if (horse == 0) continue;
      // Places that pay nothing get a plain 0 here, where the results page shows a dash, so that
      // the member is a number in every entry.
      t += (first ? "\n  " : ",\n  ") + std::string("{\"place\": ") + std::to_string(p) +
           ", \"horse\": " + JsonText(HorseName(d, horse)) +
           ", \"horseIndex\": " + std::to_string(horse) +
           ", \"gate\": " + std::to_string(GateOfHorse(d, r, horse)) +
           ", \"paysPerDollar\": " + (p <= kPaidPlaces ? Cents(PaysPerDollar(d, r, p)) : "0") + "}";
      first = false;
    }
    t += "]}";
  }
  t += "\n]\n}\n";
  sink("raceday.json", t);
}

void HorsesJson(const WebPageData& d, const WebSink& sink) {
  std::string t;
  JsonHead(t, "trotvane-horses", d);
  t += "\"horses\": [";
  const RaceBook& book = *d.book;
  for (int i = 1; i <= book.HorseCount && i < static_cast<int>(book.Horses.size()); ++i) {
    const HorseRecord& h = book.Horses[static_cast<size_t>(i)];
    // No horse is skipped in this loop, so the index alone decides about the comma. The bounds are
    // those of the horses page, and both list the same horses.
    t += (i > 1 ? ",\n" : "\n") + std::string("{\"index\": ") + std::to_string(i) +
         ", \"name\": " + JsonText(h.Name) + ", \"wins\": " + std::to_string(h.Wins) +
         ", \"races\": " + std::to_string(h.Races) + ", \"form\": [";
    const auto& form = FormOf(d, i);
    for (size_t k = 0; k < form.size(); ++k)
      t += (k ? ", " : "") + std::string("{\"raceDay\": \"") + DayText(form[k].first) +
           "\", \"place\": " + std::to_string(form[k].second) + "}";
    t += "]}";
  }
  t += "\n]\n}\n";
  sink("horses.json", t);
}

}  // namespace

std::string StandingsPageName(int page) { return "standings-" + std::to_string(page) + ".html"; }

// Rounds up, so a last page that is only partly filled still counts: at 100 rows a page, 201
// players would need (201 + 99) / 100 = 3 pages. No players still make one page.
int StandingsPageCount(int players) {
  return std::max(1, (players + kWebPageRows - 1) / kWebPageRows);
}

// The first page has no number in its name and the second ends in "-2". MonthsPage links to a
// month knowing only its date, so page 1 must keep the bare name.
std::string MonthPageName(const std::string& date, int page) {
  std::string name = "month-" + SortableDate(date);
  if (page > 1) name += "-" + std::to_string(page);
  return name + ".html";
}

// Turns the text into UTF-8, as the page head declares, and escapes both kinds of quotes, so the
// result fits in attributes as well as between tags. Use it once only: a second pass would turn
// the ampersands of the first into visible codes.
std::string HtmlText(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size() + 8);
  for (const char c : cp437) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default: {
        // Plain char may be signed. Without the cast, the codes above 0x7f would be negative, pass
        // for control codes and turn into blanks.
        const auto b = static_cast<unsigned char>(c);
        // Control codes have no place in a name: shown as a blank.
        if (b < 0x20 || b == 0x7f)
          out += ' ';
        else
          out += Cp437ToUtf8(b);
      }
    }
  }
  return out;
}

// Returns the whole JSON string with its quotes, so callers add none. Unlike HtmlText, it keeps
// control codes, in escaped form.
std::string JsonText(std::string_view cp437) {
  std::string out = "\"";
  for (const char c : cp437) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20 || b == 0x7f || c == '<' || c == '>' || c == '&') {
      // Control codes, and the characters that would close a script
      // element a page embeds this in.
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", b);
      out += buf;
    } else {
      out += Cp437ToUtf8(b);
    }
  }
  return out + "\"";
}

// Puts the common head and foot around a body made elsewhere. Title and body are both taken as
// HTML, so the caller must have escaped any text from files.
std::string WebPageText(const WebPageData& d, const std::string& title, const std::string& body) {
  std::string t;
  PageHead(t, d, title);
  t += body;
  PageFoot(t, d);
  return t;
}

// Hands each finished page and JSON text to the sink by name. The order is worked out once and
// shared by the three standings outputs, so their ranks agree; it holds indexes into the records,
// which must not change meanwhile.
void RenderWebPages(const WebPageData& d, const WebSink& sink) {
  const std::vector<std::pair<int32_t, uint32_t>> order = StandingsOrder(d.records);
  TopFifteenPage(d, order, sink);
  StandingsPages(d, order, sink);
  StandingsJson(d, order, sink);
  ResultsPage(d, sink);
  RaceDayJson(d, sink);
  HorsesPage(d, sink);
  HorsesJson(d, sink);
  // Month pages are made only when a month has just been closed. The list after it links to every
  // month in the history, so pages of earlier months have to stay where they were written.
  if (!d.month_closed.empty()) MonthPages(d, sink);
  MonthsPage(d, sink);
}

}  // namespace tv
