#include <gtest/gtest.h>

#include <csignal>

#include "base/errors.h"
#include "door/caller_line.h"
#include "door/terminal.h"
#include "fakes/fake_remote_port.h"
#include "fakes/signal_seam.h"
#include "platform/signals.h"
#include "support/line_world.h"
#include "support/screen_model.h"

namespace tv {
namespace {

using test::LineWorld;
using namespace std::string_literals;

// A caller who types one key once the clock has run `after_ms` on.
class LateKeyPort : public FakeRemotePort {
 public:
  LateKeyPort(Clock& clock, int64_t after_ms, char key)
      : clock_(clock), due_(clock.MonotonicMs() + after_ms), key_(key) {}
  bool CharWaiting() override {
    if (!typed_ && clock_.MonotonicMs() >= due_) {
      Type(std::string(1, key_));
      typed_ = true;
    }
    return FakeRemotePort::CharWaiting();
  }

 private:
  Clock& clock_;
  int64_t due_;
  char key_;
  bool typed_ = false;
};

struct CallerWorld : LineWorld {
  CallerWorld() {
    game.store.Config.BBSName = "Test BBS";
    game.store.Config.SysopFirstName = "Ada";
    game.store.Config.SysopLastName = "Sysop";
  }
};

// The line says the time is up; the visit then says its farewell
// (startup_test).
TEST(GetKey, NoMinutesLeftAtTheFirstWaitEndsTheVisitWithTheFarewell) {
  CallerWorld w;
  w.MakeRemote();
  w.game.call.MinutesLeft = 0;
  Attach(w.game.line, w.game.call);
  w.port->Type("x");  // a key already waiting does not save the caller
  EXPECT_THROW(GetKey(w.game.line, true), EndWithFarewell);
  EXPECT_EQ(w.port->sent,
            "\x1b[12;20H\x1b[K"
            "\x1b[1;33;40m\x1b[5m\x1b[12;37HSorry, your time is up!\x1b[0;30;40m");
}

TEST(GetKey, AWaitAcrossThreeMinuteChangesCostsThreeMinutes) {
  for (bool refresh : {true, false}) {
    SCOPED_TRACE(refresh);
    CallerWorld w;
    w.MakeRemote();
    // 12:00:30 now; the key comes at 12:03:20, after 12:01, 12:02 and 12:03.
    auto port = std::make_unique<LateKeyPort>(w.clock, 170'000, 'k');
    LateKeyPort* p = port.get();
    w.game.line.SetPort(std::move(port));
    EXPECT_EQ(GetKey(w.game.line, refresh), "K");
    EXPECT_EQ(w.game.line.MinutesLeft(), 57);
    EXPECT_EQ(w.game.line.MinuteMarker(), "03");
    const std::string figures =
        "\x1b[0;30;40m\x1b[16;40H 60\x1b[1;37;40m\x1b[16;40H 59"
        "\x1b[0;30;40m\x1b[16;40H 59\x1b[1;37;40m\x1b[16;40H 58"
        "\x1b[0;30;40m\x1b[16;40H 58\x1b[1;37;40m\x1b[16;40H 57";
    EXPECT_EQ(p->sent, refresh ? figures : "");
    EXPECT_NE(w.console.local_only.find(" 57 Min Left"), std::string::npos);
  }
}

TEST(GetKey, TheLocalKeyboardIsReadFirstAndKeysAreUpperCased) {
  struct Case {
    std::string local;
    std::string remote;
    std::string key;
  };
  const Case cases[] = {
      {"a", "b", "A"},
      {"", "b", "B"},
      {std::string("\0H", 2), "", std::string("\0H", 2)},  // cursor up stays two characters
      {"\r", "", "\r"},
  };
  for (const Case& c : cases) {
    CallerWorld w;
    w.MakeRemote();
    if (!c.local.empty()) w.console.keys.push_back(c.local);
    w.port->Type(c.remote);
    EXPECT_EQ(GetKey(w.game.line, true), c.key);
  }
}

TEST(GetKey, ALocalVisitNeverAsksThePort) {
  CallerWorld w;
  w.MakeRemote();
  w.game.call.ConnectRate = "LOCAL ";
  Attach(w.game.line, w.game.call);
  w.port->Type("r");
  w.console.PushKeys("l");
  EXPECT_EQ(GetKey(w.game.line, true), "L");
  EXPECT_EQ(w.port->polls, 0);
}

// --idle=2: a bell and a warning on row 25 after a minute without a key,
// the time-up end after two; a key after the warning takes it away again.
TEST(GetKey, AnIdleCallerIsWarnedThenEndsAsWhenTheTimeIsUp) {
  // In colours of its own, the caller's (here the terminal's first) given back.
  const std::string kWarning =
      "\a\x1b[s\x1b[1;37;40m\x1b[25;1HAre you still there? Press a key, or the game ends "
      "in a minute.\x1b[0;37;40m\x1b[u";
  const std::string kWarningGone = "\x1b[s\x1b[1;37;40m\x1b[25;1H\x1b[K\x1b[0;37;40m\x1b[u";
  {
    CallerWorld w;
    w.game.call.IdleMinutes = 2;
    w.MakeRemote();
    const int64_t start = w.clock.MonotonicMs();
    EXPECT_THROW(GetKey(w.game.line, false), EndWithFarewell);
    EXPECT_EQ(w.clock.MonotonicMs() - start, 120000 + 3000);  // and the time-up pause
    const std::string& sent = w.port->sent;
    ASSERT_NE(sent.find(kWarning), std::string::npos) << sent;
    EXPECT_LT(sent.find(kWarning), sent.find("Sorry, your time is up!"));
    EXPECT_EQ(w.game.line.MinutesLeft(), 58);  // the record and the minutes are the visit's
  }
  {
    CallerWorld w;
    w.game.call.IdleMinutes = 2;
    w.MakeRemote();
    auto p = std::make_unique<LateKeyPort>(w.clock, 90000, 'h');
    w.port = p.get();
    w.game.line.SetPort(std::move(p));
    EXPECT_EQ(GetKey(w.game.line, false), "H");
    const std::string& sent = w.port->sent;
    ASSERT_NE(sent.find(kWarning), std::string::npos);
    EXPECT_EQ(sent.substr(sent.size() - kWarningGone.size()), kWarningGone);
    EXPECT_EQ(sent.find("Sorry"), std::string::npos);
  }
  {
    CallerWorld w;
    w.game.call.IdleMinutes = 0;  // off: only the time limit ends the wait
    w.MakeRemote();
    w.game.call.MinutesLeft = 30;
    Attach(w.game.line, w.game.call);
    EXPECT_THROW(GetKey(w.game.line, false), EndWithFarewell);
    EXPECT_EQ(w.port->sent.find("Are you still there"), std::string::npos);
    EXPECT_EQ(w.game.line.MinutesLeft(), 0);
  }
}

// The caller's screen may be black on black when the idle warning or the
// busy line comes (the race results' "Press a key..."): either is drawn
// readable, and the caller's colours, blink too, are theirs again after it.
TEST(SendOutOfTurn, DrawsReadableAndGivesTheCallersColoursBack) {
  struct Case {
    int mode;
    int attribute, fg, bg, blink;
  };
  for (const Case c : {Case{1, 0, 0, 0, 0}, Case{2, 0, 0, 0, 0}, Case{1, 1, 6, 1, 1},
                       Case{2, 1, 6, 1, 1}, Case{1, 1, 7, 1, 0}}) {
    SCOPED_TRACE(testing::Message()
                 << "mode " << c.mode << " colour " << c.attribute << c.fg << c.bg << c.blink);
    CallerWorld w;
    w.MakeRemote();
    w.game.line.SetTerminalMode(TerminalKindFromNumber(c.mode));
    Send(w.game.line, ColorCode(w.game.line, 1, 2, 0, 0) + "menu" +
                          ColorCode(w.game.line, c.attribute, c.fg, c.bg, c.blink) + "x");
    test::ScreenModel before;
    before.Feed(w.port->sent);
    ShowBusyElsewhere(w.game.line);
    test::ScreenModel after;
    after.Feed(w.port->sent);
    const unsigned char shown = after.Attr(25, 1);
    EXPECT_EQ(after.Char(25, 1), 'T');
    EXPECT_NE(shown & 0x07, (shown >> 4) & 0x07) << "foreground is the background";
    EXPECT_EQ(after.CurrentAttr(), before.CurrentAttr());
    EXPECT_EQ(after.CursorRow(), before.CursorRow());
    EXPECT_EQ(after.CursorCol(), before.CursorCol());
  }
}

// A wait early in start-up, before the caller's line is open, is told on
// the local screen only; the caller is still told of the next one (the
// sign-in's), with no key wait between to take the first away. Telling is
// no step of its own: a wait that then fails is logged at the step that
// waited.
TEST(ShowBusyElsewhere, ToldBeforeTheLineIsOpenTheCallerIsToldOnceItIs) {
  const std::string busy = "The game is busy on another node: one moment, please...";
  CallerWorld w;
  w.game.trap.marks.StepNumber = 0;
  ShowBusyElsewhere(w.game.line);
  EXPECT_NE(w.console.output.find(busy), std::string::npos);
  EXPECT_EQ(w.game.trap.marks.StepNumber, 0);
  w.MakeRemote();
  w.game.trap.marks.StepNumber = 30;
  ShowBusyElsewhere(w.game.line);
  EXPECT_NE(w.port->sent.find(busy), std::string::npos);
  EXPECT_EQ(w.game.trap.marks.StepNumber, 30);
  const std::string once = w.port->sent;
  ShowBusyElsewhere(w.game.line);  // still up: not sent again
  EXPECT_EQ(w.port->sent, once);
}

TEST(GetKey, SignalsEndTheVisit) {
  struct Case {
    int signo;
    bool local;
    int error;  // 0: the visit ends; -1: with the farewell, at once
  };
  for (const Case c : {Case{SIGTERM, false, -1}, Case{SIGINT, true, 0},
                       Case{SIGHUP, false, err::kCarrierLost}, Case{SIGHUP, true, 0}}) {
    SCOPED_TRACE(c.signo);
    CallerWorld w;
    if (c.local)
      w.MakeLocal();
    else
      w.MakeRemote();
    w.console.PushKeys("x");
    ResetSignalsForTest();
    SimulateSignalForTest(c.signo);
    try {
      GetKey(w.game.line, true);
      ADD_FAILURE() << "key returned";
    } catch (const EndVisit&) {
      EXPECT_EQ(c.error, 0);
    } catch (const EndWithFarewell&) {
      EXPECT_EQ(c.error, -1);
    } catch (const GameError& e) {
      EXPECT_EQ(e.number(), c.error);
    }
    ResetSignalsForTest();
  }
}

// The console only reports how a wait ended; the line decides: a local
// game whose terminal has gone ends without a farewell, as does a sysop
// dialog whose wait ended without input, whatever the signal was.
TEST(GetKey, TheConsoleReportsAndTheLineDecides) {
  {
    CallerWorld w;
    w.MakeLocal();
    w.console.wait_result = InputWait::kConsoleGone;
    EXPECT_THROW(GetKey(w.game.line, true), EndVisit);
    EXPECT_EQ(w.console.output.find("Sorry"), std::string::npos);
  }
  {
    CallerWorld w;
    w.MakeLocal();
    w.console.keys.emplace_back("");  // the console's ReadKey found no key
    EXPECT_THROW(GetLocalKey(w.game.line), EndVisit);
    w.console.wait_result = InputWait::kEndAsked;
    w.console.lines.emplace_back("typed");
    EXPECT_THROW(w.game.line.GetLocalLine(10), EndVisit);
  }
}

TEST(SendToCaller, GoesToThePortUnlessLocalAndToTheScreenWhenMirrored) {
  struct Case {
    std::string rate;
    int16_t local_display;
    bool to_port;
    bool to_screen;
  };
  const Case cases[] = {
      {"LOCAL ", -1, false, true},
      {"LOCAL ", 0, false, false},
      {"38400 ", -1, true, true},
      {"38400 ", 0, true, false},
  };
  for (const Case& c : cases) {
    CallerWorld w;
    w.MakeRemote();
    w.game.call.ConnectRate = c.rate;
    w.game.call.LocalDisplay = static_cast<int16_t>(c.local_display);
    Attach(w.game.line, w.game.call);
    Send(w.game.line, "hi");
    EXPECT_EQ(w.port->sent, c.to_port ? "hi" : "");
    EXPECT_EQ(w.console.output, c.to_screen ? "hi" : "");
    EXPECT_EQ(w.game.trap.marks.StepNumber, 1700);
  }
}

TEST(ScreenAreas, ClearRowsRunsFromRowTwelveUpToTheFirstRow) {
  CallerWorld w;
  w.MakeRemote();
  ClearRows(w.game.line, 13);
  EXPECT_EQ(w.port->sent, "");
  ClearRows(w.game.line, 11);
  EXPECT_EQ(w.port->sent, "\x1b[12;20H\x1b[K\x1b[11;20H\x1b[K");
}

TEST(ScreenAreas, AvatarClearsUseAvatarCodes) {
  CallerWorld w;
  w.MakeRemote(2);
  ClearRows(w.game.line, 12);
  ShowMinutesLeft(w.game.line);
  EXPECT_EQ(w.port->sent,
            "\x16\x08\x0c\x14\x16\x07"
            "\x16\x01\x00\x16\x08\x10\x28 61"
            "\x16\x01\x0f\x16\x08\x10\x28 60"s);
}

TEST(StatusLine, ShowsNameRateVersionAndMinutesOnTheLocalScreenOnly) {
  CallerWorld w;
  w.MakeRemote();
  ShowStatusLine(w.game.line);
  EXPECT_EQ(w.console.local_only, std::string(78, ' ') +
                                      "Jim Mack \xb3 38400  \xb3 Trotvane 1.50 \xb3"
                                      " 60 Min Left");
  EXPECT_EQ(w.port->sent, "");
  EXPECT_EQ(w.game.trap.marks.StepNumber, 1760);
}

}  // namespace
}  // namespace tv
