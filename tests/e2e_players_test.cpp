// The sysop's PLAYERS changes made with the real program while callers on
// two other nodes are signed in and betting: every visit and every change
// ends with each record whole, each one holding what its own writer put in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/text.h"
#include "data/game_files.h"
#include "support/e2e.h"

namespace tv::test {
namespace {

PlayerRecord Player(const std::string& name, int32_t purse, int race, int horse, int stake) {
  PlayerRecord p;
  p.Name = NameField(name);
  p.Purse = purse;
  p.ActiveFlag = 1;
  p.BetAmount[static_cast<size_t>(race)] = static_cast<int16_t>(stake);
  p.BetHorse[static_cast<size_t>(race)] = static_cast<int16_t>(horse);
  return p;
}

class PlayersWhileCallersPlay : public testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_FAKETIME();
    dir_.PrepareTestGame();
    dir_.WritePortFile();
    dir_.WriteSetupDueOn23rd();
    // No race day run yet: the results a new game starts with.
    for (const char* name : {"tvresult.rc1", "tvresult.rc2", "tvresult.rc3"})
      dir_.Write(name, "0,0,0,0\r\n0,0,0,0\r\n0,0,0,0\r\n0,0,0,0\r\n0,0,0,0\r\n");
    dir_.Write("tvplayer.dta", EncodePlayer(Player("Ann Lee", 900, 1, 38, 100)) +
                                   EncodePlayer(Player("Bob Ray", 40, 3, 27, 10)));
  }

  std::unique_ptr<TmuxGame> SignIn(const std::string& name) {
    return LocalGameAtMenu(dir_.path(), name);
  }

  // Gate 3 of `race` for `stake`, confirmed, back at the main menu.
  static void Bet(TmuxGame& t, const std::string& race, const std::string& stake) {
    ASSERT_TRUE(OfferBet(t, race, "3", stake));
    t.SendText("y");
    // The wager in the caller's box, then back to the main menu.
    ASSERT_TRUE(t.WaitFor(" " + stake + "   on")) << t.Screen();
    t.SendText("q");
    ASSERT_TRUE(t.WaitFor("Main Menu")) << t.Screen();
  }

