// The sysop's commands on the game files, run as main runs them on fakes:
// CHECK and STATUS read, PLAYERS changes one record, REPAIR mends what CHECK
// finds. Each run's output, exit status and files are checked.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/startup.h"
#include "base/errors.h"
#include "data/game_files.h"
#include "data/redo_slot.h"
#include "league/league_file.h"
#include "support/fault_countdown.h"
#include "support/startup_world.h"
#include "upkeep/game_status.h"
#include "upkeep/tool_result.h"

namespace tv::test {
namespace {

// Builds an active player's record. Each bet is race, horse, stake, and the race is used as the
// array index without a check, so callers pass 1 to 3; {2, 7, 50} puts 50 in BetAmount[2] and 7 in
// BetHorse[2]. Races not named keep the record's default.
PlayerRecord Player(const std::string& name, int32_t purse, std::vector<std::array<int, 3>> bets) {
  PlayerRecord p;
  p.Name = NameField(name);
  p.Purse = purse;
  p.ActiveFlag = 1;
  for (const auto& [race, horse, stake] : bets) {
    p.BetAmount[static_cast<size_t>(race)] = static_cast<int16_t>(stake);
    p.BetHorse[static_cast<size_t>(race)] = static_cast<int16_t>(horse);
  }
  return p;
}

// Ann bets on race 1, Jim on races 1 and 2, Cy on race 3; Bob has no bet.
std::vector<PlayerRecord> FourPlayers() {
  // The position gives the record number, Ann 1 to Cy 4. Expected texts in the tests below quote
  // these numbers, names, purses and stakes, so a change here means changing those texts as well.
  return {Player("Ann Lee", 900, {{1, 2, 100}}), Player("Bob Ray", 40, {}),
          Player("Jim Mack", 300, {{1, 3, 25}, {2, 7, 50}}),
          Player("Cy Long", 1200, {{3, 12, 400}})};
}

std::string PlayerFile(const std::vector<PlayerRecord>& players) {
  std::string out;
  for (const PlayerRecord& p : players) out += EncodePlayer(p);
  return out;
}

// Cuts out record n, counted from 1: record 3 starts at 2 x PlayerRecordSize, as PlayerFile joins
// the records without header or separator. Past the end of the data substr throws, and a partial
// last record comes back short.
std::string Record(const std::string& data, int n) {
  return data.substr(static_cast<size_t>(n - 1) * PlayerRecordSize, PlayerRecordSize);
}

// A game directory that checks whole: StartWorld's files, empty results of
// a race day run, four players.
FileMap WholeGame() {
  // The world is thrown away and its file map returned by value, so each test gets its own copy to
  // damage. Its constructor has already written the race day, horses, jockeys and configuration.
  StartWorld w;
  for (int race = 1; race <= 3; ++race) WriteRaceResult(w.game.store, race, RaceLines{});
  w.files.files["tvplayer.dta"] = PlayerFile(FourPlayers());
  return w.files.files;
}

struct Outcome {
  int status = 0;
  std::string out;
  FileMap files;
  std::map<std::string, size_t> largest_read;  // of each file, in one read
};

// One command as main runs it, on `files` (and their identities), which it
// leaves as the command left them.
Outcome Command(FileMap& files, std::map<std::string, FakeFileSystem::Node>& inodes,
                const std::vector<std::string>& args, bool lock_held_elsewhere = false) {
  // A new world for each command means nothing in memory passes from one to the next, as with
  // separate program starts; the files and their identities are the whole link. The assignments
  // below replace the files the constructor made.
  StartWorld w;
  w.files.files = files;
  w.files.inodes = inodes;
  w.files.lock_held_elsewhere = lock_held_elsewhere;
  w.game.mode = ParseRunMode(args);
  RunVisitToEnd(w.game);
  files = w.files.files;
  inodes = w.files.inodes;
  return Outcome{w.game.ExitStatus, w.console.output, files, w.files.largest_read};
}

Outcome Command(FileMap& files, const std::vector<std::string>& args) {
  // Starts with no identities and drops those the command made. A test that needs them to last
  // across commands, as the redo slot's does, passes its own map to the longer form.
  std::map<std::string, FakeFileSystem::Node> inodes;
  return Command(files, inodes, args);
}

// An empty part is found in any text, so a case that expects no finding has to compare the whole
// output instead.
bool Holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(SysopCheck, AWholeGameChecksWholeAndPrintsOneLine) {
  FileMap files = WholeGame();
  const Outcome o = Command(files, {"CHECK"});
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(o.out, "All game files are whole.\n");
  EXPECT_EQ(Command(files, {"CHECK", "--json"}).out, "{\"whole\":true,\"findings\":[]}\n");
  EXPECT_FALSE(files.count("tverror.log"));
}

// Each damage is named by its file and record or line, and makes the
// status 5; nothing is changed by the look.
TEST(SysopCheck, EachDamageIsOneLineNamingTheFileAndTheRecord) {
  // damage is a plain function pointer, so its lambdas cannot capture. line is searched for within
  // the output; where it ends in a line feed, the end of the finding is checked as well.
  struct Case {
    const char* what;
    void (*damage)(FileMap&);
    const char* line;
  };
  const Case cases[] = {
      {"a record's signature", [](FileMap& f) { f["tvplayer.dta"][2 * PlayerRecordSize] = 'X'; },
       "tvplayer.dta record 3: its signature is damaged; trotvane REPAIR --backup DIR restores it "
       "from a backup, or trotvane REPAIR --drop 3 removes it\n"},
      {"a partial record", [](FileMap& f) { f["tvplayer.dta"] += "short"; },
       "tvplayer.dta: ends in a partial record (5 bytes)"},
      {"a negative stake",
       [](FileMap& f) {
         PlayerRecord p = Player("Bob Ray", 40, {{2, 3, -5}});
         f["tvplayer.dta"].replace(PlayerRecordSize, PlayerRecordSize, EncodePlayer(p));
       },
       "tvplayer.dta record 2: a negative stake on race 2"},
      {"a name twice",
       [](FileMap& f) { f["tvplayer.dta"] += EncodePlayer(Player("Ann Lee", 5, {})); },
       "tvplayer.dta record 5: holds the name of record 1 (Ann Lee)"},
      {"a gate naming a horse the file has not",
       [](FileMap& f) {
         std::string& s = f["tvsetup.dta"];
         // StartWorld numbers race r gate p as 5 x (r - 1) + p, so 14 is race 3 gate 4 (5 x 2 +
         // 4). The leading line end ties the match to the start of a line. If the layout changed,
         // find would return npos and replace would throw instead of passing quietly.
         const std::string gate = "\r\n14,14,";
         s.replace(s.find(gate), gate.size(), "\r\n99,14,");
       },
       "tvsetup.dta line 19: race 3 gate 4 names horse 99, which tvhorses.dta has not"},
      {"fourteen horses",
       [](FileMap& f) {
         std::string& h = f["tvhorses.dta"];
         size_t at = 0;
         for (int i = 0; i < 14; ++i) at = h.find('\n', at) + 1;
         h.resize(at);
       },
       "tvhorses.dta: holds 14 horses, 15 are needed"},
      {"a result naming a horse the file has not",
       [](FileMap& f) { f["tvresult.rc2"] = "0,0,0,0\r\n77,0,0,0\r\n" + f["tvresult.rc2"]; },
       "tvresult.rc2 line 2: names horse 77, which tvhorses.dta has not"},
      {"no race day on offer", [](FileMap& f) { f.erase("tvsetup.dta"); },
       "tvsetup.dta: is missing; restore it from a backup"},
      {"a bulletin's directory gone",
       [](FileMap& f) {
         std::string& c = f["tvconfig.dta"];
         // The 10 is the length of avatar.bul; the line end after it stays, and so the other
         // settings keep their lines. No directory bbs is added, which is the damage.
         c.replace(c.find("avatar.bul"), 10, "bbs/top.avt");
       },
       "bbs/top.avt: the AVATAR bulletin's directory bbs is not there; create the directory or "
       "give another path (trotvane SETUP)"},
      {"a web directory gone", [](FileMap& f) { f["tvweb.ini"] = "webdir=/no/such/web\r\n"; },
       "tvweb.ini: names the web pages' directory /no/such/web, which is not there"},
      {"a stale journal", [](FileMap& f) { f["tvrace.jnl"] = "not a journal"; },
       "tvrace.jnl: is left from a race day already run, or damaged; trotvane REPAIR removes it"},
  };
  for (const Case& c : cases) {
    FileMap files = WholeGame();
    c.damage(files);
    // Taken after the damage, so the comparison at the end shows what CHECK did and not what the
    // case did. Comparing the whole map also catches a file that was added, such as a log or a
    // kept copy.
    const FileMap before = files;
    const Outcome o = Command(files, {"CHECK"});
    EXPECT_EQ(o.status, kExitFindings) << c.what << "\n" << o.out;
    EXPECT_TRUE(Holds(o.out, c.line)) << c.what << "\n" << o.out;
    EXPECT_EQ(files, before) << c.what << ": CHECK changed a file";
  }
}

// A bulletin path that is a directory is no place for a bulletin either.
TEST(SysopCheck, ABulletinPathThatIsADirectoryIsNamed) {
  // Command passes on files and identities but no directories, so this test sets up the world
  // itself. The full output is compared to show that this is the sole finding.
  StartWorld w;
  w.files.files = WholeGame();
  w.files.dirs.insert("ascii.bul");
  w.game.mode = ParseRunMode({"CHECK"});
  RunVisitToEnd(w.game);
  EXPECT_EQ(w.game.ExitStatus, kExitFindings);
  EXPECT_EQ(w.console.output,
            "ascii.bul: the ASCII bulletin's path is a directory or a special file; create the "
            "directory or give another path (trotvane SETUP)\n");
}

// In a directory a group shares, a game file the group's other users
// cannot write is named with the command that fixes it; the bulletin and
// web directories are asked whether this user may write there.
TEST(SysopCheck, OwnersModesAndWritableDirectoriesAreChecked) {
  // Mode 02775 has the setgid bit (02000) and group write (0020), so this directory counts as
  // shared by group bbs.
  const FileOwnership kShared{0, 1000, 02775, "root", "bbs"};
  struct Case {
    const char* what;
    std::function<void(FakeFileSystem&)> set_up;
    std::string line;  // empty: the game checks whole
  };
  const std::vector<Case> cases = {
      {"another user's own file in a setgid directory",
       [&](FakeFileSystem& f) {
         f.owners["."] = kShared;
         // Both the group and the mode are wrong here: ann is not bbs, and 0644 gives the group no
         // write. The advice therefore joins chgrp and chmod.
         f.owners["tvplayer.dta"] = {1001, 1001, 0644, "ann", "ann"};
       },
       "tvplayer.dta: is ann:ann with mode 0644, so the other users of group bbs cannot write it; "
       "chgrp bbs tvplayer.dta && chmod g+rw tvplayer.dta\n"},
      {"the group's file without group write in a group-writable directory",
       [](FakeFileSystem& f) {
         // No setgid bit, yet group write alone makes the directory shared. The file is in group
         // bbs already, so chmod is the whole advice.
         f.owners["."] = {0, 1000, 0770, "root", "bbs"};
         f.owners["tvsetup.dta"] = {1001, 1000, 0640, "ann", "bbs"};
       },
       "tvsetup.dta: is ann:bbs with mode 0640, so the other users of group bbs cannot write it; "
       "chmod g+rw tvsetup.dta\n"},
      {"another group's file in a setgid, not group-writable directory",
       [](FakeFileSystem& f) {
         // The reverse: setgid without group write still counts as shared. The file's 0664 lets
         // its own group write, so just the group has to change.
         f.owners["."] = {0, 1000, 02755, "root", "bbs"};
         f.owners["tvhorses.dta"] = {1001, 1001, 0664, "ann", "ann"};
       },
       "tvhorses.dta: is ann:ann with mode 0664, so the other users of group bbs cannot write it; "
       "chgrp bbs tvhorses.dta\n"},
      {"a file anyone may write in a shared directory",
       [&](FakeFileSystem& f) {
         f.owners["."] = kShared;
         // The group is wrong, but 0666 lets others write, so there is nothing to report.
         f.owners["tvplayer.dta"] = {1001, 1001, 0666, "ann", "ann"};
       },
       ""},
      {"a private file in a directory no group shares",
       [](FakeFileSystem& f) {
         // 0755 has neither setgid nor group write, so the directory is not shared and a 0600 file
         // in it is no finding.
         f.owners["."] = {1001, 1001, 0755, "ann", "ann"};
         f.owners["tvplayer.dta"] = {1001, 1001, 0600, "ann", "ann"};
       },
       ""},
      {"a bulletin's directory this user may not write in",
       [](FakeFileSystem& f) {
         std::string& c = f.files["tvconfig.dta"];
         c.replace(c.find("avatar.bul"), 10, "bbs/top.avt");
         f.dirs.insert("bbs");
         f.not_writable.insert("bbs");
       },
       "bbs/top.avt: this user may not write in bbs, the AVATAR bulletin's directory; give the "
       "nodes' user or group write permission on bbs (chmod g+w), or give another path "
       "(trotvane SETUP)\n"},
      {"a bulletin that is there, in a directory this user may not write in",
       [](FakeFileSystem& f) {
         std::string& c = f.files["tvconfig.dta"];
         c.replace(c.find("ascii.bul"), 9, "bbs/top.asc");
         // The bulletin's own presence does not help; the directory is what is asked about. bbs is
         // not put in dirs, as the file below it is enough to make it exist here.
         f.files["bbs/top.asc"] = "Top Fifteen";
         f.not_writable.insert("bbs");
       },
       "bbs/top.asc: this user may not write in bbs, the ASCII bulletin's directory"},
      {"a web directory this user may not write in",
       [](FakeFileSystem& f) {
         f.files["tvweb.ini"] = "webdir=/srv/web\r\n";
         f.dirs.insert({"/srv", "/srv/web"});
         f.not_writable.insert("/srv/web");
       },
       "tvweb.ini: names the web pages' directory /srv/web, which this user may not write in; "
       "give the nodes' user or group write permission on /srv/web (chmod g+w), or change the "
       "webdir= line (docs/web-pages.md)\n"},
      {"a web directory this user may write in",
       [](FakeFileSystem& f) {
         f.files["tvweb.ini"] = "webdir=/srv/web\r\n";
         f.dirs.insert({"/srv", "/srv/web"});
       },
       ""},
  };
  for (const Case& c : cases) {
    StartWorld w;
    w.files.files = WholeGame();
    c.set_up(w.files);
    const FileMap before = w.files.files;
    w.game.mode = ParseRunMode({"CHECK"});
    RunVisitToEnd(w.game);
    if (c.line.empty()) {
      EXPECT_EQ(w.game.ExitStatus, 0) << c.what;
      EXPECT_EQ(w.console.output, "All game files are whole.\n") << c.what;
    } else {
      EXPECT_EQ(w.game.ExitStatus, kExitFindings) << c.what << "\n" << w.console.output;
      EXPECT_TRUE(Holds(w.console.output, c.line)) << c.what << "\n" << w.console.output;
    }
    EXPECT_EQ(w.files.files, before) << c.what << ": CHECK changed a file";
  }
}

TEST(SysopCheck, AnotherNodeHoldingTheLockPastTheWaitIsError70) {
  FileMap files = WholeGame();
  std::map<std::string, FakeFileSystem::Node> inodes;
  // The longer form is needed for its last argument, the lock held by another node. The command
  // must give up with status 1, print nothing and leave the reason in tverror.log, which comes
  // back through files.
  const Outcome o = Command(files, inodes, {"CHECK"}, true);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_TRUE(
      Holds(files["tverror.log"], "Permission denied error # 70 occured at program counter 6000"))
      << files["tverror.log"];
}

// The brief's case: CHECK names the damaged record, REPAIR restores it from
// the backup byte for byte, CHECK is content, every other record as it was
// (they are newer than the backup's, which must not come back).
TEST(SysopRepair, ARecordWithADamagedSignatureIsRestoredFromTheBackupByteForByte) {
  FileMap files = WholeGame();
  // Records 1, 2 and 4 are made to differ from the current file, so a REPAIR that copied the whole
  // backup would fail the checks below. Jim's record is left as it is in both.
  std::vector<PlayerRecord> older = FourPlayers();
  older[0].Purse = 1;
  older[1].Purse = 2;
  older[3].BetAmount = {};
  files["backup/tvplayer.dta"] = PlayerFile(older);
  std::string& data = files["tvplayer.dta"];
  // A record begins with its two signature bytes; for record 3 they lie at 2 x PlayerRecordSize
  // and one further. The name after them is untouched, unlike in the later test where it is gone
  // too.
  data[2 * PlayerRecordSize] = '\x11';
  data[2 * PlayerRecordSize + 1] = '\x22';
  const std::string damaged = data;

  const Outcome check = Command(files, {"CHECK"});
  EXPECT_EQ(check.status, kExitFindings);
  EXPECT_TRUE(Holds(check.out, "tvplayer.dta record 3: its signature is damaged")) << check.out;

  // The slash after the directory must not be doubled in the message; other tests give the
  // directory without one. The suffix of the kept copy is the fake clock's date and time,
  // 12-22-2026 12:00:30.
  const Outcome repair = Command(files, {"REPAIR", "--backup", "backup/"});
  EXPECT_EQ(repair.status, 0) << repair.out;
  EXPECT_EQ(repair.out,
            "tvplayer.dta record 3 restored from backup/tvplayer.dta (the file as it was is kept "
            "as tvplayer.dta.20261222-120030)\n");
  const std::string& now = files["tvplayer.dta"];
  // ASSERT, not EXPECT: with another size the record offsets below would mean nothing and Record
  // could throw.
  ASSERT_EQ(now.size(), damaged.size());
  EXPECT_EQ(Record(now, 3), Record(files["backup/tvplayer.dta"], 3));
  for (const int n : {1, 2, 4}) EXPECT_EQ(Record(now, n), Record(damaged, n)) << "record " << n;
  EXPECT_EQ(files["tvplayer.dta.20261222-120030"], damaged);
  EXPECT_TRUE(Holds(files["tverror.log"], "Repaired by the sysop: tvplayer.dta record 3 restored"))
      << files["tverror.log"];
  EXPECT_EQ(files["backup/tvplayer.dta"], PlayerFile(older));

  const Outcome again = Command(files, {"CHECK"});
  EXPECT_EQ(again.status, 0) << again.out;
}

// What REPAIR may not mend without a word from the sysop is left, said,
// and the status stays 5; --drop makes the record vacant in its place.
TEST(SysopRepair, WithoutAWholeCopyTheRecordIsLeftUntilTheSysopDropsIt) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* left;
    void (*more_damage)(std::string&);
  };
  const auto none = [](std::string&) {};
  const Case cases[] = {
      {"no backup",
       {"REPAIR"},
       "Left: tvplayer.dta record 2 is damaged and no backup was named",
       none},
      {"a backup whose record is another player's",
       {"REPAIR", "--backup=backup"},
       "Left: tvplayer.dta record 2 is damaged and the backup holds no whole copy of it",
       none},
      {"a backup whose record is a player the file no longer holds",
       {"REPAIR", "--backup=backup"},
       "Left: tvplayer.dta record 2 is damaged and the backup holds no whole copy of it",
       // Record 2 still reads as Zed's; the backup's record 2 is Jim, whom
       // the file now holds under another name.
       [](std::string& data) {
         // The new names are as long as Bob Ray and Jim Mack, 7 and 8 bytes, and start two bytes
         // into the record, behind the signature, so no later byte moves.
         data.replace(PlayerRecordSize + 2, 7, "Zed Old");
         data.replace(2 * PlayerRecordSize + 2, 8, "Jim Gone");
       }},
      {"a drop past the end",
       {"REPAIR", "--drop", "9"},
       "Left: no tvplayer.dta record 9 to drop",
       none},
      {"a partial record at the end",
       {"REPAIR", "--backup=backup"},
       "Left: tvplayer.dta ends in a partial record",
       [](std::string& data) { data += "cut short"; }},
      // Three records of four unsigned: no damaged record, another layout.
      {"most records unsigned",
       {"REPAIR", "--backup=backup"},
       "Left: tvplayer.dta is not in the player record layout",
       [](std::string& data) { data[0] = data[3 * PlayerRecordSize] = 0; }},
  };
  for (const Case& c : cases) {
    FileMap files = WholeGame();
    // Record 2 of the backup is Jim's, whom the file holds as record 3.
    std::vector<PlayerRecord> moved = FourPlayers();
    // After the swap the backup has Jim at 2 and Bob at 3. Restoring by position alone would put a
    // second Jim in the file and lose Bob, which is why REPAIR must refuse.
    std::swap(moved[1], moved[2]);
    files["backup/tvplayer.dta"] = PlayerFile(moved);
    // The first signature byte alone is enough to damage record 2. In the unsigned case records 1
    // and 4 lose theirs too, three of four, and REPAIR then doubts the layout and not the records.
    files["tvplayer.dta"][PlayerRecordSize] = 0;
    c.more_damage(files["tvplayer.dta"]);
    const std::string damaged = files["tvplayer.dta"];
    const Outcome o = Command(files, c.args);
    EXPECT_EQ(o.status, kExitFindings) << c.what;
    EXPECT_TRUE(Holds(o.out, c.left)) << c.what << "\n" << o.out;
    EXPECT_EQ(files["tvplayer.dta"], damaged) << c.what;
  }

