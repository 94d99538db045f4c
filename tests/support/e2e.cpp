/*
 * Runs the built game as a child process and drives it from outside: in a tmux pane, over a bare
 * line (pipes, a socket pair or loopback TCP), or under a pseudo-terminal with or without a
 * separate socket. A test fills a game directory, starts a call on it, sends keys, and polls
 * against a deadline until the wanted text shows. The line and pseudo-terminal calls collect
 * output only while a method pumps it, into buffers that only grow, so a wait can also be met by
 * text that came earlier. The tmux call captures the pane afresh for each look and learns of the
 * exit through files in a control directory of its own. Destructors end what is still running.
 */
#include "support/e2e.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tv::test {

namespace fs = std::filesystem;

namespace {

using Steady = std::chrono::steady_clock;

// The steady clock is used so that setting the host's clock during a test neither shortens nor
// stretches a wait.
Steady::time_point Deadline(int timeout_ms) {
  return Steady::now() + std::chrono::milliseconds(timeout_ms);
}

// An empty TMPDIR counts as unset. mkdtemp writes the chosen name over the X's, hence the
// writable, NUL-terminated copy. The caller has to remove the directory.
std::string MakeTempDir(const char* prefix) {
  const char* base = std::getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/" + prefix + "XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed for " + templ);
  return buf.data();
}

// A file that cannot be opened reads as empty. ExitStatus and Terminate rely on that for files the
// pane has not written yet.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, std::string_view data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  // This catches a failed open as well, since writing to a stream that never opened leaves it in
  // the failed state.
  if (!out) throw std::runtime_error("cannot write " + path);
}

