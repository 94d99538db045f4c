#include "platform/linux_console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/cp437.h"
#include "base/errors.h"
#include "base/pc_colors.h"
#include "platform/clock.h"
#include "platform/descriptors.h"
#include "platform/key_decoder.h"
#include "platform/local_render.h"
#include "platform/signals.h"

namespace tv {

namespace {

bool WriteAllFd(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// True when the locale's character set is code page 437 (the first of
// LC_ALL, LC_CTYPE and LANG that is set decides). Every other locale, C and
// POSIX too, is shown UTF-8: raw CP437 is unreadable there either way.
bool LocaleIsCp437() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(name);
    if (!v || !*v) continue;
    std::string_view locale = v;
    if (const auto dot = locale.find('.'); dot != std::string_view::npos)
      locale.remove_prefix(dot + 1);
    locale = locale.substr(0, locale.find('@'));
    std::string set;
    for (char c : locale)
      if (c != '-' && c != '_')
        set += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return set == "cp437" || set == "ibm437" || set == "437" || set == "cspc8codepage437";
  }
  return false;
}

// True when `fd` is a terminal and that terminal is our controlling one.
bool FdIsControllingTerminal(int fd) {
  if (!::isatty(fd)) return false;
  const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty >= 0) {
    struct stat a {
    }, b{};
    const bool same = ::fstat(fd, &a) == 0 && ::fstat(tty, &b) == 0 && a.st_rdev == b.st_rdev;
    ::close(tty);
    if (same) return true;
  }
  const pid_t sid = ::tcgetsid(fd);
  return sid != -1 && sid == ::getsid(0);
}

// A report for the local screen when there is none. During a visit it is
// dropped: standard error is then the caller's stream, and the log holds
// the entry (or the system log, when the log could not take it).
void ReportToStderr(std::string_view text) {
  if (!StandardErrorForSysop()) return;
  if (FdIsControllingTerminal(2)) return;  // that terminal is the caller's
  WriteAllFd(2, text);
}

std::string ColorSgr(int fg, int bg) {
  std::string s = "\x1b[0;";
  if (fg >= 8) s += "1;";
  s += '3';
  s += AnsiColorDigitChar(fg);
  s += ";4";
  s += AnsiColorDigitChar(bg);
  s += 'm';
  return s;
}

// Waits for any of `fds` (or the timeout; negative: none). A visit asked to
// end returns at once: the key wait decides how it ends.
void WaitOn(std::vector<pollfd>& fds, int64_t timeout_ms) {
  PollUnlessEnding(fds.data(), fds.size(), timeout_ms);
}

// A remote visit without a local keyboard: only the caller's line is waited on.
void WaitRemoteOnly(int remote_fd, int64_t timeout_ms) {
  std::vector<pollfd> fds;
  if (remote_fd >= 0) fds.push_back({remote_fd, POLLIN, 0});
  WaitOn(fds, timeout_ms);
}

// ---------------------------------------------------------------------------
// The controlling terminal.

class TerminalConsole;
TerminalConsole* g_open_terminal = nullptr;
void RestoreAtExit();

class TerminalConsole : public Console {
 public:
  TerminalConsole(int fd, Clock& clock)
      : fd_(fd), clock_(clock), utf8_(!LocaleIsCp437()), renderer_(utf8_), decoder_(utf8_) {
    EnterRaw();
    static const bool registered = std::atexit(RestoreAtExit) == 0;
    (void)registered;
    g_open_terminal = this;
  }
  ~TerminalConsole() override {
    Restore();
    if (g_open_terminal == this) g_open_terminal = nullptr;
    ::close(fd_);
  }

  bool Present() const override { return present_; }
  void SetPresent(bool present) override { present_ = present; }
  void SetRemoteVisit() override { remote_ = true; }
  void SetRawCp437(bool raw) override {
    utf8_ = !raw && !LocaleIsCp437();
    renderer_.SetUtf8(utf8_);
    decoder_.SetUtf8(utf8_);
  }

