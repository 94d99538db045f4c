/*
 * Checks the Horse Reviews screens by comparing everything the port sent with strings built here,
 * byte for byte, so order, positions and screen clears all count. The fixture fills a small race
 * book, Run types a whole key sequence and returns the output, and Choice, Race, Page and Prompt
 * build what should appear. The last tests feed odds through the set-up file and call RaceSelector
 * on its own.
 */
#include <gtest/gtest.h>

#include <string>

#include "data/game_files.h"
#include "features/features.h"
#include "support/ansi_bytes.h"
#include "support/line_world.h"

namespace tv {
namespace {

using namespace test::ansi;

std::string Choice() {
  std::string s = Clear(3) + G + At(3, 43) + "Horse Reviews";
  for (int r = 1; r <= 3; ++r) s += G + At(4 + r, 45) + "Race [" + W + std::to_string(r) + G + "]";
  return s + G + At(9, 40) + "[" + W + "Q" + G + "]uit to Main Menu";
}
// Gate 1 has nothing before it and gate 5 nothing after it, so each drops one choice; gates 2 to 4
// show all three. The start column and the case of the letters differ between the forms and are
// compared too.
std::string Prompt(int gate) {
  if (gate == 1) return At(12, 42) + G + "[" + W + "N" + G + "]ext or [" + W + "q" + G + "]uit";
  if (gate == 5) return At(12, 40) + G + "[" + W + "p" + G + "]revious or [" + W + "Q" + G + "]uit";
  return At(12, 37) + G + "[" + W + "N" + G + "]ext [" + W + "p" + G + "]revious, or [" + W + "q" +
         G + "]uit";
}

class HorseReviewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    w.MakeRemote(1);
    test::LineParts& g = w.game;
    g.book.HorseCount = 15;
    // Races, gates, horses and jockeys count from 1, so 15 horses need 16 places and 30 jockeys
    // need 31; place 0 stays unfilled.
    g.book.Horses.resize(16);
    g.book.Jockeys.resize(31);
    for (int i = 1; i <= 15; ++i) g.book.Horses[i] = {"Horse" + std::to_string(i), 50, 0, 1, 2};
    for (int i = 1; i <= 30; ++i) g.book.Jockeys[i] = {"Jockey" + std::to_string(i), 0};
    for (int r = 1; r <= 3; ++r)
      for (int gate = 1; gate <= 5; ++gate)
        g.book.RaceDay.Gates[r][gate] = {5 * (r - 1) + gate, 10 * (r - 1) + gate, gate + 1};
  }
  // Gate g of race r as the page shows it, from the tables.
  std::string Page(int r, int gate) {
    // Read from the book at call time, so a test that changes the tables must do so before it
    // builds the page it expects.
    const GateEntry& e = w.game.book.RaceDay.Gates[r][gate];
    const HorseRecord& h = w.game.book.Horses[e.HorseIndex];
    const JockeyRecord& j = w.game.book.Jockeys[e.JockeyIndex];
    return G + At(5, 24) + "Gate " + std::to_string(gate) + ": " + W + h.Name + G + " " +
           Speed(h.Speed) + G + At(6, 32) + Weather(h.WeatherPreference) + G + At(7, 32) +
           "Record at this track:" + Y + " " + std::to_string(h.Wins) + G + " wins in" + Y + " " +
           std::to_string(h.Races) + G + " races." + G + At(8, 32) +
           "The jockey for this horse is " + C + At(9, 32) + j.Name + G + ", " + Skill(j.Skill) +
           G + At(10, 32) + "The bookies place" + Y + " " + std::to_string(e.Odds) + ":1 " + G +
           "odds on this duo." + Prompt(gate);
  }
  // Covers just the values 49 to 51: any other number falls to the last phrase here, while the
  // game has a separate text for those. EveryPhrase therefore spells its phrases out, and the
  // weather and skill helpers have the same limit.
  static std::string Speed(int s) {
    return s == 51   ? "is a fairly fast horse,"
           : s == 50 ? "is an average runner,"
                     : "runs slower than average,";
  }
  static std::string Weather(int p) {
    return p == -1  ? "and runs better on wet tracks."
           : p == 0 ? "and runs well in any weather."
                    : "and runs better on a dry track.";
  }
  static std::string Skill(int s) {
    return s == -1  ? "a new-comer to racing."
           : s == 0 ? "an experienced jockey."
                    : "a very skillful jockey.";
  }
  std::string Race(int r) { return Clear(5) + Y + At(4, 46) + "Race  " + std::to_string(r); }

  std::string Run(const std::string& keys) {
    // Drops the output of an earlier run, so one test can call Run several times. The keys must
    // end with a quit at the race choice, as that is what makes HorseReviews return.
    w.port->sent.clear();
    w.port->Type(keys);
    HorseReviews(w.game.line, w.game.book);
    return w.port->sent;
  }

  test::LineWorld w;
};

TEST_F(HorseReviewsTest, ChoosePageAndQuit) {
  // "x" at the race choice and "z" on a page are passed over silently.
  EXPECT_EQ(Run("x2zqq"), Choice() + Race(2) + Page(2, 1) + Clear(5) + Choice());
}

