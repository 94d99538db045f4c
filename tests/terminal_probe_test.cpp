// Asking the caller's terminal what it is: the questions, the answers read
// over the real line (the FOSSIL emulation on a socket) on the fake clock,
// the keys typed meanwhile, and what the answers change on the call.
#include "door/terminal_probe.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "door/fossil_port.h"
#include "fakes/signal_seam.h"
#include "platform/fossil.h"
#include "support/line_world.h"
#include "support/screen_model.h"

namespace tv {
namespace {

using namespace std::string_literals;
using Keys = std::vector<std::string>;

// An extended key as the line returns it: a NUL and then the scan code, such as 72 for the up
// arrow. The `s` suffix keeps the NUL, which a plain literal would lose.
std::string Ext(int scan) { return "\0"s + static_cast<char>(scan); }

// A remote ANSI caller whose terminal is the other end of a socket.
struct ProbeWorld : test::LineWorld {
  // With SIGPIPE ignored, a write to a closed socket returns an error instead of ending the test
  // program.
  ProbeWorld() {
    ResetSignalsForTest();
    std::signal(SIGPIPE, SIG_IGN);
    // `sv[0]` is the game's end, for reading and writing alike, and `sv[1]` the terminal's. EXPECT
    // is used because ASSERT returns from the function, which a constructor does not allow.
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    game.line.SetPort(
        std::make_unique<FossilPort>(clock, std::make_unique<StdioFossil>(sv[0], sv[0], true), 0));
    test::SeatCaller(game.call, game.line, "38400 ", 1, 60);
    // The slow answer comes at 300 ms, a multiple of this step, so the wait measured there is
    // exactly 300.
    console.idle_step_ms = 50;  // the wait looks at the line this often
  }
  // `game` belongs to the base class and outlives this body, so the port is taken off the line
  // before the descriptor it uses is closed.
  ~ProbeWorld() {
    game.line.SetPort(nullptr);
    ::close(sv[0]);
    ::close(sv[1]);
  }
  // A copy would close the same two descriptors a second time.
  ProbeWorld(const ProbeWorld&) = delete;
  ProbeWorld& operator=(const ProbeWorld&) = delete;