  void Write(std::string_view bytes) override {
    if (!Usable()) return;
    TakeResizeAndRedraw();
    const std::string shown = renderer_.Render(bytes);
    Out(shown);
    if (renderer_.TakeCleared()) {
      Remember(shown, true);
      RedrawStatus();  // the caller's clear wipes row 25 too
    } else {
      Remember(shown, false);
    }
  }
  void WriteColored(std::string_view text, int fg, int bg) override {
    if (!Usable()) return;
    const std::string shown = ColorSgr(fg, bg) + Local(text);
    Out(shown);
    Remember(shown, false);
  }
  void Clear() override {
    if (Usable()) Out("\x1b[0m\x1b[2J\x1b[H");
  }
  void WriteAt(int row, int col, std::string_view text, int fg, int bg) override {
    if (!Usable()) return;
    winsize ws{};
    // On a screen too short for the row, the text would land on the game's screen.
    if (::ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && row > ws.ws_row) return;
    const std::string code =
        "\x1b"
        "7\x1b[" +
        std::to_string(row) + ";" + std::to_string(col) + "H" + ColorSgr(fg, bg) + Local(text) +
        "\x1b"
        "8";
    if (row == 25) {
      if (col <= 2) status_.clear();  // the status line is drawn afresh from its start
      status_ += code;
    }
    Out(code);
  }

  bool KeyWaiting() override {
    if (!Usable()) return false;
    ReadAvailable(0);
    while (decoder_.Pending() && Usable())
      if (!ReadAvailable(kLocalEscapeMs)) decoder_.Timeout();
    return decoder_.HasKey();
  }

  std::string ReadKey() override {
    for (;;) {
      if (KeyWaiting()) return decoder_.PopKey();
      if (!Usable()) Raise(err::kInputPastEnd, "no local keyboard");
      // A key only the sysop can give: a visit asked to end gets none.
      if (WaitForInput(-1, -1) != InputWait::kMaybeInput || TerminateRequested()) return {};
    }
  }

  std::optional<std::string> ReadLine(size_t max_len) override {
    std::string line;
    for (;;) {
      const std::string key = ReadKey();
      if (key.empty()) return std::nullopt;
      if (key.size() != 1) continue;  // cursor and function keys do not edit
      const auto c = static_cast<unsigned char>(key[0]);
      if (c == '\r' || c == '\n') {
        Out("\r\n");
        return line;
      }
      if (c == 8) {
        if (!line.empty()) {
          line.pop_back();
          Out("\b \b");
        }
      } else if (c >= 0x20 && line.size() < max_len) {
        line += static_cast<char>(c);
        Out(Local(key));
      }
    }
  }

  InputWait WaitForInput(int remote_fd, int64_t timeout_ms) override {
    if (decoder_.HasKey()) return InputWait::kMaybeInput;
    std::vector<pollfd> fds;
    if (Usable()) {
      fds.push_back({fd_, POLLIN, 0});
      if (decoder_.Pending() && (timeout_ms < 0 || timeout_ms > kLocalEscapeMs))
        timeout_ms = kLocalEscapeMs;
    } else if (dead_ && remote_fd < 0) {
      return InputWait::kConsoleGone;
    }
    if (remote_fd >= 0) fds.push_back({remote_fd, POLLIN, 0});
    if (HangupSeen() && remote_fd < 0 && present_) return InputWait::kConsoleGone;
    WaitOn(fds, timeout_ms);
    // A resize interrupts the wait: the screen is drawn again at once.
    if (Usable()) TakeResizeAndRedraw();
    return TerminateRequested() ? InputWait::kEndAsked : InputWait::kMaybeInput;
  }

  void Report(std::string_view text) override {
    if (Usable())
      WriteColored(text, 15, 0);
    else
      ReportToStderr(text);
  }

  void Restore() override {
    if (restored_) return;
    restored_ = true;
    size_checked_ = true;
    // The terminal as a shell expects it back: the colours reset, the
    // status row gone, the cursor at the start of the last line.
    if (Usable()) {
      std::string out = "\x1b[0m";
      if (!status_.empty()) out += "\x1b[25;1H\x1b[2K";
      out += "\x1b[" + std::to_string(Rows()) + ";1H";
      Out(out);
    }
    if (raw_) ::tcsetattr(fd_, TCSADRAIN, &saved_);
  }

 private:
  bool Usable() const { return present_ && !dead_; }

  // Row 25 is local only: it is put back after the game clears the screen.
  void RedrawStatus() {
    if (!status_.empty()) Out(status_);
  }

  int Rows() const {
    winsize ws{};
    return ::ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 ? ws.ws_row : 25;
  }

  // What the screen shows since its last clear, to draw it again after a
  // resize garbled it. A screen that keeps drawing without ever clearing
  // (past kShownLimit) is not kept: the next clear starts it afresh.
  void Remember(const std::string& shown, bool cleared) {
    if (cleared) {
      const size_t at = shown.rfind("\x1b[2J");
      shown_ = at == std::string::npos ? shown : shown.substr(at);
      shown_whole_ = true;
    } else if (shown_whole_) {
      shown_ += shown;
    }
    if (shown_.size() > kShownLimit) {
      shown_.clear();
      shown_whole_ = false;
    }
  }

