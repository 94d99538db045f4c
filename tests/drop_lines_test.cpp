// Text drop files with CR LF, LF CR, LF-only or CR-only line ends, or a
// mixture, read alike.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "door/dropfile_text.h"
#include "door/dropfiles.h"
#include "support/dropfile_samples.h"
#include "support/line_world.h"

namespace tv {
namespace {

using test::CallOf;
using test::EditedFixture;
using test::LineWorld;

TEST(DropLines, EveryKindOfLineEndSplitsTheSame) {
  using Lines = std::vector<std::string>;
  // An empty line between two ends must survive, or later values would move up by one. In
  // "19200\n\r\nALICE" the three bytes may pair as LF, CR LF or as LF CR, LF, and both ways give
  // two ends and so one empty line.
  struct {
    const char* what;
    std::string data;
    Lines want;
  } cases[] = {
      {"CR LF", "COM1:\r\n19200\r\n\r\nALICE\r\n", {"COM1:", "19200", "", "ALICE"}},
      {"LF", "COM1:\n19200\n\nALICE\n", {"COM1:", "19200", "", "ALICE"}},
      {"CR", "COM1:\r19200\r\rALICE\r", {"COM1:", "19200", "", "ALICE"}},
      {"CR, no end on the last line", "COM1:\r19200\r\rALICE", {"COM1:", "19200", "", "ALICE"}},
      {"CR LF and LF mixed", "COM1:\r\n19200\n\r\nALICE", {"COM1:", "19200", "", "ALICE"}},
      {"a doubled CR before LF stays in its line", "COM1:\r\r\n19200\r\n", {"COM1:\r", "19200"}},
      {"LF CR", "COM1:\n\r19200\n\r\n\rALICE\n\r", {"COM1:", "19200", "", "ALICE"}},
      {"LF CR, no end on the last line",
       "COM1:\n\r19200\n\r\n\rALICE",
       {"COM1:", "19200", "", "ALICE"}},
      {"CR LF, LF CR and LF mixed",
       "COM1:\r\n19200\n\r\nALICE\n\rTHORNE\r\n",
       {"COM1:", "19200", "", "ALICE", "THORNE"}},
      {"one line, no end", "ALICE", {"ALICE"}},
      {"empty", "", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dropfile::SplitDropLines(c.data), c.want) << c.what;
    const dropfile::DropLines lines(c.data);
    // A wrong count stops the test here, before the loop below asks for lines that may not exist.
    ASSERT_EQ(lines.Count(), c.want.size()) << c.what;
    // Lines are numbered from 1, so Line(1) is want[0].
    for (size_t n = 1; n <= c.want.size(); ++n) EXPECT_EQ(lines.Line(n), c.want[n - 1]) << c.what;
    try {
      lines.Line(c.want.size() + 1);
      ADD_FAILURE() << c.what << ": a line past the end was given";
    } catch (const GameError& e) {
      EXPECT_EQ(e.number(), err::kInputPastEnd) << c.what;
    }
  }
}

TEST(DropLines, EveryTextReaderTakesTheSameCallFromEachKindOfLineEnd) {
  using Reader = std::function<void(CallInfo&, GameStore&, const std::string&)>;
  // The fixture name serves twice, as the source of the text and as the last part of the path
  // given to the reader.
  struct {
    const char* fixture;
    Reader read;
  } readers[] = {
      {"DOOR.SYS", ReadDoorSys},      {"DORINFO1.DEF", ReadDorinfo},
      {"CALLINFO.BBS", ReadCallinfo}, {"DROPFILE.001", ReadDropfileKeywords},
      {"DOOR32.SYS", ReadDoor32Sys},
  };
  // The fixture's lines ended in turn by CR LF, LF CR and LF.
  const auto mixed = [](const char* fixture) {
    const char* const ends[] = {"\r\n", "\n\r", "\n"};
    std::string out;
    size_t n = 0;
    for (const std::string& line : SplitLines(test::DropFixture(fixture)))
      out += line + ends[n++ % 3];
    return out;
  };
  for (const auto& r : readers) {
    // A new world for each reading keeps values from an earlier line-end style from hiding a line
    // that was missed.
    const auto read = [&](const std::string& data) {
      LineWorld w;
      const std::string path = std::string("/bbs/node1/") + r.fixture;
      w.files.files[path] = data;
      r.read(w.game.call, w.game.store, path);
      // A log file would mean that the reader had something to report, even if its values came out
      // right.
      EXPECT_FALSE(w.files.files.count("tverror.log")) << r.fixture;
      return CallOf(w.game);
    };
    const auto call_with = [&](const std::string& eol) {
      return read(EditedFixture(r.fixture, {}, eol));
    };
    const test::CallValues crlf = call_with("\r\n");
    // Without this check, readings that all came out blank would still agree with each other and
    // pass.
    EXPECT_FALSE(crlf.name.find_first_not_of(' ') == std::string::npos) << r.fixture;
    EXPECT_EQ(call_with("\n"), crlf) << r.fixture << " with LF";
    EXPECT_EQ(call_with("\r"), crlf) << r.fixture << " with CR";
    EXPECT_EQ(call_with("\n\r"), crlf) << r.fixture << " with LF CR";
    EXPECT_EQ(read(mixed(r.fixture)), crlf) << r.fixture << " with mixed ends";
  }
}

}  // namespace
}  // namespace tv
