#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/errors.h"
#include "fakes/fake_clock.h"
#include "fakes/signal_seam.h"
#include "platform/clock.h"
#include "platform/key_decoder.h"
#include "platform/linux_console.h"
#include "platform/local_render.h"
#include "platform/signals.h"

namespace tv {
namespace {

std::string Ext(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }

std::vector<std::string> Decode(std::string_view bytes, bool settle, bool by_byte,
                                bool utf8 = false) {
  KeyDecoder d(utf8);
  if (by_byte)
    for (char c : bytes) d.Feed(static_cast<unsigned char>(c));
  else
    d.Feed(bytes);
  if (settle) d.Timeout();
  std::vector<std::string> keys;
  while (d.HasKey()) keys.push_back(d.PopKey());
  return keys;
}

TEST(KeyDecoder, TurnsTerminalSequencesIntoPcKeys) {
  const struct {
    std::string in;
    bool settle;  // the escape time passed after the bytes
    std::vector<std::string> want;
  } cases[] = {
      {"a", false, {"a"}},
      {"\r", false, {"\r"}},
      {"\x7f", false, {"\b"}},
      {"\b", false, {"\b"}},
      {"\x1b[A", false, {Ext(72)}},
      {"\x1b[B", false, {Ext(80)}},
      {"\x1b[C", false, {Ext(77)}},
      {"\x1b[D", false, {Ext(75)}},
      {"\x1bOA", false, {Ext(72)}},
      {"\x1b[H", false, {Ext(71)}},
      {"\x1b[F", false, {Ext(79)}},
      {"\x1b[1~", false, {Ext(71)}},
      {"\x1b[4~", false, {Ext(79)}},
      {"\x1b[5~", false, {Ext(73)}},
      {"\x1b[6~", false, {Ext(81)}},
      {"\x1b[2~", false, {Ext(82)}},
      {"\x1b[3~", false, {Ext(83)}},
      {"\x1bOP", false, {Ext(59)}},
      {"\x1bOS", false, {Ext(62)}},
      {"\x1b[[A", false, {Ext(59)}},
      {"\x1b[15~", false, {Ext(63)}},
      {"\x1b[17~", false, {Ext(64)}},
      {"\x1b[21~", false, {Ext(68)}},
      {"\x1b[1;5A", false, {Ext(72)}},  // modifiers do not matter
      {"\x1b[99~x", false, {"x"}},      // unknown sequences vanish whole
      {"\x1b[200~", false, {}},
      {"\x1b", false, {}},       // not settled yet
      {"\x1b", true, {"\x1b"}},  // a lone Esc
      {"\x1b\x1b", true, {"\x1b", "\x1b"}},
      {"\x1bx", false, {Ext(45)}},  // Alt keys are one key each, with the PC's codes
      {"\x1bV", false, {Ext(47)}},
      {"\x1b"
       "b",
       false,
       {Ext(48)}},
      {"\x1b"
       "1",
       false,
       {Ext(120)}},
      {"\x1b!q", false, {"q"}},           // an Alt key the PC has no code for is none
      {"\x1b\r", false, {"\x1b", "\r"}},  // Esc then Enter stay two keys
      {"\x1b[", true, {Ext(26)}},
      {"\x1b[1;", true, {}},                  // a broken sequence is dropped
      {std::string("\0q", 2), false, {"q"}},  // a bare NUL is no key
      {"\x1b[A\x1b[B", false, {Ext(72), Ext(80)}},
      {"\x1b[23~", false, {Ext(133)}},  // F11, F12
      {"\x1b[24;2~", false, {Ext(134)}},
      {"\x1b[15;2~", false, {Ext(63)}},
      {"\x1b[1;5P", false, {Ext(59)}},
      {"\x1b[1;2D", false, {Ext(75)}},
      {"\x1bO5P", false, {Ext(59)}},  // old xterm: SS3 with a modifier
      {"\x1bO1;2S", false, {Ext(62)}},
      {"\x1bOF\x1bOH", false, {Ext(79), Ext(71)}},
      {"\x1b[K", false, {Ext(79)}},  // ANSI-BBS End, PgUp, PgDn, Ins, F5
      {"\x1b[V", false, {Ext(73)}},
      {"\x1b[U", false, {Ext(81)}},
      {"\x1b[@", false, {Ext(82)}},
      {"\x1bOt", false, {Ext(63)}},
      {"\x1b[[E", false, {Ext(63)}},
      {"\x1b[5^", false, {Ext(73)}},  // rxvt modified keys
      {"\x1b[3$x", false, {Ext(83), "x"}},
      {"\x1b[2@", false, {Ext(82)}},
      {"\x1b[Z\x1b[E\x1b[G\x1bOM\x1b[27;5;9~", false, {}},  // keys the game has no use for
      {"\x1bO", true, {Ext(24)}},
      {"\x1bO5", true, {}},
      {"\x1b[1;5", true, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Decode(c.in, c.settle, false), c.want) << testing::PrintToString(c.in);
    EXPECT_EQ(Decode(c.in, c.settle, true), c.want)
        << "byte by byte: " << testing::PrintToString(c.in);
  }
}

TEST(KeyDecoder, Utf8InputBecomesCp437) {
  EXPECT_EQ(Decode("\xc3\xa9", false, true, true), std::vector<std::string>{"\x82"});
  EXPECT_EQ(Decode("\xe2\x94\x82", false, true, true), std::vector<std::string>{"\xb3"});
  EXPECT_EQ(Decode("\xe2\x82\xac"
                   "a",
                   false, true, true),
            std::vector<std::string>{"a"});  // no euro
  EXPECT_EQ(Decode("\xc3\xa9", false, true, false), (std::vector<std::string>{"\xc3", "\xa9"}));
}

TEST(LocalRenderer, ShowsAvatarAndAnsiAsALinuxTerminalNeedsThem) {
  const struct {
    bool utf8;
    std::string in, want;
  } cases[] = {
      {false, "\x16\x01\x0f", "\x1b[0;1;37;40m"},
      {false, "\x16\x01\x1a", "\x1b[0;1;32;44m"},
      {false, "\x16\x01\x04", "\x1b[0;31;40m"},
      {false, "\x16\x01\x1e\x16\x02", "\x1b[0;1;33;44m\x1b[5m"},
      {false, "\x16\x03\x16\x04\x16\x05\x16\x06", "\x1b[A\x1b[B\x1b[D\x1b[C"},
      {false, "\x16\x07", "\x1b[K"},
      {false, "\x16\x08\x0c\x28", "\x1b[12;40H"},
      {false, "\x16\x08\x08\x19\x20\x16\x04", "\x1b[8;25H \x1b[B"},  // row 9, column 26
      {false, "\x16\x05 \x16\x05", "\x1b[D \x1b[D"},
      {false, "\x0c", "\x1b[2J\x1b[H"},
      {false, "\x16\x09x", "x"},  // unknown AVATAR code dropped
      {false, "\x19\xc4\x03", "\xc4\xc4\xc4"},
      {true, "\x19\xc4\x03", "\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80"},
      {false, "\x19x\x00", ""},
      {false, "\x1b[2J", "\x1b[2J\x1b[H"},
      {false, "\x1b[J\x1b[1;37;40m\x1b[K\x1b[5;6H", "\x1b[J\x1b[1;37;40m\x1b[K\x1b[5;6H"},
      {false,
       "\x1b"
       "7x\x1b"
       "8",
       "\x1b"
       "7x\x1b"
       "8"},
      {true, "\xb3 \xdb\xb0", "\xe2\x94\x82 \xe2\x96\x88\xe2\x96\x91"},
      {false, "\xb3 \xdb\xb0", "\xb3 \xdb\xb0"},
      {true, "Plain\r\n\b\a", "Plain\r\n\b\a"},
      // A home sent right after the clear is done already...
      {false, "\x1b[2J\x1b[Hx", "\x1b[2J\x1b[Hx"},
      {false, "\x1b[2J\x1b[0m\x1b[1;1Hx", "\x1b[2J\x1b[H\x1b[0mx"},
      {false, "\x0c\x16\x01\x07\x16\x08\x01\x01x", "\x1b[2J\x1b[H\x1b[0;37;40mx"},
      // ...any other position is not, nor a home after text.
      {false, "\x1b[2J\x1b[2;1H", "\x1b[2J\x1b[H\x1b[2;1H"},
      {false, "\x1b[2Jx\x1b[H", "\x1b[2J\x1b[Hx\x1b[H"},
      {false, "\x1b[2J\x1b[K\x1b[H", "\x1b[2J\x1b[H\x1b[K\x1b[H"},
      {false, "\x0c\x16\x08\x01\x02", "\x1b[2J\x1b[H\x1b[1;2H"},
  };
  for (const auto& c : cases) {
    LocalRenderer whole(c.utf8);
    EXPECT_EQ(whole.Render(c.in), c.want) << testing::PrintToString(c.in);
    LocalRenderer split(c.utf8);  // a code may arrive over several writes
    std::string got;
    for (char ch : c.in) got += split.Render(std::string_view(&ch, 1));
    EXPECT_EQ(got, c.want) << "byte by byte: " << testing::PrintToString(c.in);
  }
}

// ---------------------------------------------------------------------------
// The real console, on a pseudo-terminal that is the child's controlling one.

std::string ReadUntil(int fd, const std::string& marker, std::string& acc) {
  for (int i = 0; i < 200 && acc.find(marker) == std::string::npos;
       ++i) {  // deadline, not a timing check
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buf[512];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    acc.append(buf, static_cast<size_t>(n));
  }
  return acc;
}

std::string Hex(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

// A child on a new pseudo-terminal of `rows` by 80, its controlling one;
// `master` is the parent's side.
pid_t ForkPty(int& master, unsigned short rows) {
  winsize ws{};
  ws.ws_row = rows;
  ws.ws_col = 80;
  return forkpty(&master, nullptr, nullptr, &ws);
}

TEST(LinuxConsole, RawTerminalRendersReadsKeysAndIsRestored) {
  int master = -1;
  const pid_t pid = ForkPty(master, 25);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The terminal starts cooked (seen here: the parent looking would race
    // with the raw mode set below).
    termios start{};
    if (tcgetattr(0, &start) != 0 || !(start.c_lflag & ECHO)) _exit(3);
    setenv("LC_ALL", "C.UTF-8", 1);
    SystemClock clock;
    auto c = OpenLocalConsole(clock, false);
    c->Write("\x16\x08\x05\x0ahi\xb3READY\r\n");
    const std::string k1 = c->ReadKey();
    const std::string k2 = c->ReadKey();
    const std::string line = c->ReadLine(10).value_or("<ended>");
    c->WriteAt(25, 65, "STATUS", 15, 2);
    c->Write(
        "\x0c"
        "CLR");  // the status line survives the caller's clear
    c->Write("K1=" + Hex(k1) + " K2=" + Hex(k2) + " L=" + line + "|END\r\n");
    c->Restore();
    c->Restore();  // a second call changes nothing
    _exit(0);
  }
  std::string got;
  ReadUntil(master, "READY", got);
  EXPECT_NE(got.find("\x1b[5;10Hhi\xe2\x94\x82READY"), std::string::npos)
      << testing::PrintToString(got);
  termios raw{};
  ASSERT_EQ(tcgetattr(master, &raw), 0);
  EXPECT_FALSE(raw.c_lflag & ECHO);
  EXPECT_FALSE(raw.c_lflag & ICANON);
  EXPECT_TRUE(raw.c_lflag & ISIG);  // Ctrl+C still ends the visit by signal
  ASSERT_EQ(write(master, "\x1b[A", 3), 3);
  // Esc and a letter together are Alt with the letter: one key.
  ASSERT_EQ(write(master,
                  "\x1b"
                  "a",
                  2),
            2);
  ASSERT_EQ(write(master,
                  "xb\x7f"
                  "c\r",
                  5),
            5);
  ReadUntil(master, "|END", got);
  EXPECT_NE(got.find("xb\b \bc\r\n"), std::string::npos) << testing::PrintToString(got);
  const std::string status_line =
      "\x1b"
      "7\x1b[25;65H\x1b[0;1;37;42mSTATUS\x1b"
      "8";
  EXPECT_NE(got.find(status_line + "\x1b[2J\x1b[HCLR" + status_line), std::string::npos)
      << testing::PrintToString(got);
  EXPECT_NE(got.find("K1=0048 K2=001e L=xc|END"), std::string::npos) << testing::PrintToString(got);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  termios after{};
  ASSERT_EQ(tcgetattr(master, &after), 0);
  EXPECT_TRUE(after.c_lflag & ECHO);
  EXPECT_TRUE(after.c_lflag & ICANON);
  close(master);
}

// A visit asked to end (or a terminal gone) is reported by the console, not
// thrown from it: the caller's key wait decides how the visit ends.
TEST(LinuxConsole, AVisitAskedToEndIsReportedToTheKeyWait) {
  int master = -1;
  const pid_t pid = ForkPty(master, 25);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("LC_ALL", "C.UTF-8", 1);
    SystemClock clock;
    auto c = OpenLocalConsole(clock, false);
    ResetSignalsForTest();
    const bool before = c->WaitForInput(-1, 0) == InputWait::kMaybeInput;
    SimulateSignalForTest(SIGTERM);
    std::string r = before ? "before=input" : "before=other";
    r += c->WaitForInput(-1, -1) == InputWait::kEndAsked ? " wait=end" : " wait=other";
    r += " key=" + Hex(c->ReadKey());
    r += c->ReadLine(5) ? " line=some" : " line=none";
    c->Write(r + "|END\r\n");
    c->Restore();
    _exit(0);
  }
  std::string got;
  ReadUntil(master, "|END", got);
  EXPECT_NE(got.find("before=input wait=end key= line=none|END"), std::string::npos)
      << testing::PrintToString(got);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(master);
}

// A resize draws the screen since its last clear and the status row again;
// the end of the game leaves the colours reset, the status row blank and
// the cursor at the start of the last line.
TEST(LinuxConsole, AResizeRedrawsAndTheExitLeavesTheTerminalTidy) {
  int master = -1;
  const pid_t pid = ForkPty(master, 25);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("LC_ALL", "C.UTF-8", 1);
    SystemClock clock;
    auto c = OpenLocalConsole(clock, false);
    c->Write(
        "old\x0c"
        "HELLO\x1b[1;33mTHERE");
    c->WriteAt(25, 3, "STATUS", 15, 2);
    SimulateSignalForTest(SIGWINCH);
    c->WaitForInput(-1, 0);
    c->Write("|MARK");
    c->Restore();
    _exit(0);
  }
  std::string got;
  ReadUntil(master, "|MARK", got);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  char buf[512];
  for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
  const std::string status_line =
      "\x1b"
      "7\x1b[25;3H\x1b[0;1;37;42mSTATUS\x1b"
      "8";
  EXPECT_NE(got.find(status_line + "\x1b[0m\x1b[2J\x1b[H\x1b[2J\x1b[HHELLO\x1b[1;33mTHERE" +
                     status_line + "|MARK"),
            std::string::npos)
      << testing::PrintToString(got);
  EXPECT_EQ(got.find("old", got.find(status_line)), std::string::npos);  // not before the clear
  EXPECT_TRUE(got.ends_with("|MARK\x1b[0m\x1b[25;1H\x1b[2K\x1b[25;1H"))
      << testing::PrintToString(got);
  close(master);
}

TEST(LinuxConsole, ASmallTerminalIsAskedToResizeAndTheSysopToldOnce) {
  // In a remote visit a caller is waiting: the sysop is told, but the
  // terminal is not asked to resize and nothing waits for it.
  for (const bool remote : {false, true}) {
    SCOPED_TRACE(remote ? "remote visit" : "local game");
    int master = -1;
    const pid_t pid = ForkPty(master, 24);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      FakeClock clock;  // the waits for the resize cost nothing
      auto c = OpenLocalConsole(clock, false);
      if (remote) c->SetRemoteVisit();
      c->Write("one ");
      c->Write("two|END");
      c->Restore();
      _exit(remote == (clock.slept_ms() == 0) ? 0 : 1);
    }
    std::string got;
    ReadUntil(master, "|END", got);
    int status = -1;
    waitpid(pid, &status, 0);
    close(master);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the waits were wrong";
    const size_t ask = got.find("\x1b[8;25;80t");
    const size_t told = got.find("smaller than 80 columns by 25 rows");
    ASSERT_NE(told, std::string::npos) << testing::PrintToString(got);
    if (remote) {
      EXPECT_EQ(ask, std::string::npos) << testing::PrintToString(got);
    } else {
      ASSERT_NE(ask, std::string::npos) << testing::PrintToString(got);
      EXPECT_LT(ask, told);
    }
    EXPECT_LT(told, got.find("one two|END"));
    EXPECT_EQ(got.find("smaller", told + 1), std::string::npos);
  }
}