  void TakeResizeAndRedraw() {
    if (!TakeResize()) return;
    if (shown_whole_) Out("\x1b[0m\x1b[2J\x1b[H" + shown_);
    RedrawStatus();
  }

  std::string Local(std::string_view text) const {
    return utf8_ ? Cp437TextToUtf8(text) : std::string(text);
  }

  void Out(std::string_view bytes) {
    if (!size_checked_) {
      // Checked at the first output rather than at opening: by then a
      // terminal that is the caller's line has been given up.
      size_checked_ = true;
      CheckSize();
    }
    if (!WriteAllFd(fd_, bytes)) dead_ = true;
  }

  void EnterRaw() {
    if (::tcgetattr(fd_, &saved_) != 0) return;
    termios raw = saved_;
    // Keys one by one, unechoed and untranslated; output unchanged (the
    // game sends its own CR LF). Ctrl+C still raises SIGINT, which ends
    // the visit through the closing steps.
    raw.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    raw.c_lflag |= ISIG;
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    raw_ = ::tcsetattr(fd_, TCSADRAIN, &raw) == 0;
  }

  // The game's screens are 80 by 25. A smaller terminal is asked to resize;
  // if it cannot, the sysop is told once.
  void CheckSize() {
    auto fits = [&] {
      winsize ws{};
      if (::ioctl(fd_, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return true;
      return ws.ws_row >= 25 && ws.ws_col >= 80;
    };
    if (fits()) return;
    // A caller on the line is not kept waiting for the sysop's window.
    if (!remote_) {
      Out("\x1b[8;25;80t");
      for (int i = 0; i < 5 && !fits(); ++i) clock_.SleepMs(100);
      if (fits()) return;
    }
    WriteColored(
        "\r\nThis screen is smaller than 80 columns by 25 rows: the game's screens "
        "will not fit.\r\nPlease enlarge the window.\r\n",
        14, 0);
    Out("\x1b[0m");
    if (!remote_) clock_.SleepMs(3000);
  }

  // Reads what the keyboard has within `timeout_ms`; false when nothing came.
  bool ReadAvailable(int timeout_ms) {
    pollfd p{fd_, POLLIN, 0};
    const int r = ::poll(&p, 1, timeout_ms);
    if (r <= 0) return false;
    if (!(p.revents & POLLIN)) {
      dead_ = true;  // hung up or closed
      return false;
    }
    char buf[256];
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n > 0) {
      decoder_.Feed(std::string_view(buf, static_cast<size_t>(n)));
      return true;
    }
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) dead_ = true;
    return false;
  }

  int fd_;
  Clock& clock_;
  bool utf8_;
  LocalRenderer renderer_;
  KeyDecoder decoder_;
  termios saved_{};
  bool raw_ = false;
  bool restored_ = false;
  bool present_ = true;
  bool dead_ = false;
  std::string status_;  // the codes that drew row 25
  static constexpr size_t kShownLimit = size_t{4} << 20;
  std::string shown_;         // the screen since its last clear, as drawn
  bool shown_whole_ = false;  // shown_ holds all of it
  bool size_checked_ = false;
  bool remote_ = false;  // a caller is on the line
};

void RestoreAtExit() {
  if (g_open_terminal) g_open_terminal->Restore();
}

// ---------------------------------------------------------------------------
// Standard input and output, for a scripted run without a terminal.

class StdioConsole : public Console {
 public:
  bool Present() const override { return present_; }
  void SetPresent(bool present) override { present_ = present; }
  void Write(std::string_view bytes) override {
    if (!present_) return;
    if (!plain_) {
      WriteAllFd(1, bytes);
      return;
    }
    std::string lines;
    for (char c : bytes)
      if (c != '\r') lines += c;
    WriteAllFd(1, lines);
  }
  void SetPlainLineEnds(bool plain) override { plain_ = plain && ::isatty(1) == 0; }
  void SetAlwaysPlain() { plain_ = true; }
  void WriteColored(std::string_view text, int, int) override { Write(text); }
  void Clear() override {}
  void WriteAt(int, int, std::string_view, int, int) override {}

  bool KeyWaiting() override {
    if (!present_) return false;
    if (pos_ < in_.size() || eof_) return true;  // at the end, the read raises 62
    return Fill(0);
  }

