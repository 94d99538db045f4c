// The web pages a race day writes: only when tvweb.ini names a directory,
// with the standings, results and form the game's files hold, every text
// from a file escaped, long standings paged, and a page that cannot be
// written never stopping the race day. (What a browser makes of them:
// tests/web_pages_browser.py.)
#include "raceday/web_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/errors.h"
#include "data/game_files.h"
#include "data/web_files.h"
#include "raceday_world.h"

namespace tv {
namespace {

using test::Player;

// Moves on by one character after a match, so overlapping matches count too: "aa" is found twice
// in "aaa".
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A race day world with web pages switched on. The tests change its files or book, save players
// and setup, and call Run; the pages then appear among the fake files under www/. The top file's
// @BBS@ is a mark that the writer replaces with the board's name.
struct WebWorld : test::RaceDayWorld {
  WebWorld() {
    files.dirs.insert("www");
    files.files["tvweb.ini"] = "; the web pages\r\nWebDir = www\r\n";
    files.files["tvwebtop.htm"] = "<header>@BBS@</header>\n";
    files.files["tvwebend.htm"] = "<footer>the sysop's footer</footer>\n";
    files.files["tvweb.css"] = "body { color: black; }\n";
  }
  // Players whose bets are on gate 1 of every race.
  void Field(int n) {
    std::vector<PlayerRecord> ps;
    for (int i = 0; i < n; ++i) {
      // Purses run from 100 to 106 and start again, so player 7 has 100 like player 0, and a large
      // field is full of ties.
      PlayerRecord p = Player("Player " + std::to_string(i), 100 + i % 7);
      for (int r = 1; r <= 3; ++r) {
        p.BetAmount[r] = 10;
        // Five horses to a race: gate 1 is horse 1 in race 1, 6 in race 2 and 11 in race 3.
        p.BetHorse[r] = static_cast<int16_t>(5 * (r - 1) + 1);
      }
      ps.push_back(p);
    }
    SavePlayers(ps);
  }
  std::vector<std::string> Pages() {
    std::vector<std::string> out;
    for (const auto& [name, text] : files.files)
      if (name.rfind("www/", 0) == 0) out.push_back(name.substr(4));
    return out;
  }
  // Indexing adds an empty entry for a page that was not written, and Pages would list it from
  // then on. Test for absence with files.files.count, as the paging test does.
  const std::string& Page(const std::string& name) { return files.files["www/" + name]; }
};

TEST(WebPages, NoneWithoutAWebDirectory) {
  // The empty text stands for having no tvweb.ini at all; the others are a key with no value and a
  // setting that is commented out.
  for (const char* settings : {"", "webdir=\r\n", "; webdir=www\r\n"}) {
    SCOPED_TRACE(settings);
    WebWorld w;
    if (*settings)
      w.files.files["tvweb.ini"] = settings;
    else
      w.files.files.erase("tvweb.ini");
    w.SavePlayers({Player("Jim Mack", 500)});
    w.SaveSetup();
    w.Run();
    EXPECT_TRUE(w.Pages().empty());
    EXPECT_EQ(w.files.files.count("tvweb.dta"), 0u);
  }
}

TEST(WebPages, RaceDayWritesEveryPageFromTheGamesFiles) {
  WebWorld w;
  w.game.store.Config.BBSName = "The <Rusty> Anchor";
  // The file order differs from the order by purse (900, 700, 500), so the standings have to be
  // sorted to pass. The names carry the characters that HTML gives a meaning to.
  std::vector<PlayerRecord> ps = {Player("Jim Mack", 500), Player("<script>x</script>", 900),
                                  Player("Al \"Ace\" & Co", 700)};
  ps[0].BetAmount[1] = 10;
  ps[0].BetHorse[1] = 1;
  w.SavePlayers(ps);
  w.SaveSetup();
  w.Run();

  std::vector<std::string> pages = w.Pages();
  for (const char* want :
       {"index.html", "standings-1.html", "results.html", "horses.html", "months.html",
        "standings.json", "raceday.json", "horses.json", "trotvane.css"})
    EXPECT_NE(std::find(pages.begin(), pages.end(), want), pages.end()) << want;
  EXPECT_EQ(w.Page("trotvane.css"), w.files.files["tvweb.css"]);

  // Standings: purse order, names as text.
  const std::string& index = w.Page("index.html");
  const size_t script = index.find("&lt;script&gt;x&lt;/script&gt;");
  const size_t ace = index.find("Al &quot;Ace&quot; &amp; Co");
  const size_t jim = index.find("Jim Mack");
  ASSERT_NE(script, std::string::npos);
  ASSERT_NE(ace, std::string::npos);
  EXPECT_LT(script, ace);
  EXPECT_LT(ace, jim);
  EXPECT_EQ(index.find("<script>"), std::string::npos);
  EXPECT_NE(index.find("<header>The &lt;Rusty&gt; Anchor</header>"), std::string::npos);
  EXPECT_NE(index.find("<footer>the sysop's footer</footer>"), std::string::npos);
  EXPECT_EQ(index.find("league.html"), std::string::npos);  // no league here
  EXPECT_NE(w.Page("standings.json").find("\"name\": \"\\u003cscript\\u003ex\\u003c/script"),
            std::string::npos);

  // Results: each race's finishing order as its result file holds it.
  const std::string& results = w.Page("results.html");
  for (int r = 1; r <= 3; ++r) {
    const auto lines = ReadRaceResult(w.game.store, r);
    size_t at = results.find("Race " + std::to_string(r) + ": the finishing order");
    ASSERT_NE(at, std::string::npos);
    for (int p = 1; p <= 5; ++p) {
      // Each search starts where the last horse was found, so the five names must follow the
      // race's heading in finishing order, not merely be on the page.
      const size_t next =
          results.find(HtmlText(HorseOf(w.game.book, lines[p].FinishHorse).Name), at);
      ASSERT_NE(next, std::string::npos) << "race " << r << " place " << p;
      at = next;
    }
  }

  // The history: a day of leaders, and a finish for each horse that ran.
  const WebHistory h = ParseWebHistory(w.files.files["tvweb.dta"]);
  ASSERT_EQ(h.days.size(), 1u);
  EXPECT_EQ(h.days[0].date, 1222);
  // A leader is a record number with a purse: the player with 900 was saved second, hence 2.
  EXPECT_EQ(h.days[0].leaders.front(), (std::pair<int, int32_t>{2, 900}));
  // Three races of five horses, each with an entry.
  EXPECT_EQ(h.form.size(), 15u);
}

TEST(WebPages, LongStandingsArePagedAndShrinkingFieldsLoseTheirOldPages) {
  WebWorld w;
  // Fills two pages and leaves 500 players for a third, so both a full page and a part-filled last
  // one are checked.
  w.Field(2 * kWebPageRows + 500);
  w.SaveSetup();
  w.Run();
  for (int p = 1; p <= 3; ++p) {
    const std::string& page = w.Page(StandingsPageName(p));
    EXPECT_EQ(Count(page, "<tr><td class=\"num\">"), p < 3 ? size_t{kWebPageRows} : 500u) << p;
    EXPECT_NE(page.find("of 3</h1>"), std::string::npos) << p;
  }
  EXPECT_EQ(w.files.files.count("www/" + StandingsPageName(4)), 0u);
  // Page 2 goes on from the last rank of page 1.
  EXPECT_NE(w.Page(StandingsPageName(2))
                .find("<tr><td class=\"num\">" + std::to_string(kWebPageRows + 1) + "</td>"),
            std::string::npos);

  w.Field(kWebPageRows - 1);
  // A run moves the next race day on, so it is set back to the current date and saved again;
  // otherwise the second run would have no race day due.
  w.game.book.RaceDay.NextRaceDay = 1222;
  w.SaveSetup();
  w.Run();
  EXPECT_EQ(w.files.files.count("www/" + StandingsPageName(1)), 1u);
  EXPECT_EQ(w.files.files.count("www/" + StandingsPageName(2)), 0u);
  EXPECT_EQ(w.files.files.count("www/" + StandingsPageName(3)), 0u);
}

TEST(WebPages, AMonthEndWritesItsListingAndStartsANewPurseRace) {
  WebWorld w;
  w.SavePlayers({Player("Jim Mack", 500), Player("Ann Lee", 800)});
  w.SaveSetup();
  w.Run();
  w.game.book.RaceDay.NextRaceDay = 1222;
  // Set only for the second run, so the first leaves an ordinary day in the history and the month
  // listing can come from this one alone.
  w.game.book.RaceDay.MonthEndFlag = 2;
  w.SaveSetup();
  w.Run();
  const std::string month = MonthPageName(w.clock.DateText(), 1);
  const std::string& listing = w.Page(month);
  ASSERT_FALSE(listing.empty()) << month;
  // The file's order, not the standings'.
  EXPECT_LT(listing.find("Jim Mack"), listing.find("Ann Lee"));
  EXPECT_NE(w.Page("months.html").find("href=\"" + month + "\""), std::string::npos);
  WebHistory h = ParseWebHistory(w.files.files["tvweb.dta"]);
  ASSERT_EQ(h.months.size(), 1u);
  EXPECT_EQ(h.days.size(), 1u);  // the same date replaced, not added

  // The next race day begins the new month's purse race.
  w.game.book.RaceDay.MonthEndFlag = 0;
  // The book's date, the clock and the next race day have to move to the 23rd together. One day
  // left in the history afterwards means that the 22nd, which belonged to the closed month, was
  // dropped.
  w.game.book.TodayMMDD = 1223;
  w.clock.Set(2026, 12, 23, 12, 0, 30);
  w.game.book.RaceDay.NextRaceDay = 1223;
  w.SaveSetup();
  w.Run();
  h = ParseWebHistory(w.files.files["tvweb.dta"]);
  ASSERT_EQ(h.days.size(), 1u);
  EXPECT_EQ(h.days[0].date, 1223);
}

TEST(WebPages, APageThatCannotBeWrittenIsNotedAndTheRaceDayGoesOn) {
  WebWorld w;
  w.files.dirs.erase("www");  // the directory has gone
  w.SavePlayers({Player("Jim Mack", 500)});
  w.SaveSetup();
  w.Run();
  EXPECT_TRUE(w.Pages().empty());
  EXPECT_NE(w.files.files["tverror.log"].find("Web page not written: www/"), std::string::npos);
  // Both checks show a race day that ran to its end: a new date is drawn, and no journal is left
  // behind.
  EXPECT_NE(w.game.book.RaceDay.NextRaceDay, 1222);  // the next race day is drawn
  EXPECT_EQ(w.files.files.count("tvrace.jnl"), 0u);
}

TEST(WebHistory, ReplaysAndDamageChangeNothingTwice) {
  WebHistory h;
  AddRaceDay(h, 1201, {{1, 600}});
  AddRaceDay(h, 1202, {{1, 700}});
  AddRaceDay(h, 1202, {{2, 800}});  // the same race day run again after a stop
  AddFinish(h, 4, 1201, 3);
  AddFinish(h, 4, 1202, 1);
  // The same horse on the same date: the second place replaces the first place instead of adding a
  // finish.
  AddFinish(h, 4, 1202, 2);
  // Twenty finishes dated 101 to 120, of which the newest kHistoryFinishes are kept, with 120
  // last.
  for (int d = 1; d <= 20; ++d) AddFinish(h, 5, 100 + d, 1 + d % 5);
  AddMonth(h, "12-02-2026", 1202);
  AddMonth(h, "12-02-2026", 1202);
  // Checked after being encoded and parsed, so the written form must carry days, finishes and
  // months without loss.
  const WebHistory back = ParseWebHistory(EncodeWebHistory(h));
  ASSERT_EQ(back.days.size(), 2u);
  EXPECT_EQ(back.days[1].leaders, (std::vector<std::pair<int, int32_t>>{{2, 800}}));
  EXPECT_EQ(back.form.at(4), (std::vector<std::pair<int, int>>{{1201, 3}, {1202, 2}}));
  ASSERT_EQ(back.form.at(5).size(), kHistoryFinishes);
  EXPECT_EQ(back.form.at(5).back().first, 120);
  EXPECT_EQ(back.months, (std::vector<std::pair<std::string, int>>{{"12-02-2026", 1202}}));

  // A leader without a purse, a date that is no number, an unknown kind of line and a date too
  // large for its type are each dropped alone. The horse line between them still counts.
  const WebHistory damaged = ParseWebHistory(
      "\"day\",1201,1\r\n\"day\",x,1,2\r\n\"horse\",3,1201,2\r\n\"what\",1\r\n"
      "\"day\",99999999999999999999,1,5\r\n");
  EXPECT_TRUE(damaged.days.empty());
  EXPECT_EQ(damaged.form.at(3), (std::vector<std::pair<int, int>>{{1201, 2}}));
}

TEST(WebText, EscapesEveryTextFromTheFiles) {
  struct Case {
    std::string in, html, json;
  };
  const Case cases[] = {
      {"<b>Bold</b> & \"Co\"", "&lt;b&gt;Bold&lt;/b&gt; &amp; &quot;Co&quot;",
       "\"\\u003cb\\u003eBold\\u003c/b\\u003e \\u0026 \\\"Co\\\"\""},
      {"O'Neil \\ back", "O&#39;Neil \\ back", "\"O'Neil \\\\ back\""},
      {"Caf\x82", "Caf\xC3\xA9", "\"Caf\xC3\xA9\""},  // CP437 e-acute as UTF-8
      {"tab\there", "tab here", "\"tab\\u0009here\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HtmlText(c.in), c.html) << c.in;
    EXPECT_EQ(JsonText(c.in), c.json) << c.in;
  }
}

TEST(WebSettings, ReadsTheDirectoryWhateverTheKeysCase) {
  EXPECT_EQ(ParseWebSettings("WEBDIR=/var/www/tv\n").Dir, "/var/www/tv");
  // Blanks round the key and the value are trimmed, while the one inside "/w x" stays.
  EXPECT_EQ(ParseWebSettings("# none\r\n\r\nother=1\r\n  webdir =  /w x  \r\n").Dir, "/w x");
  // Without an equals sign the line sets nothing, and the directory stays empty.
  EXPECT_EQ(ParseWebSettings("webdir /var/www\n").Dir, "");
  EXPECT_EQ(ParseWebSettings(EncodeWebSettings({"/srv/web"})).Dir, "/srv/web");
}

}  // namespace
}  // namespace tv