  FileMap files = WholeGame();
  files["tvplayer.dta"][PlayerRecordSize] = 0;
  const std::string damaged = files["tvplayer.dta"];
  const Outcome o = Command(files, {"REPAIR", "--drop=2"});
  EXPECT_EQ(o.status, 0) << o.out;
  // The dropped record is expected to be exactly this one: default fields, no money and no former
  // name, unlike PLAYERS delete, which keeps the name.
  PlayerRecord vacant;
  vacant.Purse = 0;
  EXPECT_EQ(Record(files["tvplayer.dta"], 2), EncodePlayer(vacant));
  for (const int n : {1, 3, 4}) EXPECT_EQ(Record(files["tvplayer.dta"], n), Record(damaged, n));
  EXPECT_EQ(Command(files, {"CHECK"}).status, 0);
  // A vacant record is no player.
  EXPECT_FALSE(Holds(Command(files, {"PLAYERS", "list"}).out, "\t$0\t"));
}

// Damage that took the name too: the backup's record at the place is taken
// when no other record holds its player.
TEST(SysopRepair, ARecordWhoseNameIsGoneTooIsRestoredWhenItsPlayerIsNowhereElse) {
  FileMap files = WholeGame();
  files["backup/tvplayer.dta"] = files["tvplayer.dta"];
  files["tvplayer.dta"].replace(PlayerRecordSize, 27, std::string(27, '\0'));
  const Outcome o = Command(files, {"REPAIR", "--backup", "backup"});
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(files["tvplayer.dta"], files["backup/tvplayer.dta"]);
}