// The local copy's character set: UTF-8 unless the locale says CP437 or
// --cp437 asks for raw bytes.
TEST(LinuxConsole, ShowsUtf8UnlessTheLocaleOrTheSwitchSaysCp437) {
  const struct {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    bool raw_switch;
    bool utf8;
  } cases[] = {
      {nullptr, nullptr, "C", false, true},
      {nullptr, nullptr, "POSIX", false, true},
      {nullptr, nullptr, nullptr, false, true},
      {"en_US.UTF-8", nullptr, nullptr, false, true},
      {nullptr, nullptr, "en_US.ISO-8859-1", false, true},
      {nullptr, nullptr, "en_US.CP437", false, false},
      {nullptr, "de_DE.IBM437", "C.UTF-8", false, false},
      {"", "", "ru_RU.cp437@euro", false, false},        // empty ones do not count
      {"C.UTF-8", "en_US.CP437", nullptr, false, true},  // LC_ALL decides
      {"C.UTF-8", nullptr, nullptr, true, false},
  };
  for (const auto& c : cases) {
    int master = -1;
    const pid_t pid = ForkPty(master, 25);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      auto set = [](const char* name, const char* value) {
        if (value)
          setenv(name, value, 1);
        else
          unsetenv(name);
      };
      set("LC_ALL", c.lc_all);
      set("LC_CTYPE", c.lc_ctype);
      set("LANG", c.lang);
      SystemClock clock;
      auto con = OpenLocalConsole(clock, false);
      if (c.raw_switch) con->SetRawCp437(true);
      con->Write("<\xc9\xcd\x19\xc4\x02>|END");
      con->Restore();
      _exit(0);
    }
    std::string got;
    ReadUntil(master, "|END", got);
    waitpid(pid, nullptr, 0);
    close(master);
    const std::string want =
        c.utf8 ? "<\xe2\x95\x94\xe2\x95\x90\xe2\x94\x80\xe2\x94\x80>" : "<\xc9\xcd\xc4\xc4>";
    EXPECT_NE(got.find(want), std::string::npos)
        << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_ctype ? c.lc_ctype : "-") << " "
        << (c.lang ? c.lang : "-") << ": " << testing::PrintToString(got);
  }
}

