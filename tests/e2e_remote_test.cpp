// A remote caller through the real program: the caller's line is standard
// input and output (the FOSSIL connection a Linux BBS hands a door), on a
// socket pair, on pipes, and on a pseudo-terminal that is also the door's
// controlling terminal and was left in cooked mode.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "support/e2e.h"

namespace tv::test {
namespace {

void PrepareGame(const GameDir& dir) {
  dir.PrepareTestGame();
  dir.WritePortFile();
  dir.WriteSetupDueOn23rd();
  dir.Write("door.sys", DoorSysFor("JIM BOND"));
}

class RemoteEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_FAKETIME();
    PrepareGame(dir_);
  }
  RemoteCall::Options Options(bool pipes) {
    RemoteCall::Options o = VisitOptions(dir_, "door.sys");
    o.pipes = pipes;
    return o;
  }
  GameDir dir_;
};

TEST_F(RemoteEndToEnd, PlaysToTheMenuAndQuits) {
  for (bool pipes : {false, true}) {
    SCOPED_TRACE(pipes ? "pipes" : "socket pair");
    RemoteCall c(Options(pipes));
    ASSERT_TRUE(c.WaitForScreen("Press a key...")) << c.Stderr();
    c.Send(" ");
    ASSERT_TRUE(c.WaitForScreen("Main Menu")) << c.Stderr();
    c.Send("q");
    ASSERT_TRUE(c.WaitForScreen("You want to quit? (y/N)"));
    c.Send("y");
    ASSERT_TRUE(c.WaitForScreen("Returning you back to the board, please wait..."));
    EXPECT_EQ(c.WaitExit(), 0);
    EXPECT_EQ(c.Received().find("Trotvane 1.50"), std::string::npos) << "status line sent";
    // Every clear is followed by a home, as BBS terminals do it themselves.
    const std::string& got = c.Received();
    int clears = 0;
    for (size_t at = got.find("\x1b[2J"); at != std::string::npos;
         at = got.find("\x1b[2J", at + 1)) {
      ++clears;
      EXPECT_EQ(got.compare(at + 4, 3, "\x1b[H"), 0) << "clear without a home at " << at;
    }
    EXPECT_GE(clears, 1);
    EXPECT_FALSE(dir_.Exists("tverror.log")) << dir_.Read("tverror.log");
  }
}

// The BBS ending the door (its hang-up sequence, or a wrapper's time-out):
// the farewell and a normal exit at once, no closing pause, the caller's
// record kept.
TEST_F(RemoteEndToEnd, SigtermAtTheMenuEndsWithinASecondAndKeepsTheRecord) {
  RemoteCall c(Options(false));
  ASSERT_TRUE(c.WaitForScreen("Press a key...")) << c.Stderr();
  c.Send(" ");
  ASSERT_TRUE(c.WaitForScreen("Main Menu")) << c.Stderr();
  const std::string record = dir_.Read("tvplayer.dta");
  c.Terminate(SIGTERM);
  EXPECT_TRUE(c.WaitFor("Returning you back to the board", 1000));
  EXPECT_EQ(c.WaitExit(1000), 0);
  EXPECT_EQ(dir_.Read("tvplayer.dta"), record);
  EXPECT_NE(record.find("Jim Bond"), std::string::npos);
  EXPECT_FALSE(dir_.Exists("tverror.log")) << dir_.Read("tverror.log");
}

TEST_F(RemoteEndToEnd, AHangUpDuringAKeyWaitIsACarrierLost) {
  RemoteCall c(Options(true));
  ASSERT_TRUE(c.WaitForScreen("Press a key...")) << c.Stderr();
  c.Send(" ");
  ASSERT_TRUE(c.WaitForScreen("Main Menu"));
  c.Hangup();
  // Five seconds of polls without carrier, then the closing pause.
  EXPECT_EQ(c.WaitExit(15000), 0);
  const std::string log = dir_.Read("tverror.log");
  EXPECT_NE(log.find("Carrier lost error # 155"), std::string::npos) << log;
  EXPECT_NE(log.find("Port Control: FOSSIL Driver"), std::string::npos) << log;
}

// The door under a pseudo-terminal as a Linux BBS starts it (PtyCall):
// standard input, output and error on the terminal, which is the
// controlling terminal and is still cooked (echo, line editing).
TEST_F(RemoteEndToEnd, UnderACookedPseudoTerminalKeysAreReadOnceAndNothingIsEchoed) {
  PtyCall c(dir_.path(), {dir_.Path("door.sys")}, FakeTimeEnv("2026-12-22 12:00:00"));
  ASSERT_TRUE(c.WaitFor("Press a key...")) << c.received();
  c.Send(" ");
  ASSERT_TRUE(c.WaitFor("Main Menu")) << c.received();
  c.Settle();
  const size_t menu_end = c.received().size();
  // An ignored key: in cooked mode the terminal itself would echo it.
  c.Send("`");
  c.Send("q");
  ASSERT_TRUE(c.WaitFor("You want to quit? (y/N)"));
  c.Send("n");  // one answer, read once: the quit item comes back
  ASSERT_TRUE(c.WaitFor("uit to Test BBS", 5000));
  c.Settle();
  const std::string after = c.received().substr(menu_end);
  EXPECT_EQ(after.find('`'), std::string::npos) << "echoed";
  EXPECT_EQ(after.find("qn"), std::string::npos) << "echoed";
  EXPECT_EQ(c.received().find("Trotvane 1.50"), std::string::npos) << "status line sent";
  c.Hangup();
  EXPECT_EQ(c.WaitExit(15000), 0);
  const std::string log = dir_.Read("tverror.log");
  EXPECT_NE(log.find("Carrier lost error # 155"), std::string::npos) << log;
}

}  // namespace
}  // namespace tv::test
