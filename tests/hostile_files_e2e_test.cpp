// The real program in a hostile or damaged game directory: a drop file that
// is a FIFO or a link to a device, a CR-only drop file, a file-size limit
// below the player file's size, a planted tverror.log link. Every visit
// ends with exit status 0 and a clear error, or plays.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/game_files.h"
#include "support/e2e.h"
#include "support/fault_e2e.h"

namespace tv::test {
namespace {

const char* const kWhen = "2026-12-22 12:00:00";  // before the race day of 12-30

RemoteCall::Options Call(const GameDir& dir, const std::string& drop_file) {
  RemoteCall::Options o;
  o.cwd = dir.path();
  o.args = {dir.Path(drop_file)};
  o.env = FakeTimeEnv(kWhen, 3);
  // A sanitizer build must accept libfaketime preloaded before its runtime.
  o.env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
  o.pipes = true;
  return o;
}

// To the main menu and out again; "" when that went as a caller's visit
// would, else what went wrong.
std::string VisitToMenuAndQuit(RemoteCall& c) {
  if (!c.WaitForScreen("Press a key...", 20000)) return "no logo\n" + c.Stderr();
  c.Send(" ");
  if (!c.WaitForScreen("Main Menu", 20000)) return "no menu\n" + c.Stderr();
  c.Send("q");
  if (!c.WaitForScreen("You want to quit?")) return "no quit question";
  c.Send("y");
  const int status = c.WaitExit(20000);
  return status == 0 ? "" : "exit status " + std::to_string(status);
}

std::vector<PlayerRecord> Players(int n) {
  std::vector<PlayerRecord> out;
  for (int i = 0; i < n; ++i) {
    PlayerRecord p;
    p.Name = NameField("Player " + std::to_string(i));
    p.Purse = 100 + i;
    out.push_back(p);
  }
  return out;
}

class HostileFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_FAKETIME();
    PrepareGameDir(dir_, 1230, 0);
  }
  GameDir dir_;
};

TEST_F(HostileFiles, AFifoOrDeviceAsTheDropFileIsAClearErrorAtOnce) {
  ASSERT_EQ(::mkdir(dir_.Path("fifo").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo(dir_.Path("fifo/DOOR.SYS").c_str(), 0666), 0);
  ASSERT_EQ(::mkdir(dir_.Path("zero").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("/dev/zero", dir_.Path("zero/DOOR.SYS").c_str()), 0);
  for (const char* drop : {"fifo/DOOR.SYS", "zero/DOOR.SYS"}) {
    SCOPED_TRACE(drop);
    dir_.Write("tverror.log", "");
    RemoteCall c(Call(dir_, drop));
    // A wait for a writer, or a read of /dev/zero, would run past this.
    EXPECT_EQ(c.WaitExit(10000), 0) << c.Stderr();
    const std::string log = dir_.Read("tverror.log");
    EXPECT_NE(log.find("Path given without filename error # 75"), std::string::npos) << log;
    EXPECT_NE(log.find("Last filename accessed = " + dir_.Path(drop)), std::string::npos) << log;
  }
  // Nothing was loaded from /dev/zero: the largest child stayed small
  // (a read of it grew the door to gigabytes).
  rusage use{};
  ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &use), 0);
  EXPECT_LT(use.ru_maxrss, 256 * 1024) << "kB";
}

TEST_F(HostileFiles, ACrOnlyDoorSysSignsItsCallerIn) {
  std::string door = DoorSysFor("JIM BOND");
  std::string cr_only;
  for (char ch : door)
    if (ch != '\n') cr_only += ch;
  dir_.Write("DOOR.SYS", cr_only);
  RemoteCall c(Call(dir_, "DOOR.SYS"));
  EXPECT_EQ(VisitToMenuAndQuit(c), "");
  EXPECT_FALSE(dir_.Exists("tverror.log")) << dir_.Read("tverror.log");
  const std::vector<PlayerRecord> players = PlayersOf(dir_.Read("tvplayer.dta"));
  ASSERT_EQ(players.size(), 1u);
  EXPECT_EQ(TrimRight(players[0].Name), "Jim Bond");
}

TEST_F(HostileFiles, UnderAFileSizeLimitTheVisitEndsInDiskFullAndTheNextStartPlays) {
  const std::vector<PlayerRecord> before = Players(2000);  // 256,000 bytes
  const std::string file = PlayerFileOf(before);
  dir_.Write("tvplayer.dta", file);
  dir_.Write("DOOR.SYS", DoorSysFor("JIM BOND"));
  {
    // The limit is inherited by the door: set around its start only, as
    // this process writes nothing meanwhile.
    rlimit was{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
    rlimit low = was;
    low.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &low), 0);
    RemoteCall c(Call(dir_, "DOOR.SYS"));
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &was), 0);
    EXPECT_EQ(c.WaitExit(20000), 0) << c.Stderr();
  }
  const std::string log = dir_.Read("tverror.log");
  EXPECT_NE(log.find("Disk full error # 61"), std::string::npos) << log;
  EXPECT_EQ(dir_.Read("tvplayer.dta"), file);
  for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
    EXPECT_NE(e.path().filename().string().rfind(".tvtmp.", 0), 0u) << e.path();

  ::unlink(dir_.Path("tverror.log").c_str());
  RemoteCall next(Call(dir_, "DOOR.SYS"));
  EXPECT_EQ(VisitToMenuAndQuit(next), "");
  const std::vector<PlayerRecord> after = PlayersOf(dir_.Read("tvplayer.dta"));
  ASSERT_EQ(after.size(), before.size() + 1);
  for (size_t i = 0; i < before.size(); ++i) {
    ASSERT_EQ(after[i].Name, before[i].Name);
    ASSERT_EQ(after[i].Purse, before[i].Purse);
  }
  EXPECT_EQ(TrimRight(after.back().Name), "Jim Bond");
}

TEST_F(HostileFiles, APlantedErrorLogLinkLeavesItsTargetUnchanged) {
  const std::string victim = dir_.Path("root-only");
  dir_.Write("root-only", "nobody writes here\n");
  ::chmod(victim.c_str(), 0600);
  ASSERT_EQ(::symlink(victim.c_str(), dir_.Path("tverror.log").c_str()), 0);
  // No drop file: error 53, whose log entry has nowhere safe to go.
  RemoteCall c(Call(dir_, "missing/DOOR.SYS"));
  EXPECT_EQ(c.WaitExit(10000), 0) << c.Stderr();
  EXPECT_EQ(dir_.Read("root-only"), "nobody writes here\n");
  struct stat st {};
  ASSERT_EQ(::lstat(dir_.Path("tverror.log").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

}  // namespace
}  // namespace tv::test
