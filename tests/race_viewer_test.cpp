// The race viewer on a fake world: the race menus, the track screen, the
// animation ending in the stored order, Esc, and what the bet won, checked by
// the bytes sent and by the screen they draw.
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "base/errors.h"
#include "base/money_date.h"
#include "door/terminal.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_console.h"
#include "fakes/fake_files.h"
#include "features/features.h"
#include "features/race_animation.h"
#include "race_viewer_screen.h"
#include "support/assets.h"
#include "support/line_world.h"

namespace tv {
namespace {

using test::Asset;

using test::TrackScreen;

// The caller's keys reach the game only while it waits for a key, so the
// animation's look for Esc cannot take them; an Esc can be typed a given
// number of frames into a race instead.
struct Keys {
  std::deque<char> keys;
  bool waiting = false;
  int esc_after_frames = -1;  // counted from the "[Esc] to abort" label
  int polls_since_label = 0;
  bool esc_due = false;

  bool Ready(const std::string& seen) {
    if (waiting && !keys.empty()) return true;
    if (esc_after_frames < 0 || seen.find("[Esc] to abort") == std::string::npos) return false;
    if (++polls_since_label < esc_after_frames) return false;
    esc_after_frames = -1;
    esc_due = true;
    return true;
  }
  char Take() {
    if (esc_due) {
      esc_due = false;
      return '\x1b';
    }
    waiting = false;
    const char c = keys.front();
    keys.pop_front();
    return c;
  }
};

class Line : public RemotePort {
 public:
  explicit Line(Keys& k) : keys_(k) {}
  std::string sent;
  std::function<void(std::string_view)> on_send;  // every write, as it goes
  void Send(std::string_view t) override {
    sent.append(t);
    if (on_send) on_send(t);
  }
  void SendFileLine(std::string_view l) override {
    sent.append(l);
    sent += "\r\n";
  }
  bool CharWaiting() override { return keys_.Ready(sent); }
  char ReadChar() override { return keys_.Take(); }
  int WaitFd() const override { return -1; }

 private:
  Keys& keys_;
};

class Keyboard : public FakeConsole {
 public:
  Keyboard(FakeClock* c, Keys& k) : FakeConsole(c), clock_(c), keys_(k) {}
  bool local = false;  // the keys are typed here, not on the caller's line
  bool KeyWaiting() override { return local && keys_.Ready(output); }
  std::string ReadKey() override { return std::string(1, keys_.Take()); }
  InputWait WaitForInput(int, int64_t) override {
    if (keys_.keys.empty()) throw ScriptEnded{};
    keys_.waiting = true;
    clock_->AdvanceMs(100);
    return InputWait::kMaybeInput;
  }

 private:
  FakeClock* clock_;
  Keys& keys_;
};

// Race 1: gate horses 3, 7, 1, 12, 9 at odds 9, 3, 12, 5, 4; gate 2 won,
// then gates 4, 1, 5 and 3 (key 31524). Race 2 was never run. Race 3: the
// gates came home in gate order (key 12345).
constexpr int kGateHorse[6] = {0, 3, 7, 1, 12, 9};
constexpr int kOdds[6] = {0, 9, 3, 12, 5, 4};
constexpr int kFinish[6] = {0, 7, 12, 3, 9, 1};

struct ViewerWorld {
  FakeClock clock{2026, 12, 22, 12, 0, 50};
  Keys keys;
  Keyboard console{&clock, keys};
  FakeFileSystem files;
  test::LineParts game{files, clock, console};
  Line* line = nullptr;