// A record the redo slot holds, not yet in the file, and a journal of a
// race day already run: REPAIR writes the first and sets the second aside.
TEST(SysopRepair, TakesInTheRedoSlotAndSetsAStaleJournalAside) {
  FileMap files = WholeGame();
  std::map<std::string, FakeFileSystem::Node> inodes;
  PlayerRecord jim = FourPlayers()[2];
  // A bet of 25 on race 3, horse 11: the purse goes from 300 to 275 with it, so the record in the
  // slot differs from the one in the file.
  jim.Purse = 275;
  jim.BetAmount[3] = 25;
  jim.BetHorse[3] = 11;
  {
    // A bet whose record write stopped after its slot.
    StartWorld w;
    w.files.files = files;
    // Fails the write into the player file after the slot has been written, which leaves the new
    // record in tvplayer.rdo alone. The trap of this world turns the failure into EndVisit, unlike
    // PassThroughTrap, which lets the GameError through.
    w.faults.fault = [&](const std::string& op, const std::string& path) {
      if (op == "writeat" && path == "tvplayer.dta") Raise(err::kDeviceIO, "cut");
    };
    EXPECT_THROW(WritePlayer(w.game.store, 3, jim), EndVisit);
    w.files.files.erase("tverror.log");
    files = w.files.files;
    inodes = w.files.inodes;
  }
  files["tvrace.jnl"] = "TVJOURNAL from a race day long gone";
  const Outcome check = Command(files, inodes, {"CHECK"});
  EXPECT_EQ(check.status, kExitFindings);
  EXPECT_TRUE(Holds(check.out, "tvplayer.rdo record 3: holds this record of tvplayer.dta"))
      << check.out;

  const Outcome o = Command(files, inodes, {"REPAIR"});
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_TRUE(Holds(o.out, "tvplayer.dta record 3 written from tvplayer.rdo")) << o.out;
  EXPECT_TRUE(Holds(o.out, "tvrace.jnl set aside as tvrace.jnl.20261222-120030")) << o.out;
  EXPECT_EQ(Record(files["tvplayer.dta"], 3), EncodePlayer(jim));
  EXPECT_FALSE(files.count("tvrace.jnl"));
  EXPECT_EQ(files["tvrace.jnl.20261222-120030"], "TVJOURNAL from a race day long gone");
  EXPECT_EQ(Command(files, inodes, {"CHECK"}).status, 0);
  EXPECT_EQ(Command(files, inodes, {"REPAIR"}).out, "Nothing to repair.\n");
}

