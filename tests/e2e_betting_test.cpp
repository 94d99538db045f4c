// A bet through the real program: a local game under tmux, the betting
// window from the main menu, the record checked in tvplayer.dta.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/money_date.h"
#include "data/game_files.h"
#include "support/e2e.h"
#include "support/fault_e2e.h"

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
    REQUIRE_FAKETIME();
    dir_.PrepareTestGame();
    dir_.WritePortFile();
    dir_.WriteSetupDueOn23rd();
  }

  std::vector<PlayerRecord> Players() const { return PlayersOf(dir_.Read("tvplayer.dta")); }

  GameDir dir_;
};

TEST_F(BettingEndToEnd, HundredOnGateThreeOfRaceTwo) {
  TmuxGame t(dir_.path(), {"LOCAL"}, FakeTimeEnv("2026-12-22 12:00:00"));
  ASSERT_TRUE(SignInToMenu(t, "jim bond"));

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

// Two nodes whose callers signed in before the race day ran (the nightly
// event ran it meanwhile): both boxes show what the file holds after it, a
// new bet on race 1 is taken on both and box and file agree; a bet offered
// before the race day ran and confirmed after it is refused, its stake kept.
class TwoNodesEndToEnd : public BettingEndToEnd {
 protected:
  std::unique_ptr<TmuxGame> SignIn(const std::string& name) {
    return LocalGameAtMenu(dir_.path(), name);
  }
  // Gate 1's horse, the stake and its confirmation, up to the last "y".
  void OfferBet(TmuxGame& t, const std::string& race, const std::string& stake) {
    ASSERT_TRUE(::tv::test::OfferBet(t, race, "1", stake));
  }
  // The nightly event runs the race day now due (the 22nd is made due).
  void RunRaceDayElsewhere() {
    std::string setup = dir_.Read("tvsetup.dta");
    setup.replace(setup.find(",1223,"), 6, ",1222,");
    dir_.Write("tvsetup.dta", setup);
    const std::string cmd = "cd '" + dir_.path() + "' && setsid -w env LD_PRELOAD='" +
                            FaketimeLibrary() + "' FAKETIME='@2026-12-22 12:00:05' '" +
                            TROTVANE_BINARY + "' RACEDAY < /dev/null > event.out 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ASSERT_NE(dir_.Read("event.out").find("Race day run."), std::string::npos)
        << dir_.Read("event.out");
  }
};

TEST_F(TwoNodesEndToEnd, BoxesAndBetsFollowARaceDayRunElsewhere) {
  auto a = SignIn("ann lee");
  auto b = SignIn("bob ray");
  OfferBet(*a, "1", "100");
  a->SendText("y");
  ASSERT_TRUE(a->WaitFor("Betting Window")) << a->Screen();
  a->SendText("q");
  ASSERT_TRUE(a->WaitFor("Main Menu")) << a->Screen();
  OfferBet(*b, "2", "50");  // confirmed only after the race day ran
  RunRaceDayElsewhere();
  std::vector<PlayerRecord> players = Players();
  ASSERT_EQ(players.size(), 2u);
  const int32_t ann_paid = players[0].Purse;
  EXPECT_EQ(players[0].LastBetAmount[1], 100);
  EXPECT_EQ(players[1].Purse, 500);

  b->SendText("y");
  ASSERT_TRUE(b->WaitFor("The races were run meanwhile: no bet, your money stays.")) << b->Screen();
  ASSERT_TRUE(b->WaitFor("Main Menu")) << b->Screen();
  EXPECT_EQ(Players()[1].Purse, 500);
  EXPECT_EQ(Players()[1].BetAmount[2], 0);

  // Ann's screen is redrawn whole after a feature: the box shows the paid
  // purse and no wagers.
  a->SendText("d");
  ASSERT_TRUE(a->WaitFor("Horse Rankings")) << a->Screen();
  a->SendText("q");
  ASSERT_TRUE(a->WaitFor("Main Menu")) << a->Screen();
  EXPECT_EQ(Columns(a->Row(18), 41, 10), FormatMoney(ann_paid)) << a->Screen();
  EXPECT_EQ(Columns(a->Row(20), 43, 5), "    0") << a->Screen();

  // A bet on race 1 of the new race day is taken on both nodes.
  for (TmuxGame* t : {a.get(), b.get()}) {
    OfferBet(*t, "1", "20");
    t->SendText("y");
    ASSERT_TRUE(t->WaitFor("Betting Window")) << t->Screen();
  }
  players = Players();
  EXPECT_EQ(players[0].BetAmount[1], 20);
  EXPECT_EQ(players[0].Purse, ann_paid - 20);
  EXPECT_EQ(players[1].BetAmount[1], 20);
  EXPECT_EQ(players[1].Purse, 480);
  EXPECT_EQ(Columns(a->Row(18), 41, 10), FormatMoney(ann_paid - 20)) << a->Screen();
  EXPECT_EQ(Columns(b->Row(18), 41, 10), FormatMoney(480)) << b->Screen();
  for (TmuxGame* t : {a.get(), b.get()}) {
    t->Terminate();
    EXPECT_TRUE(t->WaitExit());
  }
}

}  // namespace
}  // namespace tv::test
