// The visit's trap over routines of the floors below: what their own tests
// see as an error number is retried, or reported in the log and ends the
// visit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "data/game_files.h"
#include "door/dropfiles.h"
#include "door/port.h"
#include "platform/files.h"
#include "raceday/raceday.h"
#include "raceday_world.h"
#include "support/e2e.h"
#include "support/game_fixture.h"
#include "support/legacy_records.h"

namespace tv {
namespace {

using test::FakeWorld;

// Each row sets up one failure in a new FakeWorld, marks a step number and calls the routine. The
// routine must end in EndVisit, and tverror.log must hold every text listed for the row. The step
// number marked here is the one the log gives as the program counter.
TEST(TrappedFailures, AFatalFailureIsLoggedWithItsNumberAndFile) {
  // Read once and captured by reference by the horse and jockey rows, so both strings have to
  // outlive the loop that runs the table.
  const std::string supplied_horses = test::Asset("tvhorses.dta");
  const std::string supplied_jockeys = test::Asset("tvjocks.dta");
  struct {
    const char* what;
    std::function<void(FakeWorld&)> run;
    std::vector<std::string> log_has;
  } cases[] = {
      {"a configuration cut short outside its own step",
       [](FakeWorld& w) {
         w.files.files["tvconfig.dta"] = "Old BBS\r\nMara\r\nQuill\r\n";
         // A step other than the 10 used in the next row, so the failure is met away from the step
         // that belongs to loading the configuration. Three lines are too few, hence error 62.
         w.game.trap.marks.StepNumber = 4000;
         LoadConfig(w.game.store);
       },
       {"Input past end of file error # 62"}},
      {"no configuration",
       [](FakeWorld& w) {
         w.game.trap.marks.StepNumber = 10;
         // The log names tvconfig.dta although it does not exist, so the name has to be marked
         // whether or not the opening succeeds.
         LoadConfig(w.game.store);
       },
       {"File not found error # 53", "Last filename accessed = tvconfig.dta\r\n"}},
      {"an empty last horse line",
       [&](FakeWorld& w) {
         w.files.files["tvhorses.dta"] = supplied_horses + "\r\n";
         w.files.files["tvjocks.dta"] = supplied_jockeys;
         CountHorses(w.game.store, w.game.book);
         // Marked after the count, so the step belongs to the loading. Counting comes first
         // because both routines work on the same book.
         w.game.trap.marks.StepNumber = 90;
         LoadHorsesAndJockeys(w.game.store, w.game.book);
       },
       {"Input past end of file error # 62", "Last filename accessed = tvhorses.dta"}},
      {"too few jockeys",
       [&](FakeWorld& w) {
         w.files.files["tvhorses.dta"] = supplied_horses;
         // Keeps the first line with its line end: the + 1 takes in the '\n' that find stops at.
         // One jockey is then all the file has.
         w.files.files["tvjocks.dta"] = supplied_jockeys.substr(0, supplied_jockeys.find('\n') + 1);
         CountHorses(w.game.store, w.game.book);
         w.game.trap.marks.StepNumber = 90;
         LoadHorsesAndJockeys(w.game.store, w.game.book);
       },
       {"Last filename accessed = tvjocks.dta"}},
      {"an old player file that cannot be rewritten",
       [](FakeWorld& w) {
         w.files.files["tvplayer.dta"] = test::Legacy("Ann Lee", 1234, {});
         // Refuses whole-file writes, removals and renames alike, so the row does not depend on
         // which of them the conversion tries first. Reading the old file still works.
         w.faults.fault = [](const std::string& op, const std::string&) {
           if (op == "writewhole" || op == "remove" || op == "rename") Raise(err::kDiskFull);
         };
         w.game.trap.marks.StepNumber = 30;
         ConvertLegacyPlayerFile(w.game.store);
       },
       {"Disk full error # 61"}},
      {"a player file that fits neither layout",
       [](FakeWorld& w) {
         // A single signed-in player makes a file of 128 bytes, as the real lock test below shows,
         // and 1000 is 7 * 128 + 104, so this cannot be a whole number of such records.
         w.files.files["tvplayer.dta"] = std::string(1000, '\x9c');
         w.game.trap.marks.StepNumber = 30;
         ConvertLegacyPlayerFile(w.game.store);
       },
       {"Disk media bad error # 72", "Last filename accessed = tvplayer.dta"}},
      {"a redo slot that cannot be written",
       [](FakeWorld& w) {
         w.files.files["tvplayer.dta"] = "";
         // Only the redo file refuses the write. The log must name it and not the player file,
         // which shows that the slot is written before the player's record.
         w.faults.fault = [](const std::string& op, const std::string& path) {
           if (op == "writeat" && path == "tvplayer.rdo") Raise(err::kDiskFull);
         };
         w.game.trap.marks.StepNumber = 30;
         SignInPlayer(w.game.store, w.game.players, "Jim Mack");
       },
       {"Disk full error # 61 occured at program counter 30",
        "Last filename accessed = tvplayer.rdo\r\n"}},
      {"a redo slot that cannot be read",
       [](FakeWorld& w) {
         w.files.files["tvplayer.dta"] = "";
         // The redo file has to have contents here, so that signing in gets as far as the read
         // that fails.
         w.files.files["tvplayer.rdo"] = "TVREDO01";
         w.faults.fault = [](const std::string& op, const std::string& path) {
           if (op == "read" && path == "tvplayer.rdo") Raise(err::kDeviceIO);
         };
         w.game.trap.marks.StepNumber = 30;
         SignInPlayer(w.game.store, w.game.players, "Jim Mack");
       },
       {"Device I/O error # 57", "Last filename accessed = tvplayer.rdo\r\n"}},
      {"the player file's own record write, after its slot",
       [](FakeWorld& w) {
         w.files.files["tvplayer.dta"] = "";
         // The counterpart of the redo slot row: the slot can be written, the record cannot, and
         // the last file named is now the player file.
         w.faults.fault = [](const std::string& op, const std::string& path) {
           if (op == "writeat" && path == "tvplayer.dta") Raise(err::kDiskFull);
         };
         w.game.trap.marks.StepNumber = 30;
         SignInPlayer(w.game.store, w.game.players, "Jim Mack");
       },
       {"Disk full error # 61", "Last filename accessed = tvplayer.dta\r\n"}},
      {"a race day set-up without its header",
       [](FakeWorld& w) {
         w.files.files["tvsetup.dta"] = "\"A\",\"$ 1\",101\r\n";
         w.game.trap.marks.StepNumber = 80;
         LoadRaceDaySetup(w.game.store, w.game.book);
       },
       {"error # 62"}},
      {"no DOOR32.SYS",
       [](FakeWorld& w) {
         // The directory exists, so what is missing is the file itself, and the error is 53.
         w.files.dirs.insert("/bbs");
         w.game.trap.marks.StepNumber = 20;
         ReadDoor32Sys(w.game.call, w.game.store, "/bbs/door32.sys");
       },
       {"File not found error # 53 ", "Last filename accessed = /bbs/door32.sys\r\n"}},
      {"a BBSDEV.DRP cut short",
       [](FakeWorld& w) {
         w.files.dirs.insert("/run/node3");
         w.files.files["/run/node3/BBSDEV.DRP"] = "2.0\r\n";
         w.game.trap.marks.StepNumber = 20;
         ReadBbsdevDrp(w.game.call, w.game.store, "/run/node3/BBSDEV.DRP");
       },
       {" error # 62 occured at program counter 20\r\n"}},
      {"a port driver the door does not know",
       [](FakeWorld& w) {
         w.MakeRemote();
         // The other settings are filled in, which leaves the unknown driver name as the cause of
         // error 5.
         w.files.files["doorctrl.ini"] =
             "com=1\r\naddress=3f8\r\nirq=4\r\ndte=38400\r\ncomdriver=bogus\r\n"
             "initfossil=true\r\nflowcontrol=cts\r\n";
         w.game.trap.marks.StepNumber = 40;
         OpenPort(w.game.call, w.game.line, w.game.store, "doorctrl.ini");
       },
       {"Illegal function call error # 5 occured at program counter 40"}},
      {"no port configuration, for a local call too",
       [](FakeWorld& w) {
         // A local call has no caller's port to open, yet the configuration is still read, and its
         // absence ends the visit just as for a remote one.
         w.MakeLocal();
         w.files.dirs.insert("cfg");
         w.game.trap.marks.StepNumber = 40;
         OpenPort(w.game.call, w.game.line, w.game.store, "cfg/doorctrl.ini");
       },
       {"File not found error # 53 occured at program counter 40", "Port Control: Basic Driver",
        "Last filename accessed = cfg/doorctrl.ini"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeWorld w;
    EXPECT_THROW(c.run(w), EndVisit);
    // Indexing creates an empty entry when nothing was logged, so a missing log shows up as a text
    // not found.
    const std::string& log = w.files.files["tverror.log"];
    for (const std::string& line : c.log_has) EXPECT_NE(log.find(line), std::string::npos) << log;
  }
}

TEST(TrappedFailures, ASignInWaitsOutAnotherNodesLock) {
  FakeWorld w;
  w.files.files["tvplayer.dta"] = "";
  // Three refused attempts with a pause of one second after each make the 3000 ms checked below.
  // The depth of 0 shows that the lock was given back.
  w.files.lock_busy_attempts = 3;
  SignInPlayer(w.game.store, w.game.players, "Jim Mack");
  EXPECT_EQ(w.game.players.MyRecordNumber, 1);
  EXPECT_EQ(w.clock.slept_ms(), 3000);
  EXPECT_EQ(w.game.store.lock.depth(), 0);
}

// The working directory for one test: the real files are named from it.
struct InDirectory {
  // The old directory is stored by the initialiser, before the body changes it; the destructor
  // puts it back even when a test leaves early through an ASSERT.
  explicit InDirectory(const std::string& dir) : old(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~InDirectory() { std::filesystem::current_path(old); }
  std::filesystem::path old;
};

TEST(TrappedFailures, ASignInWaitsUntilAnotherNodeReleasesARealLock) {
  test::GameDir dir;
  // Declared after the game directory and so destroyed before it: the process has left the
  // directory by the time that object goes.
  const InDirectory here(dir.path());
  {
    PosixFileSystem files;
    // flock locks belong to the open file description, so this separate open conflicts with the
    // game's own, as another node's would, though both are in one process.
    const int other = ::open("trotvane.lck", O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    FakeClock clock;
    FakeConsole console(&clock);
    Session g(Platform{clock, console, files});
    // Makes the wait for the lock run on the fake clock, so the polls take no real time.
    files.set_lock_wait(clock);
    // Everything runs on one thread, so the lock can only be released from inside a sleep. Without
    // this hook the wait could not succeed.
    clock.on_sleep = [&](int64_t slept) {
      if (slept >= 3000) ::flock(other, LOCK_UN);
    };
    SignInPlayer(g.store, g.players, "Jim Mack");
    EXPECT_EQ(g.players.MyRecordNumber, 1);
    // A second of polls, the trap's one-second pause, and the second wait
    // has the lock at the first poll after its release.
    EXPECT_GE(clock.slept_ms(), 3000);
    EXPECT_LE(clock.slept_ms(), 3050);
    EXPECT_EQ(std::filesystem::file_size("tvplayer.dta"), 128u);
    ::close(other);
  }
}

using VisitRaceDay = test::RaceDayWorldOn<FakeWorld>;

TEST(TrappedFailures, ABusyLockIsRetriedAndALockHeldForGoodEndsTheRaceDay) {
  VisitRaceDay w;
  w.SaveSetup();
  PlayerRecord a = test::Player("Ann Bettor", 400);
  // A stake for the race day to settle: finding it at 0 after the run proves that the work was
  // done once the lock came free.
  a.BetAmount[1] = 50;
  a.BetHorse[1] = 3;
  w.SavePlayers({a});
  w.files.lock_busy_attempts = 5;
  w.Run();
  EXPECT_EQ(w.Players()[0].BetAmount[1], 0);

  VisitRaceDay held;
  held.SaveSetup();
  // Unlike a number of busy attempts this does not run out, so the retries have to stop by
  // themselves with error 70.
  held.files.lock_held_elsewhere = true;
  EXPECT_THROW(held.Run(), EndVisit);
  EXPECT_NE(held.files.files["tverror.log"].find("Permission denied error # 70"),
            std::string::npos);
}

// What the sysop cannot put right by answering again ends the setup, logged
// at the question that was asked.
TEST(TrappedFailures, ASetupAnswerThatCannotBeReadIsLoggedAtItsQuestion) {
  VisitRaceDay w;
  w.files.dirs.insert("bbs");
  GameConfig& c = w.game.store.Config;
  c.AnsiBulletinPath = "bbs/top.ans";
  c.AvatarBulletinPath = "bbs/top.avt";
  c.AsciiBulletinPath = "bbs/top.asc";
  w.SaveSetup();
  // Fails the second of the three bulletin paths only, so the step in the log has to be that of
  // the AVATAR question.
  w.faults.fault = [](const std::string& op, const std::string& path) {
    if (op == "probe" && path == "bbs/top.avt") Raise(err::kDeviceIO);
  };
  // Empty answers type no new path, so the path that reaches the probe is the one set in Config
  // above.
  w.console.lines = std::deque<std::string>{"", "", "", "", ""};
  w.console.PushKeys("N");
  EXPECT_THROW(SysopSetup(w.game.line, w.game.store, w.game.book, w.game.players), EndVisit);
  const std::string& log = w.files.files["tverror.log"];
  // Compares the whole first line of the log, not just a part, so the step number must be exactly
  // 4910.
  EXPECT_EQ(log.substr(0, log.find("\r\n")),
            "Device I/O error # 57 occured at program counter 4910");
}

}  // namespace
}  // namespace tv