// The brief's case: bets on three races, each race's count and money as
// the player file holds them.
TEST(SysopStatus, TheBetsOfEachRaceAreThePlayerFilesOwn) {
  FileMap files = WholeGame();
  const auto want = BetsOnTheBook(files["tvplayer.dta"]);
  // Read straight from the records, as the game stores them.
  int64_t money[4] = {};
  int count[4] = {};
  for (const PlayerRecord& p : FourPlayers())
    for (int race = 1; race <= 3; ++race)
      if (p.BetAmount[static_cast<size_t>(race)] > 0) {
        // Traced: race 1 has Ann's 100 and Jim's 25, so count 2 and money 125; race 2 has Jim's
        // 50; race 3 has Cy's 400. These are the figures the STATUS text below is checked for.
        ++count[race];
        money[race] += p.BetAmount[static_cast<size_t>(race)];
      }
  for (int race = 1; race <= 3; ++race) {
    EXPECT_EQ(want[static_cast<size_t>(race)].count, count[race]);
    EXPECT_EQ(want[static_cast<size_t>(race)].money, money[race]);
  }
  const Outcome o = Command(files, {"STATUS"});
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_TRUE(Holds(o.out,
                    "Bets on the book:\n"
                    "  race 1: 2 bets, $125\n"
                    "  race 2: 1 bet, $50\n"
                    "  race 3: 1 bet, $400\n"
                    "Players: 4 (4 active)\n"))
      << o.out;
  EXPECT_TRUE(Holds(o.out, "Next race day: Dec. 23 (not yet due), weather: Sunny\n")) << o.out;
  EXPECT_TRUE(Holds(o.out, "Check: all game files are whole\n")) << o.out;
  const Outcome json = Command(files, {"STATUS", "--json"});
  EXPECT_TRUE(Holds(json.out,
                    "\"bets\":[{\"race\":1,\"count\":2,\"money\":125},{\"race\":2,\"count\":1,"
                    "\"money\":50},{\"race\":3,\"count\":1,\"money\":400}],\"players\":4"))
      << json.out;
  EXPECT_EQ(o.out.find('\r'), std::string::npos);
  EXPECT_EQ(o.out.find('\x1b'), std::string::npos);
}

