/*
 * Checks the FOSSIL port code from the call level up to real descriptors. The first tests script
 * the status words of a RecordingFossil and compare the AX values InitFossil and FossilPort pass
 * to it, so the number and order of calls are part of what is tested. The later ones put a
 * FossilPort over StdioFossil on pipes or a socket pair, where the test plays the caller at the
 * far end. Time runs on a FakeClock, whose slept_ms shows how long polling waited for a carrier.
 * Signal state outlives a single test, so tests that simulate a signal reset it before and after.
 */
#include "platform/fossil.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

#include "base/errors.h"
#include "base/money_date.h"
#include "door/fossil_port.h"
#include "door/open_port.h"
#include "door/port_config.h"
#include "fakes/fake_clock.h"
#include "fakes/recording_fossil.h"
#include "fakes/signal_seam.h"
#include "platform/clock.h"
#include "platform/signals.h"
#include "platform/telnet.h"

namespace tv {
namespace {

using fossil::kCarrier;
using fossil::kEmpty;
using fossil::kRoom;

// Reduces the recorded calls to their AX values in call order, so one vector comparison checks
// which calls were made, how many and in what sequence.
std::vector<uint16_t> Axes(const std::vector<RecordingFossil::Call>& calls) {
  std::vector<uint16_t> out;
  for (const auto& c : calls) out.push_back(c.ax);
  return out;
}

TEST(InitFossil, SetsFlowControlAndTheLineRateFromTheTable) {
  struct Case {
    std::string rate;
    bool cts;
    std::vector<uint16_t> calls;
  };
  // The second call depends only on the flow setting: 0x0FF2 with cts true, 0x0FF9 with it false.
  // The third depends on the rate, and the 57600, 115200 and 14400 rows expect none. The "2400"
  // row has no padding, so the lookup must not rely on a six-character rate.
  const Case cases[] = {
      {"4800  ", true, {0x0400, 0x0FF2, 0x00C3}},
      {"300   ", false, {0x0400, 0x0FF9, 0x0043}},
      {"2400", false, {0x0400, 0x0FF9, 0x00A3}},
      {"19200 ", true, {0x0400, 0x0FF2, 0x0003}},
      {"38400 ", true, {0x0400, 0x0FF2, 0x0023}},
      {"57600 ", true, {0x0400, 0x0FF2}},  // no line-setting call
      {"115200", false, {0x0400, 0x0FF9}},
      {"14400 ", false, {0x0400, 0x0FF9}},
  };
  for (const Case& c : cases) {
    RecordingFossil f;
    PortSettings s;
    s.InitFossil = true;
    s.HardwareFlow = c.cts;
    InitFossil(f, 2, s, c.rate);
    EXPECT_EQ(Axes(f.calls), c.calls) << c.rate;
    // DX carries the port number, here the 2 given to InitFossil, on each call of the sequence.
    for (const auto& call : f.calls) EXPECT_EQ(call.dx, 2);
  }
}

TEST(InitFossil, MakesNoCallWhenNotAskedOrWhenNoFossilAnswers) {
  RecordingFossil off;
  PortSettings s;
  s.InitFossil = false;
  InitFossil(off, 0, s, "4800  ");
  EXPECT_TRUE(off.calls.empty());

  RecordingFossil silent;
  // The answer is the same 0x0400 the first call passes in AX. InitFossil must take that as nobody
  // answering and stop there, before the flow and rate calls.
  silent.init_answer = 0x0400;
  s.InitFossil = true;
  InitFossil(silent, 0, s, "4800  ");
  EXPECT_EQ(Axes(silent.calls), std::vector<uint16_t>{0x0400});
}

// A port over the recording stand-in, with a fake clock.
struct Rig {
  FakeClock clock;
  // Not owned: the port takes the fossil, and this pointer stays valid only while the port lives.
  // The clock is declared before the port, so it is destroyed after the port that was built on it.
  RecordingFossil* f = nullptr;
  std::unique_ptr<FossilPort> port;
  explicit Rig(std::vector<uint16_t> statuses) {
    auto fossil = std::make_unique<RecordingFossil>();
    // One status word is used per status call and the last one repeats, so {up} alone serves all
    // ten polls of a PollPort.
    fossil->statuses = std::move(statuses);
    f = fossil.get();
    port = std::make_unique<FossilPort>(clock, std::move(fossil), 1);
  }
};

TEST(PollPort, OnlyTheTenthStatusDecides) {
  const uint16_t up = kCarrier | kRoom | kEmpty;
  const uint16_t down = kRoom | kEmpty;
  struct Case {
    const char* name;
    std::vector<uint16_t> statuses;
    bool raises;
    int64_t slept_ms;
  };
  // A poll that finds no carrier costs 500 ms, whatever the outcome. Five such polls and then a
  // carrier give 2500 ms and no error; nine good polls and a bad tenth give 500 ms and an error;
  // ten bad ones give 5000 ms.
  const Case cases[] = {
      {"carrier present", {up}, false, 0},
      {"carrier back before the tenth poll", {down, down, down, down, down, up}, false, 2500},
      {"carrier gone on the tenth poll only",
       {up, up, up, up, up, up, up, up, up, down},
       true,
       500},
      {"carrier gone throughout", {down}, true, 5000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r(c.statuses);
    if (c.raises) {
      try {
        r.port->PollPort();
        // Reached only when PollPort returns normally; without it a missing error would pass
        // unnoticed.
        ADD_FAILURE() << "no error";
      } catch (const GameError& e) {
        EXPECT_EQ(e.number(), err::kCarrierLost);
      }
    } else {
      EXPECT_NO_THROW(r.port->PollPort());
    }
    // Ten status calls are made in every case: a good first answer does not shorten the loop, and
    // neither does a missing carrier.
    EXPECT_EQ(r.f->CallsOf(fossil::kStatus).size(), 10u);
    EXPECT_EQ(r.clock.slept_ms(), c.slept_ms);
  }
}

TEST(PollPort, AnOverrunPurgesTheInput) {
  const uint16_t up = kCarrier | kRoom | kEmpty;
  Rig r({up, up | fossil::kOverrun, up});
  r.port->PollPort();
  // The purge, 0x0A00, comes straight after the second status, the one with the overrun bit. The
  // loop then goes on to its tenth status, which makes eleven calls in all.
  EXPECT_EQ(Axes(r.f->calls), (std::vector<uint16_t>{0x0300, 0x0300, 0x0A00, 0x0300, 0x0300, 0x0300,
                                                     0x0300, 0x0300, 0x0300, 0x0300, 0x0300}));
}

TEST(FossilPort, SendWaitsForAnEmptyBufferThenPollsBeforeEveryCharacter) {
  const uint16_t up = kCarrier | kRoom | kEmpty;
  // The first poll finds output still going, the second an empty buffer.
  std::vector<uint16_t> statuses(10, kCarrier | kRoom);
  // Ten words without kEmpty fill the first PollPort and ten with it fill the second. The last
  // word then repeats for the polls made before each character.
  statuses.insert(statuses.end(), 10, up);
  Rig r(statuses);
  r.port->Send("Hi");
  EXPECT_EQ(r.f->sent, "Hi");
  // The 20 leading status calls are the two waiting polls. Each character then adds ten status
  // calls and one send with the character in the low byte: 'H' is 0x48, so its call is 0x0148.
  // "Hi" comes to 42 calls.
  std::vector<uint16_t> expected(20, 0x0300);
  for (char c : std::string("Hi")) {
    expected.insert(expected.end(), 10, 0x0300);
    expected.push_back(static_cast<uint16_t>(0x0100 | static_cast<unsigned char>(c)));
  }
  EXPECT_EQ(Axes(r.f->calls), expected);
  EXPECT_GE(r.f->flushes, 1);

  // A screen-file line: no wait for an empty buffer, CR LF after it.
  Rig file({up});
  file.port->SendFileLine("ab");
  EXPECT_EQ(file.f->sent, "ab\r\n");
  // Four characters go out, the CR and LF included, at ten status calls each. A wait for an empty
  // buffer would have added at least ten more.
  EXPECT_EQ(file.f->CallsOf(fossil::kStatus).size(), 40u);
}

TEST(FossilPort, ReceivedCharactersComeThroughStatusAndReceive) {
  Rig r({kCarrier | kRoom | kEmpty | fossil::kDataWaiting, kCarrier | kRoom | kEmpty});
  r.f->incoming = "q";
  // Data shown by the first of the ten polls only: the last status word counts.
  EXPECT_FALSE(r.port->CharWaiting());
  Rig w({kCarrier | kRoom | kEmpty | fossil::kDataWaiting});
  w.f->incoming = "q";
  EXPECT_TRUE(w.port->CharWaiting());
  EXPECT_EQ(w.port->ReadChar(), 'q');
  EXPECT_EQ(Axes(w.f->CallsOf(fossil::kReceive)), std::vector<uint16_t>{0x0200});
}

// ---------------------------------------------------------------------------
// The emulation over real descriptors.

struct Pipes {
  int to_door[2];    // caller -> door
  int from_door[2];  // door -> caller
  // EXPECT is used because the ASSERT macros return from the function, which a constructor does
  // not allow.
  Pipes() {
    EXPECT_EQ(::pipe(to_door), 0);
    EXPECT_EQ(::pipe(from_door), 0);
  }
  ~Pipes() {
    for (int fd : {to_door[0], to_door[1], from_door[0], from_door[1]})
      if (fd >= 0) ::close(fd);
  }
  // Takes the descriptor by reference and sets it to -1, so the destructor does not close a number
  // the system may have given out again.
  void CloseEnd(int& fd) {
    ::close(fd);
    fd = -1;
  }
  // What the caller has received so far.
  std::string Received() {
    std::string out;
    char buf[8192];
    for (;;) {
      // The zero timeout keeps the read from blocking when nothing has arrived. A closed far end
      // also ends the loop, through a read of zero bytes.
      pollfd p{from_door[0], POLLIN, 0};
      if (::poll(&p, 1, 0) <= 0) break;
      const ssize_t n = ::read(from_door[0], buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }
};

class StdioFossilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSignalsForTest();
    // Writing to a pipe nobody reads raises SIGPIPE, which by default ends the process. Ignored,
    // it becomes a failed write that the emulation can report as a lost carrier.
    std::signal(SIGPIPE, SIG_IGN);
    auto f = std::make_unique<StdioFossil>(pipes.to_door[0], pipes.from_door[1], false);
    fossil = f.get();
    port = std::make_unique<FossilPort>(clock, std::move(f), 0);
  }
  void TearDown() override { ResetSignalsForTest(); }
  // Declared before the port so that it is destroyed after it: the descriptors are still open
  // while the port and its fossil go away.
  Pipes pipes;
  FakeClock clock;
  StdioFossil* fossil = nullptr;
  std::unique_ptr<FossilPort> port;
};

TEST_F(StdioFossilTest, EveryTextLeavesInOneWrite) {
  port->Send("Hello, caller");
  EXPECT_EQ(pipes.Received(), "Hello, caller");
  // FossilPort hands text over one character at a time, so a single write for 13 characters shows
  // that the emulation gathers them until the text is complete.
  EXPECT_EQ(fossil->writes(), 1);
}

TEST_F(StdioFossilTest, ScreenLinesAreQueuedButNeverWaitThroughAPauseOrKeyWait) {
  const std::string line(100, 'x');
  for (int i = 0; i < 10; ++i) port->SendFileLine(line);
  // Each line gains CR LF, so ten lines of 100 characters make 1020 bytes.
  const size_t expected = 10 * (line.size() + 2);
  // Big writes while the file goes out...
  EXPECT_LE(fossil->writes(), 1);
  // ...and what is left leaves before the game pauses.
  PauseSeconds(clock, 1);
  EXPECT_EQ(pipes.Received().size(), expected);

  port->SendFileLine("tail");
  EXPECT_FALSE(port->CharWaiting());  // a key wait starts
  EXPECT_EQ(pipes.Received(), "tail\r\n");
}

TEST_F(StdioFossilTest, KeysArriveAndAPurgeDropsThem) {
  ASSERT_EQ(::write(pipes.to_door[1], "ab", 2), 2);
  EXPECT_TRUE(port->CharWaiting());
  EXPECT_EQ(port->ReadChar(), 'a');
  // The purge drops the 'b' that is still unread after 'a' was taken, so no key is left for the
  // next check.
  EXPECT_EQ(fossil->Int14(0x0A00, 0), 0);
  EXPECT_FALSE(port->CharWaiting());
}

TEST_F(StdioFossilTest, TheCarrierIsLostOnEndOfInputABrokenPipeOrAHangup) {
  struct Case {
    const char* name;
    std::function<void(Pipes&)> hang_up;
  };
  const Case cases[] = {
      {"end of input", [](Pipes& p) { p.CloseEnd(p.to_door[1]); }},
      {"the caller's side stops reading", [](Pipes& p) { p.CloseEnd(p.from_door[0]); }},
      {"SIGHUP", [](Pipes&) { SimulateSignalForTest(SIGHUP); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pipes p;
    // Clears what an earlier case may have left; a SIGHUP still on record would make the next line
    // look dead from the start.
    ResetSignalsForTest();
    FakeClock fake;
    FossilPort fp(fake, std::make_unique<StdioFossil>(p.to_door[0], p.from_door[1], false), 0);
    // Proves the line worked before the hang-up, so the error below can only come from it.
    EXPECT_NO_THROW(fp.Send("up"));
    c.hang_up(p);
    try {
      // Either call may be the one that throws, since a lost reader shows on output and an end of
      // input shows on reading. The check is only that the loss is noticed by the time both have
      // run.
      fp.Send("are you there?");
      fp.CharWaiting();
      ADD_FAILURE() << "no error";
    } catch (const GameError& e) {
      EXPECT_EQ(e.number(), err::kCarrierLost);
    }
    // The emulation's line never comes back: no five seconds of polls for
    // a caller who is gone.
    EXPECT_EQ(fake.slept_ms(), 0);
  }
  ResetSignalsForTest();
}

TEST(StdioFossilSocket, PlaysOverASocketAndLosesCarrierWhenThePeerCloses) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  FakeClock clock;
  // One descriptor serves both directions, as it does for a door that is handed a socket.
  FossilPort port(clock, std::make_unique<StdioFossil>(sv[0], sv[0], true), 0);
  port.Send("menu");
  char buf[16];
  ASSERT_EQ(::read(sv[1], buf, sizeof buf), 4);
  ASSERT_EQ(::write(sv[1], "h", 1), 1);
  EXPECT_TRUE(port.CharWaiting());
  EXPECT_EQ(port.ReadChar(), 'h');
  ::close(sv[1]);
  try {
    port.CharWaiting();
    ADD_FAILURE() << "no error";
  } catch (const GameError& e) {
    EXPECT_EQ(e.number(), err::kCarrierLost);
  }
  ::close(sv[0]);
}

// ---------------------------------------------------------------------------
// Telnet on a handed socket.

// Everything waiting on `fd` now.
std::string Drain(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) break;
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

std::string Keys(FossilPort& port) {
  std::string keys;
  while (port.CharWaiting()) keys += port.ReadChar();
  return keys;
}

using namespace std::string_literals;
// The s suffix keeps the zero bytes. Built from a plain literal, the string would stop at the
// first zero and hold 8 bytes instead of 12.
const std::string kOffer = "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x00\xff\xfb\x00"s;

struct SocketLine {
  int sv[2] = {-1, -1};
  FakeClock clock;
  std::unique_ptr<FossilPort> port;
  SocketLine(bool is_socket, bool telnet) {
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    port = std::make_unique<FossilPort>(
        clock, std::make_unique<StdioFossil>(sv[0], sv[0], is_socket, telnet), 0);
  }
  ~SocketLine() {
    // The port goes first, while its descriptor is still open.
    port.reset();
    ::close(sv[0]);
    ::close(sv[1]);
  }
  void Type(std::string_view bytes) {
    ASSERT_EQ(::write(sv[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
};

TEST(StdioFossilTelnet, NegotiationNeverReachesTheGameAndIsAnsweredAtOnce) {
  SocketLine line(true, true);
  // The offer goes out before the game sends anything.
  EXPECT_EQ(Drain(line.sv[1]), kOffer);
  // The client's answers and its window size, split inside a command and
  // inside the subnegotiation.
  line.Type("\xff\xfd\x01\xff\xfd\x03\xff\xfb\x00\xff\xfd\x00\xff\xfb\x1f\xff\xfa\x1f\x00"s);
  EXPECT_EQ(Keys(*line.port), "");
  EXPECT_EQ(Drain(line.sv[1]), "\xff\xfe\x1f");  // only the refusal of NAWS
  // Finishes the subnegotiation the previous write left open, so the parser's state has to outlive
  // a read. The CR and zero byte after the q reach the game as a lone CR.
  line.Type("\x50\x00\x19\xff\xf0q\r\0"s);
  // A command cut after its first byte: it must be held back, not given to the game as a key,
  // until the next write completes it.
  line.Type("\xff");
  EXPECT_EQ(Keys(*line.port), "q\r");
  line.Type("\xfb\x18y\r\n"s);
  EXPECT_EQ(Keys(*line.port), "y\r");
  EXPECT_EQ(Drain(line.sv[1]), "\xff\xfe\x18");
  // Output: 0xFF doubled, the rest as it is, still one write per text.
  const int64_t before = dynamic_cast<StdioFossil&>(line.port->fossil()).writes();
  line.port->Send("\xdb\xff\xb3");
  EXPECT_EQ(Drain(line.sv[1]), "\xdb\xff\xff\xb3");
  EXPECT_EQ(dynamic_cast<StdioFossil&>(line.port->fossil()).writes(), before + 1);
}

// While the game pauses, the line is read: the client's requests and its
// are-you-there are answered then, not when the pause ends, and what the
// caller typed is kept for the next key wait. A hang-up in a pause is seen
// there: the pause is over for good, and the next output finds no carrier.
TEST(StdioFossilTelnet, APauseReadsTheLineAndAHangUpEndsIt) {
  SocketLine line(true, true);
  // Takes the opening offer off the line, so that the next Drain sees only what the pause sent.
  Drain(line.sv[1]);
  line.Type("\xff\xf6\xff\xfd\x1fx"s);  // AYT, DO NAWS, a key
  PauseSeconds(line.clock, 3);
  // The replies leave in the order of the requests, and the x typed after them stays queued for
  // Keys.
  EXPECT_EQ(Drain(line.sv[1]), std::string(Telnet::kAreYouThereAnswer) + "\xff\xfc\x1f");
  EXPECT_FALSE(line.clock.LineGone());
  EXPECT_EQ(Keys(*line.port), "x");
  ::shutdown(line.sv[1], SHUT_WR);
  PauseSeconds(line.clock, 4);
  EXPECT_TRUE(line.clock.LineGone());
  // Taken after the pause, whose own seconds count as sleep; any later growth would come from
  // polling for the carrier.
  const int64_t slept = line.clock.slept_ms();
  try {
    line.port->Send("anyone?");
    ADD_FAILURE() << "no error";
  } catch (const GameError& e) {
    EXPECT_EQ(e.number(), err::kCarrierLost);
  }
  EXPECT_EQ(line.clock.slept_ms(), slept) << "polls waited for a carrier that cannot come back";
}

TEST(StdioFossilTelnet, OnlyASocketAskedForItSpeaksTelnet) {
  for (const bool is_socket : {false, true}) {
    SCOPED_TRACE(is_socket ? "a socket without telnet" : "standard input and output");
    // The two flags are always opposite here, so neither round has both, and telnet needs both.
    // Command bytes then pass as plain keys and 0xFF goes out undoubled.
    SocketLine line(is_socket, !is_socket);
    EXPECT_EQ(Drain(line.sv[1]), "");  // no offer
    line.Type(std::string("\xff\xfb\x1fk", 4));
    EXPECT_EQ(Keys(*line.port), "\xff\xfb\x1fk");
    line.port->Send("\xff");
    EXPECT_EQ(Drain(line.sv[1]), "\xff");
  }
}

}  // namespace
}  // namespace tv
