// Race days through the real program: a local game under tmux on a faked
// date, in a game directory whose race day is due.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/money_date.h"
#include "data/game_files.h"
#include "support/e2e.h"
#include "support/fault_e2e.h"

namespace tv::test {
namespace {

PlayerRecord Record(const std::string& name, int32_t purse, int stake = 0, int horse = 0) {
  PlayerRecord p;
  p.Name = NameField(name);
  p.Purse = purse;
  p.ActiveFlag = 1;
  p.BetAmount[1] = static_cast<int16_t>(stake);
  p.BetHorse[1] = static_cast<int16_t>(horse);
  return p;
}

// The result lines of race r: finish horse, gate horse, score, odds.
std::vector<std::vector<int>> Results(const GameDir& dir, int race) {
  return ResultRows(dir.Read("tvresult.rc" + std::to_string(race)));
}

// Purse after race 1 paid a bet of `stake` on `horse` once.
int32_t PaidOnce(const GameDir& dir, int32_t purse, int stake, int horse) {
  const auto lines = Results(dir, 1);
  int odds = 0;
  for (const auto& l : lines)
    if (l[1] == horse) odds = l[3];
  for (int place = 1; place <= 3; ++place)
    if (lines[static_cast<size_t>(place - 1)][0] == horse)
      return static_cast<int32_t>(RoundHalfEven(purse + stake * odds /
                                                            (place == 1   ? 1.0
                                                             : place == 2 ? 2.0
                                                                          : 4.0)));
  return purse;
}

std::vector<PlayerRecord> Players(const GameDir& dir) {
  const std::string data = dir.Read("tvplayer.dta");
  std::vector<PlayerRecord> out;
  for (size_t at = 0; at + 128 <= data.size(); at += 128)
    out.push_back(DecodePlayer(data.substr(at, 128)));
  return out;
}

class RaceDayEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_FAKETIME();
    dir_.PrepareTestGame();
    dir_.WritePortFile();
  }
  // Race r gate g holds horse 5(r-1)+g at odds 2+g.
  void DueRaceDay(int mmdd, int month_end_flag) {
    std::string setup = "\"Sam Smith\",\"$ 5000\"," + std::to_string(mmdd) + "," +
                        std::to_string(month_end_flag) + ",1\r\n";
    for (int i = 1; i <= 15; ++i)
      setup += std::to_string(i) + "," + std::to_string(i) + "," +
               std::to_string(2 + (i - 1) % 5 + 1) + "\r\n";
    dir_.Write("tvsetup.dta", setup);
  }
  void SavePlayers(const std::vector<PlayerRecord>& players) {
    std::string data;
    for (const PlayerRecord& p : players) data += EncodePlayer(p);
    dir_.Write("tvplayer.dta", data);
  }
  std::unique_ptr<TmuxGame> Start(const std::string& when) {
    return std::make_unique<TmuxGame>(dir_.path(), std::vector<std::string>{"LOCAL"},
                                      FakeTimeEnv(when, 10));
  }
  // Signs in; the race day runs after the key at the logo.
  void SignIn(TmuxGame& t, const std::string& name) { ASSERT_TRUE(::tv::test::SignIn(t, name)); }
  // The menu, or the offer to view the races that comes before it.
  void ReachMenu(TmuxGame& t) {
    for (int i = 0; i < 60; ++i) {
      if (t.WaitFor("Main Menu", 250) || t.WaitFor("View the races", 250)) return;
    }
    FAIL() << t.Screen();
  }
  void Quit(TmuxGame& t) {
    t.Terminate();
    EXPECT_TRUE(t.WaitExit());
  }

  GameDir dir_;
};

TEST_F(RaceDayEndToEnd, TheFirstRaceDayOfJanuaryClosesTheMonthAndTheYear) {
  DueRaceDay(101, 1);
  SavePlayers({Record("Bea Bettor", 400, 20, 1), Record("Ivo Idle", 900), Record("Jim Bond", 300)});
  auto t = Start("2027-01-01 12:00:00");
  SignIn(*t, "jim bond");
  t->SendText(" ");
  ReachMenu(*t);
  Quit(*t);

  const std::string final_list = dir_.Read("tvfinal.txt");
  EXPECT_NE(final_list.find("Player Purse Listing For Month Ending 01-01-2027"), std::string::npos);
  EXPECT_NE(final_list.find("Ivo Idle.................. $       900"), std::string::npos);
  EXPECT_NE(final_list.find("Jim Bond.................. $       300"), std::string::npos);
  const std::vector<PlayerRecord> players = Players(dir_);
  ASSERT_EQ(players.size(), 2u);  // the idle player is gone
  EXPECT_EQ(TrimRight(players[0].Name), "Bea Bettor");
  EXPECT_EQ(players[0].LastBetAmount[1], 20);
  EXPECT_EQ(players[0].LastBetHorse[1], 1);
  EXPECT_EQ(TrimRight(players[1].Name), "Jim Bond");
  for (const PlayerRecord& p : players) EXPECT_EQ(p.Purse, 500);
  // The horses start the year from nothing.
  std::istringstream horses(dir_.Read("tvhorses.dta"));
  std::string line;
  int lines = 0;
  while (std::getline(horses, line)) {
    ++lines;
    EXPECT_NE(line.find(",0,0"), std::string::npos) << line;
  }
  EXPECT_EQ(lines, 40);
  EXPECT_NE(dir_.Read("tvsetup.dta").find(",102,0,"), std::string::npos);
}