// The last race day and month end as tvdates.dta records them, and the
// league's state: the board, its coordinator, the last packet applied or
// the coordinator's silence (the clock says 12-22-2026; three quiet days).
TEST(SysopStatus, TheDatesAndTheLeagueAsTheGameFilesHoldThem) {
  // Text of a league of three boards with board 1 as coordinator; this_board alone differs between
  // cases, so 1 gives the coordinator's view and 2 or 3 a member's. The last field of each board
  // is a 32-character filler.
  const auto league = [](int this_board) {
    LeagueFile f;
    f.name = "WESTRING";
    f.coordinator = 1;
    f.this_board = this_board;
    f.inbound = "in";
    f.outbound = "out";
    for (int n = 1; n <= 3; ++n)
      f.boards.push_back({n, "2:5020/" + std::to_string(n), {}, std::string(32, 'k')});
    return LeagueFileText(f);
  };
  struct Case {
    const char* what;
    std::map<std::string, std::string> files;
    const char* text;  // the lines, in order
    const char* json;
  };
  // A member goes by the coordinator's packets: board 3's later 12-22 does not displace board 1's
  // 12-20. That is two days before the clock, within the quiet limit, while 12-18 is four days
  // back and counts as silence. The coordinator takes the latest from the others, 12-21 from board
  // 3 over 12-19 from board 2.
  const Case cases[] = {
      {"nothing recorded, no league",
       {},
       "Last race day: not recorded yet\nLast month end: not recorded yet\nLeague: none\n",
       "\"last_race_day\":null,\"last_month_end\":null,\"league\":null,"},
      {"the dates recorded",
       {{"tvdates.dta", "\"raceday\",\"12-21-2026\"\r\n\"monthend\",\"11-30-2026\"\r\n"}},
       "Last race day: 12-21-2026\nLast month end: 11-30-2026\n",
       "\"last_race_day\":\"12-21-2026\",\"last_month_end\":\"11-30-2026\","},
      {"a month end before the dates were kept, from its listing",
       {{"tvdates.dta", "\"raceday\",\"12-21-2026\"\r\n"},
        {"tvfinal.txt", "Month Ending 10-31-2026\r\n"}},
       "Last month end: 10-31-2026\n",
       "\"last_month_end\":\"10-31-2026\","},
      {"a member that heard the coordinator",
       {{"tvleague.ini", league(2)}, {"league/state", "heard 1 12-20-2026\nheard 3 12-22-2026\n"}},
       "League: WESTRING, this board 2 is a member, the coordinator board 1; last packet applied "
       "12-20-2026 from board 1\n",
       "\"league\":{\"name\":\"WESTRING\",\"board\":2,\"coordinator\":1,\"last_packet\":"
       "\"12-20-2026\",\"from\":1,\"coordinator_silent\":false}"},
      {"a member the coordinator left without word",
       {{"tvleague.ini", league(2)}, {"league/state", "heard 1 12-18-2026\n"}},
       "League: WESTRING, this board 2 is a member, the coordinator board 1; no word from the "
       "coordinator since 12-18-2026\n",
       "\"coordinator_silent\":true"},
      {"a member that has applied nothing yet",
       {{"tvleague.ini", league(3)}},
       "League: WESTRING, this board 3 is a member, the coordinator board 1; no packet applied "
       "yet\n",
       "\"last_packet\":null,\"from\":null,\"coordinator_silent\":false"},
      {"the coordinator",
       {{"tvleague.ini", league(1)}, {"league/state", "heard 2 12-19-2026\nheard 3 12-21-2026\n"}},
       "League: WESTRING, this board 1 is the coordinator; last packet applied 12-21-2026 from "
       "board 3\n",
       "\"board\":1,\"coordinator\":1,\"last_packet\":\"12-21-2026\",\"from\":3"},
      {"a league file that does not load",
       {{"tvleague.ini", "name = WESTRING\n"}},
       "League: tvleague.ini does not load (",
       "\"league\":{\"fault\":"},
  };
  for (const Case& c : cases) {
    FileMap files = WholeGame();
    for (const auto& [name, text] : c.files) files[name] = text;
    const Outcome o = Command(files, {"STATUS"});
    // STATUS ends with 0 even for the league file that does not load; the fault is reported in the
    // text and the JSON.
    EXPECT_EQ(o.status, 0) << c.what << "\n" << o.out;
    EXPECT_TRUE(Holds(o.out, c.text)) << c.what << "\n" << o.out;
    const Outcome json = Command(files, {"STATUS", "--json"});
    EXPECT_TRUE(Holds(json.out, c.json)) << c.what << "\n" << json.out;
  }
}

