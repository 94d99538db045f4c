/*
 * Runs the month-end rollover in a test world and checks what it leaves behind: the purse listing,
 * the kept player records, the caller's place among them and the horses' totals. Some tests call
 * the rollover directly and look at the game's state afterwards; others save the setup with the
 * month-end flag set and let a whole run reach it. The expected values hang together, because
 * dropping a record moves those behind it forward.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/game_files.h"
#include "raceday/raceday.h"
#include "raceday_world.h"

namespace tv {
namespace {

using test::Player;
using test::RaceDayWorld;

// Four records in a fixed order, one for each reason to be kept or dropped: Bea has bets, Ivo has
// none, Jim has none but is the caller, and Lea has only a last bet.
struct MonthEnd : ::testing::Test {
  RaceDayWorld w;
  void SetUp() override {
    PlayerRecord bettor = Player("Bea Bettor", 1480, 1);
    bettor.LastBetAmount[2] = 40;
    bettor.LastBetHorse[2] = 7;
    bettor.BetAmount[4] = 3;  // reserved elements ride along
    PlayerRecord idle = Player("Ivo Idle", 2210, 1);
    PlayerRecord caller = Player("Jim Mack", 75, 0);
    PlayerRecord late = Player("Lea Late", 610, 0);
    late.LastBetAmount[3] = 5;
    w.SavePlayers({bettor, idle, caller, late});
  }
};

TEST_F(MonthEnd, ListsEveryPurseThenKeepsTheBettorsAndTheCaller) {
  w.game.book.RaceDay.MonthEndFlag = 2;
  MonthEndRollover(w.game.call, w.game.store, w.game.book, w.game.players);
  const std::string crlf = "\r\n";
  // The listing shows purses as they stood before the reset, and Ivo too, who is then dropped.
  // Names are filled with dots to 26 columns and amounts right-aligned in 10.
  EXPECT_EQ(w.files.files["tvfinal.txt"],
            std::string(24, ' ') + "T R O T V A N E" + crlf + crlf + std::string(15, ' ') +
                "Player Purse Listing For Month Ending 12-22-2026" + crlf + crlf +
                std::string(20, ' ') + "Bea Bettor................ $     1,480" + crlf +
                std::string(20, ' ') + "Ivo Idle.................. $     2,210" + crlf +
                std::string(20, ' ') + "Jim Mack.................. $        75" + crlf +
                std::string(20, ' ') + "Lea Late.................. $       610" + crlf);
  const std::vector<PlayerRecord> kept = w.Players();
  // Only Ivo goes. Lea's single LastBetAmount entry is enough to keep her.
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(TrimRight(kept[0].Name), "Bea Bettor");
  EXPECT_EQ(TrimRight(kept[1].Name), "Jim Mack");
  EXPECT_EQ(TrimRight(kept[2].Name), "Lea Late");
  // The purse becomes 500 whether it was higher (1,480) or lower (75).
  for (const PlayerRecord& p : kept) EXPECT_EQ(p.Purse, 500);
  EXPECT_EQ(kept[0].LastBetAmount[2], 40);
  EXPECT_EQ(kept[0].LastBetHorse[2], 7);
  EXPECT_EQ(kept[0].BetAmount[4], 3);
  EXPECT_EQ(kept[0].ActiveFlag, 0);
  EXPECT_EQ(kept[1].ActiveFlag, 1);
  // Jim was saved as record 3; with Ivo gone he is record 2, and the caller's number must follow.
  EXPECT_EQ(w.game.players.MyRecordNumber, 2);
  EXPECT_EQ(w.game.players.PlayerCount, 3);
  ASSERT_EQ(w.game.players.Standings.size(), 1u);
  EXPECT_EQ(w.game.players.Standings[0].Worth, 500);
  EXPECT_EQ(w.game.players.ActiveCount, 1);
}

// A record with a blank name (a damaged one, or written by hand) is listed
// as blank and kept like any other; it fails nothing.
TEST(MonthEndBlankName, IsListedAndKeptLikeAnyOtherRecord) {
  RaceDayWorld w;
  PlayerRecord blank = Player("", 320);
  blank.BetAmount[1] = 10;
  blank.BetHorse[1] = 3;
  w.SavePlayers({blank, Player("Jim Mack", 75)});
  w.SaveSetup();
  w.game.book.RaceDay.MonthEndFlag = 2;
  w.SaveSetup();
  w.Run();
  EXPECT_NE(w.files.files["tvfinal.txt"].find(std::string(20, ' ') + std::string(26, '.') + " $"),
            std::string::npos);
  const std::vector<PlayerRecord> kept = w.Players();
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].Name, std::string(25, ' '));
  EXPECT_EQ(kept[0].Purse, 500);
}

// A drop file may name nobody: the caller is then the blank-named record,
// kept through the month end and read back after it like any other.
TEST(MonthEndBlankName, ABlankNamedCallerKeepsTheBlankRecord) {
  RaceDayWorld w;
  w.SavePlayers({Player("Bea Bettor", 900), Player("", 40)});
  w.game.call.CallerName = std::string(NameWidth, ' ');
  SignInPlayer(w.game.store, w.game.players, w.game.call.CallerName);
  ASSERT_EQ(w.game.players.MyRecordNumber, 2);
  w.game.book.RaceDay.MonthEndFlag = 2;
  w.SaveSetup();
  w.Run();
  // Bea has no bet and is dropped, so the caller's blank record moves from 2 to 1.
  ASSERT_EQ(w.game.players.MyRecordNumber, 1);
  const PlayerRecord me = ReadPlayer(w.game.store, w.game.players.MyRecordNumber);
  EXPECT_EQ(me.Name, std::string(NameWidth, ' '));
  EXPECT_EQ(me.Purse, 500);
}

TEST_F(MonthEnd, OnlyTheFirstRaceDayOfAYearResetsTheHorses) {
  struct Case {
    int flag;
    bool reset;
  };
  for (const Case c : {Case{2, false}, Case{1, true}}) {
    SCOPED_TRACE(c.flag);
    // A new world for each flag, so that one rollover's reset can't show in the other case.
    RaceDayWorld fresh;
    fresh.game.book.RaceDay.MonthEndFlag = c.flag;
    MonthEndRollover(fresh.game.call, fresh.game.store, fresh.game.book, fresh.game.players);
    // Loaded again from the store, so the sums reflect what the rollover left there.
    LoadHorsesAndJockeys(fresh.game.store, fresh.game.book);
    int wins = 0, races = 0;
    // Horses are counted from 1; element 0 is passed over.
    for (size_t i = 1; i < fresh.game.book.Horses.size(); ++i) {
      wins += fresh.game.book.Horses[i].Wins;
      races += fresh.game.book.Horses[i].Races;
    }
    EXPECT_EQ(wins == 0 && races == 0, c.reset);
  }
}

}  // namespace
}  // namespace tv
