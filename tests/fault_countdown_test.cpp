// Countdown faults over whole visits: every file operation of a sign-in, a
// bet, a race day, a month end and a setup fails in turn, once and for
// good, with a full disk, a refusal, an I/O error and a short write. The
// visit must end through the error trap with that number, and every game
// file must stay whole in a state the clean run also had; a race day that
// stopped part-way must, at the next start, pay every bet exactly once.
#include "support/fault_countdown.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/main_menu.h"
#include "base/errors.h"
#include "data/game_files.h"

namespace tv::test {
namespace {

PlayerRecord Bettor(const std::string& name, int32_t purse, int race, int horse, int stake) {
  PlayerRecord p;
  p.Name = NameField(name);
  p.Purse = purse;
  p.ActiveFlag = 1;
  if (race > 0) {
    p.BetAmount[race] = static_cast<int16_t>(stake);
    p.BetHorse[race] = static_cast<int16_t>(horse);
  }
  return p;
}

std::string PlayerFile(const std::vector<PlayerRecord>& players) {
  std::string out;
  for (const PlayerRecord& p : players) out += EncodePlayer(p);
  return out;
}

// The files of a game directory: StartWorld's, a few players, and a
// configuration whose bulletins go to bbs/.
FileMap GameFiles(int next_race_day, int month_end_flag) {
  StartWorld w(next_race_day);
  w.files.files["tvconfig.dta"] =
      "Test "
      "BBS\r\nAda\r\nSysop\r\nbbs/top.ans\r\nbbs/top.avt\r\nbbs/top.asc\r\n\r\nreserved\r\n1\r\n";
  w.files.dirs.insert("bbs");
  w.files.files["bbs/top.ans"] = "old ansi bulletin\r\n";
  if (month_end_flag != 0) {
    LoadRaceDaySetup(w.game.store, w.game.book);
    w.game.book.RaceDay.MonthEndFlag = month_end_flag;
    SaveRaceDaySetup(w.game.store, w.game.book);
  }
  w.files.files["tvplayer.dta"] =
      PlayerFile({Bettor("Ann Lee", 900, 1, 2, 100), Bettor("Bob Ray", 40, 0, 0, 0),
                  Bettor("Jim Mack", 300, 2, 7, 50), Bettor("Cy Long", 1200, 3, 12, 400)});
  return w.files.files;
}

// Money in the game: purses and open bets of every record.
int64_t MoneyHeld(const FileMap& files) {
  int64_t sum = 0;
  const auto it = files.find("tvplayer.dta");
  if (it == files.end()) return 0;
  for (size_t at = 0; at + PlayerRecordSize <= it->second.size(); at += PlayerRecordSize) {
    const PlayerRecord p = DecodePlayer(std::string_view(it->second).substr(at, PlayerRecordSize));
    sum += p.Purse + p.BetAmount[1] + p.BetAmount[2] + p.BetAmount[3];
  }
  return sum;
}

void ReportTotals(const std::string& name, const FaultTotals& t) {
  std::printf("[ faults   ] %s: %d runs, %d faults fired, up to operation %d\n", name.c_str(),
              t.runs, t.faults_fired, t.max_ops);
}

TEST(FaultCountdown, SignInOfANewAndAKnownCaller) {
  for (const std::string caller : {"zed new", "jim mack"}) {
    FaultScenario s;
    s.name = "sign-in of " + caller;
    s.initial = GameFiles(1223, 0);
    s.prepare = [caller](StartWorld& w) { w.LocalGame(caller, {"Q", "Y"}); };
    // A second visit finds the caller whatever the first one left.
    s.next_start = s.prepare;
    s.same_after_next_start = {"tvplayer.dta"};
    ReportTotals(s.name, s.RunAll());
  }
}

// A bet through the menu and the betting window: the stake leaves the purse
// and the bet is stored together, or neither happens.
TEST(FaultCountdown, ABetThroughTheBettingWindow) {
  FaultScenario s;
  s.name = "bet";
  s.initial = GameFiles(1223, 0);
  const int64_t money = MoneyHeld(s.initial);
  s.prepare = [](StartWorld& w) {
    w.game.menu = &kGameMenuRoutines;  // the game's own features
    w.LocalGame("cy long", {"B", "1", "3", "Y", "1", "2", "0", "\r", "Y", "Q", "Q", "Y"});
  };
  s.extra_check = [money](const FileMap& files, const std::string& what) {
    EXPECT_EQ(MoneyHeld(files), money) << what << ": money made or lost";
  };
  ReportTotals(s.name, s.RunAll());
  const std::string& data = s.clean_final.at("tvplayer.dta");
  const PlayerRecord cy = DecodePlayer(std::string_view(data).substr(3 * PlayerRecordSize));
  EXPECT_EQ(cy.BetAmount[1], 120) << "the clean run placed no bet";
  EXPECT_EQ(cy.Purse, 1080);
}

// A bet that a crash stopped between its redo slot and its record: the
// next visit (another caller) puts the record in, whatever fails while it
// does, and no reader ever sees the stake without the bet.
TEST(FaultCountdown, ARecordLeftInTheRedoSlotIsTakenInByTheNextVisit) {
  FaultScenario s;
  s.name = "record in the redo slot";
  s.initial = GameFiles(1223, 0);
  PlayerRecord jim;
  {
    StartWorld w;
    w.files.files = s.initial;
    PlayerRecord before = ReadPlayer(w.game.store, 3);
    jim = before;
    jim.Purse -= 20;
    jim.BetAmount[1] = 20;
    jim.BetHorse[1] = 4;
    w.faults.fault = [&](const std::string& op, const std::string& path) {
      if (op == "writeat" && path == "tvplayer.dta")
        w.faults.short_write = 30;  // the purse, not the bet
    };
    w.game.trap.marks.StepNumber = 1200;
    EXPECT_THROW(WritePlayer(w.game.store, 3, jim), EndVisit);
    w.faults.fault = nullptr;
    w.files.files.erase("tverror.log");
    s.initial = w.files.files;
    s.initial_inodes = w.files.inodes;
    ASSERT_NE(s.initial.at("tvplayer.dta").substr(2 * PlayerRecordSize, PlayerRecordSize),
              EncodePlayer(jim));
  }
  const int64_t money = MoneyHeld(AsReadByTheGame([&] {
    FakeFileSystem f;
    f.files = s.initial;
    f.inodes = s.initial_inodes;
    return f;
  }()));
  s.prepare = [](StartWorld& w) { w.LocalGame("ann lee", {"Q", "Y"}); };
  s.next_start = s.prepare;
  s.same_after_next_start = {"tvplayer.dta"};
  s.extra_check = [money, jim](const FileMap& files, const std::string& what) {
    EXPECT_EQ(MoneyHeld(files), money) << what << ": money made or lost";
    EXPECT_EQ(files.at("tvplayer.dta").substr(2 * PlayerRecordSize, PlayerRecordSize),
              EncodePlayer(jim))
        << what;
  };
  ReportTotals(s.name, s.RunAll());
  EXPECT_EQ(s.clean_final.at("tvplayer.dta").substr(2 * PlayerRecordSize, PlayerRecordSize),
            EncodePlayer(jim))
      << "the clean visit did not put the record in";
}

// The first caller on the due date runs the race day. Whatever stops it,
// the next start either runs it whole or finds it run: the players, the
// results and the horses end exactly as after a race day never disturbed.
TEST(FaultCountdown, ARaceDayAndAMonthEndPayEveryBetOnce) {
  struct Case {
    const char* name;
    int month_end_flag;
  };
  for (const Case& c : {Case{"race day", 0}, Case{"month end", 2}, Case{"year end", 1}}) {
    FaultScenario s;
    s.name = c.name;
    s.initial = GameFiles(1222, c.month_end_flag);
    s.prepare = [](StartWorld& w) { w.LocalGame("bob ray", {"Q", "Y"}); };
    s.next_start = s.prepare;
    s.same_after_next_start = {"tvplayer.dta", "tvresult.rc1", "tvresult.rc2",
                               "tvresult.rc3", "tvhorses.dta", "bbs/top.ans",
                               "bbs/top.avt",  "bbs/top.asc",  "tvfinal.txt"};
    ReportTotals(s.name, s.RunAll());
    // The clean run did pay: Ann's and Jim's bets left their records.
    const std::string& data = s.clean_final.at("tvplayer.dta");
    ASSERT_GE(data.size(), PlayerRecordSize);
    EXPECT_EQ(DecodePlayer(std::string_view(data).substr(0, PlayerRecordSize)).BetAmount[1], 0)
        << c.name;
    EXPECT_NE(s.clean_final.at("tvsetup.dta"), s.initial.at("tvsetup.dta")) << c.name;
  }
}

// The sysop's setup that starts the game afresh: configuration, empty
// results, the player file removed, a first race day drawn.
TEST(FaultCountdown, ASetupThatStartsTheGameAfresh) {
  FaultScenario s;
  s.name = "setup";
  s.initial = GameFiles(1223, 0);
  s.prepare = [](StartWorld& w) {
    w.game.mode = ParseRunMode({"SETUP"});
    w.console.lines = {"Test BBS", "Ada", "Sysop", "bbs/top.ans", "bbs/top.avt", "bbs/top.asc",
                       "",         "2",   ""};
    w.console.PushKeys("YNx");
  };
  ReportTotals(s.name, s.RunAll());
  EXPECT_FALSE(s.clean_final.count("tvplayer.dta")) << "the clean setup kept the players";
  EXPECT_NE(s.clean_final.at("tvconfig.dta"), s.initial.at("tvconfig.dta"));
}

// The sysop's changes to one player: each is one record written through
// the redo slot, so whatever fails, the record is the old one or the new
// one and no other record moves; run again, the command ends as a run
// never disturbed.
TEST(FaultCountdown, TheSysopsChangesToAPlayer) {
  const std::vector<std::vector<std::string>> commands = {
      {"PLAYERS", "rename", "Jim Mack", "James Mack"},
      {"PLAYERS", "delete", "Bob Ray"},
      {"PLAYERS", "purse", "Cy Long", "2500"},
  };
  for (const auto& args : commands) {
    FaultScenario s;
    s.name = args[0] + " " + args[1];
    s.sysop_command = true;
    s.initial = GameFiles(1223, 0);
    s.prepare = [args](StartWorld& w) { w.game.mode = ParseRunMode(args); };
    s.next_start = s.prepare;
    s.same_after_next_start = {"tvplayer.dta"};
    ReportTotals(s.name, s.RunAll());
    EXPECT_NE(s.clean_final.at("tvplayer.dta"), s.initial.at("tvplayer.dta")) << s.name;
  }
}

// REPAIR from a backup: a damaged record restored, another dropped at the
// sysop's word, a stale journal set aside. Whatever fails, each record is
// as it was or as the repair makes it, the journal is in one place or the
// other, and REPAIR run again ends where a run never disturbed ends.
TEST(FaultCountdown, ARepairFromABackup) {
  FaultScenario s;
  s.name = "repair";
  s.sysop_command = true;
  s.initial = GameFiles(1223, 0);
  std::string& players = s.initial["tvplayer.dta"];
  s.initial["backup/tvplayer.dta"] = players;
  players[2 * PlayerRecordSize] = '\x07';
  s.initial["tvrace.jnl"] = "a journal of no race day";
  const std::string damaged = players;
  const std::string backup = s.initial.at("backup/tvplayer.dta");
  s.prepare = [](StartWorld& w) {
    w.game.mode = ParseRunMode({"REPAIR", "--backup", "backup", "--drop", "2"});
  };
  s.next_start = s.prepare;
  s.same_after_next_start = {"tvplayer.dta"};
  PlayerRecord vacant;
  vacant.Purse = 0;
  const std::string vacant_bytes = EncodePlayer(vacant);
  const auto record = [](const std::string& data, int n) {
    return data.substr(static_cast<size_t>(n - 1) * PlayerRecordSize, PlayerRecordSize);
  };
  s.files_whole = [=](const FileMap& files, const std::string& what) {
    const std::string& now = files.at("tvplayer.dta");
    ASSERT_EQ(now.size(), damaged.size()) << what;
    EXPECT_EQ(record(now, 1), record(damaged, 1)) << what;
    EXPECT_EQ(record(now, 4), record(damaged, 4)) << what;
    const std::string two = record(now, 2);
    EXPECT_TRUE(two == record(damaged, 2) || two == vacant_bytes) << what;
    const std::string three = record(now, 3);
    EXPECT_TRUE(three == record(damaged, 3) || three == record(backup, 3)) << what;
    // The rest of the game reads as the game reads it, once the record is
    // mended.
    FileMap mended = files;
    mended["tvplayer.dta"].replace(2 * PlayerRecordSize, PlayerRecordSize, record(backup, 3));
    ExpectFilesLoadWhole(mended, what);
  };
  s.extra_check = [](const FileMap& files, const std::string& what) {
    // Its copy is named by the time of the repair (a retry takes a second).
    const auto copies = std::count_if(files.begin(), files.end(), [](const auto& f) {
      return f.first.rfind("tvrace.jnl.", 0) == 0 && f.second == "a journal of no race day";
    });
    EXPECT_EQ(files.count("tvrace.jnl") + static_cast<size_t>(copies), 1u) << what;
  };
  ReportTotals(s.name, s.RunAll());
  const std::string& now = s.clean_final.at("tvplayer.dta");
  EXPECT_EQ(record(now, 3), record(backup, 3));
  EXPECT_EQ(record(now, 2), vacant_bytes);
  EXPECT_FALSE(s.clean_final.count("tvrace.jnl"));
}

}  // namespace
}  // namespace tv::test
