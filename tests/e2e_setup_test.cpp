// The sysop's setup through the real program, scripted on standard input,
// and the demo that a fresh clone makes with it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/e2e.h"

namespace tv::test {
namespace {

std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(TROTVANE_SOURCE_DIR) + "/tests/fixtures/bulletins/" + name,
                   std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs `trotvane SETUP` in `dir` on 22 December 2026 with `input` as its
// standard input; returns the exit status (-1 when it did not exit).
int ScriptedSetup(const GameDir& dir, const std::string& input) {
  dir.Write("answers.txt", input);
  // libfaketime preloaded directly: the faketime wrapper's semaphore, named
  // after its process id, can collide with one a parallel test left behind.
  const std::string cmd = "cd '" + dir.path() + "' && env LD_PRELOAD='" + FaketimeLibrary() +
                          "' FAKETIME='@2026-12-22 12:00:00' '" + TROTVANE_BINARY +
                          "' SETUP < answers.txt > setup.out 2>&1";
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SetupEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_FAKETIME();
    for (const char* name : {"tvhorses.dta", "tvjocks.dta", "tvconfig.dta"}) dir_.CopyAsset(name);
    dir_.Write("tvplayer.dta", std::string(128, 'x'));
  }
  GameDir dir_;
};

TEST_F(SetupEndToEnd, AScriptedSetupInitialisesAFreshGame) {
  const std::string answers = "Test BBS\nAda\nSysop\n\n\n\n\n2\n\nYNx\n";
  ASSERT_EQ(ScriptedSetup(dir_, answers), 0) << dir_.Read("setup.out");
  EXPECT_EQ(
      dir_.Read("tvconfig.dta"),
      "Test BBS\r\nAda\r\nSysop\r\ntvtop15.ans\r\ntvtop15.avt\r\ntvtop15.asc\r\n\r\n\r\n2\r\n");
  EXPECT_EQ(dir_.Read("tvtop15.ans"), Fixture("setup.ans"));
  EXPECT_EQ(dir_.Read("tvtop15.avt"), Fixture("setup.avt"));
  EXPECT_EQ(dir_.Read("tvtop15.asc"), Fixture("setup.asc"));
  for (const char* f : {"tvresult.rc1", "tvresult.rc2", "tvresult.rc3"})
    EXPECT_EQ(dir_.Read(f), "0,0,0,0\r\n0,0,0,0\r\n0,0,0,0\r\n0,0,0,0\r\n0,0,0,0\r\n") << f;
  EXPECT_FALSE(dir_.Exists("tvplayer.dta"));
  EXPECT_EQ(dir_.Read("tvsetup.dta").substr(0, 26), "\"Ada Sysop\",\"$ 5000\",1224,");
  EXPECT_NE(dir_.Read("setup.out").find("Next race day: Dec. 24"), std::string::npos);
}

// The draws start from the system's entropy: two games set up alike on the
// same date draw different race days.
TEST_F(SetupEndToEnd, TwoGamesSetUpAlikeOnOneDateDrawDifferentRaceDays) {
  GameDir other;
  for (const char* name : {"tvhorses.dta", "tvjocks.dta", "tvconfig.dta"}) other.CopyAsset(name);
  const std::string answers = "Test BBS\nAda\nSysop\n\n\n\n\n2\n\nYNx\n";
  ASSERT_EQ(ScriptedSetup(dir_, answers), 0) << dir_.Read("setup.out");
  ASSERT_EQ(ScriptedSetup(other, answers), 0) << other.Read("setup.out");
  const std::string a = dir_.Read("tvsetup.dta");
  const std::string b = other.Read("tvsetup.dta");
  // The same date, leader and next race day; other horses, jockeys or odds.
  EXPECT_EQ(a.substr(0, 26), b.substr(0, 26));
  EXPECT_NE(a.substr(26), b.substr(26));
}

TEST_F(SetupEndToEnd, AnswersThatEndEarlyAreAnErrorNotALoop) {
  // A failure the setup logged: exit status 1.
  ASSERT_EQ(ScriptedSetup(dir_, "Test BBS\nAda\n"), 1);
  EXPECT_NE(dir_.Read("tverror.log").find("Input past end of file error # 62"), std::string::npos);
  EXPECT_TRUE(dir_.Exists("tvplayer.dta"));
}

TEST(DemoEndToEnd, TheDemoReachesTheLogoAndTheMainMenu) {
  GameDir demo;
  const std::string cmd = std::string("TROTVANE='") + TROTVANE_BINARY + "' DEMO_DIR='" +
                          demo.path() + "/game' '" + TROTVANE_SOURCE_DIR +
                          "/scripts/make-demo.sh' > '" + demo.path() + "/make.out' 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << demo.Read("make.out");
  TmuxGame t(demo.Path("game"), {"LOCAL"});
  ASSERT_TRUE(t.WaitFor("FIRST and LAST")) << t.Screen();
  t.SendText("demo player");
  t.SendKey("Enter");
  ASSERT_TRUE(t.WaitFor("- ver 1.50")) << t.Screen();
  ASSERT_TRUE(t.WaitFor("Press a key")) << t.Screen();
  t.SendText(" ");
  ASSERT_TRUE(t.WaitFor("Main Menu")) << t.Screen();
  t.Terminate();
  EXPECT_TRUE(t.WaitExit());
}

}  // namespace
}  // namespace tv::test