// Runs `body` in a child without a controlling terminal, standard input fed
// from `input`; returns what it wrote to standard output.
template <typename Body>
std::string RunDetached(const std::string& input, Body body) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();  // no controlling terminal from here on
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[1]);
    close(out[0]);
    body();
    _exit(0);
  }
  close(in[0]);
  close(out[1]);
  // A child that never reads may end before the input reaches it: the
  // closed pipe is then no failure of the test (nor a SIGPIPE for it).
  signal(SIGPIPE, SIG_IGN);
  if (!input.empty() && write(in[1], input.data(), input.size()) < 0 && errno != EPIPE)
    return "write failed";
  close(in[1]);
  std::string got;
  char buf[512];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  close(out[0]);
  waitpid(pid, nullptr, 0);
  return got;
}

TEST(LinuxConsole, WithoutATerminalStandardInputIsTheScript) {
  const std::string got = RunDetached("y\nhello\r\n\r\nlast", [] {
    SystemClock clock;
    auto c = OpenLocalConsole(clock, true);
    std::string r = c->Present() ? "present" : "absent";
    r += " k=" + Hex(c->ReadKey());
    r += " k=" + Hex(c->ReadKey());
    r += " l=" + c->ReadLine(3).value_or("<ended>");
    r += " l=" + c->ReadLine(10).value_or("<ended>");
    r += " l=" + c->ReadLine(10).value_or("<ended>");
    try {
      c->ReadLine(10);
      r += " no end";
    } catch (const GameError& e) {
      r += " e=" + std::to_string(e.number());
    }
    try {
      c->ReadKey();
    } catch (const GameError& e) {
      r += " e=" + std::to_string(e.number());
    }
    c->Write("\x16\x01\x0f\xb3|");
    c->Write(r);
  });
  EXPECT_EQ(got, "\x16\x01\x0f\xb3|present k=79 k=0d l=hel l= l=last e=62 e=62");
}

TEST(LinuxConsole, WithoutATerminalARemoteCallHasNoConsole) {
  const std::string got = RunDetached("x", [] {
    SystemClock clock;
    auto c = OpenLocalConsole(clock, false);
    c->Write("dropped");
    std::string r = c->Present() ? "present" : "absent";
    r += c->KeyWaiting() ? " key" : " nokey";
    c->WaitForInput(-1, 1);
    if (write(1, r.data(), r.size()) < 0) _exit(1);
  });
  EXPECT_EQ(got, "absent nokey");
}

}  // namespace
}  // namespace tv