  // The program run as the sysop runs it, in the game directory: its exit
  // status, standard output in `out`.
  int Sysop(const std::string& words, std::string& out) const {
    const std::string file = dir_.Path("sysop.out");
    const std::string command =
        "cd '" + dir_.path() + "' && '" + TROTVANE_BINARY + "' " + words + " > '" + file + "' 2>&1";
    const int status = std::system(command.c_str());
    out = dir_.Read("sysop.out");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::vector<PlayerRecord> Players() const {
    const std::string data = dir_.Read("tvplayer.dta");
    EXPECT_EQ(data.size() % PlayerRecordSize, 0u) << "a partial record";
    std::vector<PlayerRecord> out;
    for (size_t at = 0; at + PlayerRecordSize <= data.size(); at += PlayerRecordSize)
      out.push_back(DecodePlayer(std::string_view(data).substr(at, PlayerRecordSize)));
    return out;
  }

  GameDir dir_;
};

TEST_F(PlayersWhileCallersPlay, RenamesAndAPurseBetweenTheirBetsLeaveEveryRecordWhole) {
  std::unique_ptr<TmuxGame> cy = SignIn("cy long");
  std::unique_ptr<TmuxGame> dee = SignIn("dee park");
  if (HasFatalFailure()) return;

  std::string out;
  EXPECT_EQ(Sysop("PLAYERS rename 'Ann Lee' 'Ann Ray'", out), 0) << out;
  Bet(*cy, "2", "100");
  if (HasFatalFailure()) return;
  EXPECT_EQ(Sysop("PLAYERS purse 'Bob Ray' 750", out), 0) << out;
  Bet(*dee, "1", "60");
  if (HasFatalFailure()) return;
  EXPECT_EQ(Sysop("PLAYERS rename 'Bob Ray' 'Robert Ray'", out), 0) << out;
  Bet(*cy, "3", "25");
  if (HasFatalFailure()) return;

  for (TmuxGame* t : {cy.get(), dee.get()}) {
    t->Terminate();
    EXPECT_TRUE(t->WaitExit());
    EXPECT_EQ(t->ExitStatus(), 0);
  }

  const std::vector<PlayerRecord> p = Players();
  ASSERT_EQ(p.size(), 4u);
  for (const PlayerRecord& r : p) {
    EXPECT_EQ(r.Signature[0], 240) << r.Name;
    EXPECT_EQ(r.Signature[1], 253) << r.Name;
  }
  // The renamed records keep purse and bets; the callers' bets are theirs.
  EXPECT_EQ(TrimRight(p[0].Name), "Ann Ray");
  EXPECT_EQ(p[0].Purse, 900);
  EXPECT_EQ(p[0].BetAmount[1], 100);
  EXPECT_EQ(p[0].BetHorse[1], 38);
  EXPECT_EQ(TrimRight(p[1].Name), "Robert Ray");
  EXPECT_EQ(p[1].Purse, 750);
  EXPECT_EQ(p[1].BetAmount[3], 10);
  EXPECT_EQ(TrimRight(p[2].Name), "Cy Long");
  EXPECT_EQ(p[2].Purse, 375);
  EXPECT_EQ(p[2].BetAmount[2], 100);
  EXPECT_EQ(p[2].BetAmount[3], 25);
  EXPECT_EQ(TrimRight(p[3].Name), "Dee Park");
  EXPECT_EQ(p[3].Purse, 440);
  EXPECT_EQ(p[3].BetAmount[1], 60);

  EXPECT_EQ(Sysop("CHECK", out), 0) << out;
  EXPECT_EQ(out, "All game files are whole.\n");
  // Only the notes of the changes are in the log: no visit failed.
  const std::string log = dir_.Read("tverror.log");
  EXPECT_EQ(log.find("occured at program counter"), std::string::npos) << log;
  EXPECT_NE(log.find("Player renamed by the sysop: tvplayer.dta record 2, Bob Ray to Robert Ray"),
            std::string::npos)
      << log;
}

// A caller the sysop renames between two bets goes on under the new name:
// one record, the money taken once. A caller deleted between two bets has
// the second refused and is told, and no record comes back under the old
// name.
TEST_F(PlayersWhileCallersPlay, ACallerRenamedOrDeletedInTheGameHasOneRecordAndItsMoneyOnce) {
  std::unique_ptr<TmuxGame> cy = SignIn("cy long");
  std::unique_ptr<TmuxGame> dee = SignIn("dee park");
  if (HasFatalFailure()) return;

  std::string out;
  Bet(*cy, "1", "100");
  Bet(*dee, "1", "60");
  if (HasFatalFailure()) return;
  EXPECT_EQ(Sysop("PLAYERS rename 'Cy Long' 'Cy Lang'", out), 0) << out;
  Bet(*cy, "2", "25");
  if (HasFatalFailure()) return;

  ASSERT_TRUE(OfferBet(*dee, "2", "3", "40"));
  EXPECT_EQ(Sysop("PLAYERS delete 'Dee Park'", out), 0) << out;
  dee->SendText("y");
  EXPECT_TRUE(dee->WaitFor("The sysop has deleted your player: no more bets.")) << dee->Screen();
  EXPECT_TRUE(dee->WaitFor("Main Menu")) << dee->Screen();
  // Back to the window: told again, no race offered.
  dee->SendText("b");
  EXPECT_TRUE(dee->WaitFor("The sysop has deleted your player: no more bets.")) << dee->Screen();
  EXPECT_TRUE(dee->WaitFor("Main Menu")) << dee->Screen();

  for (TmuxGame* t : {cy.get(), dee.get()}) {
    t->Terminate();
    EXPECT_TRUE(t->WaitExit());
    EXPECT_EQ(t->ExitStatus(), 0);
  }

  const std::vector<PlayerRecord> p = Players();
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(TrimRight(p[2].Name), "Cy Lang");
  EXPECT_EQ(p[2].Purse, 375);
  EXPECT_EQ(p[2].BetAmount[1], 100);
  EXPECT_EQ(p[2].BetAmount[2], 25);
  EXPECT_EQ(TrimRight(p[3].Name), "");
  EXPECT_EQ(p[3].Purse, 0);
  EXPECT_EQ(p[3].BetAmount[1], 0);
  EXPECT_EQ(p[3].BetAmount[2], 0);
  EXPECT_EQ(Sysop("CHECK", out), 0) << out;
}

}  // namespace
}  // namespace tv::test
