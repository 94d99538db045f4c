// The caller's terminal asked what it is, through the real program: a
// terminal that answers (tmux by itself, or this test playing one over a
// pseudo-terminal and over a handed socket) gets the screens its answers call
// for, keys typed meanwhile kept in order; one that answers nothing gets the
// bytes it got without the questions.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/cp437.h"
#include "support/dropfile_samples.h"
#include "support/e2e.h"

namespace tv::test {
namespace {

// What a terminal receives when nothing is known of it: the size at the
// far corner, the zero-width space and the position again, those columns
// blanked, the cursor back, the device attributes.
const std::string kQuestions =
    "\x1b[s\x1b[255;255H\x1b[6n\x1b[255;1H\xe2\x80\x8b\x1b[6n\x1b[255;1H   \x1b[u\x1b[c";
// SyncTERM's kind of answer on an 80 by 24 screen that reads UTF-8.
const std::string kCtermAnswers = "\x1b[24;80R\x1b[24;1R\x1b[=67;84;101;114;109;1;319c";

// UTF-8 text read back as CP437 (what the game drew).
std::string Cp437Of(std::string_view utf8) {
  static const auto table = [] {
    std::map<std::string, char, std::less<>> t;
    for (int b = 0x80; b <= 0xFF; ++b)
      t[std::string(Cp437ToUtf8(static_cast<unsigned char>(b)))] = static_cast<char>(b);
    return t;
  }();
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    const size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    const auto it = table.find(utf8.substr(i, len));
    out += len == 1 || it == table.end() ? utf8.substr(i, 1) : std::string(1, it->second);
    i += len == 1 || it == table.end() ? 1 : len;
  }
  return out;
}

// The caller's end of the line, over a pseudo-terminal (DOOR.SYS, standard
// input and output) or a socket handed over (DOOR32.SYS, no telnet).
class Caller {
 public:
  virtual ~Caller() = default;
  virtual void Send(std::string_view bytes) = 0;
  virtual const std::string& Received() = 0;
  virtual int WaitExit() = 0;
  bool WaitFor(std::string_view text) {
    for (int i = 0; i < 1000; ++i) {  // a deadline of 10 s, not a measurement
      if (Received().find(text) != std::string::npos) return true;
      ::usleep(10000);
    }
    return false;
  }
};

class PtyCaller : public Caller {
 public:
  PtyCaller(const GameDir& dir, const std::vector<std::string>& more, int speed)
      : call_(dir.path(), With({dir.Path("door.sys")}, more),
              FakeTimeEnv("2026-12-22 12:00:00", speed), PtyCall::Options{24, -1}) {}
  void Send(std::string_view bytes) override { call_.Send(bytes); }
  const std::string& Received() override { return call_.Received(); }
  int WaitExit() override { return call_.WaitExit(10000); }
  static std::vector<std::string> With(std::vector<std::string> a,
                                       const std::vector<std::string>& more) {
    a.insert(a.end(), more.begin(), more.end());
    return a;
  }

 private:
  PtyCall call_;
};

class SocketCaller : public Caller {
 public:
  SocketCaller(const GameDir& dir, const std::vector<std::string>& more, int speed)
      : call_(Options(dir, more, speed)) {}
  void Send(std::string_view bytes) override { call_.Send(bytes); }
  const std::string& Received() override { return call_.Received(); }
  int WaitExit() override { return call_.WaitExit(); }

 private:
  static RemoteCall::Options Options(const GameDir& dir, const std::vector<std::string>& more,
                                     int speed) {
    RemoteCall::Options o = VisitOptions(dir, "door32.sys", more);
    o.env = FakeTimeEnv("2026-12-22 12:00:00", speed);
    o.socket_fd = 7;
    return o;
  }
  RemoteCall call_;
};

class TerminalProbeEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_FAKETIME();
    dir_.PrepareTestGame();
    dir_.WritePortFile();
    dir_.WriteSetupDueOn23rd();
    dir_.Write("door.sys", DoorSysFor("JIM BOND"));
    // Comm type 1: the socket carries the caller's bytes as they are.
    dir_.Write("door32.sys",
               EditedFixture("DOOR32.SYS", {{1, "1"}, {2, "7"}, {6, "JIM BOND"}, {10, "1"}}));
  }
  // `speed`: the clock runs that much faster (and the door's wait for the
  // answers is that much shorter).
  std::unique_ptr<Caller> Call(bool socket, int speed, const std::vector<std::string>& more = {}) {
    if (socket) return std::make_unique<SocketCaller>(dir_, more, speed);
    return std::make_unique<PtyCaller>(dir_, more, speed);
  }
  // From the logo to the farewell: a key at the logo, Q and Y at the menu.
  static void PlayToTheMenuAndQuit(Caller& c) {
    ASSERT_TRUE(c.WaitFor("Press a key...")) << c.Received();
    c.Send(" ");
    ASSERT_TRUE(c.WaitFor("uit to Test BBS")) << c.Received();
    c.Send("q");
    ASSERT_TRUE(c.WaitFor("You want to quit? (y/N)")) << c.Received();
    c.Send("y");
    ASSERT_TRUE(c.WaitFor("Returning you back to the board")) << c.Received();
    EXPECT_EQ(c.WaitExit(), 0);
  }
  GameDir dir_;
};

