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
  // Line i of the file is base[i - 1]. The tests below lean on these values: a socket on
  // descriptor 7, an 80 by 24 screen, ANSI, UTF-8 and a log-off time days after the fake clock.
  // Changing one here moves the expected values of many cases.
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
  // A count below 19 cuts the file short, as the 18-line case does. More than 19 would read past
  // base unless the extra lines stand in changed; a case that needs extra lines appends them to
  // the result instead.
  for (int i = 1; i <= lines; ++i) {
    auto it = changed.find(i);
    out += (it == changed.end() ? std::string(base[i - 1]) : it->second) + end;
  }
  return out;
}

// What one read left in the call: the values compared as a whole, and beside them the encoding and
// connection fields that each case checks on its own.
struct Read {
  CallValues call;
  bool utf8 = false, door32 = false;
  int handle = 0, comm_type = 0;
};

// Each read gets a new LineWorld, so no value from an earlier case can make a later one pass. The
// fields are copied out before that world goes away.
Read ReadBbsdev(const std::string& data) {
  LineWorld w;
  w.files.files["/run/node3/BBSDEV.DRP"] = data;
  ReadBbsdevDrp(w.game.call, w.game.store, "/run/node3/BBSDEV.DRP");
  return {CallOf(w.game), w.game.call.Utf8, w.game.call.Door32Call, w.game.call.Door32Handle,
          w.game.call.Door32CommType};
}

// Each case changes as little of the sample as it can, so a failure points at the line that was
// changed.
TEST(BbsdevDrp, TakesTheCallFromItsLines) {
  struct Case {
    const char* what;
    std::string data;
    CallValues want;
    bool utf8, door32;
    // Compared only when door32 is true; the 0 in the local case is a filler.
    int handle;
  };
  // The sample's log-off time is days away, yet 60 minutes are expected: a distant log-off does
  // not lengthen the call.
  const CallValues ada = Call("Ada Lovelace", "Ada", "38400", 0, 60, 1, -1);
  CallValues local = Call("Ada Lovelace", "Ada", "LOCAL", 0, 60, 1, -1);
  CallValues plain = ada;
  plain.mode = TerminalKind::kNotChosen;  // no ANSI: the start-up asks
  CallValues shown_by_bbs = ada;
  shown_by_bbs.local = 0;
  // Standard I/O still counts as a Door32 call, with -1 for the missing socket; only the local
  // connection clears the flag. US-ASCII and CP437 both give utf8 false here, and the encoding
  // test below tells them apart. A twentieth line changes nothing.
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
      // The type follows from the handle: socket 7 wants type 2, and standard I/O with handle -1
      // wants type 0.
      EXPECT_EQ(r.comm_type, c.handle >= 0 ? 2 : 0);
    }
  }
}

// A refusal has two sides, checked together: the error number the reader fails with, and the note
// in tverror.log that names the file, the line and the cause. A file that merely ends too soon
// gives the error without a note.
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
      {Sample({{6, "wide"}}), err::kBadFileNameOrNumber,
       "line 6: screen size \"wide\" is not a number"},
      {Sample({{6, "40"}}), err::kBadFileNameOrNumber,
       "line 6: the screen has 40 columns; the game's screens are 80 by 24"},
      {Sample({{7, "20"}}), err::kBadFileNameOrNumber,
       "line 7: the screen has 20 rows; the game's screens are 80 by 24"},
      {Sample({{11, "tomorrow"}}), err::kBadFileNameOrNumber,
       "line 11: log-off time \"tomorrow\" is not an RFC 3339 time"},
      {Sample({{11, "2026-12-22 12:25:00"}}), err::kBadFileNameOrNumber, "line 11: log-off time"},
      {Sample({{11, "2026-13-22T12:25:00Z"}}), err::kBadFileNameOrNumber, "line 11: log-off time"},
      {Sample({{11, "2026-12-22T12:25:00+1:00"}}), err::kBadFileNameOrNumber,
       "line 11: log-off time"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    LineWorld w;
    w.files.dirs.insert("/run/node3");
    w.files.files["/run/node3/BBSDEV.DRP"] = c.data;
    // Set to a known value so that the check after the failure can show that the reader leaves the
    // caller's step mark as it was, even when it writes a note.
    w.game.trap.marks.StepNumber = 20;
    // The visit's log entry for it: trapped_failures_test.
    EXPECT_EQ(
        test::FailureOf([&] { ReadBbsdevDrp(w.game.call, w.game.store, "/run/node3/BBSDEV.DRP"); }),
        c.error);
    EXPECT_EQ(w.game.trap.marks.StepNumber, 20);
    // Looking the log up this way gives an empty text when none was written, so the searches below
    // work in that case too.
    const std::string& log = w.files.files["tverror.log"];
    // The sysop learns which line, and why.
    const size_t note = log.find(std::string("/run/node3/BBSDEV.DRP line"));
    // An empty reason demands that no line of the file is blamed; otherwise the reason must follow
    // the path directly.
    if (*c.reason == '\0')
      EXPECT_EQ(note, std::string::npos) << log;
    else
      EXPECT_NE(log.find(std::string("/run/node3/BBSDEV.DRP ") + c.reason), std::string::npos)
          << log;
  }
}