TEST_F(RaceDayEndToEnd, TwoNodesOnTheDueDatePayEveryBetOnce) {
  DueRaceDay(1222, 0);
  SavePlayers({Record("Ann Bettor", 400, 40, 2), Record("Ben Bettor", 100, 30, 1),
               Record("Cy Bettor", 50, 10, 3)});
  auto a = Start("2026-12-22 12:00:00");
  auto b = Start("2026-12-22 12:00:00");
  SignIn(*a, "node one");
  SignIn(*b, "node two");
  a->SendText(" ");
  b->SendText(" ");
  ReachMenu(*a);
  ReachMenu(*b);
  Quit(*a);
  Quit(*b);
  const std::vector<PlayerRecord> players = Players(dir_);
  ASSERT_EQ(players.size(), 5u);
  EXPECT_EQ(players[0].Purse, PaidOnce(dir_, 400, 40, 2));
  EXPECT_EQ(players[1].Purse, PaidOnce(dir_, 100, 30, 1));
  EXPECT_EQ(players[2].Purse, PaidOnce(dir_, 50, 10, 3));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(players[static_cast<size_t>(i)].BetAmount[1], 0);
  EXPECT_EQ(TrimRight(players[3].Name), "Node One");
  EXPECT_EQ(TrimRight(players[4].Name), "Node Two");
  EXPECT_NE(dir_.Read("tvsetup.dta").find(",1223,0,"), std::string::npos);
}

// `trotvane RACEDAY` from the BBS's nightly event: no caller, no terminal.
int RaceDayEvent(const GameDir& dir, const std::string& when) {
  const std::string cmd = "cd '" + dir.path() + "' && setsid -w env LD_PRELOAD='" +
                          FaketimeLibrary() + "' FAKETIME='@" + when + "' '" + TROTVANE_BINARY +
                          "' RACEDAY < /dev/null > event.out 2>&1";
  return std::system(cmd.c_str());
}

TEST_F(RaceDayEndToEnd, TheNightlyEventRunsADueRaceDayOnceAndSaysWhen) {
  DueRaceDay(1222, 0);
  SavePlayers({Record("Ann Bettor", 400, 40, 2), Record("Ben Bettor", 100, 30, 1)});
  // Not due yet: one line, no file changed.
  const std::string setup_before = dir_.Read("tvsetup.dta");
  const std::string players_before = dir_.Read("tvplayer.dta");
  // Lines end in LF alone: the output is a file, not a terminal.
  ASSERT_EQ(RaceDayEvent(dir_, "2026-12-21 23:59:00"), 0);
  EXPECT_EQ(dir_.Read("event.out"), "No race day due. Next race day: Dec. 22\n");
  EXPECT_EQ(dir_.Read("tvsetup.dta"), setup_before);
  EXPECT_EQ(dir_.Read("tvplayer.dta"), players_before);
  // Due: run, paid, the next one drawn and named.
  ASSERT_EQ(RaceDayEvent(dir_, "2026-12-22 00:05:00"), 0);
  EXPECT_EQ(dir_.Read("event.out"), "Race day run. Next race day: Dec. 23\n");
  EXPECT_FALSE(dir_.Exists("tverror.log")) << dir_.Read("tverror.log");
  std::vector<PlayerRecord> players = Players(dir_);
  ASSERT_EQ(players.size(), 2u);  // nobody signed in
  EXPECT_EQ(players[0].Purse, PaidOnce(dir_, 400, 40, 2));
  EXPECT_EQ(players[1].Purse, PaidOnce(dir_, 100, 30, 1));
  // A caller later that day finds nothing due: paid once.
  auto t = Start("2026-12-22 12:00:00");
  SignIn(*t, "late caller");
  t->SendText(" ");
  ReachMenu(*t);
  Quit(*t);
  players = Players(dir_);
  ASSERT_EQ(players.size(), 3u);
  EXPECT_EQ(players[0].Purse, PaidOnce(dir_, 400, 40, 2));
  EXPECT_NE(dir_.Read("tvsetup.dta").find(",1223,0,"), std::string::npos);
}