TEST_F(HorseReviewsTest, PagingKeys) {
  // The 3 opens gate 1; n, 6, Enter and N then lead to gates 2, 3, 4 and 5. The next N leaves the
  // paging and Q leaves the race choice.
  const std::string one_to_five = Race(3) + Page(3, 1) + Clear(5) + Page(3, 2) + Clear(5) +
                                  Page(3, 3) + Clear(5) + Page(3, 4) + Clear(5) + Page(3, 5);
  // N, 6 and Enter go on, P and 4 go back, in either case; Next on gate 5
  // and Previous on gate 1 end the paging without clearing.
  EXPECT_EQ(Run("3n6\rN"
                "N"
                "Q"),
            Choice() + one_to_five + Choice());
  // The p on gate 1 goes straight back to the race choice, so no Clear(5) stands between the page
  // and the choice.
  EXPECT_EQ(Run("1p"
                "q"),
            Choice() + Race(1) + Page(1, 1) + Choice());
  EXPECT_EQ(
      Run("2n4P"
          "Q"),
      Choice() + Race(2) + Page(2, 1) + Clear(5) + Page(2, 2) + Clear(5) + Page(2, 1) + Choice());
}

TEST_F(HorseReviewsTest, EveryPhrase) {
  struct Case {
    int speed, weather, skill;
    std::string row5_tail, row6, row9_tail;
  };
  // The first three rows take each known value once. The last two go outside the range on both
  // sides: speed 52 or 0 and weather 2 or -2 get the fallback texts, and skill 5 leaves nothing
  // after the comma.
  const Case cases[] = {
      {51, -1, -1, "is a fairly fast horse,", "and runs better on wet tracks.",
       "a new-comer to racing."},
      {50, 0, 0, "is an average runner,", "and runs well in any weather.",
       "an experienced jockey."},
      {49, 1, 1, "runs slower than average,", "and runs better on a dry track.",
       "a very skillful jockey."},
      {52, 2, 5, "has no recorded speed,", "weather effect is unknown for this horse.", ""},
      {0, -2, -1, "has no recorded speed,", "weather effect is unknown for this horse.",
       "a new-comer to racing."},
  };
  for (const Case& c : cases) {
    test::LineParts& g = w.game;
    // Race 1, gate 1 points at horse 1 and jockey 1, which each case overwrites. The odds stay as
    // set up, which is why the page ends with 2:1.
    const GateEntry& e = g.book.RaceDay.Gates[1][1];
    g.book.Horses[e.HorseIndex] = {"Copper Lantern", static_cast<int16_t>(c.speed),
                                   static_cast<int16_t>(c.weather), 3, 7};
    g.book.Jockeys[e.JockeyIndex] = {"Nell Oduya", static_cast<int16_t>(c.skill)};
    const std::string sent = Run("1qq");
    const std::string page =
        G + At(5, 24) + "Gate 1: " + W + "Copper Lantern" + G + " " + c.row5_tail + G + At(6, 32) +
        c.row6 + G + At(7, 32) + "Record at this track:" + Y + " 3" + G + " wins in" + Y + " 7" +
        G + " races." + G + At(8, 32) + "The jockey for this horse is " + C + At(9, 32) +
        "Nell Oduya" + G + ", " + c.row9_tail + G + At(10, 32) + "The bookies place" + Y + " 2:1 " +
        G + "odds on this duo." + Prompt(1);
    EXPECT_EQ(sent, Choice() + Race(1) + page + Clear(5) + Choice()) << c.speed;
  }
}

TEST_F(HorseReviewsTest, NoRacesAndHalfwayOddsFromTheFile) {
  // Odds stored as fractions go to the even neighbour.
  std::string setup = "\"Ann Lee\",\"$ 5000\",1005,0,1\r\n";
  // One value per gate, the same in all three races. 4.5 becomes 4, 5.5 becomes 6 and 2.5 becomes
  // 2, so neither plain rounding up nor cutting off the fraction would pass.
  const char* odds[] = {"4.5", "5.5", "2.5", "3", "30"};
  for (int r = 1; r <= 3; ++r)
    for (int gate = 1; gate <= 5; ++gate)
      setup += std::to_string(5 * (r - 1) + gate) + "," + std::to_string(gate) + "," +
               odds[gate - 1] + "\r\n";
  w.files.files["tvsetup.dta"] = setup;
  // Replaces the gates from SetUp with those of the file; the horses and jockeys stay.
  LoadRaceDaySetup(w.game.store, w.game.book);
  w.game.book.Horses[1] = {"Rookie", 50, 0, 0, 0};
  // Shows gates 1 to 3 of race 1, then quits the page and the race choice.
  const std::string sent = Run("1nnqq");
  EXPECT_NE(sent.find("Record at this track:" + Y + " 0" + G + " wins in" + Y + " 0" + G),
            std::string::npos);
  const char* shown[] = {" 4:1 ", " 6:1 ", " 2:1 "};
  size_t from = 0;
  for (const char* s : shown) {
    // Each search starts where the last match was found, so the odds must appear in gate order.
    // After a miss, the later searches fail as well.
    from = sent.find("The bookies place" + Y + s, from);
    EXPECT_NE(from, std::string::npos) << s;
  }
}

TEST_F(HorseReviewsTest, RaceSelectorForOtherFeatures) {
  // RaceSelector draws neither the clear nor the title, so both are cut from the front of the full
  // screen by length.
  const std::string menu_only =
      Choice().substr(Clear(3).size() + (G + At(3, 43) + "Horse Reviews").size());
  // Keys that are not a choice, such as a, Enter and 9, are skipped without output, so the menu is
  // sent once whatever was typed. Quitting gives 0, which is no race number.
  const std::pair<std::string, int> cases[] = {
      {"1", 1}, {"a2", 2}, {"\r3", 3}, {"q", 0}, {"9Q", 0}};
  for (const auto& [keys, race] : cases) {
    w.port->sent.clear();
    w.port->Type(keys);
    EXPECT_EQ(RaceSelector(w.game.line), race) << keys;
    EXPECT_EQ(w.port->sent, menu_only) << keys;
  }
}

}  // namespace
}  // namespace tv
