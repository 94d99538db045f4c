// The caller's keys on every transport: a terminal's cursor and function
// key sequences arrive as one key each, the zero and scan code the local
// keyboard gives; unknown sequences vanish whole; a lone Esc stays Esc.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "door/fossil_port.h"
#include "fakes/fake_clock.h"
#include "fakes/signal_seam.h"
#include "platform/fossil.h"
#include "platform/serial_port.h"
#include "platform/signals.h"

namespace tv {
namespace {

using namespace std::string_literals;
using Keys = std::vector<std::string>;

std::string Ext(int scan) { return "\0"s + static_cast<char>(scan); }

// One way the caller's bytes reach the game.
struct Transport {
  virtual ~Transport() = default;
  virtual RemotePort& port() = 0;
  // What the caller's terminal writes, in one write.
  virtual void Type(std::string_view bytes) = 0;
  // The keys the game reads once the bytes have arrived.
  void WaitForBytes() {
    pollfd p{port().WaitFd(), POLLIN, 0};
    ::poll(&p, 1, 2000);  // a deadline, not a measurement
  }
  Keys Read() {
    WaitForBytes();
    Keys keys;
    while (port().CharWaiting()) keys.push_back(port().ReadKey());
    return keys;
  }
};

// The FOSSIL emulation over pipes (standard input and output), a socket,
// or a socket speaking telnet.
struct FossilTransport : Transport {
  FakeClock clock;
  int caller = -1;  // the caller's writing end
  std::vector<int> fds;
  std::unique_ptr<FossilPort> fossil_port;
  FossilTransport(const char* kind, int socket_type = SOCK_STREAM) {
    const std::string k = kind;
    int in = -1, out = -1;
    if (k == "pipes") {
      int a[2], b[2];
      EXPECT_EQ(::pipe(a), 0);
      EXPECT_EQ(::pipe(b), 0);
      in = a[0], caller = a[1], out = b[1];
      fds = {a[0], a[1], b[0], b[1]};
    } else {
      int sv[2];
      EXPECT_EQ(::socketpair(AF_UNIX, socket_type, 0, sv), 0);
      in = out = sv[0], caller = sv[1];
      fds = {sv[0], sv[1]};
    }
    fossil_port = std::make_unique<FossilPort>(
        clock, std::make_unique<StdioFossil>(in, out, k != "pipes", k == "telnet"), 0);
  }
  ~FossilTransport() override {
    fossil_port.reset();
    for (int fd : fds) ::close(fd);
  }
  RemotePort& port() override { return *fossil_port; }
  void Type(std::string_view bytes) override {
    ASSERT_EQ(::write(caller, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
};

// The internal driver on a pseudo-terminal used as a null-modem line.
struct SerialTransport : Transport {
  FakeClock clock;
  int master = -1;
  std::unique_ptr<SerialPort> serial;
  SerialTransport() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    EXPECT_EQ(::grantpt(master), 0);
    EXPECT_EQ(::unlockpt(master), 0);
    serial = SerialPort::Open(clock, ::ptsname(master), ParseDescriptor("COM1: 38400,N,8,1"));
  }
  ~SerialTransport() override {
    serial.reset();
    ::close(master);
  }
  RemotePort& port() override { return *serial; }
  void Type(std::string_view bytes) override {
    ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
};

const std::function<std::unique_ptr<Transport>()> kTransports[] = {
    [] { return std::make_unique<FossilTransport>("pipes"); },
    [] { return std::make_unique<FossilTransport>("socket"); },
    [] { return std::make_unique<FossilTransport>("telnet"); },
    [] { return std::make_unique<SerialTransport>(); },
};
const char* const kTransportNames[] = {"standard input and output", "socket", "telnet socket",
                                       "serial line"};

class RemoteKeys : public testing::Test {
 protected:
  void SetUp() override {
    ResetSignalsForTest();
    std::signal(SIGPIPE, SIG_IGN);
  }
};

TEST_F(RemoteKeys, EveryTerminalKeySequenceIsOneKeyOnEveryTransport) {
  const struct {
    std::string sequence;
    Keys want;
  } cases[] = {
      {"\x1b[A", {Ext(72)}},
      {"\x1b[B", {Ext(80)}},
      {"\x1b[C", {Ext(77)}},
      {"\x1b[D", {Ext(75)}},
      {"\x1bOA", {Ext(72)}},
      {"\x1bOD", {Ext(75)}},
      {"\x1b[1;5A", {Ext(72)}},
      {"\x1b[1;2B", {Ext(80)}},
      {"\x1b[H", {Ext(71)}},
      {"\x1b[F", {Ext(79)}},
      {"\x1bOH", {Ext(71)}},
      {"\x1bOF", {Ext(79)}},
      {"\x1b[1~", {Ext(71)}},
      {"\x1b[4~", {Ext(79)}},
      {"\x1b[K", {Ext(79)}},
      {"\x1b[2~", {Ext(82)}},
      {"\x1b[3~", {Ext(83)}},
      {"\x1b[@", {Ext(82)}},
      {"\x1b[5~", {Ext(73)}},
      {"\x1b[6~", {Ext(81)}},
      {"\x1b[V", {Ext(73)}},
      {"\x1b[U", {Ext(81)}},
      {"\x1b[6;5~", {Ext(81)}},
      {"\x1bOP", {Ext(59)}},
      {"\x1bOQ", {Ext(60)}},
      {"\x1bOR", {Ext(61)}},
      {"\x1bOS", {Ext(62)}},
      {"\x1b[1;2P", {Ext(59)}},
      {"\x1bO5S", {Ext(62)}},
      {"\x1b[[A", {Ext(59)}},
      {"\x1b[[E", {Ext(63)}},
      {"\x1b[11~", {Ext(59)}},
      {"\x1b[15~", {Ext(63)}},
      {"\x1b[15;2~", {Ext(63)}},
      {"\x1b[17~", {Ext(64)}},
      {"\x1b[18~", {Ext(65)}},
      {"\x1b[19~", {Ext(66)}},
      {"\x1b[20~", {Ext(67)}},
      {"\x1b[21~", {Ext(68)}},
      {"\x1b[23~", {Ext(133)}},
      {"\x1b[24;5~", {Ext(134)}},
      {"\x1bOt", {Ext(63)}},
      {"\x1b[99~", {}},
      {"\x1b[Z", {}},
      {"\x1b[1;5E", {}},
      {"\x1b", {"\x1b"}},           // a lone Esc, after the wait
      {"\x1b[Bq", {Ext(80), "q"}},  // the next key is whole
      {"\x1b\x1b[A", {"\x1b", Ext(72)}},
      {"\x1bOPB\r", {Ext(59), "B", "\r"}},
  };
  for (size_t t = 0; t < std::size(kTransports); ++t) {
    SCOPED_TRACE(kTransportNames[t]);
    auto transport = kTransports[t]();
    for (const auto& c : cases) {
      transport->Type(c.sequence);
      EXPECT_EQ(transport->Read(), c.want) << testing::PrintToString(c.sequence);
    }
    // A key never leaves half of itself behind for the next read.
    transport->Type("\x1b[A");
    transport->WaitForBytes();
    EXPECT_TRUE(transport->port().CharWaiting());
    EXPECT_EQ(transport->port().ReadChar(), '\0');
    EXPECT_EQ(transport->port().ReadChar(), '\x48');
  }
}

// Once the door has asked the terminal what it is, a position report and a
// device-attributes answer are reports, kept apart from the keys typed
// around them (which stay in order); F3 with a modifier stays a key. Before
// that, a position report is what it always was.
TEST_F(RemoteKeys, TheTerminalsAnswersAreReportsApartFromTheKeysOnEveryTransport) {
  using Reports = std::vector<std::string>;
  const struct {
    std::string bytes;
    Keys keys;
    Reports reports;
  } cases[] = {
      {"\x1b[25;80R", {}, {"25;80R"}},
      {"\x1b[=67;84;101;114;109;1;319c", {}, {"=67;84;101;114;109;1;319c"}},
      {"\x1b[?1;2c", {}, {"?1;2c"}},
      {"\x1b[>0;95;0c", {}, {">0;95;0c"}},
      {"a\x1b[24;80Rb\x1b[24;1R\r", {"a", "b", "\r"}, {"24;80R", "24;1R"}},
      {"\x1b[A\x1b[?62;22c\x1b[B", {Ext(72), Ext(80)}, {"?62;22c"}},
      {"\x1b[1;2R", {Ext(61)}, {}},  // Shift-F3
      {"\x1b[R\x1bOR", {Ext(61), Ext(61)}, {}},
  };
  for (size_t t = 0; t < std::size(kTransports); ++t) {
    SCOPED_TRACE(kTransportNames[t]);
    auto transport = kTransports[t]();
    transport->Type("\x1b[25;80R");
    EXPECT_EQ(transport->Read(), Keys{Ext(61)});
    EXPECT_EQ(transport->port().TakeReport(), "");
    transport->port().ExpectReports();
    for (const auto& c : cases) {
      transport->Type(c.bytes);
      EXPECT_EQ(transport->Read(), c.keys) << testing::PrintToString(c.bytes);
      Reports reports;
      for (std::string r; !(r = transport->port().TakeReport()).empty();) reports.push_back(r);
      EXPECT_EQ(reports, c.reports) << testing::PrintToString(c.bytes);
    }
  }
}

TEST_F(RemoteKeys, ASequenceSplitBetweenReadsIsStillOneKey) {
  // Each packet is one read: the decoder waits for the rest.
  FossilTransport line("socket", SOCK_SEQPACKET);
  for (const std::string& part : {"\x1b"s, "["s, "1"s, ";5"s, "A"s, "\x1b"s, "O"s, "P"s, "x"s})
    line.Type(part);
  EXPECT_EQ(line.Read(), (Keys{Ext(72), Ext(59), "x"}));
  // With telnet, commands may come between the bytes of a key.
  FossilTransport telnet("telnet", SOCK_SEQPACKET);
  telnet.Type("\x1b[");
  telnet.Type("\xff\xf1");  // NOP
  telnet.Type(
      "\xff\xfb\x1f"
      "6~");
  EXPECT_EQ(telnet.Read(), Keys{Ext(81)});
}

}  // namespace
}  // namespace tv
