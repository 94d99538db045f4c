// End-to-end harness: runs the real trotvane binary (TROTVANE_BINARY) in a
// temporary game directory, either as a local game on a terminal (tmux at
// 80 by 25) or as a remote call whose line is a socket pair or pipes.
//
//   GameDir dir;                          // fresh, removed at the end
//   dir.CopyAssets({"tvhorses.dta", "tvlogo.scn"});
//   dir.Write("tvconfig.dta", "...");
//
//   TmuxGame t(dir.path(), {"LOCAL"}, FakeTimeEnv("2026-12-22 12:00:00"));
//   ASSERT_TRUE(t.WaitFor("Press a key"));
//   t.SendKey("Enter");  t.SendText("jim mack");
//   t.Terminate();  ASSERT_TRUE(t.WaitExit());
//   EXPECT_EQ(t.ExitStatus(), 0);  EXPECT_TRUE(t.TerminalRestored());
//
//   RemoteCall::Options o;  o.cwd = dir.path();  o.args = {dir.Path("door.sys")};
//   RemoteCall c(o);
//   ASSERT_TRUE(c.WaitForScreen("Main Menu"));
//   c.Send("Q");  ...  c.Hangup();  EXPECT_EQ(c.WaitExit(), 0);
//
// Waits poll until a deadline (default 10 s); nothing measures durations.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/screen_model.h"

namespace tv::test {

// A fresh temporary directory, removed with everything in it on destruction.
class GameDir {
 public:
  GameDir();
  ~GameDir();
  GameDir(const GameDir&) = delete;
  GameDir& operator=(const GameDir&) = delete;

  const std::string& path() const { return path_; }
  std::string Path(const std::string& name) const { return path_ + "/" + name; }
  // Copies TROTVANE_SOURCE_DIR/assets/<name> in (as `as` when given).
  void CopyAsset(const std::string& name, const std::string& as = "") const;
  void CopyAssets(std::initializer_list<std::string> names) const;
  // A game directory ready to play: the supplied files a visit reads
  // (horses, jockeys, seeds, routes, logo and menu screens, instructions)
  // and a tvconfig.dta for "Test BBS", run by Sam Smith, one day between
  // race days. The port file and the race day are each test's own.
  void PrepareTestGame() const;
  // doorctrl.ini with the COM1 section: `dte` is "connect rate" or a
  // rate, `driver` "fossil" (FOSSIL initialised) or "internal".
  void WritePortFile(const std::string& dte = "connect rate",
                     const std::string& driver = "fossil") const;
  // A tvsetup.dta not due before the 23rd (Sam Smith led with $ 5000);
  // gate line i holds horse 41 - i at 5:1, so gate 3 of race 2 (line 8)
  // runs horse 33.
  void WriteSetupDueOn23rd() const;
  void Write(const std::string& name, std::string_view data) const;
  std::string Read(const std::string& name) const;  // "" when missing
  bool Exists(const std::string& name) const;

 private:
  std::string path_;
};

// A DOOR.SYS for a remote caller: `port` and `rate` on lines 1 and 2, the
// name on line 10, the minutes on line 19 and, on line 20, "GR" for ANSI
// (anything else has the caller asked for the terminal mode).
std::string DoorSysFor(const std::string& upper_name, int minutes = 60,
                       const std::string& graphics = "GR",
                       const std::string& port = "COM1:", const std::string& rate = "38400");

// The libfaketime library, or "" when it is not installed.
std::string FaketimeLibrary();
// Ends the test as failed when libfaketime is missing: every run of the
// real program here sets its clock with it.
#define REQUIRE_FAKETIME()                      \
  if (!::tv::test::FaketimeLibrary().empty()) { \
  } else                                        \
    GTEST_FAIL() << "libfaketime is not installed (Debian package faketime)"
// Environment that starts the program's clock at `when` ("2026-12-22
// 12:00:00") and lets it run on: LD_PRELOAD, FAKETIME, FAKETIME_DONT_RESET.
// `speed` > 1 makes time (and poll/sleep timeouts) pass that much faster.
std::vector<std::string> FakeTimeEnv(const std::string& when, int speed = 1);

// A local game: the binary on its own tmux server (private socket), in a
// window of exactly 80 by 25 without a status bar, LC_ALL=C.UTF-8 unless
// `env` says otherwise (an entry "NAME" without "=" unsets NAME). The screen
// is captured as the terminal shows it (UTF-8); compare with
// Cp437TextToUtf8 of the game's CP437 text.
class TmuxGame {
 public:
  // Another program in the window instead of the game (found on PATH), such
  // as a telnet client that a caller plays through.
  struct Program {
    explicit Program(std::vector<std::string> a) : argv(std::move(a)) {}
    std::vector<std::string> argv;
  };
  // `rows`: a window of 80 by that many rows instead.
  TmuxGame(const std::string& cwd, const std::vector<std::string>& args,
           const std::vector<std::string>& env = {}, int rows = 25);
  TmuxGame(const std::string& cwd, const Program& program, const std::vector<std::string>& env = {},
           int rows = 25);
  ~TmuxGame();
  TmuxGame(const TmuxGame&) = delete;
  TmuxGame& operator=(const TmuxGame&) = delete;

