// A bet through the real program: a local game under tmux, the betting
// window from the main menu, the record checked in tvplayer.dta.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/game_files.h"
#include "support/e2e.h"

namespace tv::test {
namespace {

// Columns `from`.. (from 1) of a row as the terminal shows it (UTF-8, one
// character per column), `count` of them or to the end.
std::string Columns(const std::string& row, int from, int count = 200) {
  std::string out;
  int col = 0;
  for (size_t i = 0; i < row.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(row[i]);
    if ((b & 0xC0) != 0x80) ++col;
    if (col >= from && col < from + count) out += row[i];
  }
  return out;
}

class BettingEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    if (FaketimeLibrary().empty()) GTEST_FAIL() << "libfaketime is not installed (Debian package faketime)";
    dir_.PrepareTestGame();
    dir_.Write("doorctrl.ini",
               "com=1\r\naddress=3f8\r\nirq=4\r\ndte=connect rate\r\ncomdriver=fossil\r\n"
               "initfossil=true\r\nflowcontrol=cts\r\n");
    // Not due before the 23rd; gate line i holds horse 41 - i, so gate 3
    // of race 2 (line 8) runs horse 33.
    std::string setup = "\"Sam Smith\",\"$ 5000\",1223,0,1\r\n";
    for (int i = 1; i <= 15; ++i)
      setup += std::to_string(41 - i) + "," + std::to_string(i) + ",5\r\n";
    dir_.Write("tvsetup.dta", setup);
  }

  std::vector<PlayerRecord> Players() const {
    const std::string data = dir_.Read("tvplayer.dta");
    std::vector<PlayerRecord> out;
    for (size_t at = 0; at + 128 <= data.size(); at += 128)
      out.push_back(DecodePlayer(data.substr(at, 128)));
    return out;
  }

  GameDir dir_;
};

TEST_F(BettingEndToEnd, HundredOnGateThreeOfRaceTwo) {
  TmuxGame t(dir_.path(), {"LOCAL"}, FakeTimeEnv("2026-12-22 12:00:00"));
  ASSERT_TRUE(t.WaitFor("FIRST and LAST")) << t.Screen();
  t.SendText("jim bond");
  t.SendKey("Enter");
  ASSERT_TRUE(t.WaitFor("Press a key")) << t.Screen();
  t.SendText(" ");
  ASSERT_TRUE(t.WaitFor("Main Menu")) << t.Screen();

  t.SendText("b");
  ASSERT_TRUE(t.WaitFor("Betting Window")) << t.Screen();
  t.SendText("2");
  ASSERT_TRUE(t.WaitFor("Race 2 Window")) << t.Screen();
  EXPECT_EQ(Columns(t.Row(8), 30), " 3     Clockwork Sparrow         5:1");
  t.SendText("3");
  ASSERT_TRUE(t.WaitFor("Betting on Clockwork Sparrow. Correct? (Y/n)")) << t.Screen();
  t.SendText("y");
  ASSERT_TRUE(t.WaitFor("Place your bet (zero aborts) :")) << t.Screen();
  t.SendText("100");
  t.SendKey("Enter");
  ASSERT_TRUE(t.WaitFor("You wish to bet $100, correct? (Y/n)")) << t.Screen();
  t.SendText("y");
  ASSERT_TRUE(t.WaitFor("Betting Window")) << t.Screen();
  ASSERT_TRUE(t.WaitFor("Clockwork Sparrow")) << t.Screen();
  // The player box: purse, then the stake and horse of race 2.
  EXPECT_EQ(Columns(t.Row(18), 41, 10), "       400") << t.Screen();
  EXPECT_EQ(Columns(t.Row(21), 43, 5), "  100") << t.Screen();
  EXPECT_EQ(Columns(t.Row(21), 56), "Clockwork Sparrow") << t.Screen();

  const std::vector<PlayerRecord> players = Players();
  ASSERT_EQ(players.size(), 1u);
  EXPECT_EQ(TrimRight(players[0].Name), "Jim Bond");
  EXPECT_EQ(players[0].Purse, 400);
  EXPECT_EQ(players[0].BetAmount[2], 100);
  EXPECT_EQ(players[0].BetHorse[2], 33);  // the horse, not the gate

  // A second bet on race 2 is refused.
  t.SendText("2");
  ASSERT_TRUE(t.WaitFor("Sorry, no refunds!")) << t.Screen();
  EXPECT_NE(t.Screen().find("Your bet has been recorded for race 2!"), std::string::npos);
  t.Terminate();
  EXPECT_TRUE(t.WaitExit());
  EXPECT_EQ(t.ExitStatus(), 0);
  EXPECT_EQ(Players()[0].Purse, 400);
}

}  // namespace
}  // namespace tv::test
