// DOOR32.SYS: the call values, the connection handle and the local call.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/errors.h"
#include "door/dropfiles.h"
#include "door/port.h"
#include "support/dropfile_samples.h"
#include "support/line_world.h"

namespace tv {
namespace {

using test::Call;
using test::CallOf;
using test::CallValues;
using test::EditedFixture;
using test::LineWorld;

// CallValues has no room for the two values DOOR32.SYS sets besides the usual ones, so they travel
// beside it.
struct Door32Result {
  CallValues call;
  bool door32 = false;
  int handle = 0;
};

// Each call builds a new LineWorld, so nothing set by one row reaches the next. The port starts at
// a value that no row expects, which makes a reader that leaves it alone fail.
Door32Result Read(const std::string& data, const std::string& path = "/bbs/door32.sys") {
  LineWorld w;
  w.game.call.PortNumber = 5;  // the reader always sets port 0
  w.files.files[path] = data;
  ReadDoor32Sys(w.game.call, w.game.store, path);
  return {CallOf(w.game), w.game.call.Door32Call, w.game.call.Door32Handle};
}

TEST(Door32SysTest, SetsEveryCallValue) {
  struct Case {
    const char* what;
    std::string data;
    CallValues want;
    int handle;
  };
  // Edits are keyed by line number, counted from 1. The default count of -1 keeps the whole
  // fixture, and a positive one cuts it to that many lines.
  const auto door32 = [](std::map<int, std::string> edits, int count = -1, bool final_eol = true) {
    return EditedFixture("DOOR32.SYS", edits, "\n", count, final_eol);
  };
  // Name, port 0 and local display -1 stay fixed, so a row states just the rate, minutes and mode
  // it is about.
  const auto alice = [](const std::string& rate, int minutes, int mode) {
    return Call("Alice Thorne", "Alice", rate, 0, minutes, mode, -1);
  };
  const std::vector<Case> cases = {
      {"telnet, ANSI", door32({}), alice("38400", 45, 1), 7},
      {"emulation 0 is plain text", door32({{10, "0"}}), alice("38400", 45, 0), 7},
      {"emulation 2 is AVATAR", door32({{10, "2"}}), alice("38400", 45, 2), 7},
      {"emulation 3 (RIP) speaks ANSI", door32({{10, "3"}}), alice("38400", 45, 1), 7},
      {"emulation 4 (MaxGfx) speaks ANSI", door32({{10, "4"}}), alice("38400", 45, 1), 7},
      {"an empty real name takes the handle", door32({{6, ""}}),
       Call("Ally", "Ally", "38400", 0, 45, 1, -1), 7},
      {"minutes above 32767", door32({{9, "40000"}}), alice("38400", 32767, 1), 7},
      {"nine lines: no emulation", door32({}, 9, false), alice("38400", 45, 0), 7},
      {"comm type 0 with rate 0 is local", door32({{1, "0"}, {2, "0"}, {3, "0"}}),
       alice("LOCAL", 45, 1), 0},
      {"comm type 0 with a rate is standard I/O", door32({{1, "0"}, {3, "67600"}}),
       alice("67600", 45, 1), 7},
      {"a handle that is not a number", door32({{2, "none"}}), alice("38400", 45, 1), -1},
      {"an empty handle", door32({{2, ""}}), alice("38400", 45, 1), -1},
      {"an ESC byte in the name", door32({{6, "ALICE\x1bTHORNE"}}), alice("38400", 45, 1), 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Door32Result r = Read(c.data);
    EXPECT_EQ(r.call, c.want);
    // The flag is set for local and unreadable handles too, so it tells which file was read and
    // not whether there is a socket.
    EXPECT_TRUE(r.door32);
    EXPECT_EQ(r.handle, c.handle);
  }
}

// Line 2 on real sockets: a connected stream socket is the caller's; a
// socket of another kind is set aside with a note, and the door plays over
// standard input and output as for a missing one.
TEST(Door32SysTest, OnlyAConnectedStreamSocketIsTakenForTheCaller) {
  struct {
    const char* what;
    int domain, type;
    bool listen;
    const char* note;  // nullptr: none
  } cases[] = {
      {"a stream socket pair", AF_UNIX, SOCK_STREAM, false, nullptr},
      {"a listening TCP socket", AF_INET, SOCK_STREAM, true,
       "is a listening socket, not a caller's"},
      {"an unconnected UDP socket", AF_INET, SOCK_DGRAM, false, "is a UDP (datagram) socket, not"},
      {"a file descriptor that is no socket", -1, 0, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int fds[2] = {-1, -1};
    // The domain picks how the descriptor is made: a connected pair, a single internet socket, or
    // a plain file for -1.
    if (c.domain == AF_UNIX) {
      ASSERT_EQ(::socketpair(AF_UNIX, c.type | SOCK_CLOEXEC, 0, fds), 0);
    } else if (c.domain == AF_INET) {
      fds[0] = ::socket(AF_INET, c.type | SOCK_CLOEXEC, 0);
      if (c.listen) {
        // No bind comes first, since Linux gives an unbound TCP socket a free port at listen. The
        // test therefore needs no fixed port.
        ASSERT_EQ(::listen(fds[0], 1), 0);
      }
    } else {
      fds[0] = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    }
    LineWorld w;
    w.files.files["/bbs/door32.sys"] = EditedFixture("DOOR32.SYS", {{2, std::to_string(fds[0])}});
    w.files.files["doorctrl.ini"] = "";
    ReadDoor32Sys(w.game.call, w.game.store, "/bbs/door32.sys");
    OpenPort(w.game.call, w.game.line, w.game.store, "doorctrl.ini");
    // A log that was never written counts as an empty one, so rows without a note can compare with
    // "".
    const std::string log = w.files.files.count("tverror.log") ? w.files.files["tverror.log"] : "";
    if (c.note) {
      EXPECT_NE(log.find("The drop file's descriptor " + std::to_string(fds[0]) + " " + c.note),
                std::string::npos)
          << log;
      EXPECT_NE(log.find("so the door plays over standard input and output\r\n"),
                std::string::npos);
    } else {
      EXPECT_EQ(log, "");
    }
    // This holds for all four rows, taken or set aside, so it is the log that tells them apart.
    EXPECT_TRUE(w.game.line.UsesFossil());
    // The port comes off the line before the descriptors are closed, because the next row may be
    // given the same numbers again.
    w.game.line.SetPort(nullptr);
    // Slots that were not filled still hold -1 and are passed over.
    for (const int fd : fds)
      if (fd >= 0) ::close(fd);
  }
}

TEST(Door32SysTest, MissingFileIsLoggedByName) {
  LineWorld w;
  // The folder exists and the file does not, so the failure is about the file itself.
  w.files.dirs.insert("/bbs");
  w.game.trap.marks.StepNumber = 20;
  // The visit's log entry for it: trapped_failures_test.
  EXPECT_EQ(test::FailureOf([&] { ReadDoor32Sys(w.game.call, w.game.store, "/bbs/door32.sys"); }),
            err::kFileNotFound);
  EXPECT_EQ(w.game.trap.marks.LastFileName, "/bbs/door32.sys");
}

TEST(Door32SysTest, RealFiles) {
  const std::string dir = "/work/shared/dropfiles/";
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no sample folder";
  struct Case {
    const char* file;
    CallValues want;
    int handle;
  };
  // Handle 0 occurs both with comm type 0 and with comm type 2, and it is kept as 0 in both. The
  // first two samples also end without a final newline.
  const std::vector<Case> cases = {
      {"door32.sys--talisman-v0.37-dev--commtype2-handle8--no-final-newline.sys",
       Call("Mason Green", "Mason", "38400", 0, 90, 1, -1), 8},
      {"door32.sys--talisman-v0.51-dev--commtype0-local--no-final-newline.sys",
       Call("Robbie Whiting", "Robbie", "67600", 0, 90, 1, -1), 0},
      {"door32.sys--usurper-test-fixture--commtype2-handle0.sys",
       Call("Jason Test", "Jason", "115200", 0, 60, 1, -1), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The sample is read from the real disk here and then served from the in-memory files under
    // the same path.
    const Door32Result r = Read(test::ReadHostFile(dir + c.file), dir + c.file);
    EXPECT_EQ(r.call, c.want);
    EXPECT_TRUE(r.door32);
    EXPECT_EQ(r.handle, c.handle);
  }
}

}  // namespace
}  // namespace tv