// PLAYERS and REPAIR go through the player file a chunk at a time under
// the lock: on a file of more than two chunks no read takes more than one
// chunk (nor more than a record of the backup), and each command still
// reaches the players past the first chunks.
TEST(SysopPlayersAndRepair, ReadThePlayerFileAChunkAtATime) {
  // Two full chunks and five records more, so the last player lies in the third chunk and a
  // command that stopped early would miss it.
  const int count = 2 * static_cast<int>(kPlayerChunkRecords) + 5;
  const size_t chunk = static_cast<size_t>(kPlayerChunkRecords) * PlayerRecordSize;
  std::string data;
  for (int n = 1; n <= count; ++n)
    data += EncodePlayer(Player("Player " + std::to_string(n), n, {}));
  const std::string last = "Player " + std::to_string(count);
  struct Case {
    std::vector<std::string> args;
    std::string said;
  };
  // The PLAYERS cases aim at the last record. REPAIR's names the one before it, which the loop
  // damages at offset (count - 2) x PlayerRecordSize, the start of record count - 1.
  const Case cases[] = {
      {{"PLAYERS", "list"}, std::to_string(count) + "\t" + last + "\t$" + std::to_string(count)},
      {{"PLAYERS", "find", last}, last},
      {{"PLAYERS", "show", last}, "Record: " + std::to_string(count)},
      {{"PLAYERS", "rename", last, "Someone Else"}, "Renamed record " + std::to_string(count)},
      {{"PLAYERS", "purse", last, "77"}, "is $77 now"},
      {{"PLAYERS", "delete", last}, "record " + std::to_string(count) + " is vacant"},
      {{"REPAIR", "--backup", "backup"}, "record " + std::to_string(count - 1) + " restored"},
  };
  for (const Case& c : cases) {
    FileMap files = WholeGame();
    files["tvplayer.dta"] = data;
    files["backup/tvplayer.dta"] = data;
    // The record REPAIR restores, past the first chunks.
    if (c.args[0] == "REPAIR")
      files["tvplayer.dta"][static_cast<size_t>(count - 2) * PlayerRecordSize] = 'X';
    const Outcome o = Command(files, c.args);
    EXPECT_EQ(o.status, 0) << c.args[1] << "\n" << o.out;
    EXPECT_TRUE(Holds(o.out, c.said)) << c.args[1] << "\n" << o.out.substr(0, 200);
    // at throws if the file was not read, so this also shows that the command reached it.
    EXPECT_LE(o.largest_read.at("tvplayer.dta"), chunk) << c.args[1];
    // Commands that do not touch the backup have no entry, which counts as 0; REPAIR may read it
    // one record at a time.
    EXPECT_LE(
        o.largest_read.count("backup/tvplayer.dta") ? o.largest_read.at("backup/tvplayer.dta") : 0,
        PlayerRecordSize)
        << c.args[1];
  }
}