  // Literal text, typed as is.
  void SendText(const std::string& text);
  // tmux key names: "Enter", "Escape", "BSpace", "Up", "F1", "C-c", ...
  void SendKey(const std::string& name);
  // Raw bytes to the terminal's input (escape sequences, CP437 bytes).
  void SendBytes(std::string_view bytes);

  // The cursor as the terminal has it: column and row, both from 1.
  std::pair<int, int> Cursor();
  // The 25 rows as shown, trailing blanks removed.
  std::vector<std::string> Rows();
  // The screen as the terminal shows it, colours included, played into a
  // model (its text UTF-8 as captured): what a colour makes readable.
  ScreenModel ColouredScreen();
  std::string Row(int row) { return Rows()[row - 1]; }
  std::string Screen();  // the rows joined with '\n'
  // Polls the screen until `text` appears; false at the deadline.
  bool WaitFor(const std::string& text, int timeout_ms = 10000);

  // SIGTERM (or `signo`) to the program (the game, or the other program).
  void Terminate(int signo = 15);
  // Waits for the program to end; false at the deadline.
  bool WaitExit(int timeout_ms = 10000);
  bool Exited() const;
  // The exit status (-1 before the end; 128+n after signal n).
  int ExitStatus() const;
  // `stty -a` of the terminal, taken just after the program ended.
  std::string TtySettings() const;
  // True when that terminal was back in its cooked state (echo, icanon).
  bool TerminalRestored() const;

 private:
  void Start(const std::string& cwd, const std::vector<std::string>& argv,
             const std::vector<std::string>& env, int rows);
  std::string Tmux(const std::vector<std::string>& args);

  std::string socket_;
  std::string ctl_;  // control files: pid, status, stty, tmux.conf
};

// A local caller signing in as `name`: the login question answered, then
// the logo's "Press a key". A failure names the step and shows the screen.
testing::AssertionResult SignIn(TmuxGame& t, const std::string& name);
// The same, then the key at the logo, up to the main menu.
testing::AssertionResult SignInToMenu(TmuxGame& t, const std::string& name);
// A local game in `cwd`, its clock started at 12-22-2026 noon, with `name`
// signed in up to the main menu (a failure is reported, the game returned).
std::unique_ptr<TmuxGame> LocalGameAtMenu(const std::string& cwd, const std::string& name);
// From the main menu, a bet of `stake` on `gate` of `race` offered up to
// its last question, "You wish to bet $stake, correct? (Y/n)".
testing::AssertionResult OfferBet(TmuxGame& t, const std::string& race, const std::string& gate,
                                  const std::string& stake);

// A remote call: the binary with its caller's line on standard input and
// output (one socket pair by default, or two pipes), or with the socket
// under descriptor `socket_fd` (standard input and output then /dev/null).
// The child has no controlling terminal, as under a BBS that hands over a
// socket. Standard error is collected. With `connection` the line is a
// connection whose caller is another program (a telnet client): the child
// gets it, this end only watches the program, and Send and Received see
// nothing.
class RemoteCall {
 public:
  struct Options {
    std::string cwd;
    std::vector<std::string> args;
    std::vector<std::string> env;  // added to this process's environment
    bool pipes = false;
    int socket_fd = -1;
    bool tcp = false;     // a loopback TCP connection instead of a socket pair
    int connection = -1;  // an open connection, closed here once handed over
    // tcp: the caller's receive buffer and the program's send buffer, in
    // bytes (0: the system's): a caller whose window fills soon.
    int window = 0;
  };
  explicit RemoteCall(const Options& options);
  ~RemoteCall();  // a program still running is killed
  RemoteCall(const RemoteCall&) = delete;
  RemoteCall& operator=(const RemoteCall&) = delete;