  std::string ReadKey() override {
    for (;;) {
      const int c = NextByte();
      if (c == kEndAsked) return {};
      if (c < 0) Raise(err::kInputPastEnd, "console input ended");
      const bool after_cr = last_cr_;
      last_cr_ = c == '\r';
      if (c == '\n') {
        if (after_cr) continue;  // the LF of a CR LF
        return "\r";             // a line end in a script is Enter
      }
      if (c == 0x7f) return "\b";
      return std::string(1, static_cast<char>(c));
    }
  }

  std::optional<std::string> ReadLine(size_t max_len) override {
    std::string line;
    bool any = false;
    for (;;) {
      const int c = NextByte();
      if (c == kEndAsked) return std::nullopt;
      if (c < 0) {
        if (!any) Raise(err::kInputPastEnd, "console input ended");
        break;
      }
      const bool after_cr = last_cr_;
      last_cr_ = c == '\r';
      if (c == '\n' && after_cr && !any) continue;
      any = true;
      if (c == '\r' || c == '\n') break;
      line += static_cast<char>(c);
    }
    if (line.size() > max_len) line.resize(max_len);
    return line;
  }

  InputWait WaitForInput(int remote_fd, int64_t timeout_ms) override {
    if (pos_ < in_.size() || eof_) return InputWait::kMaybeInput;
    std::vector<pollfd> fds;
    if (present_) fds.push_back({0, POLLIN, 0});
    if (remote_fd >= 0) fds.push_back({remote_fd, POLLIN, 0});
    WaitOn(fds, timeout_ms);
    return TerminateRequested() ? InputWait::kEndAsked : InputWait::kMaybeInput;
  }

  void Report(std::string_view text) override {
    if (present_)
      Write(text);
    else
      ReportToStderr(text);
  }

 private:
  // Reads more of standard input within `timeout_ms` (negative: waits).
  bool Fill(int timeout_ms) {
    if (pos_ == in_.size()) {
      in_.clear();
      pos_ = 0;
    }
    pollfd p{0, POLLIN, 0};
    const int r = ::poll(&p, 1, timeout_ms);
    if (r < 0) {
      end_asked_ = errno == EINTR && TerminateRequested();
      return false;
    }
    if (r == 0) return false;
    char buf[512];
    const ssize_t n = ::read(0, buf, sizeof buf);
    if (n > 0) {
      in_.append(buf, static_cast<size_t>(n));
      return true;
    }
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) eof_ = true;
    return eof_;
  }

  // The next byte; -1 at the end of the input, kEndAsked when the visit
  // was asked to end during the wait.
  int NextByte() {
    while (pos_ >= in_.size()) {
      if (eof_) return -1;
      Fill(-1);
      if (std::exchange(end_asked_, false)) return kEndAsked;
    }
    return static_cast<unsigned char>(in_[pos_++]);
  }

  static constexpr int kEndAsked = -2;

  std::string in_;
  size_t pos_ = 0;
  bool eof_ = false;
  bool end_asked_ = false;
  bool last_cr_ = false;
  bool present_ = true;
  bool plain_ = false;
};

// ---------------------------------------------------------------------------
// No local console: a remote call on a machine without a terminal for it.

class AbsentConsole : public Console {
 public:
  bool Present() const override { return false; }
  void SetPresent(bool) override {}
  void Write(std::string_view) override {}
  void WriteColored(std::string_view, int, int) override {}
  void Clear() override {}
  void WriteAt(int, int, std::string_view, int, int) override {}
  bool KeyWaiting() override { return false; }
  std::string ReadKey() override { Raise(err::kInputPastEnd, "no local keyboard"); }
  std::optional<std::string> ReadLine(size_t) override {
    Raise(err::kInputPastEnd, "no local keyboard");
  }
  InputWait WaitForInput(int remote_fd, int64_t timeout_ms) override {
    WaitRemoteOnly(remote_fd, timeout_ms);
    return TerminateRequested() ? InputWait::kEndAsked : InputWait::kMaybeInput;
  }
  void Report(std::string_view text) override { ReportToStderr(text); }
};

}  // namespace

std::unique_ptr<Console> OpenLocalConsole(Clock& clock, bool stdio_fallback) {
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0 && fd <= 2) {
    // 0 to 2 were closed: keep them for the caller's line and standard error.
    const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    fd = high;
  }
  if (fd >= 0) return std::make_unique<TerminalConsole>(fd, clock);
  if (stdio_fallback) return std::make_unique<StdioConsole>();
  return std::make_unique<AbsentConsole>();
}

bool StdinIsControllingTerminal() { return FdIsControllingTerminal(0); }

std::unique_ptr<Console> OpenPlainOutput() {
  auto console = std::make_unique<StdioConsole>();
  console->SetAlwaysPlain();
  return console;
}

}  // namespace tv