TEST(SysopPlayers, ListFindAndShowReadTheFileAsItIs) {
  FileMap files = WholeGame();
  const FileMap before = files;
  // Without a subcommand PLAYERS lists. The bets column is the sum over the races, 75 for Jim from
  // 25 and 50.
  EXPECT_EQ(Command(files, {"PLAYERS"}).out,
            "1\tAnn Lee\t$900\tbets $100\tactive\n"
            "2\tBob Ray\t$40\tbets $0\tactive\n"
            "3\tJim Mack\t$300\tbets $75\tactive\n"
            "4\tCy Long\t$1200\tbets $400\tactive\n");
  // find ignores case and matches inside a name: RA meets Bob Ray.
  EXPECT_EQ(Command(files, {"PLAYERS", "find", "RA"}).out, "2\tBob Ray\t$40\tbets $0\tactive\n");
  EXPECT_EQ(Command(files, {"PLAYERS", "show", "Jim Mack"}).out,
            "Record: 3\nName: Jim Mack\nPurse: $300\n"
            "Bets on the book: race 1 $25 on horse 3, race 2 $50 on horse 7\n"
            "Bets on the last race day: none\nActive this month: yes\n");
  EXPECT_EQ(Command(files, {"PLAYERS", "show", "Cy Long", "--json"}).out,
            "{\"record\":4,\"name\":\"Cy Long\",\"purse\":1200,\"bets\":[{\"race\":1,\"stake\":0,"
            "\"horse\":0},{\"race\":2,\"stake\":0,\"horse\":0},{\"race\":3,\"stake\":400,"
            "\"horse\":12}],\"active\":true}\n");
  // files was handed from command to command by reference, so this one comparison covers the four
  // runs above.
  EXPECT_EQ(files, before);
}

