// The real program on a terminal: a local game from the login to the menu
// and back, the terminal after the end, and the usage text.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/e2e.h"

namespace tv::test {
namespace {

const char* const kBar = "\xe2\x94\x82";  // CP437 179 as the terminal shows it

// A demo game directory: the supplied files, a configuration, the port
// configuration and a race day due tomorrow (the clock says 12-22-2026).
void MakeDemo(const GameDir& dir) {
  dir.CopyAssets({"tvhorses.dta", "tvjocks.dta", "tvlogo.scn", "tvlogo.avt", "tvmenu.scn",
                  "tvmenu.avt", "tvtrack.scn", "tvroutes.dta", "raceseed.dta", "tvplayer.doc"});
  dir.Write("tvconfig.dta",
            "Test BBS\r\nAda\r\nSysop\r\nansi.bul\r\navatar.bul\r\nascii.bul\r\n\r\nreserved\r\n"
            "1\r\n");
  dir.WritePortFile("38400");
  std::string setup = "\"Ada Sysop\",\"$ 500\",1223,0,1\r\n";
  for (int r = 0; r < 3; ++r)
    for (int p = 1; p <= 5; ++p)
      setup += std::to_string(5 * r + p) + "," + std::to_string(5 * r + p) + "," +
               std::to_string(2 + p) + "\r\n";
  dir.Write("tvsetup.dta", setup);
}

// The fake clock, started a few fast seconds before noon's first minute
// ends. A sanitizer build must accept the preloaded clock library.
std::vector<std::string> Noon() {
  std::vector<std::string> env = FakeTimeEnv("2026-12-22 12:00:00", 4);
  env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
  return env;
}

// Logs in and goes on to the main menu.
void ReachMenu(TmuxGame& t) {
  ASSERT_TRUE(t.WaitFor("Enter your FIRST and LAST names:")) << t.Screen();
  t.SendText("jim smith");
  t.SendKey("Enter");
  ASSERT_TRUE(t.WaitFor("Press a key...")) << t.Screen();
  EXPECT_EQ(t.Row(15).find("- ver 1.50"), 52u) << t.Row(15);
  t.SendKey("Enter");
  ASSERT_TRUE(t.WaitFor("Main Menu")) << t.Screen();
}

TEST(LocalGame, FromTheLoginToTheMenuAndBackToTheShell) {
  REQUIRE_FAKETIME();
  GameDir dir;
  MakeDemo(dir);
  TmuxGame t(dir.path(), {"LOCAL"}, Noon());
  ReachMenu(t);
  if (HasFatalFailure()) return;
  const std::string status = t.Row(25);
  EXPECT_NE(
      status.find(std::string("Jim Smith ") + kBar + " LOCAL  " + kBar + " Trotvane 1.50 " + kBar),
      std::string::npos)
      << status;
  EXPECT_NE(status.find("30 Min Left"), std::string::npos) << status;

  t.SendText("q");
  ASSERT_TRUE(t.WaitFor("You want to quit? (y/N)")) << t.Screen();
  t.SendText("y");
  ASSERT_TRUE(t.WaitExit());
  EXPECT_NE(t.Screen().find("Thanks for playing Trotvane, Jim!"), std::string::npos) << t.Screen();
  EXPECT_EQ(t.ExitStatus(), 0);
  EXPECT_TRUE(t.TerminalRestored()) << t.TtySettings();
  // The shell gets its terminal back tidy: no status row, the cursor at the
  // start of the last line.
  EXPECT_EQ(t.Row(25), "") << t.Screen();
  EXPECT_EQ(t.Cursor(), std::make_pair(1, 25));
  EXPECT_FALSE(dir.Exists("tverror.log")) << dir.Read("tverror.log");
  EXPECT_EQ(dir.Read("tvplayer.dta").size(), 128u);
}

// A backup's `flock -s trotvane.lck ...` (util-linux), held until the end.
class SharedBackup {
 public:
  explicit SharedBackup(const std::string& lock) {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);  // ended with its sleep
      // -o: the lock is flock's alone, so ending flock frees it.
      ::execlp("flock", "flock", "-s", "-o", lock.c_str(), "sleep", "120",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Held once an exclusive try of our own fails.
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0664);
    for (int i = 0; i < 200 && ::flock(fd, LOCK_EX | LOCK_NB) == 0; ++i) {
      ::flock(fd, LOCK_UN);
      ::usleep(50'000);
    }
    ::close(fd);
  }
  ~SharedBackup() { End(); }
  SharedBackup(const SharedBackup&) = delete;
  SharedBackup& operator=(const SharedBackup&) = delete;
  void End() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGTERM);
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

TEST(LocalGame, ASharedBackupLetsTheCallerSignInAndPlayAndTheQuitWaitsForIt) {
  REQUIRE_FAKETIME();
  const std::string busy = "The game is busy on another node: one moment, please...";
  GameDir dir;
  MakeDemo(dir);
  // Ann Lee, $500, in the 128-byte layout.
  const std::string ann = std::string("\xf0\xfd") + "Ann Lee" + std::string(18, ' ') +
                          std::string("\xf4\x01\0\0", 4) + std::string(41, '\0') +
                          std::string(56, ' ');
  dir.Write("tvplayer.dta", ann);
  SharedBackup backup(dir.Path("trotvane.lck"));
  TmuxGame t(dir.path(), {"LOCAL"}, Noon());
  ASSERT_TRUE(t.WaitFor("Enter your FIRST and LAST names:")) << t.Screen();
  t.SendText("jim smith");
  t.SendKey("Enter");
  // The sign-in's write waits a second (told, until the logo covers it),
  // and then the visit goes on.
  ASSERT_TRUE(t.WaitFor("Press a key...")) << t.Screen();
  t.SendKey("Enter");
  ASSERT_TRUE(t.WaitFor("Main Menu")) << t.Screen();
  EXPECT_EQ(t.Screen().find(busy), std::string::npos) << t.Screen();
  t.SendText("s");  // the scores read the player file meanwhile
  ASSERT_TRUE(t.WaitFor("Press a key")) << t.Screen();
  t.SendKey("Enter");
  ASSERT_TRUE(t.WaitFor("Main Menu")) << t.Screen();
  EXPECT_EQ(dir.Read("tvplayer.dta"), ann);  // the write waits for the copy
  t.SendText("q");
  ASSERT_TRUE(t.WaitFor("You want to quit? (y/N)")) << t.Screen();
  t.SendText("y");
  ASSERT_TRUE(t.WaitFor(busy)) << t.Screen();
  backup.End();
  ASSERT_TRUE(t.WaitExit());
  EXPECT_NE(t.Screen().find("Thanks for playing Trotvane, Jim!"), std::string::npos) << t.Screen();
  EXPECT_FALSE(dir.Exists("tverror.log")) << dir.Read("tverror.log");
  const std::string file = dir.Read("tvplayer.dta");
  ASSERT_EQ(file.size(), 256u);
  EXPECT_EQ(file.substr(0, 128), ann);
  EXPECT_EQ(file.substr(128 + 2, 25), "Jim Smith                ");
  EXPECT_EQ(file[128 + 71], 1);
}

TEST(LocalGame, CtrlCAtTheQuitQuestionLeavesTheTerminalTidy) {
  GameDir dir;
  MakeDemo(dir);
  TmuxGame t(dir.path(), {"LOCAL"}, Noon());
  ReachMenu(t);
  if (HasFatalFailure()) return;
  t.SendText("q");
  ASSERT_TRUE(t.WaitFor("You want to quit? (y/N)")) << t.Screen();
  t.SendKey("C-c");
  ASSERT_TRUE(t.WaitExit());
  EXPECT_EQ(t.ExitStatus(), 0);
  EXPECT_TRUE(t.TerminalRestored()) << t.TtySettings();
  EXPECT_EQ(t.Row(25), "") << t.Screen();
  EXPECT_EQ(t.Cursor(), std::make_pair(1, 25));
}

TEST(LocalGame, SigtermAtTheMenuEndsTheVisitAndRestoresTheTerminal) {
  GameDir dir;
  MakeDemo(dir);
  TmuxGame t(dir.path(), {"LOCAL"}, Noon());
  ReachMenu(t);
  if (HasFatalFailure()) return;
  t.Terminate(15);
  ASSERT_TRUE(t.WaitExit());
  EXPECT_EQ(t.ExitStatus(), 0);
  EXPECT_TRUE(t.TerminalRestored()) << t.TtySettings();
  EXPECT_FALSE(dir.Exists("tverror.log")) << dir.Read("tverror.log");
}

TEST(Usage, PrintedForATailThatNamesNoGameAndTheExitIsNormal) {
  const std::vector<std::vector<std::string>> tails = {{}, {"LOCAL", "X"}, {"--help"}};
  for (const auto& args : tails) {
    SCOPED_TRACE(args.empty() ? "(none)" : args[0]);
    GameDir dir;
    TmuxGame t(dir.path(), args);
    ASSERT_TRUE(t.WaitExit());
    EXPECT_EQ(t.ExitStatus(), 0);
    const std::vector<std::string> rows = t.Rows();
    const std::vector<std::string> want = {
        "",
        "Syntax: TROTVANE LOCAL",
        "    or: TROTVANE SETUP",
        "    or: TROTVANE /path/to/dropfile.nam",
        "",
        "   where dropfile.nam = CALLINFO.BBS, DOOR.SYS, DOOR32.SYS, DORINFOx.DEF,",
        "                        DROPFILE.xxx, LASTUSxx.DAT, PCBOARD.SYS",
        "                        or RBSINFOx.DEF  (x, xx & xxx = node number)",
        "",
        "    or: TROTVANE SETUP --answers=FILE   (the setup's answers from FILE)",
        "    or: TROTVANE RACEDAY   (runs a race day that is due, without a caller)",
        "    or: TROTVANE CHECK     (checks every game file; --json)",
        "    or: TROTVANE REPAIR    (mends what CHECK finds; --backup DIR, --drop N)",
        "    or: TROTVANE PLAYERS   (list, find, show, rename, delete, purse; --json)",
        "    or: TROTVANE STATUS    (the next race day, the bets, the players; --json)",
        "",
        "   switches after the drop file:",
        "      --utf8          the caller's screens in UTF-8 instead of CP437",
        "      --cp437         raw CP437 on the local console, whatever the locale",
        "      --idle=MINUTES  end the visit after MINUTES without a key (10; 0: never)",
        "",
    };
    EXPECT_EQ(std::vector<std::string>(rows.begin(),
                                       rows.begin() + static_cast<std::ptrdiff_t>(want.size())),
              want)
        << t.Screen();
    EXPECT_TRUE(t.TerminalRestored()) << t.TtySettings();
    // Nothing was needed from the directory, and nothing was left in it.
    EXPECT_FALSE(dir.Exists("tverror.log"));
    EXPECT_FALSE(dir.Exists("trotvane.lck"));
  }
}

// Started where there is no game: the sysop is told what was looked for and
// how to set a game up, and the log entry is the only file made there.
TEST(NoGame, AnEmptyDirectoryGetsOnlyTheLogEntryAndAMessage) {
  GameDir dir;
  TmuxGame t(dir.path(), {"LOCAL"});
  ASSERT_TRUE(t.WaitExit());
  EXPECT_EQ(t.ExitStatus(), 0);
  EXPECT_NE(t.Screen().find("there is no tvconfig.dta"), std::string::npos) << t.Screen();
  EXPECT_NE(t.Screen().find("bin/trotvane SETUP"), std::string::npos) << t.Screen();
  EXPECT_TRUE(t.TerminalRestored()) << t.TtySettings();
  for (const char* f : {"trotvane.lck", "tvplayer.dta"}) EXPECT_FALSE(dir.Exists(f)) << f;
  EXPECT_EQ(dir.Read("tverror.log")
                .find("File not found error # 53 occured at program counter 10"
                      "\r\n"),
            0u)
      << dir.Read("tverror.log");
  EXPECT_NE(dir.Read("tverror.log").find("Last filename accessed = tvconfig.dta\r\n"),
            std::string::npos);
}

TEST(Usage, WithoutATerminalItGoesToStandardOutput) {
  GameDir dir;
  RemoteCall::Options o;
  o.cwd = dir.path();
  o.args = {"--help"};
  RemoteCall c(o);
  EXPECT_EQ(c.WaitExit(), 0);
  EXPECT_NE(c.Received().find("\r\nSyntax: TROTVANE LOCAL\r\n    or: TROTVANE SETUP\r\n"),
            std::string::npos)
      << c.Received();
}

}  // namespace
}  // namespace tv::test