const char* Transport(bool socket) { return socket ? "handed socket" : "pseudo-terminal"; }

// A CTerm terminal of 80 by 24 that reads UTF-8 answers; the caller has
// typed the key for the logo and Q for the menu before the answers went:
// both count, in order. The screens come in UTF-8, and the logo's last line
// leaves the cursor on row 24: no line end that would scroll this screen.
TEST_F(TerminalProbeEndToEnd, ATerminalThatAnswersGetsItsScreensAndTheKeysTypedMeanwhile) {
  for (const bool socket : {false, true}) {
    SCOPED_TRACE(Transport(socket));
    std::unique_ptr<Caller> c = Call(socket, 1);
    ASSERT_TRUE(c->WaitFor(kQuestions)) << c->Received();
    c->Send(" q");
    c->Send(kCtermAnswers);
    ASSERT_TRUE(c->WaitFor("You want to quit? (y/N)")) << c->Received();
    c->Send("y");
    ASSERT_TRUE(c->WaitFor("Returning you back to the board")) << c->Received();
    EXPECT_EQ(c->WaitExit(), 0);
    EXPECT_FALSE(dir_.Exists("tverror.log")) << dir_.Read("tverror.log");

    const std::string& got = c->Received();
    EXPECT_EQ(got.rfind(kQuestions, 0), 0u);
    EXPECT_NE(got.find(Cp437TextToUtf8("\xc9\xcd\xcd")), std::string::npos);
    EXPECT_EQ(got.find("\xc9\xcd\xcd"), std::string::npos);
    const std::string drawn = Cp437Of(got.substr(kQuestions.size()));
    ScreenModel logo;
    logo.Feed(drawn.substr(0, drawn.find("\x1b[15;53H- ver ")));
    EXPECT_EQ(logo.CursorRow(), 24) << logo.Text();
    EXPECT_EQ(logo.Scrolls(), 0);
  }
}

// A terminal that answers nothing is asked once and gets, after the
// questions, exactly the bytes of a visit that does not ask.
TEST_F(TerminalProbeEndToEnd, ATerminalThatAnswersNothingGetsTodaysBytes) {
  for (const bool socket : {false, true}) {
    SCOPED_TRACE(Transport(socket));
    std::unique_ptr<Caller> asked = Call(socket, 4);
    PlayToTheMenuAndQuit(*asked);
    std::unique_ptr<Caller> not_asked = Call(socket, 4, {"--noprobe"});
    PlayToTheMenuAndQuit(*not_asked);
    if (HasFatalFailure()) return;
    EXPECT_EQ(asked->Received(), kQuestions + not_asked->Received());
    // Without an answer the logo's last line ends as ever, on row 25.
    ScreenModel logo;
    const std::string& got = not_asked->Received();
    logo.Feed(got.substr(0, got.find("\x1b[15;53H- ver ")));
    EXPECT_EQ(logo.CursorRow(), 25) << logo.Text();
  }
}

// tmux answers by itself: 24 rows, UTF-8 (the zero-width space does not
// move its cursor), no CTerm. The menu is whole on rows 1 to 24 in UTF-8 box
// lines; not asked, the same terminal gets today's CP437 bytes and the menu
// screen's last line end scrolls its top row away.
TEST_F(TerminalProbeEndToEnd, UnderTmuxOf24RowsTheAnswersKeepTheMenuWholeInUtf8) {
  for (const bool asked : {true, false}) {
    SCOPED_TRACE(asked ? "asked" : "--noprobe");
    std::vector<std::string> args = {dir_.Path("door.sys")};
    if (!asked) args.emplace_back("--noprobe");
    TmuxGame t(dir_.path(), args, FakeTimeEnv("2026-12-22 12:00:00", 2), 24);
    ASSERT_TRUE(t.WaitFor("Press a key")) << t.Screen();
    t.SendText(" ");
    ASSERT_TRUE(t.WaitFor("uit to Test BBS")) << t.Screen();
    const std::vector<std::string> rows = t.Rows();
    EXPECT_EQ(rows[0].rfind("\u2554\u2550\u2550", 0) == 0, asked) << t.Screen();
    EXPECT_EQ(rows[23].rfind("\u255a\u2550\u2550", 0) == 0, asked) << t.Screen();
    EXPECT_EQ(t.Screen().find("\u2551") != std::string::npos, asked) << t.Screen();
    t.SendText("qy");
    ASSERT_TRUE(t.WaitExit()) << t.Screen();
  }
}

}  // namespace
}  // namespace tv::test