  // What the caller types.
  void Send(std::string_view bytes);
  // Every byte received so far (collects what is waiting).
  const std::string& Received();
  const std::string& Stderr();
  // The received bytes played into a fresh terminal model.
  ScreenModel Screen();
  // Polls until the bytes received, or the rendered screen, hold `text`.
  bool WaitFor(std::string_view text, int timeout_ms = 10000);
  bool WaitForScreen(std::string_view text, int timeout_ms = 10000);
  // The caller hangs up: our end of the line is closed.
  void Hangup();
  void Terminate(int signo = 15);
  // The exit status (128+n after signal n), or -1 at the deadline (the
  // program is then killed). Without `read`, nothing sent is read
  // meanwhile: a caller who has stopped reading.
  int WaitExit(int timeout_ms = 10000, bool read = true);
  pid_t pid() const { return pid_; }
  // Bytes sent to us that we have not read yet.
  int Unread() const;

 private:
  void Pump(int timeout_ms);

  pid_t pid_ = -1;
  int to_child_ = -1;    // our writing end
  int from_child_ = -1;  // our reading end (same descriptor for a socket pair)
  int err_ = -1;
  bool from_ended_ = false;
  int status_ = -1;
  std::string received_;
  std::string stderr_;
};

// The binary under a pseudo-terminal of 80 by 25 that is its controlling
// terminal, as a Linux BBS starts a door (standard input, output and error
// on it, left cooked), or as a sysop's terminal for a local game. `env`
// entries are added to this process's environment ("NAME" without "="
// unsets NAME). Received() is every byte the program wrote to the terminal.
class PtyCall {
 public:
  // A terminal of `rows` rows; with `socket_fd` >= 0 the caller is instead
  // a socket handed over under that descriptor (DOOR32.SYS), the terminal
  // only the door's controlling one, and SocketReceived() what the caller
  // got.
  struct Options {
    int rows = 25;
    int socket_fd = -1;
  };
  PtyCall(const std::string& cwd, const std::vector<std::string>& args,
          const std::vector<std::string>& env);
  PtyCall(const std::string& cwd, const std::vector<std::string>& args,
          const std::vector<std::string>& env, const Options& options);
  ~PtyCall();  // a program still running is killed
  PtyCall(const PtyCall&) = delete;
  PtyCall& operator=(const PtyCall&) = delete;

  // What the terminal's keyboard sends, in one write.
  void Send(std::string_view bytes);
  const std::string& Received();
  const std::string& received() const { return received_; }
  ScreenModel Screen();
  bool WaitFor(const std::string& text, int timeout_ms = 10000);
  bool WaitForScreen(std::string_view text, int timeout_ms = 10000);
  // Half a second of reading whatever comes.
  void Settle();
  // The terminal goes away: the master side is closed.
  void Hangup();
  // The exit status (128+n after signal n), or -1 at the deadline.
  int WaitExit(int timeout_ms);
  // What the caller types, over the handed socket.
  void SendSocket(std::string_view bytes);
  // What reached the caller over the handed socket.
  const std::string& SocketReceived();
  // Polls until the socket brought `text`; false at the deadline.
  bool WaitForSocket(std::string_view text, int timeout_ms = 10000);

 private:
  void Pump(int timeout_ms);

  pid_t pid_ = -1;
  int master_ = -1;
  int socket_ = -1;  // our end of the handed socket
  std::string socket_received_;
  int status_ = -1;
  std::string received_;
};

// A caller's visit in `dir` on its drop file `drop_file` (the program's
// argument, then `more_args`), the clock started at 12-22-2026 noon.
RemoteCall::Options VisitOptions(const GameDir& dir, const std::string& drop_file,
                                 const std::vector<std::string>& more_args = {});

// A loopback listening socket on a port of the system's choice, as a BBS
// accepts its callers.
class Listener {
 public:
  Listener();
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  int port() const { return port_; }
  // The next connection, or -1 at the deadline.
  int Accept(int timeout_ms);

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace tv::test
