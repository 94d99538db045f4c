// The read-only features: bet statistics, the score sheet, the horse
// rankings and the instructions, checked by the bytes the caller gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/errors.h"
#include "data/game_files.h"
#include "data/text_file.h"
#include "features/features.h"
#include "support/dropfile_samples.h"
#include "support/line_world.h"

namespace tv {
namespace {

using test::LineWorld;

// The ANSI codes the caller's terminal receives.
const std::string kGreen = "\x1b[1;32;40m";
const std::string kWhite = "\x1b[1;37;40m";
const std::string kCyan = "\x1b[1;36;40m";
const std::string kYellow = "\x1b[1;33;40m";
std::string At(int row, int col) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}
// Erases from column 20 to the end of each row, both ends included, going up when from is greater
// than to. Clear(12, 5) is eight rows, 12 first and 5 last, and the order counts because the tests
// compare exact bytes.
std::string Clear(int from, int to) {
  std::string s;
  for (int row = from; from > to ? row >= to : row <= to; row += from > to ? -1 : 1)
    s += At(row, 20) + "\x1b[K";
  return s;
}
// Cuts as well as fills: a text longer than width loses its tail, so the result is exactly width
// bytes.
std::string Pad(std::string s, size_t width) {
  s.resize(width, ' ');
  return s;
}

// The text between the first `from` and the next `to` after it.
std::string Between(const std::string& all, const std::string& from, const std::string& to) {
  const size_t a = all.find(from);
  if (a == std::string::npos) return "<no " + from + ">";
  const size_t b = all.find(to, a + from.size());
  if (b == std::string::npos) return "<no " + to + ">";
  return all.substr(a + from.size(), b - a - from.size());
}

size_t Count(const std::string& all, const std::string& what) {
  size_t n = 0;
  for (size_t p = all.find(what); p != std::string::npos; p = all.find(what, p + 1)) ++n;
  return n;
}

// A caller on a remote line with 15 named horses and three races of five gates. Slot 0 of the
// horse, race and gate tables is unused, so indexes match the numbers the caller sees.
struct World : LineWorld {
  World() {
    MakeRemote(1);
    game.book.HorseCount = 15;
    game.book.Horses.resize(16);
    for (int i = 1; i <= 15; ++i)
      game.book.Horses[static_cast<size_t>(i)].Name = "Horse " + std::to_string(i);
    for (int race = 1; race <= 3; ++race)
      for (int gate = 1; gate <= 5; ++gate) {
        GateEntry& e =
            game.book.RaceDay.Gates[static_cast<size_t>(race)][static_cast<size_t>(gate)];
        // Gives each race its own five horses: race 1 has 1 to 5, race 2 has 6 to 10, race 3 has
        // 11 to 15. Odds are 2, 4, 6 and 8 for the first four gates and 12 for the last, which
        // gives one value of two digits.
        e.HorseIndex = (race - 1) * 5 + gate;
        e.Odds = gate == 5 ? 12 : gate * 2;
      }
  }
  // Replaces the whole player file. Records are joined with nothing between them, so their order
  // in the vector is their order in the file and on the bets page.
  void Players(const std::vector<PlayerRecord>& players) {
    std::string file;
    for (const PlayerRecord& p : players) file += EncodePlayer(p);
    files.files["tvplayer.dta"] = file;
  }
  // Queues the keys before the feature runs. A test can then check what is left in port->incoming
  // to see whether each prompt took exactly the keys meant for it.
  void Keys(const std::string& keys) { port->Type(keys); }
};

// A player with one bet in one race. The other fields keep their defaults, and the name is filled
// to 25 bytes, the width the screens print.
PlayerRecord Bettor(int n, int race, int amount, int horse) {
  PlayerRecord p;
  p.Name = Pad("Player " + std::to_string(n), 25);
  p.BetAmount[static_cast<size_t>(race)] = static_cast<int16_t>(amount);
  p.BetHorse[static_cast<size_t>(race)] = static_cast<int16_t>(horse);
  return p;
}

// The stake comes in already aligned to four places, as in "  30", so the caller of this helper
// spells out the padding under test.
std::string BetLine(int row, int n, const std::string& stake, int horse) {
  return kYellow + At(row, 23) + Pad("Player " + std::to_string(n), 25) + kGreen + At(row, 49) +
         "$" + stake + kCyan + At(row, 55) + " on " + kWhite + "Horse " + std::to_string(horse);
}

const std::string kBetsTitle = kGreen + At(3, 37) + "Current Bets of All Players";
const std::string kViewPrompt = kGreen + At(12, 39) + "View Statistics? (" + kWhite + "Y" + kGreen +
                                "/" + kWhite + "n" + kGreen + ")";
const std::string kPressKey12 = kWhite + At(12, 43) + "Press a key...";
const std::string kChoiceTitle = kGreen + At(3, 40) + "View Bets / Stats";

TEST(BetStatisticsTest, SixBetsToAPage) {
  struct Case {
    const char* what;
    std::vector<PlayerRecord> players;
    std::string listing;  // between the title and the View Statistics prompt
  };
  // Race 2 runs horses 6 to 10.
  std::vector<PlayerRecord> seven;
  // The horse is 6 + n % 5, so players 1 to 7 back horses 7, 8, 9, 10, 6, 7 and 8, all in race 2.
  // Stakes of 2 and 5000 try the narrowest and widest amounts in the four-place column.
  for (int n = 1; n <= 7; ++n)
    seven.push_back(Bettor(n, 2, n == 1 ? 2 : n == 2 ? 5000 : 10 * n, 5 + n % 5 + 1));
  std::vector<PlayerRecord> six_then_none = seven;
  // Moves the seventh bet to race 1, so race 2 has exactly one full page and nothing after it.
  six_then_none[6] = Bettor(7, 1, 50, 1);
  std::string first_page;
  first_page += BetLine(5, 1, "   2", 7) + BetLine(6, 2, "5000", 8) + BetLine(7, 3, "  30", 9);
  first_page += BetLine(8, 4, "  40", 10) + BetLine(9, 5, "  50", 6) + BetLine(10, 6, "  60", 7);
  // The wipe after the pause stops at row 5, which leaves the title on row 3 standing for the next
  // page.
  first_page += kPressKey12 + Clear(12, 5);
  std::vector<PlayerRecord> odd = {Bettor(1, 2, 40, 99), Bettor(2, 2, 40, 0), Bettor(3, 2, 0, 7),
                                   Bettor(4, 2, 40, 16), Bettor(5, 2, 25, 15)};
  const std::vector<Case> cases = {
      {"seven bets: the seventh on row 5 of the next page", seven,
       first_page + BetLine(5, 7, "  70", 8)},
      {"the pause comes even when no more bets follow", six_then_none, first_page},
      {"horses outside 1..HorseCount and empty stakes are not listed", odd,
       BetLine(5, 5, "  25", 15)},
      {"nobody bet", {Bettor(1, 1, 50, 1)}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    w.Players(c.players);
    // Race 2, a key for the pause, no to the statistics, then leave. The cases with a short page
    // have no pause to take the space, and must still end with the same two choice pages and no
    // key left over.
    w.Keys("2 NQ");
    BetStatistics(w.game.line, w.game.store, w.game.book);
    // In the odd case horse 15 does not run in race 2 and is still listed, since the limit is
    // HorseCount and not the field of the race. The four bets passed over use up no row, so the
    // fifth player appears on row 5.
    EXPECT_EQ(Between(w.Sent(), kBetsTitle, kViewPrompt), c.listing);
    // "N" goes back to the race choice, where "Q" leaves.
    EXPECT_EQ(Count(w.Sent(), kChoiceTitle), 2u);
    EXPECT_TRUE(w.port->incoming.empty());
  }
}

// Totals are per horse within the chosen race. Horse 11 gets 100 + 250 = 350; the 9 staked on it
// by player 4 is left out because that bet is in race 1. Gates without a bet still get a row with
// 0. Enter has to act like Y.
TEST(BetStatisticsTest, StatisticsPageTotalsEveryGate) {
  for (const std::string& yes : std::vector<std::string>{"Y", "\r"}) {
    SCOPED_TRACE(yes == "Y" ? "Y" : "Enter");
    World w;
    w.Players(
        {Bettor(1, 3, 100, 11), Bettor(2, 3, 250, 11), Bettor(3, 3, 7, 15), Bettor(4, 1, 9, 11)});
    w.Keys("3" + yes + " Q");
    BetStatistics(w.game.line, w.game.store, w.game.book);
    std::string page = Clear(12, 3) + kGreen + At(3, 41) + "Betting Statistics";
    // Gate 1 is written apart from the loop below because its row also carries the race label.
    // Each total fills ten places after the dollar sign: six blanks and " 350" here, eight blanks
    // and two characters in the loop.
    page += kYellow + At(5, 24) + "Race 3" + kWhite + "   Horse 11" + kGreen + At(5, 52) + "$" +
            std::string(6, ' ') + " 350" + kYellow + At(5, 67) + "  2:1";
    // The two empty entries at the front let the gate number, which starts at 2 in the loop, index
    // both tables directly.
    const char* odds[] = {"", "", "  4:1", "  6:1", "  8:1", " 12:1"};
    const char* totals[] = {"", "", " 0", " 0", " 0", " 7"};
    for (int gate = 2; gate <= 5; ++gate)
      page += kWhite + At(4 + gate, 33) + "Horse " + std::to_string(10 + gate) + kGreen +
              At(4 + gate, 52) + "$" + std::string(8, ' ') + totals[gate] + kYellow +
              At(4 + gate, 67) + odds[gate];
    page += kPressKey12 + Clear(12, 3);
    EXPECT_EQ(Between(w.Sent(), kViewPrompt, kChoiceTitle), page);
    EXPECT_TRUE(w.port->incoming.empty());
  }
}

TEST(BetStatisticsTest, QuitAtTheRaceChoice) {
  World w;
  w.Players({Bettor(1, 1, 50, 1)});
  w.Keys("Q");
  BetStatistics(w.game.line, w.game.store, w.game.book);
  EXPECT_EQ(w.Sent().find("Current Bets"), std::string::npos);
}

// ---- Score sheet.

struct ScoreWorld : World {
  // Fills the standings in memory, already in order: purses run 9999, 9998 and so on, so player n
  // stands at position n. ActiveCount is set to the same number to keep the two in step.
  explicit ScoreWorld(int players) {
    game.book.RaceDay.LeaderName = "Alice Thorne";
    game.book.RaceDay.LeaderPurseText = "$ 5000";
    for (int n = 1; n <= players; ++n)
      game.players.Standings.push_back({Pad("Player " + std::to_string(n), 25), 10000 - n});
    game.players.ActiveCount = players;
  }
};

// Works for positions of up to three digits and purses of four. The comma goes in after the first
// digit, so 9999 becomes "9,999", and a purse of any other length would be split in the wrong
// place.
std::string ScoreLine(int row, int n) {
  std::string pos = std::to_string(n);
  pos.insert(0, 3 - pos.size(), ' ');
  return kGreen + At(row, 27) + pos + "  " + kCyan + Pad("Player " + std::to_string(n), 25) +
         kYellow + "  $" + "     " + std::to_string(10000 - n).insert(1, ",");
}

const std::string kListPrompt = kGreen + At(23, 39) + "[" + kWhite + "C" + kGreen +
                                "]ontinue or [" + kWhite + "q" + kGreen + "]uit";
const std::string kPressKey22 = kYellow + At(22, 43) + "Press a key...";

TEST(ScoreSheetTest, FifteenToAPage) {
  ScoreWorld w(16);
  // One key for the prompt after the full page and one for the closing wait.
  w.Keys("  ");
  ScoreSheet(w.game.line, w.game.store, w.game.book, w.game.players);
  const std::string& sent = w.Sent();
  const std::string head = kGreen + At(1, 35) + "TRO " + kYellow + "TVA " + kGreen + "NE" + kWhite +
                           " Score Sheet" + kGreen + At(2, 34) +
                           "Last Month's Wealthiest Player:" + kWhite + At(3, 38) + "Alice Thorne" +
                           kGreen + " with " + kWhite + "$ 5000" + kGreen + At(5, 20) + "\xC6" +
                           std::string(57, '\xCD') + "\xB5\r\n";
  std::string want = head;
  for (int n = 1; n <= 15; ++n) want += ScoreLine(5 + n, n);
  want += kListPrompt + Clear(23, 4) + ScoreLine(6, 16) + kPressKey22;
  // Guards the subtraction on the next line: with less output than expected, the unsigned
  // difference would wrap and substr would throw. Only the tail is compared, so whatever is sent
  // before the heading is left open.
  ASSERT_GE(sent.size(), want.size());
  EXPECT_EQ(sent.substr(sent.size() - want.size()), want);
  EXPECT_TRUE(w.port->incoming.empty());
}

TEST(ScoreSheetTest, QuitEndsTheListAtOnce) {
  ScoreWorld w(16);
  w.Keys("q");
  ScoreSheet(w.game.line, w.game.store, w.game.book, w.game.players);
  const std::string& sent = w.Sent();
  EXPECT_TRUE(sent.ends_with(ScoreLine(20, 15) + kListPrompt));
  EXPECT_EQ(sent.find("Press a key..."), std::string::npos);
}

// L is the length of the trimmed name plus the purse, and 6 is " with ". Thirteen letters give (60
// - 25) / 2 = 17.5, which goes up to 18 and column 38; fifteen give 16.5, which goes down to 16
// and column 36. Plain truncation would fail the first of these and rounding halves up the second.
// The trailing blanks in the first case must not count.
TEST(ScoreSheetTest, LeaderLineIsCentred) {
  struct Case {
    std::string name;
    std::string purse;
    int column;
  };
  // 20 + (60 - (L + 6)) / 2, halves to the even column.
  for (const Case& c : std::vector<Case>{{"Alice Thorne   ", "$ 5000", 38},
                                         {"Alice Thornes", "$ 5000", 38},
                                         {"Alice Thornesss", "$ 5000", 36},
                                         {"", "$ 500", 44}}) {
    SCOPED_TRACE(c.name);
    ScoreWorld w(1);
    w.game.book.RaceDay.LeaderName = c.name;
    w.game.book.RaceDay.LeaderPurseText = c.purse;
    w.Keys(" ");
    ScoreSheet(w.game.line, w.game.store, w.game.book, w.game.players);
    EXPECT_NE(w.Sent().find(kWhite + At(3, c.column) + TrimRight(c.name)), std::string::npos);
  }
}

TEST(ScoreSheetTest, PagedFromTheFileItShowsWhatTheWholeTableShows) {
  // Forty players: active and not, equal worths (record order), purses
  // below zero, open bets counted at sign-in; shown page by page from the
  // file, and from the whole table made first, byte for byte alike.
  std::vector<PlayerRecord> players;
  for (int n = 1; n <= 40; ++n) {
    PlayerRecord p;
    p.Name = Pad("Player " + std::to_string(n), 25);
    // Only a few different purses occur: -50, or 300 to 600 in steps of 100. Many players
    // therefore tie, and the order among equals is put to the test.
    p.Purse = n % 7 == 0 ? -50 : 300 + (n % 4) * 100;
    p.BetAmount[2] = static_cast<int16_t>(n % 5 == 0 ? 25 : 0);
    p.BetHorse[2] = static_cast<int16_t>(n % 5 == 0 ? 7 : 0);
    p.ActiveFlag = n % 3 == 0 ? 0 : 1;
    players.push_back(p);
  }
  for (const StandingsSource source :
       {StandingsSource::kAtSignIn, StandingsSource::kAfterRaceDay}) {
    SCOPED_TRACE(source == StandingsSource::kAtSignIn ? "at sign-in" : "after a race day");
    std::string shown[2];
    // The flag is also the index into shown: 0 is the run straight from the file, 1 the run with
    // the table built beforehand. Each run gets a fresh World so that neither the output nor the
    // standings carry over.
    for (const bool table : {false, true}) {
      World w;
      w.Players(players);
      w.game.book.RaceDay.LeaderName = "Alice Thorne";
      w.game.book.RaceDay.LeaderPurseText = "$ 5000";
      w.game.players.StandingsDue = source;
      if (table) EnsureStandings(w.game.store, w.game.players);
      w.Keys("   ");
      ScoreSheet(w.game.line, w.game.store, w.game.book, w.game.players);
      shown[table] = w.Sent();
    }
    EXPECT_EQ(shown[0], shown[1]);
    // Of the 40 players, the 13 whose number divides by 3 are inactive, which leaves 27. Finding
    // position 27 shows that the two runs did not agree merely by both stopping early.
    EXPECT_NE(shown[0].find(" 27  "), std::string::npos);  // every active one, on two pages
  }
}

// ---- Horse rankings.

struct RankWorld : World {
  // Horses by (name, wins, races), ranked in the order given.
  struct Horse {
    std::string name;
    int wins;
    int races;
  };
  // Replaces the 15 horses of World. The list counts from 0 and the book from 1, hence the i - 1.
  explicit RankWorld(const std::vector<Horse>& horses) {
    game.book.HorseCount = static_cast<int>(horses.size());
    game.book.Horses.assign(horses.size() + 1, HorseRecord{});
    game.book.WinRatio.assign(horses.size() + 1, 0.0f);
    game.book.RankTag.assign(horses.size() + 1, 0);
    for (size_t i = 1; i <= horses.size(); ++i) {
      HorseRecord& h = game.book.Horses[i];
      h.Name = horses[i - 1].name;
      h.Wins = static_cast<int16_t>(horses[i - 1].wins);
      h.Races = static_cast<int16_t>(horses[i - 1].races);
      // With no races this is 0 / 0, a NaN, which compares unequal even to itself. The rankings
      // have to cope with that value, so it is left in on purpose.
      game.book.WinRatio[i] = static_cast<float>(h.Wins) / static_cast<float>(h.Races);
      // RankTag maps a place in the ranking to a horse number. Setting it to i makes the order of
      // the list the ranking order, with no sort involved.
      game.book.RankTag[i] = static_cast<int>(i);
    }
  }
};

std::string RankLine(int row, int rank, const std::string& name, int wins, int races) {
  // Names are filled to 18 places but never cut, so a longer one pushes the figures to the right.
  // The floor of 0 keeps a negative fill from turning into a huge size_t.
  const int fill = std::max(0, 18 - static_cast<int>(name.size()));
  std::string number = std::to_string(rank);
  number.insert(0, 3 - number.size(), ' ');
  return kGreen + At(row, 24) + number + "  " + kYellow + name + kWhite +
         std::string(static_cast<size_t>(fill), ' ') + std::to_string(wins) + kGreen +
         " wins out of " + kWhite + std::to_string(races) + kGreen + " races.";
}

// The next lower ratio takes the next number, with no gap after a tie: 2/4 and 3/6 share rank 1,
// 1/4 is rank 2, and the horse without races follows as 3. The 21-letter name also covers the
// column that overflows.
TEST(HorseRankingsTest, EqualRatiosShareARank) {
  // The horse with no races comes first here, as a sort of its undefined
  // ratio may leave it; it is shown after every horse that has raced.
  RankWorld w({{"Idle Star", 0, 0},
               {"Quick Silver", 2, 4},
               {"Mudlark Maximilian Jr", 3, 6},
               {"Slow Poke", 1, 4}});
  w.Keys(" ");
  HorseRankings(w.game.line, w.game.book);
  const std::string want =
      kGreen + At(1, 41) + "TRO " + kYellow + "TVA " + kGreen + "NE" + kWhite + At(2, 36) +
      "Horse Rankings (Wins/Races)" + RankLine(4, 1, "Quick Silver", 2, 4) +
      RankLine(5, 1, "Mudlark Maximilian Jr", 3, 6) + RankLine(6, 2, "Slow Poke", 1, 4) +
      RankLine(7, 3, "Idle Star", 0, 0) + kPressKey22;
  const std::string& sent = w.Sent();
  ASSERT_GE(sent.size(), want.size());
  EXPECT_EQ(sent.substr(sent.size() - want.size()), want);
}

TEST(HorseRankingsTest, SeventeenToAPage) {
  std::vector<RankWorld::Horse> horses;
  // Wins fall from 18 to 1 out of 20, so no two ratios are equal and rank i belongs to horse i.
  for (int i = 1; i <= 18; ++i) horses.push_back({"Horse " + std::to_string(i), 19 - i, 20});
  for (const std::string& key : std::vector<std::string>{" ", "Q"}) {
    SCOPED_TRACE(key);
    RankWorld w(horses);
    // The second key is for the closing wait on the last page. After Q there is no such wait, so
    // it must stay in the queue.
    w.Keys(key + " ");
    HorseRankings(w.game.line, w.game.book);
    const std::string& sent = w.Sent();
    const std::string page_end = RankLine(20, 17, "Horse 17", 2, 20) + kListPrompt;
    if (key == "Q") {
      EXPECT_TRUE(sent.ends_with(page_end));
      EXPECT_EQ(w.port->incoming.size(), 1u);  // no "Press a key..." wait
    } else {
      EXPECT_TRUE(sent.ends_with(page_end + Clear(23, 4) + RankLine(4, 18, "Horse 18", 1, 20) +
                                 kPressKey22));
      EXPECT_TRUE(w.port->incoming.empty());
    }
  }
}

// ---- Instructions.

TEST(InstructionsTest, TenLinesAPage) {
  const std::string prompt = kGreen + At(12, 39) + "[" + kWhite + "C" + kGreen + "]ontinue or [" +
                             kWhite + "q" + kGreen + "]uit";
  const auto page = [](int first, int last) {
    std::string s;
    for (int n = first; n <= last; ++n)
      s += kYellow + At(2 + (n - 1) % 10, 24) + "line " + std::to_string(n);
    return s;
  };
  struct Case {
    int lines;
    std::string keys;
    std::string want;
  };
  // The last page waits for a key before the menu comes back.
  const std::string last = kWhite + At(12, 43) + "Press a key...";
  // A full page ends in the continue prompt even when the text ends there too. Twenty lines thus
  // give two prompts and a wipe but no closing wait, while 25 lines give two prompts and the wait.
  // The first wipe stops at row 3, the later ones at row 2, where the text begins. An empty file
  // asks for no key.
  const std::vector<Case> cases = {
      {25, "   ",
       Clear(12, 3) + page(1, 10) + prompt + Clear(12, 2) + page(11, 20) + prompt + Clear(12, 2) +
           page(21, 25) + last},
      {3, "x", Clear(12, 3) + page(1, 3) + last},
      {20, "  ",
       Clear(12, 3) + page(1, 10) + prompt + Clear(12, 2) + page(11, 20) + prompt + Clear(12, 2)},
      {25, "q", Clear(12, 3) + page(1, 10) + prompt},
      {0, "", Clear(12, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lines) + " lines, keys '" + c.keys + "'");
    World w;
    std::string doc;
    // Odd lines end in CR LF and even ones in LF alone. Either ending must be removed, or a stray
    // byte would show up in the exact comparison.
    for (int n = 1; n <= c.lines; ++n) doc += "line " + std::to_string(n) + (n % 2 ? "\r\n" : "\n");
    w.files.files["tvplayer.doc"] = doc;
    w.Keys(c.keys);
    InstructionsViewer(w.game.line, w.game.store);
    EXPECT_EQ(w.Sent(), c.want);
    EXPECT_TRUE(w.port->incoming.empty());  // every key was waited for, none left over
  }
}

TEST(InstructionsTest, SuppliedFileFitsTheWindow) {
  const std::string doc =
      test::ReadHostFile(std::string(TROTVANE_SOURCE_DIR) + "/assets/tvplayer.doc");
  // An empty text would let the loop below pass without checking a single line.
  ASSERT_FALSE(doc.empty());
  for (const std::string& line : SplitLines(doc)) {
    // Text starts in column 24, so 57 characters reach column 80, the last one on the row.
    EXPECT_LE(line.size(), 57u) << line;
    // Holds whether char is signed or not: a byte above 127 is negative in the one case and fails
    // the lower bound, and fails the upper bound in the other. Tabs and escape codes are ruled out
    // as well, since they would move the cursor.
    for (char c : line) EXPECT_TRUE(c >= 32 && c < 127) << line;
  }
}

}  // namespace
}  // namespace tv
