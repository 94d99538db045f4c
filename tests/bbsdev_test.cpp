// BBSDEV.DRP: the call values from its nineteen lines, and the values the
// door refuses with their reasons.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "base/errors.h"
#include "base/text.h"
#include "door/dropfiles.h"
#include "support/dropfile_samples.h"
#include "support/line_world.h"

namespace tv {
namespace {

using test::Call;
using test::CallOf;
using test::CallValues;
using test::LineWorld;

// A file as the format describes it, with some lines changed.
std::string Sample(const std::map<int, std::string>& changed = {}, int lines = 19,
                   const char* end = "\r\n") {
  const char* base[19] = {"1.0",
                          "socket",
                          "7",
                          "Ada Lovelace",
                          "user-8f3a",
                          "80",
                          "24",
                          "Y",
                          "N",
                          "1.319",
                          "2026-12-26T23:30:00Z",
                          "UTF-8",
                          "en-US",
                          "ENiGMA 0.2",
                          "Test BBS",
                          "Sysop Sam",
                          "20",
                          "3",
                          "N"};
  std::string out;
  for (int i = 1; i <= lines; ++i) {
    auto it = changed.find(i);
    out += (it == changed.end() ? std::string(base[i - 1]) : it->second) + end;
  }
  return out;
}

struct Read {
  CallValues call;
  bool utf8 = false, door32 = false;
  int handle = 0, comm_type = 0;
};

Read ReadBbsdev(const std::string& data) {
  LineWorld w;
  w.files.files["/run/node3/BBSDEV.DRP"] = data;
  ReadBbsdevDrp(w.game.call, w.game.store, "/run/node3/BBSDEV.DRP");
  return {CallOf(w.game), w.game.call.Utf8, w.game.call.Door32Call, w.game.call.Door32Handle,
          w.game.call.Door32CommType};
}

TEST(BbsdevDrp, TakesTheCallFromItsLines) {
  struct Case {
    const char* what;
    std::string data;
    CallValues want;
    bool utf8, door32;
    int handle;
  };
  const CallValues ada = Call("Ada Lovelace", "Ada", "38400", 0, 60, 1, -1);
  CallValues local = Call("Ada Lovelace", "Ada", "LOCAL", 0, 60, 1, -1);
  CallValues plain = ada;
  plain.mode = TerminalKind::kNotChosen;  // no ANSI: the start-up asks
  CallValues shown_by_bbs = ada;
  shown_by_bbs.local = 0;
  const Case cases[] = {
      {"a socket, UTF-8", Sample(), ada, true, true, 7},
      {"LF line ends", Sample({}, 19, "\n"), ada, true, true, 7},
      {"standard I/O", Sample({{2, "stdio"}, {3, ""}}), ada, true, true, -1},
      {"local, CP437", Sample({{2, "Local"}, {3, ""}, {12, "IBM437"}}), local, false, false, 0},
      {"the charset in any case", Sample({{12, "utf8"}}), ada, true, true, 7},
      {"ASCII", Sample({{12, "us-ascii"}}), ada, false, true, 7},
      {"no ANSI", Sample({{8, "N"}}), plain, true, true, 7},
      {"the BBS shows the session", Sample({{19, "Y"}}), shown_by_bbs, true, true, 7},
      {"extra lines", Sample() + "later\r\n", ada, true, true, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Read r = ReadBbsdev(c.data);
    EXPECT_EQ(r.call, c.want);
    EXPECT_EQ(r.utf8, c.utf8);
    EXPECT_EQ(r.door32, c.door32);
    if (c.door32) {
      EXPECT_EQ(r.handle, c.handle);
      EXPECT_EQ(r.comm_type, c.handle >= 0 ? 2 : 0);
    }
  }
}

TEST(BbsdevDrp, RefusesWhatItCannotUseAndSaysWhy) {
  struct Case {
    std::string data;
    int error;
    const char* reason;
  };
  const Case cases[] = {
      {Sample({}, 18), err::kInputPastEnd, ""},  // no note: the usual failure
      {Sample({{1, "2.0"}}), err::kBadFileNameOrNumber, "line 1: format version \"2.0\""},
      {Sample({{2, "serial"}, {3, "/dev/ttyS0,38400"}}), err::kBadFileNameOrNumber,
       "line 2: the door plays over local, stdio or socket connections, not \"serial\""},
      {Sample({{2, "fossil"}}), err::kBadFileNameOrNumber, "line 2:"},
      {Sample({{3, "seven"}}), err::kBadFileNameOrNumber, "line 3: no socket descriptor number"},
      {Sample({{12, "KOI8-R"}}), err::kBadFileNameOrNumber,
       "line 12: unknown character encoding \"KOI8-R\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    LineWorld w;
    w.files.dirs.insert("/run/node3");
    w.files.files["/run/node3/BBSDEV.DRP"] = c.data;
    w.game.trap.marks.StepNumber = 20;
    // The visit's log entry for it: trapped_failures_test.
    EXPECT_EQ(
        test::FailureOf([&] { ReadBbsdevDrp(w.game.call, w.game.store, "/run/node3/BBSDEV.DRP"); }),
        c.error);
    EXPECT_EQ(w.game.trap.marks.StepNumber, 20);
    const std::string& log = w.files.files["tverror.log"];
    // The sysop learns which line, and why.
    const size_t note = log.find(std::string("/run/node3/BBSDEV.DRP line"));
    if (*c.reason == '\0')
      EXPECT_EQ(note, std::string::npos) << log;
    else
      EXPECT_NE(log.find(std::string("/run/node3/BBSDEV.DRP ") + c.reason), std::string::npos)
          << log;
  }
}

TEST(BbsdevDrp, IsOneRowOfTheDropFileTable) {
  LineWorld w;
  w.files.files["/run/node3/bbsdev.drp"] = Sample();
  EXPECT_TRUE(NamesDropFile("/run/node3/bbsdev.drp"));
  EXPECT_TRUE(ReadDropFiles(w.game.call, w.game.store, "/run/node3/bbsdev.drp"));
  EXPECT_EQ(TrimRight(w.game.call.CallerName), "Ada Lovelace");
  EXPECT_TRUE(w.game.call.Utf8);
}

}  // namespace
}  // namespace tv