// What the file tells of the terminal and of the time: the fake clock
// stands at 2026-12-22 12:00:30, read as UTC.
TEST(BbsdevDrp, TakesTheTerminalAndTheLogOffTime) {
  struct Case {
    const char* what;
    std::map<int, std::string> changed;
    int columns, rows;
    bool encoding_known, utf8, cterm;
    int minutes;
  };
  // Minutes are whole ones from 12:00:30: 12:25:30 leaves 25, while 12:25:29 leaves 24 minutes 59
  // seconds and counts as 24. Offsets are taken out first, so 13:10:30+01:00 is 12:10:30 UTC and
  // leaves 10. A past time gives 0, not a negative number, and a missing one gives the same 60 as
  // one days away.
  const Case cases[] = {
      {"80 by 24, UTF-8, CTerm, log-off days away", {}, 80, 24, true, true, true, 60},
      {"no size given", {{6, ""}, {7, " "}}, 0, 0, true, true, true, 60},
      {"a larger screen", {{6, "132"}, {7, "50"}}, 132, 50, true, true, true, 60},
      {"no encoding given", {{12, ""}}, 80, 24, false, false, true, 60},
      {"CP437 given", {{12, "cp437"}}, 80, 24, true, false, true, 60},
      {"not a CTerm", {{10, ""}}, 80, 24, true, true, false, 60},
      {"log-off in 25 minutes", {{11, "2026-12-22T12:25:30Z"}}, 80, 24, true, true, true, 25},
      {"a part minute does not count",
       {{11, "2026-12-22T12:25:29Z"}},
       80,
       24,
       true,
       true,
       true,
       24},
      {"in another zone", {{11, "2026-12-22T13:10:30+01:00"}}, 80, 24, true, true, true, 10},
      {"west of UTC", {{11, "2026-12-22T07:05:30-05:00"}}, 80, 24, true, true, true, 5},
      {"with a fraction", {{11, "2026-12-22T12:20:30.25z"}}, 80, 24, true, true, true, 20},
      {"already past", {{11, "2026-12-22T11:00:00Z"}}, 80, 24, true, true, true, 0},
      {"no log-off time", {{11, ""}}, 80, 24, true, true, true, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LineWorld w;
    w.files.files["/run/node3/BBSDEV.DRP"] = Sample(c.changed);
    ReadBbsdevDrp(w.game.call, w.game.store, "/run/node3/BBSDEV.DRP");
    const CallInfo& call = w.game.call;
    // A size that is empty or only blanks is expected as 0, meaning none was given, and is not
    // refused as "wide" is in the test above.
    EXPECT_EQ(call.ScreenColumns, c.columns);
    EXPECT_EQ(call.ScreenRows, c.rows);
    EXPECT_EQ(call.EncodingKnown, c.encoding_known);
    EXPECT_EQ(call.Utf8, c.utf8);
    EXPECT_EQ(call.Cterm, c.cterm);
    // The BBS asked the terminal: an empty line 10 is an answer too.
    EXPECT_TRUE(call.CtermKnown);
    EXPECT_EQ(call.MinutesLeft, c.minutes);
  }
}

// Line 12 chooses how the screens go out: UTF-8, CP437, or plain ASCII as
// with --ascii (a terminal that shows nothing above 0x7F).
TEST(BbsdevDrp, TheEncodingChoosesUtf8Cp437OrPlainAscii) {
  struct Case {
    const char* encoding;
    bool known, utf8, ascii;
  };
  // Several spellings of each encoding must lead to the same flags, whatever their case.
  const Case cases[] = {
      {"UTF-8", true, true, false},     {"utf8", true, true, false},
      {"IBM437", true, false, false},   {"cp437", true, false, false},
      {"437", true, false, false},      {"US-ASCII", true, false, true},
      {"ascii", true, false, true},     {"ANSI_X3.4-1968", true, false, true},
      {"iso646-us", true, false, true}, {"", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoding);
    LineWorld w;
    w.files.files["/run/node3/BBSDEV.DRP"] = Sample({{12, c.encoding}});
    ReadBbsdevDrp(w.game.call, w.game.store, "/run/node3/BBSDEV.DRP");
    EXPECT_EQ(w.game.call.EncodingKnown, c.known);
    EXPECT_EQ(w.game.call.Utf8, c.utf8);
    EXPECT_EQ(w.game.call.Ascii, c.ascii);
  }
}

// Read over an older drop file of the same call, the newer file's values
// win wherever it gives one; where it gives none the older file's stay.
TEST(BbsdevDrp, GoesOverAnOlderDropFile) {
  struct Case {
    const char* what;
    std::map<int, std::string> changed;
    CallValues want;
  };
  const Case cases[] = {
      {"its name, connection and minutes cap",
       {{11, "2026-12-22T12:20:30Z"}},
       Call("Ada Lovelace", "Ada", "38400", 0, 20, 1, -1)},
      {"no name: the older file's", {{4, ""}}, Call("Jim Smith", "Jim", "38400", 0, 30, 1, -1)},
      {"no ANSI: the older file's AVATAR stays",
       {{8, "N"}},
       Call("Ada Lovelace", "Ada", "38400", 0, 30, 2, -1)},
      {"local", {{2, "local"}, {3, ""}}, Call("Ada Lovelace", "Ada", "LOCAL", 0, 30, 1, -1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LineWorld w;
    // DOOR32.SYS: telnet on socket 5, 30 minutes, AVATAR.
    w.files.files["/run/node3/door32.sys"] =
        "2\r\n5\r\n38400\r\nTest BBS\r\n1\r\nJim Smith\r\n"
        "jim\r\n20\r\n30\r\n2\r\n3\r\n";
    w.files.files["/run/node3/BBSDEV.DRP"] = Sample(c.changed);
    // The older file must be read first, and successfully; otherwise the case would only test
    // BBSDEV.DRP on its own.
    ASSERT_TRUE(ReadDropFiles(w.game.call, w.game.store, "/run/node3/door32.sys"));
    ReadBbsdevDrp(w.game.call, w.game.store, "/run/node3/BBSDEV.DRP");
    EXPECT_EQ(CallOf(w.game), c.want);
    // Descriptor 7 from the newer file must have replaced the older file's 5. The local case names
    // no socket, so its handle is not checked.
    if (std::string(c.what) != "local") {
      EXPECT_EQ(w.game.call.Door32Handle, 7);
    }
  }
}

// Goes through the general drop file functions instead of calling ReadBbsdevDrp, and with the name
// in lower case, so it covers both recognising the file and choosing its reader.
TEST(BbsdevDrp, IsOneRowOfTheDropFileTable) {
  LineWorld w;
  w.files.files["/run/node3/bbsdev.drp"] = Sample();
  EXPECT_TRUE(NamesDropFile("/run/node3/bbsdev.drp"));
  EXPECT_TRUE(ReadDropFiles(w.game.call, w.game.store, "/run/node3/bbsdev.drp"));
  // Trailing blanks are cut before comparing, so the check does not depend on how the name is
  // padded.
  EXPECT_EQ(TrimRight(w.game.call.CallerName), "Ada Lovelace");
  EXPECT_TRUE(w.game.call.Utf8);
}

}  // namespace
}  // namespace tv
