// DOOR32.SYS calls through the real program: the BBS hands over an open
// socket under the descriptor number of line 2, or (handle -1) the caller's
// line is standard input and output.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/dropfile_samples.h"
#include "support/e2e.h"

namespace tv::test {
namespace {

class Door32EndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_FAKETIME();
    dir_.PrepareTestGame();
    // The section says internal driver: a DOOR32.SYS call still uses the
    // connection it was handed.
    dir_.WritePortFile("connect rate", "internal");
    dir_.WriteSetupDueOn23rd();
  }
  RemoteCall::Options Options(int handle, int socket_fd, const std::string& name = "ALICE THORNE") {
    dir_.Write("door32.sys", EditedFixture("DOOR32.SYS", {{2, std::to_string(handle)}, {6, name}}));
    RemoteCall::Options o = VisitOptions(dir_, "door32.sys");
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

// ---------------------------------------------------------------------------
// Telnet on the handed socket (DOOR32.SYS comm type 2), over loopback TCP.

constexpr char IAC = '\xff', DONT = '\xfe', DO = '\xfd', WONT = '\xfc', WILL = '\xfb';
constexpr char SB = '\xfa', SE = '\xf0', NOP = '\xf1';
constexpr char BINARY = 0, ECHO_ = 1, SGA = 3, TTYPE = 24, NAWS = 31, LINEMODE = 34;

std::string Cmd(char verb, char option) { return {IAC, verb, option}; }

// What the door sent, taken apart: the data (0xFF undoubled) and its option
// commands. The door sends no other telnet commands.
struct Wire {
  std::string data;
  std::string commands;
};
Wire Split(std::string_view received) {
  Wire w;
  for (size_t i = 0; i < received.size(); ++i) {
    if (received[i] != IAC || i + 1 >= received.size()) {
      w.data += received[i];
    } else if (received[i + 1] == IAC) {
      w.data += IAC;
      ++i;
    } else {
      w.commands += received.substr(i, 3);
      i += 2;
    }
  }
  return w;
}

class Door32Telnet : public Door32EndToEnd {
 protected:
  Wire Now() { return Split(call_->Received()); }
  ScreenModel Screen() {
    ScreenModel m;
    m.Feed(Now().data);
    return m;
  }
  bool WaitForScreen(std::string_view text) {
    for (int i = 0; i < 200; ++i) {  // a deadline of 10 s, not a measurement
      if (Screen().Contains(text)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  bool WaitForCommands(const std::string& commands) {
    for (int i = 0; i < 200; ++i) {
      if (Now().commands == commands) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // Lets whatever the door would do with stray keys happen.
  void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(700)); }
  // Byte by byte, each in a write of its own.
  void SendSplit(const std::string& bytes) {
    for (char b : bytes) {
      call_->Send(std::string(1, b));
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  }
  std::unique_ptr<RemoteCall> call_;
};

TEST_F(Door32Telnet, NegotiationChangesNothingCrNulIsOneEnterAndTheVisitEndsNormally) {
  RemoteCall::Options o = Options(7, 7,
                                  "AL\xff"
                                  "CE THORNE");
  o.tcp = true;
  call_ = std::make_unique<RemoteCall>(o);
  RemoteCall& c = *call_;
  const std::string offer = Cmd(WILL, ECHO_) + Cmd(WILL, SGA) + Cmd(DO, BINARY) + Cmd(WILL, BINARY);
  ASSERT_TRUE(c.WaitFor(offer)) << c.Stderr();
  EXPECT_EQ(c.Received().substr(0, offer.size()), offer);  // before any screen
  ASSERT_TRUE(WaitForScreen("Press a key...")) << c.Stderr() << dir_.Read("tverror.log");

  // A client's opening, in one write, at the logo's prompt: answers to the
  // offer, its own offers, its window size and terminal type.
  Settle();
  std::string data = Now().data;
  c.Send(Cmd(DO, ECHO_) + Cmd(DO, SGA) + Cmd(WILL, BINARY) + Cmd(DO, BINARY) + Cmd(WILL, SGA) +
         Cmd(WILL, NAWS) + std::string{IAC, SB, NAWS, 0, 80, 0, 25, IAC, SE} + Cmd(WILL, TTYPE) +
         std::string{IAC, SB, TTYPE, 0} + "XTERM" + std::string{IAC, SE});
  EXPECT_TRUE(WaitForCommands(offer + Cmd(DO, SGA) + Cmd(DONT, NAWS) + Cmd(DONT, TTYPE)))
      << testing::PrintToString(Now().commands);
  Settle();
  EXPECT_EQ(Now().data, data) << "the negotiation acted as keys";

  // At the menu: a window resize and more, every byte in a read of its own.
  c.Send(" ");
  ASSERT_TRUE(WaitForScreen("Main Menu"));
  Settle();
  data = Now().data;
  const std::string commands = Now().commands;
  SendSplit(std::string{IAC, SB, NAWS, 0, IAC, IAC, 0, 50, IAC, SE} + std::string{IAC, NOP} +
            std::string{IAC, SB, TTYPE, 0} + "ANSI" + std::string{IAC, SE} + Cmd(WILL, LINEMODE) +
            Cmd(DO, ECHO_) + Cmd(WILL, SGA));
  EXPECT_TRUE(WaitForCommands(commands + Cmd(DONT, LINEMODE)))
      << testing::PrintToString(Now().commands);
  Settle();
  EXPECT_EQ(Now().data, data) << "the negotiation acted as keys";

  // Enter as CR NUL, then as CR LF, answers a Y/n question once: the
  // statistics wait for their own key.
  c.Send("v");
  ASSERT_TRUE(WaitForScreen("View Bets / Stats"));
  for (const std::string& enter : {std::string("\r\0", 2), std::string("\r\n")}) {
    SCOPED_TRACE(testing::PrintToString(enter));
    c.Send("1");
    ASSERT_TRUE(WaitForScreen("View Statistics? (Y/n)"));
    c.Send(enter);
    ASSERT_TRUE(WaitForScreen("Betting Statistics"));
    Settle();
    EXPECT_TRUE(Screen().Contains("Betting Statistics")) << Screen().Text();
    EXPECT_FALSE(Screen().Contains("View Bets / Stats")) << Screen().Text();
    c.Send(" ");
    ASSERT_TRUE(WaitForScreen("View Bets / Stats"));
  }
  c.Send("q");
  ASSERT_TRUE(WaitForScreen("Main Menu"));

  c.Send("q");
  ASSERT_TRUE(WaitForScreen("You want to quit? (y/N)"));
  c.Send("y");
  ASSERT_TRUE(WaitForScreen("Returning you back to the board, please wait..."));
  EXPECT_EQ(c.WaitExit(), 0);
  // The caller's name holds 0xFF: doubled on the line, once in the data.
  EXPECT_NE(c.Received().find("Al\xff\xff"
                              "ce"),
            std::string::npos);
  EXPECT_NE(Now().data.find("Thanks for playing"), std::string::npos);
  EXPECT_EQ(Now().data.find("\xff\xff"), std::string::npos);
  EXPECT_FALSE(dir_.Exists("tverror.log")) << dir_.Read("tverror.log");
}

}  // namespace
}  // namespace tv::test
