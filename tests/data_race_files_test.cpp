/*
 * Exercises the code that loads and saves the game's data files, by comparing exact bytes and
 * parsed fields. Each test builds its own StoreWorld, puts file contents into w.files.files under
 * the file's name, calls a loader or writer through w.game.store, then checks the returned struct,
 * the shared book or the bytes left behind. Expected failures are turned into error codes by
 * test::FailureOf, and w.game.trap.marks shows which file was last in use. Line ends, field order
 * and padding in the literals are part of what is tested.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/errors.h"
#include "data/game_files.h"
#include "data/race_dates.h"
#include "support/store_world.h"

namespace tv {
namespace {

using test::StoreWorld;

// A header line of two quoted texts and three numbers, then fifteen triples of horse, jockey and
// odds, five to a race. The eighth triple, 20,21,4, is therefore race 2, gate 3, and the last,
// 32,3,11, is race 3, gate 5.
const char kSetup[] =
    "\"Mara Quill\",\"$ 5000\",1015,2,-1\r\n"
    "1,2,3\r\n4,5,6\r\n7,8,9\r\n10,11,12\r\n13,14,15\r\n"
    "16,17,2\r\n18,19,3\r\n20,21,4\r\n22,23,5\r\n24,25,6\r\n"
    "26,27,7\r\n28,29,8\r\n30,1,9\r\n31,2,10\r\n32,3,11\r\n";

TEST(RaceDaySetupFile, LoadsHeaderAndFifteenGatesAndSavesTheSameBytes) {
  StoreWorld w;
  w.files.files["tvsetup.dta"] = kSetup;
  LoadRaceDaySetup(w.game.store, w.game.book);
  const RaceDaySetup& s = w.game.book.RaceDay;
  EXPECT_EQ(s.LeaderName, "Mara Quill");
  EXPECT_EQ(s.LeaderPurseText, "$ 5000");
  EXPECT_EQ(s.NextRaceDay, 1015);
  EXPECT_EQ(s.MonthEndFlag, 2);
  EXPECT_EQ(s.Weather, -1);
  EXPECT_EQ(s.Gates[1][1].HorseIndex, 1);
  EXPECT_EQ(s.Gates[1][1].JockeyIndex, 2);
  EXPECT_EQ(s.Gates[1][1].Odds, 3);
  EXPECT_EQ(s.Gates[2][3].HorseIndex, 20);
  EXPECT_EQ(s.Gates[3][5].Odds, 11);
  // Removing the input first means the comparison below can pass only on bytes that
  // SaveRaceDaySetup wrote, CRLF line ends and quotes included.
  w.files.files.erase("tvsetup.dta");
  SaveRaceDaySetup(w.game.store, w.game.book);
  EXPECT_EQ(w.files.files["tvsetup.dta"], kSetup);
}

TEST(RaceDaySetupFile, ShortFileLeavesLaterGatesEmpty) {
  StoreWorld w;
  w.game.book.RaceDay.Gates[3][5].HorseIndex = 99;  // nothing stale survives a load
  // Lines here end in a bare LF, which the loader must accept as it does CRLF. Two triples follow
  // the header, so only gates 1 and 2 of race 1 get values, and running out of triples is no
  // error.
  w.files.files["tvsetup.dta"] = "\"A\",\"$ 1\",101,1,1\n1,2,3\n4,5,6\n";
  LoadRaceDaySetup(w.game.store, w.game.book);
  const RaceDaySetup& s = w.game.book.RaceDay;
  EXPECT_EQ(s.NextRaceDay, 101);
  EXPECT_EQ(s.Gates[1][2].HorseIndex, 4);
  for (int race = 1; race <= 3; ++race)
    for (int gate = 1; gate <= 5; ++gate) {
      // Skips the two gates the file filled. The other thirteen must read zero, among them race 3,
      // gate 5, which held 99 before the load.
      if (race == 1 && gate <= 2) continue;
      EXPECT_EQ(s.Gates[race][gate].HorseIndex, 0) << race << "/" << gate;
      EXPECT_EQ(s.Gates[race][gate].Odds, 0) << race << "/" << gate;
    }
}

TEST(RaceDaySetupFile, MissingHeaderItemIsInputPastEnd) {
  StoreWorld w;
  // Unlike missing gates, a header cut short is an error: this one has three of its five items,
  // and the load raises instead of filling in defaults.
  w.files.files["tvsetup.dta"] = "\"A\",\"$ 1\",101\r\n";
  w.game.trap.marks.StepNumber = 80;
  EXPECT_EQ(test::FailureOf([&] { LoadRaceDaySetup(w.game.store, w.game.book); }),
            err::kInputPastEnd);
}

TEST(RaceResultFile, FiveLinesOfFourNumbersPerRace) {
  StoreWorld w;
  // Six elements, so that places 1 to 5 index directly; element 0 is not part of the file.
  std::array<RaceResultLine, 6> lines{};
  // Each column follows its own formula, so swapped fields would show. Place 1 gives 11,21,99,2.
  for (int p = 1; p <= 5; ++p) lines[p] = {10 + p, 20 + p, 100 - p, p + 1};
  WriteRaceResult(w.game.store, 2, lines);
  EXPECT_EQ(w.files.files["tvresult.rc2"],
            "11,21,99,2\r\n12,22,98,3\r\n13,23,97,4\r\n14,24,96,5\r\n15,25,95,6\r\n");
  const auto back = ReadRaceResult(w.game.store, 2);
  for (int p = 1; p <= 5; ++p) {
    EXPECT_EQ(back[p].FinishHorse, 10 + p);
    EXPECT_EQ(back[p].GateHorse, 20 + p);
    EXPECT_EQ(back[p].GateScore, 100 - p);
    EXPECT_EQ(back[p].GateOdds, p + 1);
  }
  EXPECT_EQ(w.game.trap.marks.LastFileName, "tvresult.rc2");
  // The race number selects the extension, so writing race 2 must not create race 1's file.
  EXPECT_FALSE(w.files.files.count("tvresult.rc1"));
}

// Builds one line of raceseed.dta: the key, then fifteen seeds counting up from base + 1.
// SeedEntry(21435, 100) starts 21435,101,102 and ends in 115.
std::string SeedEntry(int key, int base) {
  std::string s = std::to_string(key);
  for (int i = 1; i <= 15; ++i) s += "," + std::to_string(base + i);
  return s + "\r\n";
}

TEST(FinishSeedFile, MatchingEntryOrTheLastOneRead) {
  StoreWorld w;
  w.files.files["raceseed.dta"] =
      SeedEntry(12345, 0) + SeedEntry(21435, 100) + SeedEntry(54321, 200);
  // The last case asks for a key the file lacks and gets the final entry, 54321, with its seeds. A
  // caller can tell a match from this fallback only by comparing FinishKey with the key it asked
  // for.
  struct {
    int32_t key;
    int want_key, want_seed1;
  } cases[] = {{12345, 12345, 1}, {21435, 21435, 101}, {54321, 54321, 201}, {11111, 54321, 201}};
  for (const auto& c : cases) {
    const FinishSeedEntry e = FindFinishSeed(w.game.store, c.key);
    EXPECT_EQ(e.FinishKey, c.want_key) << c.key;
    EXPECT_EQ(e.Seeds[1], c.want_seed1) << c.key;
    EXPECT_EQ(e.Seeds[15], c.want_seed1 + 14) << c.key;
  }
}

TEST(FinishSeedFile, ReadsAtMost120EntriesAndFallsBackToThe120th) {
  StoreWorld w;
  std::string file;
  // Entry i has the key 10000 + i and the first seed 100 * i + 1, so entry 120 yields 12001 and
  // entry 121 would yield 12101. The seed alone thus shows which entry came back.
  for (int i = 1; i <= 121; ++i) file += SeedEntry(10000 + i, 100 * i);
  w.files.files["raceseed.dta"] = file;
  EXPECT_EQ(FindFinishSeed(w.game.store, 10000 + 120).Seeds[1], 12001);
  // The 121st entry is never read: a key found only there gets the 120th.
  const FinishSeedEntry e = FindFinishSeed(w.game.store, 10000 + 121);
  EXPECT_EQ(e.FinishKey, 10000 + 120);
  EXPECT_EQ(e.Seeds[1], 12001);
}

TEST(RouteStepFile, TwentyByteRecordsOfRowAndColumnPairs) {
  StoreWorld w;
  // Two records with no line break between them, each five pairs of a two-character row and a
  // two-character column, padded with blanks on the left. In the second, " 950" is row 9, column
  // 50, and " 8 1" is row 8, column 1.
  w.files.files["tvroutes.dta"] =
      "12491349144915491649"
      "1250 950 8 1 7 1 6 1";
  const RouteStepRecord a = ReadRouteStep(w.game.store, 1);
  for (int k = 1; k <= 5; ++k) {
    EXPECT_EQ(a.Row[k], 11 + k) << k;
    EXPECT_EQ(a.Column[k], 49) << k;
  }
  const RouteStepRecord b = ReadRouteStep(w.game.store, 2);
  EXPECT_EQ(b.Row[1], 12);
  EXPECT_EQ(b.Column[1], 50);
  EXPECT_EQ(b.Row[2], 9);
  EXPECT_EQ(b.Column[2], 50);
  EXPECT_EQ(b.Row[3], 8);
  EXPECT_EQ(b.Column[3], 1);
  // The file is 40 bytes long, so record 3 lies past its end and reads as zeros instead of
  // raising.
  const RouteStepRecord past = ReadRouteStep(w.game.store, 3);
  EXPECT_EQ(past.Row[1], 0);
  EXPECT_EQ(past.Column[5], 0);
}

// ---- tvdates.dta.

TEST(RaceDatesFile, SavesEveryDateAndReadsItBackPassingOverWhatIsNoDate) {
  StoreWorld w;
  EXPECT_TRUE(LoadRaceDates(w.game.store).LastRaceDay.empty()) << "no file, no dates";
  // Four different dates, so that a value stored under another field's key would be noticed.
  const RaceDates d{"12-26-2026", "12-01-2026", "11-28-2026", "12-27-2026"};
  SaveRaceDates(w.game.store, d);
  EXPECT_EQ(w.files.files["tvdates.dta"],
            "\"raceday\",\"12-26-2026\"\r\n\"monthend\",\"12-01-2026\"\r\n"
            "\"contest\",\"11-28-2026\"\r\n\"confirmed\",\"12-27-2026\"\r\n");
  const RaceDates back = LoadRaceDates(w.game.store);
  EXPECT_EQ(back.LastRaceDay, d.LastRaceDay);
  EXPECT_EQ(back.LastMonthEnd, d.LastMonthEnd);
  EXPECT_EQ(back.ContestStart, d.ContestStart);
  EXPECT_EQ(back.Confirmed, d.Confirmed);
  // Damaged lines, a date that is none, a key of a later version: passed
  // over; LF line ends read as well.
  const RaceDates odd = ParseRaceDates(
      "garbage\n\"raceday\",\"02-30-2026\"\n\"monthend\"\n\"later\",\"12-01-2026\"\n"
      "\"contest\",\"11-28-2026\"\n");
  // 02-30-2026 has the right shape but is no calendar day, and the monthend line has no value.
  // Neither stops the contest line after them from being read.
  EXPECT_TRUE(odd.LastRaceDay.empty());
  EXPECT_TRUE(odd.LastMonthEnd.empty());
  EXPECT_EQ(odd.ContestStart, "11-28-2026");
}

TEST(RaceDatesFile, ARaceDayRecordsItsDateAndForgetsDatesAfterIt) {
  struct Case {
    const char* what;
    RaceDates before;
    bool month_end;
    RaceDates after;
  };
  // In the last case the old race day and month end lie after 12-26-2026, so one is replaced and
  // the other emptied, while the earlier contest start stays. Dates must be compared by year
  // first: as plain text, 06-01-2027 sorts before 12-26-2026 and would wrongly be kept.
  const Case cases[] = {
      {"a race day",
       {"12-24-2026", "12-01-2026", "", ""},
       false,
       {"12-26-2026", "12-01-2026", "", ""}},
      {"a month end",
       {"12-24-2026", "12-01-2026", "11-02-2026", ""},
       true,
       {"12-26-2026", "12-26-2026", "11-02-2026", ""}},
      {"dates a wrong clock left, overruled by the sysop",
       {"06-20-2027", "06-01-2027", "11-02-2026", "12-26-2026"},
       false,
       {"12-26-2026", "", "11-02-2026", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RaceDates d = AfterRaceDay(c.before, "12-26-2026", c.month_end);
    EXPECT_EQ(d.LastRaceDay, c.after.LastRaceDay);
    EXPECT_EQ(d.LastMonthEnd, c.after.LastMonthEnd);
    EXPECT_EQ(d.ContestStart, c.after.ContestStart);
    EXPECT_EQ(d.Confirmed, c.after.Confirmed);
  }
  // A new contest takes the given day as its start, drops the later race day and the confirmation,
  // and keeps the month end that lies before it.
  const RaceDates fresh =
      AfterNewContest({"06-20-2027", "12-01-2026", "", "12-20-2026"}, "12-26-2026");
  EXPECT_TRUE(fresh.LastRaceDay.empty());
  EXPECT_EQ(fresh.LastMonthEnd, "12-01-2026");
  EXPECT_EQ(fresh.ContestStart, "12-26-2026");
  EXPECT_TRUE(fresh.Confirmed.empty());
}

// What a node's clock is judged by: tvdates.dta's dates; where it records
// none (a game from before it), the last month end as its listing's title
// gives it, read from the listing's head; a listing without a title that
// is a date gives none, and one that cannot be read raises as any game
// file does.
TEST(RaceDatesFile, TheClockGoesByTheListingsTitleOfAGameFromBeforeTheDates) {
  const std::string head =
      "                        T R O T V A N E\r\n\r\n               Player Purse Listing For "
      "Month Ending 12-01-2026\r\n\r\n";
  // Padded to 100000 bytes so that reading the whole listing would break the 1024-byte limit
  // checked below.
  std::string long_listing = head;
  while (long_listing.size() < 100000)
    long_listing += "                    Ann Lee................... $500\r\n";
  struct Case {
    const char* what;
    const char* dates;    // tvdates.dta, nullptr for none
    std::string listing;  // tvfinal.txt, "" for none
    RaceDates expected;
  };
  // In the first case the listing has a valid title, yet LastMonthEnd stays empty: one recorded
  // date in tvdates.dta is enough for the listing to be left out. The third case shows that the
  // file merely existing is not.
  const Case cases[] = {
      {"tvdates.dta's", "\"raceday\",\"12-21-2026\"\r\n", head, {"12-21-2026", "", "", ""}},
      {"a game from before it", nullptr, long_listing, {"", "12-01-2026", "", ""}},
      {"a tvdates.dta that records no date", "garbage\r\n", head, {"", "12-01-2026", "", ""}},
      {"no listing either", nullptr, "", {}},
      {"a listing without its title", nullptr, "Ann Lee $500\r\n", {}},
      {"a title that is no date", nullptr, "Month Ending 13-45-2026\r\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StoreWorld w;
    if (c.dates != nullptr) w.files.files["tvdates.dta"] = c.dates;
    if (!c.listing.empty()) w.files.files["tvfinal.txt"] = c.listing;
    const RaceDates d = LoadClockDates(w.game.store);
    EXPECT_EQ(d.LastRaceDay, c.expected.LastRaceDay);
    EXPECT_EQ(d.LastMonthEnd, c.expected.LastMonthEnd);
    EXPECT_EQ(d.ContestStart, c.expected.ContestStart);
    EXPECT_EQ(d.Confirmed, c.expected.Confirmed);
    EXPECT_LT(w.files.largest_read["tvfinal.txt"], 1024u) << "the listing's head only";
  }
  // With no tvdates.dta in this new world, the load falls through to the listing, which is set up
  // here to fail on reading. The error must reach the caller, with the listing as the last file
  // named.
  StoreWorld w;
  w.files.special.insert("tvfinal.txt");
  EXPECT_EQ(test::FailureOf([&] { LoadClockDates(w.game.store); }), err::kPathWithoutFilename);
  EXPECT_EQ(w.game.trap.marks.LastFileName, "tvfinal.txt");
}

}  // namespace
}  // namespace tv