// Single-quoted for sh.
std::string Quote(const std::string& s) {
  // Within single quotes sh takes everything literally but the quote itself, so each one closes
  // the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
  std::string q = "'";
  for (char c : s) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

// Runs a program (no shell) and returns its standard output.
std::string Run(const std::vector<std::string>& argv, int* status = nullptr) {
  int out[2];
  // Close-on-exec drops the pipe's original descriptors when the program starts; the copy dup2
  // makes on descriptor 1 does not inherit the flag and stays open.
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 2);
    }
    unsetenv("TMUX");  // our own server, even when the tests run inside tmux
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // _exit skips the exit handlers and stdio buffers copied from the test process; 127 is the
    // shell's own status for a command that could not be run.
    _exit(127);
  }
  // Our copy of the write end has to go first, or the loop below would never see the end of the
  // output.
  close(out[1]);
  std::string got;
  char buf[4096];
  ssize_t n;
  // The output is read to its end before the wait: a child with more to say than the pipe holds
  // would otherwise block in write and never exit.
  while ((n = read(out[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) got.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int st = 0;
  while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  if (status) *status = st;
  return got;
}

// Follows the shell's convention, so a program killed by SIGKILL (9) gives 137. Statuses from the
// tmux pane, which sh reports, then compare alike.
int DecodeStatus(int st) {
  if (WIFEXITED(st)) return WEXITSTATUS(st);
  if (WIFSIGNALED(st)) return 128 + WTERMSIG(st);
  return -1;
}

// 1500 ms becomes 1 s and 500000000 ns. An interrupted nanosleep stores the time left in ts, so
// the loop sleeps only the remainder.
void SleepMs(int ms) {
  struct timespec ts {
    ms / 1000, (ms % 1000) * 1000000L
  };
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

}  // namespace

// ---------------------------------------------------------------------------

GameDir::GameDir() : path_(MakeTempDir("trotvane-e2e-")) {}

// The error_code form keeps a failed removal from throwing out of a destructor.
GameDir::~GameDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

// An empty `as` keeps the asset's own name. A file already there is replaced, and a missing asset
// throws.
void GameDir::CopyAsset(const std::string& name, const std::string& as) const {
  const fs::path from = fs::path(TROTVANE_SOURCE_DIR) / "assets" / name;
  fs::copy_file(from, Path(as.empty() ? name : as), fs::copy_options::overwrite_existing);
}

void GameDir::CopyAssets(std::initializer_list<std::string> names) const {
  for (const auto& n : names) CopyAsset(n);
}

void GameDir::PrepareTestGame() const {
  CopyAssets({"tvhorses.dta", "tvjocks.dta", "raceseed.dta", "tvroutes.dta", "tvlogo.scn",
              "tvlogo.avt", "tvmenu.scn", "tvmenu.avt", "tvplayer.doc"});
  // The configuration is written here rather than copied: nine lines, of which the seventh and
  // eighth are empty.
  Write("tvconfig.dta",
        "Test BBS\r\nSam\r\nSmith\r\ntop.ans\r\ntop.avt\r\ntop.asc\r\n\r\n\r\n1\r\n");
}

void GameDir::WritePortFile(const std::string& dte, const std::string& driver) const {
  // Only the exact word "fossil" turns initfossil on; another driver name is passed through with
  // it off.
  const bool fossil = driver == "fossil";
  Write("doorctrl.ini", "com=1\r\naddress=3f8\r\nirq=4\r\ndte=" + dte + "\r\ncomdriver=" + driver +
                            "\r\ninitfossil=" + (fossil ? "true" : "false") +
                            "\r\nflowcontrol=cts\r\n");
}

void GameDir::WriteSetupDueOn23rd() const {
  std::string setup = "\"Sam Smith\",\"$ 5000\",1223,0,1\r\n";
  // The first figure falls as the second rises: 40,1,5 for i = 1, down to 26,15,5 for i = 15.
  for (int i = 1; i <= 15; ++i)
    setup += std::to_string(41 - i) + "," + std::to_string(i) + ",5\r\n";
  Write("tvsetup.dta", setup);
}

void GameDir::Write(const std::string& name, std::string_view data) const {
  WriteFile(Path(name), data);
}

std::string GameDir::Read(const std::string& name) const { return ReadFile(Path(name)); }

bool GameDir::Exists(const std::string& name) const { return fs::exists(Path(name)); }

// ---------------------------------------------------------------------------

std::string DoorSysFor(const std::string& upper_name, int minutes, const std::string& graphics,
                       const std::string& port, const std::string& rate) {
  std::string door = port + "\r\n" + rate + "\r\n";
  for (int i = 3; i <= 9; ++i) door += "Y\r\n";
  door += upper_name + "\r\n";
  for (int i = 11; i <= 18; ++i) door += "1\r\n";
  door += std::to_string(minutes) + "\r\n" + graphics + "\r\n";
  return door;
}

// Looks one level below /usr/lib, where some systems keep a directory for each architecture. The
// result is empty when the library is not found.
std::string FaketimeLibrary() {
  std::error_code ec;
  for (const auto& dir : fs::directory_iterator("/usr/lib", ec)) {
    const fs::path lib = dir.path() / "faketime" / "libfaketime.so.1";
    if (fs::exists(lib, ec)) return lib.string();
  }
  return {};
}

// The "@" makes the clock start at `when` and run on from there. A speed of 10 gives "@2026-12-22
// 12:00:00 x10"; 1 or less adds no factor. The last variable keeps the clock from starting over in
// processes the program launches.
std::vector<std::string> FakeTimeEnv(const std::string& when, int speed) {
  std::string faketime = "@" + when;
  if (speed > 1) faketime += " x" + std::to_string(speed);
  return {"LD_PRELOAD=" + FaketimeLibrary(), "FAKETIME=" + faketime, "FAKETIME_DONT_RESET=1"};
}

// ---------------------------------------------------------------------------

TmuxGame::TmuxGame(const std::string& cwd, const std::vector<std::string>& args,
                   const std::vector<std::string>& env, int rows) {
  std::vector<std::string> argv = {TROTVANE_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  Start(cwd, argv, env, rows);
}

TmuxGame::TmuxGame(const std::string& cwd, const Program& program,
                   const std::vector<std::string>& env, int rows) {
  Start(cwd, program.argv, env, rows);
}

void TmuxGame::Start(const std::string& cwd, const std::vector<std::string>& argv,
                     const std::vector<std::string>& env, int rows) {
  // Each game gets a tmux server of its own: the process number separates test programs running
  // side by side, the counter separates games within one of them.
  static std::atomic<int> counter{0};
  socket_ = "trotvane-e2e-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  ctl_ = MakeTempDir("trotvane-tmux-");
  WriteFile(ctl_ + "/tmux.conf",
            "set -g status off\n"
            "set -g default-size 80x" +
                std::to_string(rows) +
                "\n"
                "set -g history-limit 100\n");

  // env takes its options (-u NAME) before the assignments.
  std::string unset, assign;
  // A bare LC_ALL in env asks for the variable to be absent, so the default below must then not
  // put it back.
  bool lc_all_unset = false;
  for (const auto& e : env) {
    if (e.find('=') == std::string::npos) {
      unset += " -u " + Quote(e);
      lc_all_unset = lc_all_unset || e == "LC_ALL";
    } else {
      assign += " " + Quote(e);
    }
  }
  // exec keeps the shell's process number, so the one written to the pid file beforehand becomes
  // the game's own. The caller's assignments follow the default locale, so an LC_ALL=... among
  // them wins.
  std::string program = "exec env" + unset + (lc_all_unset ? "" : " LC_ALL=C.UTF-8") + assign;
  for (const auto& a : argv) program += " " + Quote(a);
  // The program runs in the foreground of the pane; afterwards its exit
  // status and the terminal settings it left are recorded, and the pane
  // stays so that the last screen can still be captured.
  const std::string c = Quote(ctl_);
  // The order matters. The terminal settings are recorded before the status, so they are complete
  // once Exited() is true, and the status is written under another name and renamed, so a
  // half-written one is never read.
  const std::string script = "cd " + Quote(cwd) + " || exit 1; sh -c " +
                             Quote("echo $$ > " + c + "/pid; " + program) + "; st=$?; stty -a > " +
                             c + "/stty 2>&1; echo $st > " + c + "/status.tmp; mv " + c +
                             "/status.tmp " + c + "/status; exec sleep 100000";
  // The session is detached, so this returns while the program may still be starting; a test has
  // to wait for text before judging the screen.
  Run({"tmux", "-u", "-L", socket_, "-f", ctl_ + "/tmux.conf", "new-session", "-d", "-x", "80",
       "-y", std::to_string(rows), "-s", "e2e", script});
}

// The server goes first, so that nothing in the pane is still writing to the control directory
// when it is removed.
TmuxGame::~TmuxGame() {
  Tmux({"kill-server"});
  std::error_code ec;
  fs::remove_all(ctl_, ec);
}

std::string TmuxGame::Tmux(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"tmux", "-u", "-L", socket_};
  argv.insert(argv.end(), args.begin(), args.end());
  return Run(argv);
}

// Returns column, then row. tmux counts from 0 and the tests from 1; an empty reply leaves both at
// -1 and so gives 0, 0, which is no place on the screen.
std::pair<int, int> TmuxGame::Cursor() {
  std::istringstream in(Tmux({"display-message", "-p", "-t", "e2e", "#{cursor_x} #{cursor_y}"}));
  int x = -1, y = -1;
  in >> x >> y;
  return {x + 1, y + 1};
}

// With -l tmux types the text letter by letter, so "Enter" here is five letters, while
// SendKey("Enter") presses the key.
void TmuxGame::SendText(const std::string& text) { Tmux({"send-keys", "-t", "e2e", "-l", text}); }

void TmuxGame::SendKey(const std::string& name) { Tmux({"send-keys", "-t", "e2e", name}); }

// Sends bytes as hex pairs, for those that cannot travel as an argument, such as NUL. Taking them
// as unsigned char matters: E9 prints as "e9", where a signed char would widen to "ffffffe9" and
// be cut short.
void TmuxGame::SendBytes(std::string_view bytes) {
  std::vector<std::string> args = {"send-keys", "-t", "e2e", "-H"};
  char hex[4];
  for (unsigned char b : bytes) {
    std::snprintf(hex, sizeof hex, "%02x", b);
    args.emplace_back(hex);
  }
  Tmux(args);
}

std::vector<std::string> TmuxGame::Rows() {
  std::vector<std::string> rows;
  std::istringstream in(Tmux({"capture-pane", "-p", "-t", "e2e"}));
  std::string line;
  while (rows.size() < 25 && std::getline(in, line)) {
    // On a blank row nothing is found, npos + 1 wraps to 0, and the whole row is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    rows.push_back(line);
  }
  // Callers can index 25 rows whatever the pane's height; missing ones are empty and those beyond
  // are dropped.
  rows.resize(25);
  return rows;
}

ScreenModel TmuxGame::ColouredScreen() {
  const std::string shown = Tmux({"capture-pane", "-e", "-p", "-t", "e2e"});
  // Row by row from the top: tmux ends each row with a line feed, and its
  // colours carry on from one row to the next. No feed after row 25.
  std::string bytes = "\x1b[2J\x1b[H";
  int row = 1;
  for (char c : shown) {
    if (c != '\n') {
      bytes += c;
    } else if (row++ < 25) {
      // A line feed alone moves down without going back to the first column, so a carriage return
      // goes before it.
      bytes += "\r\n";
    }
  }
  ScreenModel m;
  m.Feed(bytes);
  return m;
}

std::string TmuxGame::Screen() {
  std::string s;
  for (const auto& r : Rows()) s += r + "\n";
  return s;
}

// Looks before checking the time, so even a timeout of 0 gets one look. The rows are joined with
// line feeds, so text that wraps onto a second row is not found.
bool TmuxGame::WaitFor(const std::string& text, int timeout_ms) {
  const auto end = Deadline(timeout_ms);
  for (;;) {
    if (Screen().find(text) != std::string::npos) return true;
    if (Steady::now() >= end) return false;
    SleepMs(50);
  }
}

void TmuxGame::Terminate(int signo) {
  const std::string pid = ReadFile(ctl_ + "/pid");
  // No signal is sent once a status is recorded, as the system may have given the number to
  // another process by then.
  if (!pid.empty() && !Exited()) kill(static_cast<pid_t>(std::stol(pid)), signo);
}

bool TmuxGame::Exited() const { return fs::exists(ctl_ + "/status"); }

bool TmuxGame::WaitExit(int timeout_ms) {
  const auto end = Deadline(timeout_ms);
  while (!Exited()) {
    if (Steady::now() >= end) return false;
    SleepMs(50);
  }
  return true;
}

// Gives -1 until the program has ended.
int TmuxGame::ExitStatus() const {
  const std::string s = ReadFile(ctl_ + "/status");
  return s.empty() ? -1 : std::stoi(s);
}

std::string TmuxGame::TtySettings() const { return ReadFile(ctl_ + "/stty"); }

// stty prints a setting that is off with a minus, so "-echo" does not count as "echo". With
// nothing recorded yet the answer is false.
bool TmuxGame::TerminalRestored() const {
  std::istringstream in(TtySettings());
  bool echo = false, icanon = false;
  std::string w;
  while (in >> w) {
    if (!w.empty() && w.back() == ';') w.pop_back();
    if (w == "echo") echo = true;
    if (w == "icanon") icanon = true;
  }
  return echo && icanon;
}

// ---------------------------------------------------------------------------

RemoteCall::RemoteCall(const Options& o) {
  std::signal(SIGPIPE, SIG_IGN);  // a hung-up program shows as a write error here
  int ours_r = -1, ours_w = -1, child_in = -1, child_out = -1;
  if (o.connection >= 0) {
    // The caller's descriptor is taken over and closed here after the fork. Our own ends stay at
    // -1, so Send and Received carry nothing and the test talks from the far end of the
    // connection.
    child_in = child_out = o.connection;
  } else if (o.pipes) {
    int a[2], b[2];
    if (pipe2(a, O_CLOEXEC) != 0 || pipe2(b, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    // Pipe a carries bytes to the program and pipe b carries them back.
    child_in = a[0], ours_w = a[1], ours_r = b[0], child_out = b[1];
  } else if (o.tcp) {
    // The address names no port, so the system picks a free one at bind and getsockname tells
    // which.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error("listen");
    ours_r = ours_w = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Set before the connection, so the window offered is this small.
    if (o.window > 0) setsockopt(ours_r, SOL_SOCKET, SO_RCVBUF, &o.window, sizeof o.window);
    // The connection completes in the listener's queue, so one thread can connect first and accept
    // afterwards.
    if (ours_r < 0 || connect(ours_r, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
      throw std::runtime_error("connect");
    child_in = child_out = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    close(listener);
    if (child_in < 0) throw std::runtime_error("accept");
    // With both buffers small, the program's output backs up after little data when the test does
    // not read.
    if (o.window > 0) setsockopt(child_in, SOL_SOCKET, SO_SNDBUF, &o.window, sizeof o.window);
  } else {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
      throw std::runtime_error("socketpair");
    ours_r = ours_w = sv[0];
    child_in = child_out = sv[1];
  }
  int err[2];
  if (pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");

  pid_ = fork();
  if (pid_ == 0) {
    setsid();  // no controlling terminal: the line is the only one
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (o.socket_fd >= 0) {
      // When the numbers already agree, dup2 would do nothing and leave close-on-exec set, so the
      // flag is cleared by hand; otherwise the copy comes without it.
      if (child_in == o.socket_fd)
        fcntl(child_in, F_SETFD, 0);
      else
        dup2(child_in, o.socket_fd);
      dup2(null, 0);
      dup2(null, 1);
    } else {
      dup2(child_in, 0);
      dup2(child_out, 1);
    }
    dup2(err[1], 2);
    // Status 126 tells a bad directory from a program that could not be started, which gives 127.
    if (chdir(o.cwd.c_str()) != 0) _exit(126);
    for (const auto& e : o.env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args = {const_cast<char*>(TROTVANE_BINARY)};
    for (const auto& a : o.args) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(TROTVANE_BINARY, args.data());
    _exit(127);
  }
  // If the parent kept these, the program would hold the far end of its own line open in our
  // process, and its exit would not show as an end of file.
  close(child_in);
  if (child_out != child_in) close(child_out);
  close(err[1]);
  to_child_ = ours_w;
  from_child_ = ours_r;
  err_ = err[0];
  // Pump reads until nothing is left, which must not block. On a socket the same descriptor also
  // sends, so writes there can report EAGAIN, which Send handles.
  if (from_child_ >= 0) fcntl(from_child_, F_SETFL, fcntl(from_child_, F_GETFL) | O_NONBLOCK);
  fcntl(err_, F_SETFL, fcntl(err_, F_GETFL) | O_NONBLOCK);
}

RemoteCall::~RemoteCall() {
  // A status of 0 or more means the child has been reaped and its number may belong to another
  // process, so it is signalled only before that.
  if (pid_ > 0 && status_ < 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  Hangup();
  if (err_ >= 0) close(err_);
}

// Sends everything in as many pieces as the line takes. After a hang-up, or once the program has
// gone, the rest is dropped without an error.
void RemoteCall::Send(std::string_view bytes) {
  while (!bytes.empty() && to_child_ >= 0) {
    const ssize_t n = write(to_child_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        Pump(10);  // the program may be waiting for us to read
        continue;
      }
      return;  // the program has gone
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// Waits up to the timeout for the first bytes, then takes all that is there from both the line and
// standard error.
void RemoteCall::Pump(int timeout_ms) {
  pollfd fds[2];
  nfds_t n = 0;
  // A line that has ended is left out, because poll reports it as ready at once and the waiting
  // loops would spin.
  if (from_child_ >= 0 && !from_ended_) fds[n++] = {from_child_, POLLIN, 0};
  if (err_ >= 0) fds[n++] = {err_, POLLIN, 0};
  if (n == 0) {
    // Sleeping keeps the callers' loops at their usual pace when there is nothing left to poll.
    SleepMs(timeout_ms);
    return;
  }
  if (poll(fds, n, timeout_ms) <= 0) return;
  char buf[4096];
  for (nfds_t i = 0; i < n; ++i) {
    if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    std::string& into = fds[i].fd == err_ ? stderr_ : received_;
    for (;;) {
      const ssize_t r = read(fds[i].fd, buf, sizeof buf);
      if (r > 0) {
        into.append(buf, static_cast<size_t>(r));
        continue;
      }
      // Standard error is closed at its end, but the line is only marked as ended: its descriptor
      // may also be the sending side, and Hangup closes it.
      if (r == 0 && fds[i].fd == err_) {
        close(err_);
        err_ = -1;
      } else if (r == 0 || (r < 0 && errno != EAGAIN && errno != EINTR)) {
        from_ended_ = true;  // nothing more will come
      }
      break;
    }
  }
}

// Counts what waits in the system's buffer without taking it, so a test can watch output build up
// while it does not read. No line gives 0.
int RemoteCall::Unread() const {
  int n = 0;
  if (from_child_ < 0 || ioctl(from_child_, FIONREAD, &n) != 0) return 0;
  return n;
}

const std::string& RemoteCall::Received() {
  Pump(0);
  return received_;
}

const std::string& RemoteCall::Stderr() {
  Pump(0);
  return stderr_;
}

// Replays the whole call on a blank screen each time, so an escape sequence split between two
// reads comes out whole at the next look.
ScreenModel RemoteCall::Screen() {
  ScreenModel m;
  m.Feed(Received());
  return m;
}

// Searches the raw bytes, so colour or cursor codes in the middle of the text prevent a match;
// WaitForScreen looks at the drawn result instead.
bool RemoteCall::WaitFor(std::string_view text, int timeout_ms) {
  const auto end = Deadline(timeout_ms);
  for (;;) {
    Pump(50);
    if (received_.find(text) != std::string::npos) return true;
    if (Steady::now() >= end) return false;
  }
}

bool RemoteCall::WaitForScreen(std::string_view text, int timeout_ms) {
  const auto end = Deadline(timeout_ms);
  for (;;) {
    Pump(50);
    if (Screen().Contains(text)) return true;
    if (Steady::now() >= end) return false;
  }
}

void RemoteCall::Hangup() {
  // What has already arrived is saved first, since closing would discard it.
  Pump(0);
  if (to_child_ >= 0) close(to_child_);
  if (from_child_ >= 0 && from_child_ != to_child_) close(from_child_);
  to_child_ = from_child_ = -1;
}

void RemoteCall::Terminate(int signo) {
  if (pid_ > 0 && status_ < 0) kill(pid_, signo);
}

// With `read` false the output is left where it is, so the program can be watched facing a caller
// who does not read. A timeout kills it and returns -1, but the real status is kept, so a second
// call gives, for example, 137.
int RemoteCall::WaitExit(int timeout_ms, bool read) {
  if (status_ >= 0) return status_;
  const auto end = Deadline(timeout_ms);
  for (;;) {
    int st = 0;
    const pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      status_ = DecodeStatus(st);
      if (read) Pump(0);
      return status_;
    }
    if (Steady::now() >= end) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &st, 0);
      status_ = DecodeStatus(st);
      return -1;
    }
    if (read)
      Pump(50);
    else
      SleepMs(5);
  }
}

// ---------------------------------------------------------------------------

PtyCall::PtyCall(const std::string& cwd, const std::vector<std::string>& args,
                 const std::vector<std::string>& env)
    : PtyCall(cwd, args, env, Options{}) {}

PtyCall::PtyCall(const std::string& cwd, const std::vector<std::string>& args,
                 const std::vector<std::string>& env, const Options& o) {
  // Made before the fork so that both processes inherit the pair; it exists only when the test
  // asks for a socket.
  int sv[2] = {-1, -1};
  if (o.socket_fd >= 0 && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
    throw std::runtime_error("socketpair");
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(o.rows);
  ws.ws_col = 80;
  // The child starts as leader of a new session, with the pseudo-terminal as its controlling
  // terminal and as descriptors 0 to 2.
  pid_ = forkpty(&master_, nullptr, nullptr, &ws);
  if (pid_ < 0) throw std::runtime_error("forkpty");
  if (pid_ == 0) {
    if (o.socket_fd >= 0) {
      // The BBS's way: the socket under the number the drop file names,
      // standard input and output elsewhere, the terminal still controlling.
      dup2(sv[1], o.socket_fd);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
    }
    if (chdir(cwd.c_str()) != 0) _exit(126);
    for (const std::string& e : env) {
      // A bare name removes the variable, the same convention TmuxGame uses for its environment.
      if (e.find('=') == std::string::npos)
        unsetenv(e.c_str());
      else
        putenv(const_cast<char*>(e.c_str()));
    }
    std::vector<char*> argv{const_cast<char*>(TROTVANE_BINARY)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(TROTVANE_BINARY, argv.data());
    _exit(127);
  }
  if (o.socket_fd >= 0) {
    // The program then holds the only copy of its end, so its exit shows here as an end of file.
    close(sv[1]);
    socket_ = sv[0];
  }
}

PtyCall::~PtyCall() {
  if (pid_ > 0 && status_ < 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  if (socket_ >= 0) close(socket_);
}

// A short write throws instead of being continued as in RemoteCall::Send, so this suits keystrokes
// rather than bulk data.
void PtyCall::SendSocket(std::string_view bytes) {
  if (socket_ < 0 ||
      write(socket_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    throw std::runtime_error("write to the socket");
}

const std::string& PtyCall::SocketReceived() {
  for (;;) {
    pollfd p{socket_, POLLIN, 0};
    // The socket blocks, so each read is made only after poll says there is something. A closed
    // socket also polls as ready, and the read of 0 bytes then ends the loop.
    if (socket_ < 0 || poll(&p, 1, 0) <= 0) break;
    char buf[4096];
    const ssize_t n = read(socket_, buf, sizeof buf);
    if (n <= 0) break;
    socket_received_.append(buf, static_cast<size_t>(n));
  }
  return socket_received_;
}

bool PtyCall::WaitForSocket(std::string_view text, int timeout_ms) {
  const auto end = Deadline(timeout_ms);
  while (SocketReceived().find(text) == std::string::npos) {
    if (Steady::now() >= end) return false;
    Pump(5);  // the terminal is read too, so the door never blocks on it
  }
  return true;
}

// Binds to loopback on a port the system picks; port_ holds it in host byte order for a test to
// pass on.
Listener::Listener() {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(fd_, 1) != 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("cannot listen on loopback");
  port_ = ntohs(addr.sin_port);
}

Listener::~Listener() {
  if (fd_ >= 0) close(fd_);
}

// Gives -1 when nobody connects in time. The descriptor returned belongs to the caller, who may
// hand it to a RemoteCall as its connection.
int Listener::Accept(int timeout_ms) {
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return -1;
  return accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
}

void PtyCall::Send(std::string_view bytes) {
  if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    throw std::runtime_error("write to the pty");
}

// Makes one read of at most 4096 bytes, since a second could block. Longer output needs repeated
// calls, which the waiting methods make.
void PtyCall::Pump(int timeout_ms) {
  if (master_ < 0) return;
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return;
  char buf[4096];
  const ssize_t n = read(master_, buf, sizeof buf);
  if (n > 0) received_.append(buf, static_cast<size_t>(n));
}

const std::string& PtyCall::Received() {
  Pump(0);
  return received_;
}

ScreenModel PtyCall::Screen() {
  ScreenModel m;
  m.Feed(Received());
  return m;
}

bool PtyCall::WaitFor(const std::string& text, int timeout_ms) {
  const auto end = Deadline(timeout_ms);
  for (;;) {
    Pump(50);
    if (received_.find(text) != std::string::npos) return true;
    if (Steady::now() >= end) return false;
  }
}

bool PtyCall::WaitForScreen(std::string_view text, int timeout_ms) {
  const auto end = Deadline(timeout_ms);
  for (;;) {
    Pump(50);
    if (Screen().Contains(text)) return true;
    if (Steady::now() >= end) return false;
  }
}

// Ten rounds of up to 50 ms; arriving output ends a round early, so half a second is the most this
// waits, not a fixed time.
void PtyCall::Settle() {
  for (int i = 0; i < 10; ++i) Pump(50);
}

// Closing the master hangs up the terminal, which the program sees as SIGHUP or failing reads. A
// separate socket stays open, and output not yet pumped is lost.
void PtyCall::Hangup() {
  if (master_ >= 0) close(master_);
  master_ = -1;
}

// Unlike RemoteCall's, a timeout leaves the program running, so a test can call again; the
// destructor kills it if need be. Reading meanwhile keeps the program from blocking on a full
// terminal.
int PtyCall::WaitExit(int timeout_ms) {
  if (status_ >= 0) return status_;
  const auto end = Deadline(timeout_ms);
  for (;;) {
    int st = 0;
    if (waitpid(pid_, &st, WNOHANG) == pid_) {
      status_ = DecodeStatus(st);
      Pump(0);
      return status_;
    }
    if (Steady::now() >= end) return -1;
    // After a hang-up Pump returns at once, so a sleep takes its place to keep the loop from
    // spinning.
    if (master_ >= 0)
      Pump(50);
    else
      SleepMs(50);
  }
}

// Types only once the question is on the screen, and stops at the logo with its prompt unanswered.
testing::AssertionResult SignIn(TmuxGame& t, const std::string& name) {
  if (!t.WaitFor("FIRST and LAST"))
    return testing::AssertionFailure() << "no login question:\n" << t.Screen();
  t.SendText(name);
  t.SendKey("Enter");
  if (!t.WaitFor("Press a key"))
    return testing::AssertionFailure() << "no logo after the login:\n" << t.Screen();
  return testing::AssertionSuccess();
}

testing::AssertionResult SignInToMenu(TmuxGame& t, const std::string& name) {
  if (testing::AssertionResult signed_in = SignIn(t, name); !signed_in) return signed_in;
  // Any failure of the login has been passed on with its own message; this key answers the logo's
  // prompt.
  t.SendText(" ");
  if (!t.WaitFor("Main Menu"))
    return testing::AssertionFailure() << "no main menu after the logo:\n" << t.Screen();
  return testing::AssertionSuccess();
}

std::unique_ptr<TmuxGame> LocalGameAtMenu(const std::string& cwd, const std::string& name) {
  auto t = std::make_unique<TmuxGame>(cwd, std::vector<std::string>{"LOCAL"},
                                      FakeTimeEnv("2026-12-22 12:00:00"));
  // ASSERT_TRUE cannot be used in a function that returns a value, so after a failed login the
  // test is marked as failed but still gets the game.
  EXPECT_TRUE(SignInToMenu(*t, name));
  return t;
}

testing::AssertionResult OfferBet(TmuxGame& t, const std::string& race, const std::string& gate,
                                  const std::string& stake) {
  const auto step = [&t](const std::string& keys, const std::string& answer) {
    t.SendText(keys);
    return t.WaitFor(answer);
  };
  // Each key goes out only after the answer to the one before has appeared. Race "3" must bring up
  // "Race 3 Window", and a step that fails names the text it missed.
  const std::pair<std::string, std::string> steps[] = {
      {"b", "Betting Window"},
      {race, "Race " + race + " Window"},
      {gate, "Correct? (Y/n)"},
      {"y", "Place your bet (zero aborts) :"},
  };
  for (const auto& [keys, answer] : steps)
    if (!step(keys, answer))
      return testing::AssertionFailure() << "no \"" << answer << "\":\n" << t.Screen();
  // The stake, unlike the single keys before it, needs Enter. A stake of 50 must be read back as
  // $50, and that question is left for the test to answer.
  t.SendText(stake);
  t.SendKey("Enter");
  if (!t.WaitFor("You wish to bet $" + stake + ", correct? (Y/n)"))
    return testing::AssertionFailure() << "the stake not asked to confirm:\n" << t.Screen();
  return testing::AssertionSuccess();
}

// The drop file goes first, by its full path, with further arguments after it. The kind of line
// stays at its default, and a test may change the options before starting the call.
RemoteCall::Options VisitOptions(const GameDir& dir, const std::string& drop_file,
                                 const std::vector<std::string>& more_args) {
  RemoteCall::Options o;
  o.cwd = dir.path();
  o.args = {dir.Path(drop_file)};
  o.args.insert(o.args.end(), more_args.begin(), more_args.end());
  o.env = FakeTimeEnv("2026-12-22 12:00:00");
  return o;
}

}  // namespace tv::test
