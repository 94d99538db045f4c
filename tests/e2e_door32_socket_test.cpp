// DOOR32.SYS calls through the real program: the BBS hands over an open
// socket under the descriptor number of line 2, or (handle -1) the caller's
// line is standard input and output.
#include <gtest/gtest.h>

#include <string>

#include "support/dropfile_samples.h"
#include "support/e2e.h"

namespace tv::test {
namespace {

class Door32EndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    if (FaketimeLibrary().empty()) GTEST_FAIL() << "libfaketime is not installed (Debian package faketime)";
    dir_.PrepareTestGame();
    // The section says internal driver: a DOOR32.SYS call still uses the
    // connection it was handed.
    dir_.Write("doorctrl.ini",
               "com=1\r\naddress=3f8\r\nirq=4\r\ndte=connect rate\r\ncomdriver=internal\r\n"
               "initfossil=false\r\nflowcontrol=cts\r\n");
    std::string setup = "\"Sam Smith\",\"$ 5000\",1223,0,1\r\n";
    for (int i = 1; i <= 15; ++i)
      setup += std::to_string(41 - i) + "," + std::to_string(i) + ",5\r\n";
    dir_.Write("tvsetup.dta", setup);
  }
  RemoteCall::Options Options(int handle, int socket_fd) {
    dir_.Write("door32.sys", EditedFixture("DOOR32.SYS", {{2, std::to_string(handle)}}));
    RemoteCall::Options o;
    o.cwd = dir_.path();
    o.args = {dir_.Path("door32.sys")};
    o.env = FakeTimeEnv("2026-12-22 12:00:00");
    o.socket_fd = socket_fd;
    return o;
  }
  void PlayToTheMenuAndBack(RemoteCall& c) {
    ASSERT_TRUE(c.WaitForScreen("Press a key...")) << c.Stderr() << dir_.Read("tverror.log");
    c.Send(" ");
    ASSERT_TRUE(c.WaitForScreen("Main Menu"));
    c.Send("q");
    ASSERT_TRUE(c.WaitForScreen("You want to quit? (y/N)"));
    c.Send("n");
    ASSERT_TRUE(c.WaitFor("uit to Test BBS", 5000));
  }
  GameDir dir_;
};

TEST_F(Door32EndToEnd, PlaysOverTheHandedSocketAndEndsWhenItCloses) {
  RemoteCall c(Options(7, 7));
  PlayToTheMenuAndBack(c);
  c.Hangup();
  EXPECT_EQ(c.WaitExit(15000), 0);
  const std::string log = dir_.Read("tverror.log");
  EXPECT_NE(log.find("Carrier lost error # 155"), std::string::npos) << log;
  EXPECT_NE(log.find("Port Control: FOSSIL Driver"), std::string::npos) << log;
}

TEST_F(Door32EndToEnd, WithoutASocketHandleTheLineIsStandardInputAndOutput) {
  RemoteCall c(Options(-1, -1));
  PlayToTheMenuAndBack(c);
  c.Send("qy");
  ASSERT_TRUE(c.WaitForScreen("Returning you back to the board, please wait..."));
  EXPECT_EQ(c.WaitExit(), 0);
  EXPECT_FALSE(dir_.Exists("tverror.log")) << dir_.Read("tverror.log");
}

}  // namespace
}  // namespace tv::test
