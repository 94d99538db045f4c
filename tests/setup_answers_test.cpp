// The setup from an answers file against the setup asked at the console:
// the same answers write the same files, byte for byte, and a value the
// setup does not take ends it with a note naming it, before anything is
// written.
#include "door/setup_answers.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "base/errors.h"
#include "data/web_files.h"
#include "fakes/fake_console.h"
#include "raceday/raceday.h"
#include "raceday_world.h"

namespace tv {
namespace {

using test::RaceDayWorld;

// A game that has run a while: settings, a race day and a player's bet.
void Prepare(RaceDayWorld& w) {
  // Both directories must exist before the setup runs, since web_dir takes only a directory that
  // is there: web is the setting in force, web2 the one a case changes to.
  w.files.dirs.insert("web");
  w.files.dirs.insert("web2");
  SaveWebSettings(w.game.store, WebSettings{"web"});
  w.RunAWhile();
}

// Runs the setup to its end, whether it returns or leaves by EndVisit. Other exceptions, such as
// GameError or ScriptEnded, pass through to the caller.
void RunToEnd(const std::function<void()>& setup) {
  try {
    setup();
  } catch (const EndVisit&) {
  }
}

// Plays the setup as a sysop would and returns the files it leaves. The lines answer the questions
// that take text, an empty one standing for Enter, and the keys answer those that take a single
// key. Each call builds its own world, so no run sees the files of another.
std::map<std::string, std::string> AtTheConsole(const std::vector<std::string>& lines,
                                                const std::string& keys) {
  RaceDayWorld w;
  Prepare(w);
  w.console.lines = std::deque<std::string>(lines.begin(), lines.end());
  w.console.PushKeys(keys);
  try {
    RunToEnd([&] { SysopSetup(w.game.line, w.game.store, w.game.book, w.game.players); });
  } catch (const FakeConsole::ScriptEnded&) {
    // The setup asked for more keys than the case scripted, so its questions and the script no
    // longer match.
    ADD_FAILURE() << "the console ran out of keys";
  }
  // A line left over means that a question expected by the case was not asked, which equal files
  // alone might not reveal.
  EXPECT_TRUE(w.console.lines.empty()) << "answers left over";
  return w.files.files;
}

struct FromFile {
  std::map<std::string, std::string> files;
  std::string shown;  // the local screen
};

// Runs the same setup on an equally prepared world, with FileAnswers in place of the console.
// Notes are gathered through the callback and must stay empty. A refused value raises a GameError,
// which is not caught here and so fails the test.
FromFile WithAnswersFile(const std::string& text) {
  RaceDayWorld w;
  Prepare(w);
  std::string told;
  RunToEnd([&] {
    FileAnswers answers(w.game.store, "answers.txt", text,
                        [&](const std::string& note) { told += note; });
    SysopSetup(w.game.line, w.game.store, w.game.book, w.game.players, answers);
  });
  EXPECT_EQ(told, "");
  return {w.files.files, w.console.local_only};
}

TEST(SetupAnswers, TheSameAnswersWriteTheSameFilesAsAtTheConsole) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;  // typed at the console
    std::string keys;
    std::string file;  // the same answers in a file
  };
  // The two forms differ in places on purpose. A name with a comma is typed in quotes at the
  // console but stands bare in the file, where quotes around Sysop are dropped as well. Names and
  // fixed words are taken in either case (SYSOP_LAST_NAME, NO, Internal), and the ports may come
  // in any order, as in 7, 2. When a question is added to the setup, the lines or keys of every
  // case that reaches it need one more answer.
  const std::vector<Case> cases = {
      {"a first setup: every setting, a new contest and COM1 on standard I/O",
       {"My BBS", "Ada", "Sysop", "bbs/t.ans", "bbs/t.avt", "bbs/t.asc", "", "1", "", "", ""},
       "YYYNNYYHNNNNx",
       "# a comment line\n"
       "bbs_name = My BBS\nsysop_first_name = Ada\nsysop_last_name = Sysop\n"
       "ansi_bulletin = bbs/t.ans\navatar_bulletin = bbs/t.avt\nascii_bulletin = bbs/t.asc\n"
       "days_between_races = 1\nnew_contest = yes\n\nports = 1\ncom1.dte = connect rate\n"
       "com1.comdriver = fossil\ncom1.initfossil = true\ncom1.flowcontrol = cts\n"},
      {"nothing given keeps everything, as Enter does",
       {"", "", "", "", "", "", "", "", ""},
       "\rNx",
       ""},
      {"a comma in a name, the web pages, a locked internal COM2 and a null-modem COM7",
       {"\"Night Owl, West\"", "Bea", "Sysop", "", "", "", "ports", "3", "web2", "", "", "38400",
        "7", "/dev/ttyUSB0", "5"},
       "NYNYYNSNNYNYYNNx",
       "bbs_name = Night Owl, West\nsysop_first_name = Bea\nSYSOP_LAST_NAME = \"Sysop\"\n"
       "doorctrl_dir = ports\ndays_between_races = 3\nweb_dir = web2\nnew_contest = NO\n"
       "ports = 7, 2\ncom2.dte = 38400\ncom2.comdriver = Internal\ncom2.flowcontrol = xonxoff\n"
       "com7.address = /dev/ttyUSB0\ncom7.irq = 5\ncom7.dte = null modem\n"
       "com7.comdriver = fossil\ncom7.initfossil = false\n"},
      {"a port given without its answers takes every default",
       {"", "", "", "", "", "", "", "", "", "", "", ""},
       "\rYNNY\r\r\r\rNNx",
       "ports = 3\n"},
      {"ports = none writes a doorctrl.ini without sections",
       {"", "", "", "", "", "", "", "", ""},
       "NYNNNNNx",
       "ports = none\nnew_contest = no\n"},
      {"web_dir = - turns the web pages off",
       {"", "", "", "", "", "", "", "", "-"},
       "NNx",
       "web_dir = -\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const auto console = AtTheConsole(k.lines, k.keys);
    const FromFile file = WithAnswersFile(k.file);
    // Both worlds start alike, so comparing the whole maps catches a file that differs, is missing
    // or is extra.
    EXPECT_EQ(file.files, console);
    // Checked separately, because two equal maps could both hold an error log.
    EXPECT_EQ(file.files.count("tverror.log"), 0u);
    // The file form asks nothing: no question reaches the screen.
    EXPECT_EQ(file.shown.find("Default = ["), std::string::npos);
  }
}

TEST(SetupAnswers, AValueTheSetupDoesNotTakeEndsItNamingTheValueAndWritesNothing) {
  struct Case {
    std::string file;
    int error;
    std::string note;  // in the note, after "answers.txt "
  };
  const std::vector<Case> cases = {
      {"days_between_races = 4\n", err::kIllegalFunctionCall,
       "line 1: days_between_races = 4 is not taken; it takes 1, 2 or 3"},
      {"# colours\ncolour = red\n", err::kIllegalFunctionCall,
       "line 2: the name colour is unknown; the names are:\n  bbs_name: any text\n"},
      {"bbs_name = A\n\nbbs_name = B\n", err::kIllegalFunctionCall,
       "line 3: bbs_name is given twice (first on line 1)"},
      {"just words\n", err::kIllegalFunctionCall, "line 1: \"just words\" is no name = value line"},
      {"new_contest = sure\n", err::kIllegalFunctionCall,
       "line 1: new_contest = sure is not taken; it takes yes or no"},
      {"ansi_bulletin = nodir/top.ans\n", err::kPathNotFound,
       "line 1: ansi_bulletin = nodir/top.ans: Path not found; it takes the path of a file in a "
       "directory that exists"},
      {"ascii_bulletin = bbs\n", err::kPathWithoutFilename,
       "line 1: ascii_bulletin = bbs: Path given without filename; it takes"},
      {"doorctrl_dir = nodir\n", err::kPathNotFound,
       "line 1: doorctrl_dir = nodir: Path not found; it takes a directory that exists"},
      {"web_dir = nowhere\n", err::kPathNotFound,
       "line 1: web_dir = nowhere: Path not found; it takes a directory"},
      {"ports = 1 1\n", err::kIllegalFunctionCall,
       "line 1: ports = 1 1 is not taken; it takes COM port numbers from 1 to 99"},
      {"ports = 100\n", err::kIllegalFunctionCall, "line 1: ports = 100 is not taken"},
      {"ports = 1\ncom2.irq = 5\n", err::kIllegalFunctionCall, "line 2: com2.irq: COM2 is not in"},
      {"com1.irq = 5\n", err::kIllegalFunctionCall, "line 1: com1.irq: COM1 is not in ports"},
      {"ports = 1\ncom1.irq = 16\n", err::kIllegalFunctionCall,
       "line 2: com1.irq = 16 is not taken; it takes 2 to 15"},
      {"ports = 1\ncom1.dte = 2400\n", err::kIllegalFunctionCall,
       "line 2: com1.dte = 2400 is not taken; it takes connect rate, null modem or"},
      {"ports = 1\ncom1.comdriver = internal\ncom1.initfossil = true\n", err::kIllegalFunctionCall,
       "line 3: com1.initfossil is asked only with com1.comdriver"},
      {"ports = 1\ncom1.dte = null modem\ncom1.flowcontrol = cts\n", err::kIllegalFunctionCall,
       "line 3: com1.flowcontrol is not asked with com1.dte = null modem"},
      {"ports = 1\ncom1.parity = even\n", err::kIllegalFunctionCall,
       "line 2: the name com1.parity is unknown"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.file);
    RaceDayWorld w;
    Prepare(w);
    // Taken after Prepare, so the game's own files do not count as written by the setup.
    const auto before = w.files.files;
    std::string told;
    // Stays 0 when the setup ends without a GameError, so a bad value that gets accepted fails the
    // comparison below.
    int error = 0;
    try {
      FileAnswers answers(w.game.store, "answers.txt", k.file,
                          [&](const std::string& note) { told += note; });
      SysopSetup(w.game.line, w.game.store, w.game.book, w.game.players, answers);
    } catch (const GameError& e) {
      error = e.number();
    } catch (const EndVisit&) {
    }
    EXPECT_EQ(error, k.error);
    // Looks for part of the text only, which is why some expected notes stop in mid-sentence.
    EXPECT_NE(told.find("Trotvane: Answers refused: answers.txt " + k.note), std::string::npos)
        << told;
    // The note is in the log too; no other file was touched.
    auto after = w.files.files;
    EXPECT_NE(after["tverror.log"].find("Answers refused: answers.txt "), std::string::npos);
    // The log is the one change allowed. Erasing it also removes the empty entry that the lookup
    // above makes when there is no log.
    after.erase("tverror.log");
    // Good answers ahead of the refused one must not be written either: with ports = 1 followed by
    // com1.irq = 16, the valid first line leaves no trace in the files.
    EXPECT_EQ(after, before);
  }
}

}  // namespace
}  // namespace tv