  // What the caller's terminal writes.
  void Answer(const std::string& bytes) const {
    // An empty answer writes 0 bytes and passes. A failed ASSERT leaves only this function; the
    // test itself goes on.
    ASSERT_EQ(::write(sv[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Everything the terminal has received.
  std::string Received() const {
    std::string got;
    char buf[4096];
    // MSG_DONTWAIT makes `recv` return -1 once the socket is drained, which ends the loop instead
    // of blocking. What was read is gone, so a second call returns only newer bytes.
    for (ssize_t n; (n = ::recv(sv[1], buf, sizeof buf, MSG_DONTWAIT)) > 0;)
      got.append(buf, static_cast<size_t>(n));
    return got;
  }
  Keys KeysWaiting() {
    Keys keys;
    // An empty string means that no key waits. An extended key starts with a NUL but is two bytes
    // long, so it does not end the loop.
    for (std::string k; !(k = game.line.KeyIfWaiting()).empty();) keys.push_back(k);
    return keys;
  }

  int sv[2] = {-1, -1};
};

const Questions kAll{true, true, true};

TEST(TerminalProbe, TheQuestionsLeaveTheScreenAndTheCursorAsTheyWere) {
  // Played into a terminal that shows CP437, where the zero-width space is
  // three characters: the screen the game and the BBS left stays whole.
  test::ScreenModel shown;
  std::string screen;
  // Each row is filled with a letter of its own, A in row 1 to X in row 24, so a lost character or
  // a row moved up or down shows in the comparison.
  for (int row = 1; row <= 24; ++row)
    screen += "\x1b[" + std::to_string(row) + ";1H" + std::string(80, static_cast<char>('@' + row));
  shown.Feed(screen + "\x1b[12;40H");
  for (const Questions& q : {kAll, Questions{true, false, true}, Questions{false, true, false}}) {
    // A fresh copy for each set of questions, so that damage done by one set cannot hide or cause
    // a failure in the next.
    test::ScreenModel asked = shown;
    asked.Feed(QuestionsText(q));
    EXPECT_EQ(asked.Text(), shown.Text());
    EXPECT_EQ(asked.CursorRow(), 12);
    EXPECT_EQ(asked.CursorCol(), 40);
    EXPECT_EQ(asked.Scrolls(), 0);
  }
}

// The terminal's answers (sent at once, or `after_ms` into the wait), the
// keys typed around them, and what the call takes from them.
TEST(TerminalProbe, TakesWhatTheTerminalAnswersAndKeepsTheKeysTypedMeanwhile) {
  // What the call knows after the answers: the size, the encoding ("UTF-8",
  // "CP437", "" not known), CTerm ("CTerm", "other", "" not known).
  struct Told {
    int rows, columns;
    std::string encoding, cterm;
    bool operator==(const Told&) const = default;
  };
  // The second position report tells the encoding by its column. The zero-width space is three
  // bytes sent from column 1: CP437 shows three characters and ends at 4, UTF-8 ends at 1, or at 2
  // where the terminal draws it one column wide. Column 7 fits none of these and leaves the
  // encoding unknown.
  struct Case {
    const char* what;
    std::string answer;
    int after_ms;  // 0: at once
    Told told;
    Keys keys;
    int64_t waited_ms;
  };
  // This reply makes the call a CTerm; the replies that start with `\x1b[?` answer the same
  // question with "other".
  const std::string cterm = "\x1b[=67;84;101;114;109;1;319c";
  // The wait runs to its end whenever one of the three answers is lacking, and stops at once when
  // all have come.
  const int64_t all = kAnswerWaitMs;
  // Shift-F3 sends `\x1b[1;2R`, which has the form of a position report. It must come out as a
  // key, and the size must be taken from the report after it. Positions out of range, such as 0;0
  // or 999;80, are neither taken nor passed on as keys.
  const Case cases[] = {
      {"no answer", "", 0, {0, 0, "", ""}, {}, all},
      {"the size only", "\x1b[25;80R", 0, {25, 80, "", ""}, {}, all},
      {"80 by 24 in UTF-8, no device attributes",
       "\x1b[24;80R\x1b[24;1R",
       0,
       {24, 80, "UTF-8", ""},
       {},
       all},
      {"UTF-8 drawn one column wide",
       "\x1b[24;80R\x1b[24;2R\x1b[?1;2c",
       0,
       {24, 80, "UTF-8", "other"},
       {},
       0},
      {"CP437", "\x1b[25;80R\x1b[25;4R\x1b[?1;2c", 0, {25, 80, "CP437", "other"}, {}, 0},
      {"a CTerm terminal", "\x1b[24;80R\x1b[24;4R" + cterm, 0, {24, 80, "CP437", "CTerm"}, {}, 0},
      {"a larger screen", "\x1b[50;132R\x1b[50;1R" + cterm, 0, {50, 132, "UTF-8", "CTerm"}, {}, 0},
      {"keys typed before, between and after the answers",
       "ab\x1b[25;80Rc\x1b[A\x1b[25;1Rd\x1b[?62ce\r",
       0,
       {25, 80, "UTF-8", "other"},
       {"a", "b", "c", Ext(72), "d", "e", "\r"},
       0},
      {"Shift-F3 typed before the answers",
       "\x1b[1;2R\x1b[24;80R\x1b[24;1R" + cterm,
       0,
       {24, 80, "UTF-8", "CTerm"},
       {Ext(61)},
       0},
      {"answers slow to come, still in time",
       "\x1b[25;80R\x1b[25;4R\x1b[?1;2c",
       300,
       {25, 80, "CP437", "other"},
       {},
       300},
      {"garbage for positions", "\x1b[0;0R\x1b[999;80R\x1b[Zx", 0, {0, 0, "", ""}, {"x"}, all},
      {"a column test that tells nothing", "\x1b[25;80R\x1b[25;7R", 0, {25, 80, "", ""}, {}, all},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProbeWorld w;
    // Written before the question is asked; the socket holds the bytes until the probe reads them,
    // so no time passes on the fake clock.
    if (c.after_ms == 0) w.Answer(c.answer);
    // The hook runs inside the probe's own sleeps, which lets an answer arrive in the middle of
    // the wait without a second thread.
    w.clock.on_sleep = [&](int64_t slept) {
      if (c.after_ms > 0 && slept >= c.after_ms) {
        w.Answer(c.answer);
        w.clock.on_sleep = nullptr;
      }
    };
    const int64_t start = w.clock.MonotonicMs();
    ProbeTerminal(w.game.line, w.game.call);
    EXPECT_EQ(w.clock.MonotonicMs() - start, c.waited_ms);
    // The questions go out once and whole, whatever comes back and however late.
    EXPECT_EQ(w.Received(), QuestionsText(kAll));
    const CallInfo& call = w.game.call;
    // The Known flags are looked at first, because a false `Utf8` or `Cterm` alone could mean
    // either "no" or "not told".
    const Told told{call.ScreenRows, call.ScreenColumns,
                    !call.EncodingKnown ? ""
                    : call.Utf8         ? "UTF-8"
                                        : "CP437",
                    !call.CtermKnown ? ""
                    : call.Cterm     ? "CTerm"
                                     : "other"};
    EXPECT_EQ(told, c.told);
    // The line has to learn the size and the music along with the call; with no size told its rows
    // stay 0.
    EXPECT_EQ(w.game.line.ScreenRows(), c.told.rows);
    EXPECT_EQ(w.game.line.PlaysMusic(), c.told.cterm == "CTerm");
    // Read after the probe: keys that came among the answers must still be waiting, in the order
    // typed and with the answers cut out.
    EXPECT_EQ(w.KeysWaiting(), c.keys);
  }
}

TEST(TerminalProbe, AnAnswerAfterTheWaitIsNeverAKeyNorTaken) {
  ProbeWorld w;
  // Nothing has been written yet, so this uses up the whole wait and returns with everything still
  // open.
  ProbeTerminal(w.game.line, w.game.call);
  w.Answer("\x1b[24;80R\x1b[24;1R\x1b[=67;84;101;114;109;1;319cq");
  w.clock.SleepMs(10);
  // The ordinary key reading has to drop late answers by itself; otherwise the player would get
  // their digits and letters as keys.
  EXPECT_EQ(w.KeysWaiting(), Keys{"q"});
  EXPECT_EQ(w.game.call.ScreenRows, 0);
  EXPECT_FALSE(w.game.call.EncodingKnown);
  EXPECT_FALSE(w.game.line.PlaysMusic());
}

// What the drop file and the switches told is not asked; the wait ends once
// what was asked is answered.
TEST(TerminalProbe, AsksOnlyWhatIsLeftOpen) {
  struct Case {
    const char* what;
    // Runs on the call before the probe and stands for what is already known by then.
    std::function<void(CallInfo&)> told;
    std::string answer;
    bool zero_width_sent;
    int rows;
    bool utf8, cterm;
  };
  const Case cases[] = {
      {"--utf8", [](CallInfo& c) { c.Utf8 = c.EncodingKnown = true; }, "\x1b[24;80R\x1b[?1;2c",
       false, 24, true, false},
      {"the size and CTerm from the drop file",
       [](CallInfo& c) {
         // The terminal still sends two position reports. The second one, at column 1, settles
         // UTF-8, while the 25 rows of the first must not replace the 24 told.
         c.ScreenRows = 24;
         c.CtermKnown = true;
       },
       "\x1b[25;80R\x1b[25;1R", true, 24, true, false},
      {"only CTerm open",
       [](CallInfo& c) {
         // `Utf8` is left false, so a known encoding here means that it is not UTF-8, and the
         // probe must not change that.
         c.ScreenRows = 25;
         c.EncodingKnown = true;
       },
       "\x1b[=67;84;101;114;109;1;319c", false, 25, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProbeWorld w;
    c.told(w.game.call);
    // Worked out before the probe runs, since the probe fills in the call and fewer questions
    // would be open afterwards.
    const std::string questions = QuestionsText(OpenQuestions(w.game.call));
    w.Answer(c.answer);
    const int64_t start = w.clock.MonotonicMs();
    ProbeTerminal(w.game.line, w.game.call);
    // No time passes although fewer than three answers come: the wait counts only what was asked.
    EXPECT_EQ(w.clock.MonotonicMs() - start, 0);
    EXPECT_EQ(w.Received(), questions);
    // These three bytes are the zero-width space in UTF-8. They are sent only while the encoding
    // is open.
    EXPECT_EQ(questions.find("\xe2\x80\x8b") != std::string::npos, c.zero_width_sent);
    EXPECT_EQ(w.game.call.ScreenRows, c.rows);
    EXPECT_EQ(w.game.call.Utf8, c.utf8);
    EXPECT_EQ(w.game.line.PlaysMusic(), c.cterm);
  }
  CallInfo cterm_only;
  cterm_only.ScreenRows = 24;
  cterm_only.EncodingKnown = true;
  // With only CTerm open, the device attributes request goes out alone, with no cursor movement
  // around it.
  EXPECT_EQ(QuestionsText(OpenQuestions(cterm_only)), "\x1b[c");
}

// An answer counts only where the drop file and the switches said nothing.
TEST(TerminalProbe, TheDropFileAndTheSwitchesGoOverTheAnswers) {
  // Every answer differs from what `told` holds, so any field wrongly overwritten shows up below.
  TerminalAnswers a;
  a.rows = 25;
  a.columns = 100;
  a.utf8 = false;
  a.cterm = true;
  CallInfo told;  // BBSDEV.DRP: 80 by 24, UTF-8, not a CTerm
  told.ScreenRows = 24;
  told.ScreenColumns = 80;
  told.EncodingKnown = told.Utf8 = true;
  // `Cterm` stays false: known not to be a CTerm, which is different from not known.
  told.CtermKnown = true;
  TakeAnswers(told, a);
  EXPECT_EQ(told.ScreenRows, 24);
  EXPECT_EQ(told.ScreenColumns, 80);
  EXPECT_TRUE(told.Utf8);
  EXPECT_FALSE(told.Cterm);
  // The same answers on a call that was told nothing: now each one is taken. A `utf8` of false is
  // an answer too, so the encoding becomes known.
  CallInfo open;
  TakeAnswers(open, a);
  EXPECT_EQ(open.ScreenRows, 25);
  EXPECT_EQ(open.ScreenColumns, 100);
  EXPECT_TRUE(open.EncodingKnown);
  EXPECT_FALSE(open.Utf8);
  EXPECT_TRUE(open.CtermKnown && open.Cterm);
}

TEST(TerminalProbe, AsksOnlyARemoteTerminalThatMayAnswerWhileSomethingIsOpen) {
  const auto remote = [](TerminalKind kind) {
    CallInfo call;
    call.ConnectRate = "38400 ";
    call.TerminalMode = kind;
    return call;
  };
  CallInfo all_told = remote(TerminalKind::kAnsi);
  // The rows alone settle the size: the columns are left unset here, and the call is still
  // expected to need no probe.
  all_told.ScreenRows = 24;
  all_told.EncodingKnown = all_told.CtermKnown = true;
  // Each copy reopens one point, which shows that any single one is enough for the probe to be
  // wanted.
  CallInfo size_open = all_told, encoding_open = all_told, cterm_open = all_told;
  size_open.ScreenRows = 0;
  encoding_open.EncodingKnown = false;
  cterm_open.CtermKnown = false;
  // The three copies are made while `local` is still a remote ANSI call with nothing told. Each
  // would be asked but for the one field set below, so a false result can only come from that
  // field.
  CallInfo local = remote(TerminalKind::kAnsi), no_probe = local, ascii = local, reader = local;
  local.ConnectRate = "LOCAL ";
  no_probe.NoProbe = true;
  ascii.Ascii = true;
  reader.Reader = true;
  const struct {
    const char* what;
    CallInfo call;
    bool asked;
  } cases[] = {
      {"ANSI, nothing told", remote(TerminalKind::kAnsi), true},
      {"the mode not chosen yet", remote(TerminalKind::kNotChosen), true},
      {"AVATAR", remote(TerminalKind::kAvatar), false},
      {"a mode without codes", remote(TerminalKind::kNoCodes), false},
      {"a local game", local, false},
      {"--noprobe", no_probe, false},
      {"--ascii", ascii, false},
      {"--reader", reader, false},
      {"the drop file told all", all_told, false},
      {"the size open", size_open, true},
      {"the encoding open", encoding_open, true},
      {"CTerm or not open", cterm_open, true},
  };
  for (const auto& c : cases) EXPECT_EQ(ProbeWanted(c.call), c.asked) << c.what;
}

}  // namespace
}  // namespace tv