  // `reader`: the caller's terminal is a screen reader's.
  explicit ViewerWorld(bool remote = true, bool reader = false) {
    if (remote) {
      auto p = std::make_unique<Line>(keys);
      line = p.get();
      game.line.SetPort(std::move(p));
      game.call.ConnectRate = "38400 ";
    } else {
      console.local = true;
      game.call.ConnectRate = "LOCAL ";
    }
    game.call.TerminalMode = TerminalKind::kAnsi;
    game.call.Reader = reader;
    game.call.MinutesLeft = 60;
    Attach(game.line, game.call);
    game.line.StartMinuteCount();
    PrepareControlTexts(game.line);
    game.store.Config.SysopLastName = "Smith";
    game.book.SeedIndex = 4;
    game.book.Horses.resize(13);
    const char* names[13] = {"",           "Bay Lantern", "Cold Supper",  "Dusty Ledger",
                             "Fen Runner", "Gale Hopper", "Iron Kettle",  "Juniper Wake",
                             "Lamp Oil",   "Marsh Tune",  "Nettle Bloom", "Oat Cracker",
                             "Pebble Dash"};
    for (int i = 1; i <= 12; ++i) game.book.Horses[i].Name = names[i];
    files.files["raceseed.dta"] = Asset("raceseed.dta");
    files.files["tvroutes.dta"] = Asset("tvroutes.dta");
    files.files["tvtrack.scn"] = Asset("tvtrack.scn");
    files.files["tvtrack.avt"] = Asset("tvtrack.avt");
    std::string r1, r3;
    for (int p = 1; p <= 5; ++p) {
      r1 += std::to_string(kFinish[p]) + "," + std::to_string(kGateHorse[p]) + ",50," +
            std::to_string(kOdds[p]) + "\r\n";
      r3 += std::to_string(kGateHorse[p]) + "," + std::to_string(kGateHorse[p]) + ",50," +
            std::to_string(kOdds[p]) + "\r\n";
    }
    files.files["tvresult.rc1"] = r1;
    files.files["tvresult.rc2"] =
        std::string("0,0,0,0\r\n0,0,0,0\r\n0,0,0,0\r\n0,0,0,0\r\n0,0,0,0\r\n");
    files.files["tvresult.rc3"] = r3;
  }

