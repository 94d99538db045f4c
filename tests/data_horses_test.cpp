/*
 * Runs the horse and jockey lists through counting, loading and saving, with generated lines first
 * and then with the lists supplied as assets. CountHorses has to come before LoadHorsesAndJockeys,
 * because it sets HorseCount and sizes the tables that the load fills. Both tables are used from
 * index 1, so a horse's or rider's number is its index. SaveHorses writes the table back from the
 * same book.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "base/errors.h"
#include "data/game_files.h"
#include "data/text_file.h"
#include "support/assets.h"
#include "support/store_world.h"

namespace tv {
namespace {

using test::Asset;

using test::StoreWorld;

std::string HorseLines(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i)
    s += "\"Horse " + std::to_string(i) + "\"," + std::to_string(49 + i % 3) + "," +
         std::to_string(i % 3 - 1) + "," + std::to_string(i) + "," + std::to_string(2 * i) + "\r\n";
  return s;
}

// Skill runs through 0, 1, -1 from the first rider on, so rider 1 has 0 and rider 30 has -1.
std::string JockeyLines(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i)
    s += "\"Rider " + std::to_string(i) + "\"," + std::to_string(i % 3 - 1) + "\r\n";
  return s;
}

TEST(CountHorses, CountsLinesAndSizesTables) {
  struct {
    std::string data;
    int want;
  } cases[] = {{HorseLines(14), 14},
               {HorseLines(15), 15},
               {HorseLines(15) + "\r\n", 16},  // an empty last line counts
               {"\"A\",50,0,0,0", 1},          // a last line without a line end counts
               {"", 0}};
  for (const auto& c : cases) {
    StoreWorld w;
    w.files.files["tvhorses.dta"] = c.data;
    CountHorses(w.game.store, w.game.book);
    EXPECT_EQ(w.game.book.HorseCount, c.want);
    // One entry more than the count, as index 0 is not a horse; an empty file still gets that one
    // entry.
    EXPECT_EQ(w.game.book.Horses.size(), static_cast<size_t>(c.want) + 1);
    EXPECT_EQ(w.game.book.WinRatio.size(), static_cast<size_t>(c.want) + 1);
    EXPECT_EQ(w.game.book.RankTag.size(), static_cast<size_t>(c.want) + 1);
    // Thirty riders and the unused index 0, whatever the number of horses.
    EXPECT_EQ(w.game.book.Jockeys.size(), 31u);
  }
}

TEST(LoadHorsesAndJockeys, ReadsEveryHorseAndThirtyJockeys) {
  StoreWorld w;
  w.files.files["tvhorses.dta"] = HorseLines(15);
  w.files.files["tvjocks.dta"] = JockeyLines(32);  // only the first 30 are read
  CountHorses(w.game.store, w.game.book);
  LoadHorsesAndJockeys(w.game.store, w.game.book);
  const HorseRecord& h = w.game.book.Horses[14];
  EXPECT_EQ(h.Name, "Horse 14");
  EXPECT_EQ(h.Speed, 51);
  EXPECT_EQ(h.WeatherPreference, 1);
  EXPECT_EQ(h.Wins, 14);
  EXPECT_EQ(h.Races, 28);
  EXPECT_EQ(w.game.book.Jockeys[30].Name, "Rider 30");
  EXPECT_EQ(w.game.book.Jockeys[30].Skill, -1);
  EXPECT_EQ(w.game.book.Jockeys[1].Skill, 0);
}

TEST(LoadHorsesAndJockeys, EmptyLastHorseLineStopsWithInputPastEnd) {
  StoreWorld w;
  // The count takes the empty line for a sixteenth horse, but the item reader skips empty lines.
  // The load therefore finds no item when it comes to horse 16.
  w.files.files["tvhorses.dta"] = HorseLines(15) + "\r\n";
  w.files.files["tvjocks.dta"] = JockeyLines(30);
  CountHorses(w.game.store, w.game.book);
  w.game.trap.marks.StepNumber = 90;
  // The visit's log entry for it: trapped_failures_test.
  EXPECT_EQ(test::FailureOf([&] { LoadHorsesAndJockeys(w.game.store, w.game.book); }),
            err::kInputPastEnd);
  EXPECT_EQ(w.game.trap.marks.LastFileName, "tvhorses.dta");
}

TEST(LoadHorsesAndJockeys, TooFewJockeysStopsWithInputPastEnd) {
  StoreWorld w;
  w.files.files["tvhorses.dta"] = HorseLines(15);
  w.files.files["tvjocks.dta"] = JockeyLines(29);
  CountHorses(w.game.store, w.game.book);
  w.game.trap.marks.StepNumber = 90;
  EXPECT_EQ(test::FailureOf([&] { LoadHorsesAndJockeys(w.game.store, w.game.book); }),
            err::kInputPastEnd);
  // Both lists fail with the same error number, so the marked name is what tells a short jockey
  // list from a short horse list.
  EXPECT_EQ(w.game.trap.marks.LastFileName, "tvjocks.dta");
}

TEST(SaveHorses, OneCrLfLinePerHorseThatLoadsBack) {
  StoreWorld w;
  // Bare line feeds and a name with a comma: the save must change the first and keep the second
  // inside its quotes. Horse 2 is not edited and must come through with the same values.
  w.files.files["tvhorses.dta"] = "\"Old\",50,0,0,0\n\"Older, Still\",49,-1,3,9\n";
  w.files.files["tvjocks.dta"] = JockeyLines(30);
  CountHorses(w.game.store, w.game.book);
  LoadHorsesAndJockeys(w.game.store, w.game.book);
  w.game.book.Horses[1].Wins = 2;
  w.game.book.Horses[1].Races = 5;
  SaveHorses(w.game.store, w.game.book);
  EXPECT_EQ(w.files.files["tvhorses.dta"], "\"Old\",50,0,2,5\r\n\"Older, Still\",49,-1,3,9\r\n");
}

TEST(SuppliedLists, HorsesAndJockeysLoadAndCoverEveryValue) {
  StoreWorld w;
  w.files.files["tvhorses.dta"] = Asset("tvhorses.dta");
  w.files.files["tvjocks.dta"] = Asset("tvjocks.dta");
  for (const char* f : {"tvhorses.dta", "tvjocks.dta"}) {
    const std::string& d = w.files.files[f];
    ASSERT_FALSE(d.empty()) << f;
    ASSERT_EQ(d.substr(d.size() - 2), "\r\n") << f;
    // Looks for a line feed without a carriage return before it, which the check of the last two
    // bytes would miss further up.
    for (size_t i = 0; i < d.size(); ++i)
      if (d[i] == '\n') {
        ASSERT_TRUE(i > 0 && d[i - 1] == '\r') << f << " at " << i;
      }
  }
  CountHorses(w.game.store, w.game.book);
  ASSERT_GE(w.game.book.HorseCount, 35);
  LoadHorsesAndJockeys(w.game.store, w.game.book);
  // The sets gather the values met. Comparing a whole set later shows both that no other value
  // occurs and that every allowed one is used at least once.
  std::set<int> speeds, likings, skills;
  std::set<std::string> names;
  bool long_name = false;
  for (int i = 1; i <= w.game.book.HorseCount; ++i) {
    const HorseRecord& h = w.game.book.Horses[static_cast<size_t>(i)];
    EXPECT_LE(h.Name.size(), 24u) << h.Name;
    EXPECT_FALSE(h.Name.empty());
    long_name |= h.Name.size() > 17;  // would run into the rankings' figures
    speeds.insert(h.Speed);
    likings.insert(h.WeatherPreference);
    EXPECT_LE(h.Wins, h.Races) << h.Name;
    names.insert(h.Name);
  }
  EXPECT_FALSE(long_name);
  EXPECT_EQ(speeds, (std::set<int>{49, 50, 51}));
  EXPECT_EQ(likings, (std::set<int>{-1, 0, 1}));
  EXPECT_EQ(names.size(), static_cast<size_t>(w.game.book.HorseCount));
  // The load stops after thirty riders and would not notice extra lines, so the file's own line
  // count is checked.
  EXPECT_EQ(SplitLines(w.files.files["tvjocks.dta"]).size(), 30u);
  for (int i = 1; i <= JockeyCount; ++i) {
    const JockeyRecord& j = w.game.book.Jockeys[static_cast<size_t>(i)];
    EXPECT_FALSE(j.Name.empty());
    EXPECT_LE(j.Name.size(), 24u) << j.Name;
    skills.insert(j.Skill);
    // Goes into the set that already holds the horses' names, so the final size also shows that no
    // rider shares a name with a horse.
    names.insert(j.Name);
  }
  EXPECT_EQ(skills, (std::set<int>{-1, 0, 1}));
  EXPECT_EQ(names.size(), static_cast<size_t>(w.game.book.HorseCount + JockeyCount));
}

}  // namespace
}  // namespace tv
