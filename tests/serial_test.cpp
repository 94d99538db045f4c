/*
 * Tests the internal serial driver from its descriptor string up to a line in use. The first tests
 * call the descriptor and device-path functions directly. The InternalDriver tests put a
 * doorctrl.ini section into the fake files of a LineWorld, clear the line's port and let OpenPort
 * open the device, so a port found afterwards is one that OpenPort made. Where a live device is
 * needed, a pseudo-terminal serves: the door holds the slave while the test reads and writes the
 * master.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>

#include "base/errors.h"
#include "door/port.h"
#include "platform/serial_port.h"
#include "support/line_world.h"

namespace tv {
namespace {

using test::FailureOf;

TEST(ParseDescriptor, ReadsTheOptionsTheGameBuilds) {
  const SerialOptions o = ParseDescriptor("COM4: 57600,N,8,1,CS3000,DS0,CD0,DT,IR7,FE");
  EXPECT_EQ(o.com, 4);
  EXPECT_EQ(o.rate, "57600");
  EXPECT_EQ(o.cs_ms, 3000);
  EXPECT_EQ(o.ds_ms, 0);
  EXPECT_EQ(o.cd_ms, 0);
  EXPECT_TRUE(o.keep_dtr);
  EXPECT_EQ(o.irq, 7);
  EXPECT_TRUE(o.fifo);
  // Without DT the keep_dtr flag must stay false, and the DS and CD times must not be mixed up
  // with CS, which is 0 here.
  const SerialOptions m = ParseDescriptor("COM2: 38400,N,8,1,CS0,DS3000,CD3000,FE");
  EXPECT_EQ(m.ds_ms, 3000);
  EXPECT_EQ(m.cd_ms, 3000);
  EXPECT_FALSE(m.keep_dtr);
}

TEST(ParseDescriptor, AnOptionTheDriverDoesNotKnowIsError64) {
  // Each string breaks one thing: an unknown option XX, parity Q, a device other than COM, a
  // missing colon, and a CS time that is no number.
  for (const char* d : {"COM1: 2400,N,8,1,CS0,XX,DT", "COM1: 2400,Q,8,1", "LPT1: 2400,N,8,1",
                        "COM1 2400,N,8,1", "COM1: 2400,N,8,1,CSx"})
    EXPECT_EQ(FailureOf([&] { ParseDescriptor(d); }), err::kBadFileName) << d;
}

TEST(SerialDevicePath, ComNIsTtySUnlessTheAddressIsAPath) {
  // The COM number counts from 1 and ttyS from 0, so COM3 is ttyS2. A hexadecimal or empty address
  // leaves that mapping alone.
  EXPECT_EQ(SerialDevicePath(1, "3f8"), "/dev/ttyS0");
  EXPECT_EQ(SerialDevicePath(3, ""), "/dev/ttyS2");
  EXPECT_EQ(SerialDevicePath(2, "/dev/ttyUSB0"), "/dev/ttyUSB0");
}

// A pseudo-terminal pair: the door opens the slave as its serial device.
struct Pty {
  int master = -1;
  std::string slave;
  Pty() {
    // O_NOCTTY keeps the pair from becoming the test process's controlling terminal.
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    EXPECT_EQ(::grantpt(master), 0);
    EXPECT_EQ(::unlockpt(master), 0);
    // ptsname may reuse its buffer on the next call, so the name is copied into a string.
    slave = ::ptsname(master);
  }
  ~Pty() { ::close(master); }
  std::string Read() {
    std::string out;
    char buf[256];
    pollfd p{master, POLLIN, 0};
    // Collects until the line has been silent for 200 ms, so text sent in several writes arrives
    // whole.
    while (::poll(&p, 1, 200) > 0) {
      const ssize_t n = ::read(master, buf, sizeof buf);
      // On Linux a closed slave makes poll report a hang-up while read fails; without this exit
      // the loop would spin.
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }
};

std::string Section(const std::string& com, const std::string& address, const std::string& dte,
                    const std::string& flow) {
  return "com=" + com + "\r\naddress=" + address + "\r\nirq=4\r\ndte=" + dte +
         "\r\ncomdriver=internal\r\ninitfossil=false\r\nflowcontrol=" + flow + "\r\n";
}

TEST(InternalDriver, ANullModemLineCarriesTheCall) {
  Pty pty;
  test::LineWorld w;
  w.MakeRemote();
  w.game.line.SetPort(nullptr);
  w.port = nullptr;
  // Counts from 0 before OpenPort: 0 goes with com=1 here.
  w.game.call.PortNumber = 0;
  w.files.files["doorctrl.ini"] = Section("1", pty.slave, "null modem", "xonxoff");
  OpenPort(w.game.call, w.game.line, w.game.store, "doorctrl.ini");
  ASSERT_NE(w.game.line.port(), nullptr);
  EXPECT_EQ(w.game.line.UsesFossil(), 0);
  EXPECT_EQ(w.game.call.PortNumber, 1);  // the COM number from here on
  w.game.line.port()->Send("Main Menu");
  w.game.line.port()->SendFileLine("line");
  // Only SendFileLine adds CR LF. A second CR would show that the terminal still translates
  // output.
  EXPECT_EQ(pty.Read(), "Main Menuline\r\n");
  EXPECT_FALSE(w.game.line.port()->CharWaiting());
  ASSERT_EQ(::write(pty.master, "b", 1), 1);
  // The byte crosses the pair in its own time, so the test waits on WaitFd before asking
  // CharWaiting.
  pollfd p{w.game.line.port()->WaitFd(), POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 2000), 1);
  EXPECT_TRUE(w.game.line.port()->CharWaiting());
  EXPECT_EQ(w.game.line.port()->ReadChar(), 'b');
  w.game.line.port()->Close();
}

TEST(InternalDriver, WatchedModemLinesOnADeviceThatCannotReportThemTimeOut) {
  struct Case {
    const char* name;
    std::string dte, flow;
  };
  // A pty has no modem lines: carrier and data-set-ready fail at opening,
  // clear-to-send at the first text sent.
  const Case cases[] = {{"carrier and DSR", "connect rate", "xonxoff"},
                        {"clear-to-send", "null modem", "cts"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pty pty;
    test::LineWorld w;
    w.MakeRemote();
    w.game.line.SetPort(nullptr);
    w.game.call.PortNumber = 1;
    w.files.files["doorctrl.ini"] = Section("2", pty.slave, c.dte, c.flow);
    const int64_t before = w.clock.MonotonicMs();
    const int e = FailureOf([&] {
      OpenPort(w.game.call, w.game.line, w.game.store, "doorctrl.ini");
      w.game.line.port()->Send("x");
    });
    EXPECT_EQ(e, err::kDeviceTimeout);
    // Exactly one wait of 3000 ms on the world's clock: carrier and data-set-ready together must
    // not cost two.
    EXPECT_EQ(w.clock.MonotonicMs() - before, 3000);
  }
}

TEST(InternalDriver, AnEmptyAddressTableEntryTakesTheConfiguredAddress) {
  BiosPortTable& table = BiosPortTable::Instance();
  // The table is shared by the whole process, so it is saved here and put back after the loop.
  const BiosPortTable saved = table;
  struct Case {
    std::string address;
    uint16_t entry;
  };
  for (const Case& c : {Case{"3e8", 0x3E8}, Case{"zz", 0}}) {
    // Entry 2 belongs to COM3. It is emptied for each case, because the first one leaves 0x3E8 in
    // it.
    table.entry[2] = 0;
    test::LineWorld w;
    w.MakeRemote();
    w.game.line.SetPort(nullptr);
    w.game.call.PortNumber = 2;
    w.files.files["doorctrl.ini"] = Section("3", c.address, "null modem", "xonxoff");
    // The error is checked only for the zero entry; with an address the outcome depends on the
    // machine's own serial devices.
    const int e =
        FailureOf([&] { OpenPort(w.game.call, w.game.line, w.game.store, "doorctrl.ini"); });
    EXPECT_EQ(table.entry[2], c.entry) << c.address;
    EXPECT_EQ(w.game.call.PortNumber, 3) << "the log shows the COM number";
    // No address at all: the device is unavailable before anything is opened.
    if (c.entry == 0) {
      EXPECT_EQ(e, err::kDeviceUnavailable);
    }
  }
  table = saved;
}

TEST(InternalDriver, AMissingDeviceIsUnavailable) {
  test::LineWorld w;
  w.MakeRemote();
  w.game.line.SetPort(nullptr);
  w.game.call.PortNumber = 0;
  w.files.files["doorctrl.ini"] = Section("1", "/nonexistent/ttyX", "null modem", "xonxoff");
  EXPECT_EQ(FailureOf([&] { OpenPort(w.game.call, w.game.line, w.game.store, "doorctrl.ini"); }),
            err::kDeviceUnavailable);
}

}  // namespace
}  // namespace tv