  void Bet(int race, int stake, int horse) {
    game.players.Player.LastBetAmount[race] = static_cast<int16_t>(stake);
    game.players.Player.LastBetHorse[race] = static_cast<int16_t>(horse);
  }
  std::optional<bool> untouched;  // what RaceResults returned
  const std::string& Sent() const { return line ? line->sent : console.output; }
  // Runs the feature with these keys; it ends when they are used up (and
  // then reports nothing).
  void Run(const std::string& typed) {
    for (char c : typed) keys.keys.push_back(c);
    try {
      untouched = RaceResults(game.line, game.store, game.book, game.players);
    } catch (const FakeConsole::ScriptEnded&) {
    }
  }
  // The screen as the caller saw it just before the n-th "Press a key...".
  TrackScreen ScreenAtResults(int n = 1) const {
    size_t at = 0;
    for (int i = 0; i < n; ++i) {
      at = Sent().find("Press a key...", at);
      EXPECT_NE(at, std::string::npos);
      if (at == std::string::npos) return {};
      ++at;
    }
    TrackScreen s;
    EXPECT_TRUE(s.Feed(Sent().substr(0, at - 1)));
    return s;
  }
  TrackScreen ScreenNow() const {
    TrackScreen s;
    EXPECT_TRUE(s.Feed(Sent()));
    return s;
  }
};

std::string Ansi(int a, int f, int b, int bl) {
  return Terminal(TerminalKind::kAnsi).Color(a, f, b, bl);
}
std::string At(int r, int c) { return Terminal(TerminalKind::kAnsi).Cursor(r, c); }

TEST(RaceViewer, FirstMenuQuitLeavesTheMenuScreen) {
  ViewerWorld w;
  w.Bet(1, 10, 3);
  w.Bet(3, 20, 9);
  w.Run("xQ");
  EXPECT_EQ(w.untouched, true);
  std::string want;
  for (int row = 12; row >= 3; --row) want += At(row, 20) + "\x1b[K";
  want += Ansi(1, 2, 0, 0) + At(3, 43) + "Race Results";
  for (int r = 1; r <= 3; ++r)
    want += Ansi(1, 2, 0, 0) + At(4 + r, 45) + "Race [" + Ansi(1, 7, 0, 0) + std::to_string(r) +
            Ansi(1, 2, 0, 0) + "]";
  want += Ansi(1, 2, 0, 0) + At(9, 40) + "[" + Ansi(1, 7, 0, 0) + "Q" + Ansi(1, 2, 0, 0) +
          "]uit to Main Menu";
  want += Ansi(1, 6, 0, 0) + At(5, 53) + "\xfb";
  want += Ansi(1, 6, 0, 0) + At(7, 53) + "\xfb";
  EXPECT_EQ(w.Sent(), want);
}

TEST(RaceViewer, RaceNotRunFromTheFirstMenuThenAnotherRace) {
  ViewerWorld w;
  w.Run("2");
  const std::string message = Ansi(1, 7, 0, 0) + At(12, 36) + "That race hasn't been run!";
  ASSERT_NE(w.Sent().find(message), std::string::npos);
  EXPECT_EQ(w.Sent().substr(w.Sent().find(message) + message.size()), At(12, 20) + "\x1b[K");
  EXPECT_GE(w.clock.slept_ms(), 3000);
  // The menu still answers: race 1 is shown on the track screen.
  ViewerWorld v;
  v.Run("21");
  EXPECT_NE(v.untouched, true);
  EXPECT_EQ(v.ScreenNow().Text(2, 46, 7), "Race: 1");
}

TEST(RaceViewer, TrackScreenTitleStartersAndOdds) {
  ViewerWorld w;
  w.Bet(1, 100, 12);
  w.Run("1");
  const TrackScreen s = w.ScreenAtResults();
  // "Smith Downs" centred over columns 20 to 79: 20 + (54 - 5) / 2 to even.
  EXPECT_EQ(s.Text(1, 44, 11), "Smith Downs");
  EXPECT_EQ(s.At(1, 44).fg, 6);
  EXPECT_EQ(s.Text(2, 46, 7), "Race: 1");
  static constexpr int kColour[6] = {0, 4, 2, 6, 1, 5};
  for (int gate = 1; gate <= 5; ++gate) {
    const std::string& name = w.game.book.Horses[kGateHorse[gate]].Name;
    EXPECT_EQ(s.Text(18 + gate, 33, static_cast<int>(name.size())), name);
    EXPECT_EQ(s.At(18 + gate, 33).fg, kColour[gate]);
  }
  // Odds of one digit from column 53, of two from column 52.
  EXPECT_EQ(s.Text(19, 52, 5), "  9:1");
  EXPECT_EQ(s.Text(21, 52, 5), " 12:1");
  EXPECT_EQ(s.At(21, 52).fg, 6);
  // The stake beside the horse it was on (gate 4).
  EXPECT_EQ(s.Text(22, 62, 5), "$ 100");
  EXPECT_EQ(s.Text(21, 62, 5), "     ");
  std::string sent = w.Sent();
  EXPECT_NE(sent.find(Ansi(1, 7, 0, 0) + At(3, 39) + "And,"), std::string::npos);
  EXPECT_NE(sent.find(At(3, 44) + "they're..."), std::string::npos);
  EXPECT_NE(sent.find(At(3, 55) + "OFF!"), std::string::npos);
}

TEST(RaceViewer, RaceEndsInTheStoredOrderWithTheResultLines) {
  for (int seed_index : {1, 4, 15}) {
    ViewerWorld w;
    w.game.book.SeedIndex = seed_index;
    w.Run("1");
    const TrackScreen s = w.ScreenAtResults();
    // Gate i's place digit on row 11 + i of the starting line: key 31524.
    EXPECT_EQ(std::string() + s.At(12, 49).ch + s.At(13, 49).ch + s.At(14, 49).ch +
                  s.At(15, 49).ch + s.At(16, 49).ch,
              "31524")
        << "seed " << seed_index;
    EXPECT_EQ(s.Text(6, 27, 19), "Win  : Juniper Wake");
    EXPECT_EQ(s.Text(7, 27, 18), "Place: Pebble Dash");
    EXPECT_EQ(s.Text(8, 27, 19), "Show : Dusty Ledger");
    EXPECT_EQ(s.Text(7, 53, 19), "Pays BET x ODDS \xf6 2");
    EXPECT_EQ(s.Text(8, 53, 19), "Pays BET x ODDS \xf6 4");
    EXPECT_EQ(s.Text(11, 43, 14), std::string(6, '\xcd') + "\xd1" + std::string(7, '\xcd'));
  }
}

TEST(RaceViewer, ResultLinesBytes) {
  ViewerWorld w;
  w.Run("1");
  const std::string want =
      Ansi(1, 6, 1, 1) + At(6, 27) + "Win  : " + Ansi(1, 7, 1, 0) + "Juniper Wake" +
      Ansi(0, 0, 0, 0) + Ansi(1, 6, 1, 0) + At(6, 53) + "Pays BET x ODDS" + Ansi(1, 2, 1, 0) +
      At(7, 27) + "Place: " + Ansi(1, 7, 1, 0) + "Pebble Dash" + Ansi(1, 2, 1, 0) + At(7, 53) +
      "Pays BET x ODDS \xf6 2" + Ansi(1, 4, 1, 0) + At(8, 27) + "Show : " + Ansi(1, 7, 1, 0) +
      "Dusty Ledger" + Ansi(1, 4, 1, 0) + At(8, 53) + "Pays BET x ODDS \xf6 4" + Ansi(1, 2, 0, 0) +
      At(3, 20) + "\x1b[K" + Ansi(1, 2, 0, 0) + At(3, 33) + "Nothing ventured, nothing gained!" +
      Ansi(1, 7, 1, 0) + At(10, 43) + "Press a key..." + Ansi(0, 0, 0, 0);
  EXPECT_NE(w.Sent().find(want), std::string::npos);
}

TEST(RaceViewer, WhatTheBetWon) {
  struct Case {
    const char* what;
    int stake, horse;
    int col;
    std::string text;
  };
  const Case cases[] = {
      {"5 on the 3:1 winner", 5, 7, 35, "     You won $" + FormatMoney(15) + "!     "},
      {"3 on the 5:1 second", 3, 12, 35, "     You won $" + FormatMoney(8) + "!     "},
      {"10 on the 9:1 third", 10, 3, 35, "     You won $" + FormatMoney(22) + "!     "},
      {"no bet", 0, 0, 33, "Nothing ventured, nothing gained!"},
      {"on the fourth", 50, 9, 37, "Sorry, you lost your bet!"},
  };
  for (const Case& c : cases) {
    ViewerWorld w;
    w.Bet(1, c.stake, c.horse);
    w.Run("1");
    const TrackScreen s = w.ScreenAtResults();
    EXPECT_EQ(s.Text(3, c.col, static_cast<int>(c.text.size())), c.text) << c.what;
    EXPECT_EQ(s.Text(3, 20, c.col - 20), std::string(c.col - 20, ' ')) << c.what;
  }
  ViewerWorld w;
  w.Bet(1, 5, 7);
  w.Run("1");
  EXPECT_NE(w.Sent().find(Ansi(1, 2, 0, 0) + At(3, 35) + "     You won $" + Ansi(1, 6, 0, 1) +
                          "        15" + Ansi(0, 0, 0, 0) + Ansi(1, 2, 0, 0) + "!     "),
            std::string::npos);
}

TEST(RaceViewer, AScreenReaderIsToldTheRaceAsItRunsAndWhatTheBetWon) {
  const struct {
    int stake, horse;
    std::string said;
  } cases[] = {
      {5, 7, "Your bet of $5 on Juniper Wake won $15."},
      {10, 3, "Your bet of $10 on Dusty Ledger won $22."},
      {50, 9, "Your bet of $50 on Marsh Tune won nothing."},
      {0, 0, "You had no bet on this race."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    ViewerWorld w(true, true);
    w.Bet(1, c.stake, c.horse);
    w.Run("1");
    const std::string& sent = w.Sent();
    EXPECT_EQ(sent.find_first_of(""), std::string::npos);
    size_t at = 0;
    for (const std::string& line :
         {std::string("And they're off!"), std::string("At the first quarter "),
          std::string("At the second quarter "), std::string("At the third quarter "),
          std::string("At the finish: first Juniper Wake, second Pebble Dash, third Dusty "
                      "Ledger, fourth Marsh Tune, fifth Bay Lantern.\r\n") +
              c.said + "\r\n",
          std::string("Win : Juniper Wake Pays BET x ODDS\r\n"), std::string("Press a key...")}) {
      const size_t found = sent.find("\r\n" + line, at);
      ASSERT_NE(found, std::string::npos) << line << "\n" << sent.substr(at);
      at = found + 2;
    }
  }
}

TEST(RaceViewer, EscStopsTheRaceAndShowsTheResults) {
  for (bool remote : {true, false}) {
    ViewerWorld w(remote);
    w.keys.esc_after_frames = 10;
    w.Run("1");
    const TrackScreen s = w.ScreenAtResults();
    int home = 0;
    for (int row = 12; row <= 16; ++row) home += s.At(row, 49).ch != '\xb3';
    EXPECT_EQ(home, 0) << (remote ? "remote" : "local");
    EXPECT_EQ(s.Text(11, 43, 14), std::string(6, '\xcd') + "\xd1" + std::string(7, '\xcd'));
    EXPECT_EQ(s.Text(6, 27, 19), "Win  : Juniper Wake");
    // Ten frames, not a whole race.
    EXPECT_LT(w.clock.slept_ms(), 2000 + 10 * 230 + 100);
  }
}

TEST(RaceViewer, FramesWaitAfterTheMovePass) {
  ViewerWorld w;
  w.Run("1");
  // Seed 4 of the entry for 31524: every frame waits 0.2 + n/50 seconds with
  // n counted after its move pass, after the two one-second pauses.
  const std::string seeds = Asset("raceseed.dta");
  const size_t at = seeds.find("31524,");
  ASSERT_NE(at, std::string::npos);
  std::istringstream items(seeds.substr(at, seeds.find('\r', at) - at));
  std::vector<int> entry;
  for (std::string item; std::getline(items, item, ',');) entry.push_back(std::stoi(item));
  ASSERT_EQ(entry.size(), 16u);
  Random rng(static_cast<uint32_t>(entry[4]));
  RaceAnimation race;
  race.Reset();
  int64_t expected = 2000;
  while (!race.Finished()) {
    race.MovePass(rng);
    expected += race.FrameWaitMs();
  }
  EXPECT_EQ(w.clock.slept_ms(), expected);
}

// On a telnet line every write is a packet: each frame of the animation,
// the erase pass of the frame before with the moves of this one, goes out
// in one write, and the bytes stay those of the passes in turn.
TEST(RaceViewer, EveryFrameGoesToTheCallerInOneWrite) {
  for (const int esc_after : {-1, 10}) {
    SCOPED_TRACE(esc_after < 0 ? "a whole race" : "Esc after ten frames");
    ViewerWorld w;
    w.keys.esc_after_frames = esc_after;
    // The writes between one wait and the next, from the "[Esc] to abort"
    // label on, up to the label that closes the race.
    std::vector<int> writes_per_wait;
    std::string animation;
    bool running = false;
    w.line->on_send = [&](std::string_view t) {
      if (t.find(std::string(6, '\xcd') + "\xd1") != std::string_view::npos) running = false;
      if (running) {
        if (writes_per_wait.empty()) writes_per_wait.push_back(0);
        ++writes_per_wait.back();
        animation.append(t);
      }
      if (t.find("[Esc] to abort") != std::string_view::npos) running = true;
    };
    w.clock.before_sleep = [&] {
      if (running) writes_per_wait.push_back(0);
    };
    w.Run("1");
    ASSERT_GT(writes_per_wait.size(), esc_after < 0 ? 40u : 5u);
    // The last wait is followed by the erase pass alone (after an Esc) or
    // by nothing (every horse home).
    const int last = writes_per_wait.back();
    writes_per_wait.pop_back();
    EXPECT_EQ(last, esc_after < 0 ? 0 : 1);
    for (size_t i = 0; i < writes_per_wait.size(); ++i)
      EXPECT_EQ(writes_per_wait[i], 1) << "frame " << i + 1;
    // Every frame moves each running horse and wipes where it stood.
    EXPECT_NE(animation.find(Ansi(0, 1, 1, 0)), std::string::npos);
    EXPECT_NE(animation.find("\xe3"), std::string::npos);
  }
}

TEST(RaceViewer, AvatarCallerGetsTheAvatarTrack) {
  ViewerWorld w;
  w.game.line.SetTerminalMode(TerminalKind::kAvatar);
  PrepareControlTexts(w.game.line);
  w.Run("1");
  const std::string avt = Asset("tvtrack.avt");
  const std::string first_line = avt.substr(0, avt.find("\r\n") + 2);
  EXPECT_NE(w.Sent().find(first_line), std::string::npos);
  EXPECT_EQ(w.Sent().find("\x1b["), std::string::npos);  // no ANSI code at all
}

TEST(RaceViewer, TrackMenuChecksAndNotRunOnRowThree) {
  ViewerWorld w;
  w.Bet(2, 40, 0);
  w.Run("1 2");  // race 1, a key after the results, then race 2 (not run)
  const TrackScreen s = w.ScreenNow();
  EXPECT_EQ(s.Text(6, 45, 8), "Race [1]");
  EXPECT_EQ(s.Text(10, 40, 19), "[Q]uit to Main Menu");
  EXPECT_EQ(s.At(6, 53).ch, ' ');
  EXPECT_EQ(s.At(7, 53).ch, '\xfb');
  EXPECT_EQ(s.At(8, 53).ch, ' ');
  EXPECT_EQ(s.At(7, 53).bg, 1);
  // The horses back at the gate over the finishers' digits.
  for (int row = 12; row <= 16; ++row) {
    EXPECT_EQ(s.At(row, 48).ch, '\xe3');
    EXPECT_EQ(s.At(row, 49).ch, '\xb3');
  }
  const std::string message = Ansi(1, 7, 0, 0) + At(3, 36) + "That race hasn't been run!";
  const size_t at = w.Sent().rfind(message);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(w.Sent().substr(at + message.size()), At(3, 25) + "\x1b[K");
  EXPECT_NE(w.untouched, true);
}

TEST(RaceViewer, AnotherRaceOnTheSameTrackScreen) {
  ViewerWorld w;
  w.Run("1 3 Q");                 // race 1, a key, race 3, a key, quit
  EXPECT_EQ(w.untouched, false);  // left from the track screen
  const TrackScreen s = w.ScreenAtResults(2);
  EXPECT_EQ(s.Text(2, 46, 7), "Race: 3");
  EXPECT_EQ(std::string() + s.At(12, 49).ch + s.At(13, 49).ch + s.At(14, 49).ch + s.At(15, 49).ch +
                s.At(16, 49).ch,
            "12345");
  // The menu was blanked in blue before the race.
  for (int col = 40; col <= 58; ++col) EXPECT_EQ(s.At(9, col).bg, 1);
  EXPECT_EQ(s.Text(6, 27, 19), "Win  : Dusty Ledger");
  // No minutes figure is drawn over the hidden main screen.
  EXPECT_EQ(w.Sent().find(Ansi(0, 0, 0, 0) + At(16, 40)), std::string::npos);
  EXPECT_EQ(w.Sent().find(Ansi(1, 7, 0, 0) + At(16, 40)), std::string::npos);
  EXPECT_LT(w.game.line.MinutesLeft(), 60);
}

}  // namespace
}  // namespace tv

namespace tv {
namespace {

size_t CountOf(const std::string& in, const std::string& what) {
  size_t n = 0;
  for (size_t at = in.find(what); at != std::string::npos; at = in.find(what, at + 1)) ++n;
  return n;
}

// The call to the post sounds as each race starts, in CTerm's music, for
// an ANSI caller whose terminal plays it; never for another terminal,
// never with --quiet, never on the local screen.
TEST(RaceViewer, TheBugleSoundsOncePerRaceOnACtermTerminalOnly) {
  struct Case {
    const char* what;
    bool remote, cterm, quiet, avatar;
    size_t bugles;
    TextForm form = TextForm::kCp437;
  };
  const Case cases[] = {
      {"a CTerm caller, two races", true, true, false, false, 2},
      {"--quiet", true, true, true, false, 0},
      {"not a CTerm", true, false, false, false, 0},
      {"a CTerm in AVATAR", true, true, false, true, 0},
      {"a local visit", false, true, false, false, 0},
      {"plain ASCII", true, true, false, false, 0, TextForm::kAscii},
      {"a screen reader", true, true, false, false, 0, TextForm::kReader},
  };
  const std::string bugle = "\x1b[|";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ViewerWorld w(c.remote);
    w.game.call.Cterm = c.cterm;
    w.game.call.Quiet = c.quiet;
    if (c.avatar) w.game.call.TerminalMode = TerminalKind::kAvatar;
    w.game.call.Ascii = c.form == TextForm::kAscii;
    w.game.call.Reader = c.form == TextForm::kReader;
    Attach(w.game.line, w.game.call);
    PrepareControlTexts(w.game.line);
    w.Run("1 3 Q");
    EXPECT_EQ(CountOf(w.Sent(), bugle), c.bugles);
    EXPECT_EQ(CountOf(w.console.output, bugle), 0u);  // the local copy never
    if (c.bugles == 0) continue;
    // Whole, before the start, and its notes shown nowhere on the screen.
    const size_t at = w.Sent().find(bugle);
    const size_t end = w.Sent().find('\x0e', at);
    ASSERT_NE(end, std::string::npos);
    EXPECT_LT(end, w.Sent().find("And,"));
    EXPECT_EQ(w.Sent()
                  .substr(at + bugle.size(), end - at - bugle.size())
                  .find_first_not_of("ABCDEFGLMOPT0123456789#+-<>."),
              std::string::npos);
  }
}

}  // namespace
}  // namespace tv
