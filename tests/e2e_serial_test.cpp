// The internal driver through the real program: a pseudo-terminal pair made
// by socat stands in for a null-modem serial line, named by the address of
// the port's section.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/e2e.h"
#include "support/screen_model.h"

namespace tv::test {
namespace {

// Two linked ptys: the door opens `door`, the test is the caller on `caller`.
class SerialLine {
 public:
  // Forks socat, waits for both links to appear, then opens the caller's end. A failure at any
  // step leaves fd_ at -1, so a test checks ok() before it sends or waits.
  explicit SerialLine(const GameDir& dir)
      : door(dir.Path("ttydoor")), caller(dir.Path("ttycaller")) {
    pid_ = ::fork();
    if (pid_ == 0) {
      const int devnull = ::open("/dev/null", O_RDWR);
      ::dup2(devnull, 0);
      ::dup2(devnull, 1);
      ::dup2(devnull, 2);
      // Raw mode without echo carries bytes unchanged both ways; otherwise a pty would send back
      // what is written to it and translate line ends.
      const std::string a = "pty,raw,echo=0,link=" + door;
      const std::string b = "pty,raw,echo=0,link=" + caller;
      ::execlp("socat", "socat", a.c_str(), b.c_str(), static_cast<char*>(nullptr));
      // Reached only when exec fails. _exit skips the exit handlers and stdio buffers the child
      // copied from the test process.
      _exit(127);
    }
    // socat makes the links some time after the fork, so both are polled for: 200 tries 20 ms
    // apart, about 4 s at most.
    struct stat st {};
    for (int i = 0; i < 200 && (::stat(door.c_str(), &st) != 0 || ::stat(caller.c_str(), &st) != 0);
         ++i)
      ::usleep(20000);
    // O_NOCTTY keeps the pty from becoming the test's own controlling terminal.
    fd_ = ::open(caller.c_str(), O_RDWR | O_NOCTTY);
  }
  ~SerialLine() {
    if (fd_ >= 0) ::close(fd_);
    // The guard matters after a failed fork: kill with -1 would signal every process the user may
    // signal. The wait reaps the child.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool ok() const { return fd_ >= 0; }
  void Send(const std::string& bytes) {
    if (::write(fd_, bytes.data(), bytes.size()) < 0) ADD_FAILURE() << "write to the line";
  }
  // Each round counts as 50 ms even when data cuts the poll short, so the default is 200 rounds
  // and 10 s is the upper bound.
  bool WaitForScreen(const std::string& text, int timeout_ms = 10000) {
    for (int waited = 0; waited < timeout_ms; waited += 50) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) > 0) {
        char buf[4096];
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n > 0) received.append(buf, static_cast<size_t>(n));
      }
      // Replaying everything received into a fresh model finds text that was split between reads
      // or placed by cursor moves.
      ScreenModel screen;
      screen.Feed(received);
      if (screen.Contains(text)) return true;
    }
    return false;
  }

  const std::string door, caller;
  std::string received;

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
};

class SerialEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_FAKETIME();
    dir_.PrepareTestGame();
    dir_.WriteSetupDueOn23rd();
    dir_.Write("door.sys", DoorSysFor("JIM BOND", 60, "GR", "COM2:", "19200"));
  }
  // Call this once the line exists and before the door starts. The com number matches the COM2:
  // that SetUp puts in door.sys.
  void Section(const std::string& device, const std::string& dte) {
    dir_.Write("doorctrl.ini",
               "com=2\r\naddress=" + device + "\r\nirq=3\r\ndte=" + dte +
                   "\r\ncomdriver=internal\r\ninitfossil=false\r\nflowcontrol=xonxoff\r\n");
  }
  RemoteCall::Options Options() { return VisitOptions(dir_, "door.sys"); }
  GameDir dir_;
};

TEST_F(SerialEndToEnd, PlaysOverANullModemLine) {
  SerialLine line(dir_);
  ASSERT_TRUE(line.ok()) << "socat made no pty pair";
  Section(line.door, "null modem");
  RemoteCall c(Options());
  ASSERT_TRUE(line.WaitForScreen("Press a key...")) << c.Stderr() << dir_.Read("tverror.log");
  line.Send(" ");
  ASSERT_TRUE(line.WaitForScreen("Main Menu"));
  line.Send("q");
  ASSERT_TRUE(line.WaitForScreen("You want to quit? (y/N)"));
  line.Send("y");
  ASSERT_TRUE(line.WaitForScreen("Returning you back to the board, please wait..."));
  EXPECT_EQ(c.WaitExit(), 0);
  EXPECT_TRUE(c.Received().empty()) << "the standard output is not the line";
  EXPECT_FALSE(dir_.Exists("tverror.log")) << dir_.Read("tverror.log");
}

TEST_F(SerialEndToEnd, WatchedModemLinesThatCannotBeReadTimeOut) {
  SerialLine line(dir_);
  ASSERT_TRUE(line.ok()) << "socat made no pty pair";
  Section(line.door, "connect rate");
  RemoteCall c(Options());
  // The time-out is logged, yet the door still exits with status 0.
  EXPECT_EQ(c.WaitExit(15000), 0);
  const std::string log = dir_.Read("tverror.log");
  EXPECT_NE(log.find("Device timeout (possible carrier lost) error # 24"), std::string::npos)
      << log;
  EXPECT_NE(log.find("Port: 2  Baud: 19200   Port Control: Basic Driver"), std::string::npos)
      << log;
  EXPECT_TRUE(line.received.empty());
}

}  // namespace
}  // namespace tv::test