// Each change is one record: the others stay byte for byte, the changed
// one keeps what it was not asked to change, and the note names it.
TEST(SysopPlayers, RenameDeleteAndPurseChangeOneRecordAndNoteIt) {
  struct Case {
    std::vector<std::string> args;
    int record;
    // Turns the old record into the one expected. Working from the old one shows that what the
    // command was not asked to change is kept.
    PlayerRecord (*want)(PlayerRecord);
    const char* said;
    const char* note;
  };
  const Case cases[] = {
      {{"PLAYERS", "rename", "Jim Mack", "James Mack"},
       3,
       [](PlayerRecord p) {
         KeepFormerName(p, "Jim Mack");
         p.Name = NameField("James Mack");
         return p;
       },
       "Renamed record 3: Jim Mack is James Mack now (purse and bets kept).\n",
       "Player renamed by the sysop: tvplayer.dta record 3, Jim Mack to James Mack"},
      {{"PLAYERS", "delete", "Bob Ray"},
       2,
       [](PlayerRecord) {
         // Ignores the old record: a deleted place is a vacant record with purse 0 that still
         // carries the former name.
         PlayerRecord v;
         v.Purse = 0;
         KeepFormerName(v, "Bob Ray");
         return v;
       },
       "Deleted Bob Ray: record 2 is vacant now.\n",
       "Player deleted by the sysop"},
      {{"PLAYERS", "purse", "Cy Long", "2500"},
       4,
       [](PlayerRecord p) {
         p.Purse = 2500;
         return p;
       },
       "Purse of Cy Long (record 4): $1200 is $2500 now.\n",
       "Purse set by the sysop: tvplayer.dta record 4, Cy Long, $1200 to $2500"},
  };
  for (const Case& c : cases) {
    FileMap files = WholeGame();
    const std::string before = files["tvplayer.dta"];
    const Outcome o = Command(files, c.args);
    EXPECT_EQ(o.status, 0) << c.said;
    EXPECT_EQ(o.out, c.said);
    const std::string& now = files["tvplayer.dta"];
    EXPECT_EQ(Record(now, c.record),
              EncodePlayer(c.want(FourPlayers()[static_cast<size_t>(c.record - 1)])));
    for (int n = 1; n <= 4; ++n)
      if (n != c.record) {
        EXPECT_EQ(Record(now, n), Record(before, n)) << c.said << " record " << n;
      }
    EXPECT_TRUE(Holds(files["tverror.log"], c.note)) << files["tverror.log"];
    // The slot file is left in place after a successful write, and its presence shows which way
    // the change went.
    EXPECT_TRUE(files.count("tvplayer.rdo")) << "not written through the redo slot";
  }
}

TEST(SysopPlayers, ARequestThatNamesNothingIsRefusedWithStatus6AndChangesNothing) {
  // Each is refused for its own reason: a player who is not there, a new name already taken, too
  // long or blank, a negative or half-numeric purse, a missing argument, an unknown subcommand or
  // option, a drop that is no number. jim mack fails because delete wants the exact case, unlike
  // find, and find itself is refused when nothing matches.
  const std::vector<std::vector<std::string>> requests = {
      {"PLAYERS", "rename", "Nobody Here", "Jim"},
      {"PLAYERS", "rename", "Jim Mack", "Ann Lee"},
      {"PLAYERS", "rename", "Jim Mack", "A name far longer than the field"},
      {"PLAYERS", "rename", "Jim Mack", " "},
      {"PLAYERS", "delete", "jim mack"},
      {"PLAYERS", "purse", "Jim Mack", "-5"},
      {"PLAYERS", "purse", "Jim Mack", "12x"},
      {"PLAYERS", "show", "Zed"},
      {"PLAYERS", "find", "zzz"},
      {"PLAYERS", "rename", "Jim Mack"},
      {"PLAYERS", "promote", "Jim Mack"},
      {"PLAYERS", "list", "--verbose"},
      {"REPAIR", "--drop", "two"},
  };
  for (const auto& args : requests) {
    FileMap files = WholeGame();
    const FileMap before = files;
    const Outcome o = Command(files, args);
    EXPECT_EQ(o.status, kExitRefused) << args[1] << " " << args.back();
    EXPECT_EQ(o.out, "");
    // Equality of the whole map means not even a log entry is written for a refusal.
    EXPECT_EQ(files, before) << args[1] << " " << args.back();
  }
  // A damaged record is not changed: REPAIR first.
  FileMap files = WholeGame();
  // Zeroing the second signature byte is enough; the name still reads Jim Mack, yet the purse
  // command must not write to it.
  files["tvplayer.dta"][2 * PlayerRecordSize + 1] = 0;
  const FileMap before = files;
  EXPECT_EQ(Command(files, {"PLAYERS", "purse", "Jim Mack", "5"}).status, kExitRefused);
  EXPECT_EQ(files, before);
}

TEST(SysopPlayers, NamesAreShownAndTakenInUtf8AndHeldInCodePage437) {
  FileMap files = WholeGame();
  // Bytes 82 and A4 are é and ñ in code page 437. The literal is split before the last a because a
  // hex escape takes in each hex digit that follows, and a is one.
  PlayerRecord jose = Player(
      "Jos\x82 Pe\xa4"
      "a",
      10, {});
  jose.ActiveFlag = 0;
  files["tvplayer.dta"] += EncodePlayer(jose);
  // jos matches although the stored name has a capital, and the answer comes out as UTF-8: 82
  // becomes C3 A9 and A4 becomes C3 B1.
  const Outcome o = Command(files, {"PLAYERS", "find", "jos"});
  EXPECT_EQ(o.out,
            "5\tJos\xc3\xa9 Pe\xc3\xb1"
            "a\t$10\tbets $0\tnot active\n");
  const Outcome r = Command(files, {"PLAYERS", "rename",
                                    "Jos\xc3\xa9 Pe\xc3\xb1"
                                    "a",
                                    "Jos\xc3\xa9"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(std::string(RecordName(Record(files["tvplayer.dta"], 5))), NameField("Jos\x82"));
}

}  // namespace
}  // namespace tv::test
