// --utf8: the caller's output as UTF-8, with AVATAR code arguments left
// alone, through the output filter and through both drivers.
#include "platform/utf8_out.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "base/cp437.h"
#include "door/fossil_port.h"
#include "fakes/fake_clock.h"
#include "platform/fossil.h"
#include "platform/local_render.h"
#include "platform/serial_port.h"
#include "support/assets.h"

namespace tv {
namespace {

using test::Asset;

using namespace std::string_literals;

std::string Convert(bool avatar, std::string_view in) {
  Utf8Output f(avatar);
  std::string out;
  f.Convert(in, out);
  return out;
}

// UTF-8 read back as CP437; "?" for anything that is not a CP437 character.
std::string BackToCp437(std::string_view utf8) {
  static const auto table = [] {
    std::map<std::string, char> t;
    for (int b = 0x80; b <= 0xFF; ++b)
      t[std::string(Cp437ToUtf8(static_cast<unsigned char>(b)))] = static_cast<char>(b);
    return t;
  }();
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (len == 1) {
      out += utf8[i++];
      continue;
    }
    const auto it = table.find(std::string(utf8.substr(i, len)));
    out += it == table.end() ? '?' : it->second;
    i += len;
  }
  return out;
}

TEST(Utf8Output, TextBecomesUtf8AndAvatarArgumentsKeepTheirValues) {
  const std::string box = "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97";  // the CP437 C9 CD BB
  const struct {
    bool avatar;
    std::string in, want;
  } cases[] = {
      {false, "\x1b[1;37;40m\xc9\xcd\xbb\x1b[2J", "\x1b[1;37;40m" + box + "\x1b[2J"},
      {false, "Plain\r\n\x16\x19\x7f", "Plain\r\n\x16\x19\x7f"},  // ANSI: control bytes as they are
      {false, "\x82\xff", "\xc3\xa9\xc2\xa0"},
      {true, "\x16\x01\x9f\xc9\xcd\xbb", "\x16\x01\x9f" + box},  // a blinking colour
      {true, "\x16\x01\xdb\x16\x02", "\x16\x01\xdb\x16\x02"},
      {true, "\x16\x08\x0c\x28\xb3", "\x16\x08\x0c\x28\xe2\x94\x82"},
      {true, "\x16\x08\x08\x19\x20\x16\x04", "\x16\x08\x08\x19\x20\x16\x04"},  // row 9, column 26
      {true, "\x16\x08\x16\x19\xb0", "\x16\x08\x16\x19\xe2\x96\x91"},
      {true, "\x16\x03\x16\x07\x0c\xb1", "\x16\x03\x16\x07\x0c\xe2\x96\x92"},
      {true, "\x19x\x03\x19\x16\x02", "\x19x\x03\x19\x16\x02"},          // ASCII repeats stay codes
      {true, "\x19\xc4\x03|", "\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80|"},  // CP437 ones are sent out
      {true, "\x19\xc4\x00|\x19\xdb\x80"s,
       "|" +
           [] {
             std::string s;
             for (int i = 0; i < 128; ++i) s += "\xe2\x96\x88";
             return s;
           }()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Convert(c.avatar, c.in), c.want) << testing::PrintToString(c.in);
    // Split anywhere between two pieces: the same bytes.
    for (size_t cut = 0; cut <= c.in.size(); ++cut) {
      Utf8Output f(c.avatar);
      std::string out;
      f.Convert(std::string_view(c.in).substr(0, cut), out);
      f.Convert(std::string_view(c.in).substr(cut), out);
      EXPECT_EQ(out, c.want) << testing::PrintToString(c.in) << " cut at " << cut;
    }
  }
}

TEST(Utf8Output, TheGamesScreensShowTheSameOnceReadBack) {
  for (const char* name :
       {"tvlogo.scn", "tvmenu.scn", "tvtrack.scn", "tvlogo.avt", "tvmenu.avt", "tvtrack.avt"}) {
    SCOPED_TRACE(name);
    const std::string screen = Asset(name);
    ASSERT_FALSE(screen.empty());
    const bool avatar = std::string(name).ends_with(".avt");
    // Sent in pieces, as the game sends a screen file line by line.
    Utf8Output f(avatar);
    std::string utf8;
    for (size_t i = 0; i < screen.size(); i += 37) f.Convert(screen.substr(i, 37), utf8);
    for (unsigned char c : utf8) {
      ASSERT_NE(c, 0xFF);
    }
    const std::string back = BackToCp437(utf8);
    // Every character came back (none turned into "?").
    EXPECT_EQ(std::count(back.begin(), back.end(), '?'),
              std::count(screen.begin(), screen.end(), '?'));
    if (!avatar) {
      EXPECT_EQ(back, screen);
    }
    // Rendered for a terminal, the screens are the same.
    EXPECT_EQ(LocalRenderer(false).Render(back), LocalRenderer(false).Render(screen));
  }
}

// ---------------------------------------------------------------------------
// The drivers.

// What has arrived on `fd`; a pty passes bytes on a moment later than a
// socket, so it is given `quiet_ms` to settle.
std::string Drain(int fd, int quiet_ms = 0) {
  std::string out;
  char buf[4096];
  pollfd p{fd, POLLIN, 0};
  while (::poll(&p, 1, quiet_ms) > 0) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

TEST(Utf8Output, TheFossilEmulationSendsUtf8AndReadsItBack) {
  for (const bool telnet : {false, true}) {
    SCOPED_TRACE(telnet ? "telnet socket" : "socket");
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    FakeClock clock;
    FossilPort port(clock, std::make_unique<StdioFossil>(sv[0], sv[0], true, telnet), 0);
    Drain(sv[1]);  // the telnet offer
    port.Send("\xdb\xff");
    EXPECT_EQ(Drain(sv[1]), "\xdb\xff"s + (telnet ? "\xff" : ""));  // raw until switched on
    port.fossil().SetUtf8Output(true);
    port.Send("\x16\x01");  // a code split between two texts
    port.Send("\x9f\xdb\xff");
    port.SendFileLine("\x19\xc4\x02");
    port.Send("");
    EXPECT_EQ(Drain(sv[1]), "\x16\x01\x9f\xe2\x96\x88\xc2\xa0\xe2\x94\x80\xe2\x94\x80\r\n");
    port.fossil().SetUtf8Output(false);  // the caller chose ANSI
    port.Send("\x19\xc4\x02");
    EXPECT_EQ(Drain(sv[1]), "\x19\xe2\x94\x80\x02");  // no repeat code in ANSI
    ASSERT_EQ(::write(sv[1], "\xc3\xa9q", 3), 3);     // é typed on a UTF-8 terminal
    std::string keys;
    while (port.CharWaiting()) keys += port.ReadKey();
    EXPECT_EQ(keys, "\x82q");
    ::close(sv[1]);
    ::close(sv[0]);
  }
}

TEST(Utf8Output, TheSerialDriverSendsUtf8) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  FakeClock clock;
  auto port = SerialPort::Open(clock, ::ptsname(master), ParseDescriptor("COM1: 38400,N,8,1"));
  port->Send("\xb3");
  EXPECT_EQ(Drain(master, 200), "\xb3");
  port->SetUtf8Output(true);
  port->Send("\x16\x08\x05");                  // row 5...
  port->SendFileLine("\xb3\x19\xb3\x01\xba");  // ...column 0xB3 (not a character)
  EXPECT_EQ(Drain(master, 200), "\x16\x08\x05\xb3\xe2\x94\x82\xe2\x95\x91\r\n");
  port->Close();
  ::close(master);
}

}  // namespace
}  // namespace tv