// The event and a caller on the due date at once: one of them runs the race
// day under the lock, the other finds it run.
TEST_F(RaceDayEndToEnd, TheNightlyEventAndACallerTogetherPayEveryBetOnce) {
  DueRaceDay(1222, 0);
  SavePlayers({Record("Ann Bettor", 400, 40, 2), Record("Ben Bettor", 100, 30, 1)});
  auto t = Start("2026-12-22 12:00:00");
  SignIn(*t, "node one");
  t->SendText(" ");
  ASSERT_EQ(RaceDayEvent(dir_, "2026-12-22 12:00:01"), 0);
  ReachMenu(*t);
  Quit(*t);
  EXPECT_NE(dir_.Read("event.out").find("Next race day: Dec. 23"), std::string::npos)
      << dir_.Read("event.out");
  const std::vector<PlayerRecord> players = Players(dir_);
  ASSERT_EQ(players.size(), 3u);
  EXPECT_EQ(players[0].Purse, PaidOnce(dir_, 400, 40, 2));
  EXPECT_EQ(players[1].Purse, PaidOnce(dir_, 100, 30, 1));
  EXPECT_NE(dir_.Read("tvsetup.dta").find(",1223,0,"), std::string::npos);
}

// File modes follow the umask: a race day run under umask 002 (nodes of one
// group) leaves every file it created or rewrote at 0664, under 022 at 0644.
TEST_F(RaceDayEndToEnd, FilesFollowTheUmask) {
  for (const auto& [umask_text, mode] : {std::pair{"002", 0664}, std::pair{"022", 0644}}) {
    SCOPED_TRACE(umask_text);
    const std::string port_file = dir_.Read("doorctrl.ini");
    for (const auto& f : std::filesystem::directory_iterator(dir_.path()))
      std::filesystem::remove_all(f.path());
    dir_.PrepareTestGame();
    dir_.Write("doorctrl.ini", port_file);
    DueRaceDay(1222, 2);  // a month end too: tvfinal.txt
    SavePlayers({Record("Ann Bettor", 400, 40, 2)});
    for (const auto& f : std::filesystem::directory_iterator(dir_.path()))
      std::filesystem::permissions(f.path(), static_cast<std::filesystem::perms>(mode));
    const std::string cmd = "cd '" + dir_.path() + "' && umask " + umask_text +
                            " && setsid -w env LD_PRELOAD='" + FaketimeLibrary() +
                            "' FAKETIME='@2026-12-22 00:05:00' '" + TROTVANE_BINARY +
                            "' RACEDAY < /dev/null > /dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ASSERT_NE(dir_.Read("tvsetup.dta").find(",1223,"), std::string::npos);
    for (const char* f : {"tvplayer.dta", "tvsetup.dta", "tvhorses.dta", "tvresult.rc1",
                          "tvresult.rc3", "tvfinal.txt", "top.ans", "top.asc", "trotvane.lck"}) {
      ASSERT_TRUE(dir_.Exists(f)) << f;
      const auto perms = std::filesystem::status(dir_.Path(f)).permissions();
      EXPECT_EQ(static_cast<int>(perms) & 0777, mode) << f;
    }
  }
}

TEST_F(RaceDayEndToEnd, AKillDuringTheRaceDayNeverLeavesAHalfWrittenFile) {
  // Enough players that the race day takes a while.
  std::vector<PlayerRecord> players;
  for (int i = 0; i < 40000; ++i)
    players.push_back(Record("Player " + std::to_string(i), 1000, 10 + i % 7, 1 + i % 5));
  SavePlayers(players);
  for (int delay_ms : {0, 40, 120, 300, 700}) {
    SCOPED_TRACE("kill after " + std::to_string(delay_ms) + " ms");
    DueRaceDay(1231, 1);
    auto t = Start("2026-12-31 12:00:00");
    SignIn(*t, "late caller");
    t->SendText(" ");
    usleep(static_cast<useconds_t>(delay_ms) * 1000);
    t->Terminate(SIGKILL);
    EXPECT_TRUE(t->WaitExit());
    const size_t size = dir_.Read("tvplayer.dta").size();
    EXPECT_TRUE(size % 128 == 0 && size > 0) << size;
    std::istringstream setup(dir_.Read("tvsetup.dta"));
    int setup_lines = 0;
    for (std::string l; std::getline(setup, l);) ++setup_lines;
    EXPECT_EQ(setup_lines, 16);
    std::istringstream horses(dir_.Read("tvhorses.dta"));
    std::string line;
    int lines = 0;
    while (std::getline(horses, line)) ++lines;
    EXPECT_EQ(lines, 40);
    // Back to the unrun race day for the next kill, unless it was run.
    if (dir_.Read("tvsetup.dta").find(",1231,1,") == std::string::npos) break;
  }
  // Whatever was left, the next start finishes the race day: paid once.
  if (dir_.Read("tvsetup.dta").find(",1231,1,") != std::string::npos) {
    auto t = Start("2026-12-31 12:00:00");
    SignIn(*t, "late caller");
    t->SendText(" ");
    ReachMenu(*t);
    Quit(*t);
  }
  const std::string final_list = dir_.Read("tvfinal.txt");
  ASSERT_FALSE(final_list.empty());
  for (int i : {0, 1, 2, 3, 4, 39999}) {
    const int stake = 10 + i % 7, horse = 1 + i % 5;
    std::string money = FormatMoney(PaidOnce(dir_, 1000, stake, horse));
    std::string name = "Player " + std::to_string(i);
    name.resize(26, '.');
    EXPECT_NE(final_list.find(name + " $" + money), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace tv::test
