// The drop-file readers: every call value each layout sets, the choice of
// reader by the command tail, the failures and the name rules.
#include "door/dropfiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "support/dropfile_samples.h"
#include "support/line_world.h"

namespace tv {
namespace {

using test::Call;
using test::CallOf;
using test::CallValues;
using test::EditedFixture;
using test::LineWorld;
using test::Record;

using Reader = void (*)(CallInfo&, GameStore&, const std::string&);

// The path is more than a label, since ReadDorinfo chooses its graphics table by it. A reader that
// fails throws out of here, so failing input goes through ExpectFailure instead.
CallValues ReadWith(Reader reader, const std::string& path, const std::string& data) {
  LineWorld w;
  w.files.files[path] = data;
  w.game.trap.marks.StepNumber = 20;
  reader(w.game.call, w.game.store, path);
  return CallOf(w.game);
}

// One row of a CheckTable run: the label for the trace, the whole file text and the call it must
// give.
struct TextCase {
  const char* what;
  std::string data;
  CallValues want;
};

// A mismatch is reported with the row's label and the loop goes on, so one run shows all the
// failing rows.
void CheckTable(Reader reader, const std::string& path, const std::vector<TextCase>& cases) {
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ReadWith(reader, path, c.data), c.want);
  }
}

// A failing reader's error number and the file it names for the log (the
// visit's log entry of them: trapped_failures_test, startup_test).
void ExpectFailure(Reader reader, const std::string& path, const std::string* data, int number) {
  LineWorld w;
  // A path such as /bbs/node1/DOOR.SYS needs its folder /bbs/node1 to exist, or the failure would
  // not be about the file. A bare name such as PCBOARD.SYS has no slash and needs none.
  const size_t slash = path.find_last_of('/');
  if (slash != std::string::npos) w.files.dirs.insert(path.substr(0, slash));
  // A null pointer leaves the file out altogether, while a short text makes it exist and run out.
  if (data) w.files.files[path] = *data;
  w.game.trap.marks.StepNumber = 20;
  EXPECT_EQ(test::FailureOf([&] { reader(w.game.call, w.game.store, path); }), number);
  // The step number set before the call must come through the failure unchanged.
  EXPECT_EQ(w.game.trap.marks.StepNumber, 20);
  EXPECT_EQ(w.game.trap.marks.LastFileName, path);
}

// A letter after a blank, apostrophe, hyphen or full stop is raised, and so is the one after Mc or
// Mac. That last rule needs a word before it: "jim mcdonald" gives McDonald, but "mcdonald" alone
// gives Mcdonald. It also makes MacK of MACK. The result is cut at 25 characters: 10 + 1 + 10 + 1
// leaves room for three letters of the last word.
TEST(NameCaseTest, CapitalisesByTheNameRules) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"JOHN O'BRIEN", "John O'Brien"},
      {"mary smith-jones", "Mary Smith-Jones"},
      {"jim mcdonald", "Jim McDonald"},
      {"al macleod", "Al MacLeod"},
      {"j.r. ewing", "J.R. Ewing"},
      {"JIM MACK", "Jim MacK"},
      {"mcdonald", "Mcdonald"},
      {"abcdefghij klmnopqrst uvwxyzabcd", "Abcdefghij Klmnopqrst Uvw"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(NameCase(in), out) << in;
}

TEST(DoorSysTest, SetsEveryCallValue) {
  const auto door = [](std::map<int, std::string> edits, const std::string& eol = "\r\n",
                       int count = -1, bool final_eol = true) {
    return EditedFixture("DOOR.SYS", edits, eol, count, final_eol);
  };
  // The whole fixture gives this call, and each variant below changes just the fields its row is
  // about.
  const CallValues alice = Call("Alice May Thorne", "Alice", "19200", 1, 60, 1, -1);
  CallValues local = alice;
  // The rate is held padded to six characters. This assignment goes past Call, so it has to bring
  // its own blank.
  local.rate = "LOCAL ";
  local.port = 0;
  CallValues com1 = alice;
  com1.port = 0;
  CallValues com4 = alice;
  // Ports count from 0, so COM4 is 3. COM0 and COM1 both give 0, and the rate LOCAL is what sets
  // them apart.
  com4.port = 3;
  CallValues asks = alice;
  asks.mode = TerminalKind::kNotChosen;
  CallValues dark = alice;
  dark.local = 0;
  // Copies the baseline call with other minutes, for the rows on limits and unreadable numbers.
  const auto minutes = [&](int m) {
    CallValues c = alice;
    c.minutes = m;
    return c;
  };
  // Minutes are held between -32768 and 32767, and text that is no number gives 0. The rate keeps
  // its first six characters, so "38400 BPS" becomes 38400. A name without a blank keeps its
  // letters as stored, cut to 25, while the first name taken from it is capitalised and cut to 15.
  // An ESC byte counts as a blank and so ends the first name.
  CheckTable(
      ReadDoorSys, "/bbs/node1/DOOR.SYS",
      {
          {"31 lines, CR LF", door({}), alice},
          {"COM0: is a local call", door({{1, "COM0:"}}), local},
          {"COM1: is port 0", door({{1, "COM1:"}}), com1},
          {"COM4 without a colon, LF only", door({{1, "COM4"}}, "\n"), com4},
          {"mixed line ends", door({{6, "Y\r"}, {10, "ALICE MAY THORNE\r"}}, "\n"), alice},
          {"20 lines, no final newline", door({}, "\n", 20, false), alice},
          {"NG asks for the mode", door({{20, "NG"}}), asks},
          {"screen off", door({{6, "N"}}), dark},
          {"minutes above 32767", door({{19, "99999"}}), minutes(32767)},
          {"minutes below -32768", door({{19, "-40000"}}), minutes(-32768)},
          {"minutes not a number", door({{19, "none"}}), minutes(0)},
          {"empty minutes", door({{19, ""}}), minutes(0)},
          {"an ESC byte in the name",
           door({{10,
                  "ALICE\x1b"
                  "MAY THORNE"}}),
           Call("Alice May Thorne", "Alice", "19200", 1, 60, 1, -1)},
          {"an empty name", door({{10, ""}}), Call("", "", "19200", 1, 60, 1, -1)},
          {"a 30-character name without blanks", door({{10, "ABCDEFGHIJKLMNOPQRSTUVWXYZABCD"}}),
           Call("ABCDEFGHIJKLMNOPQRSTUVWXY", "Abcdefghijklmno", "19200", 1, 60, 1, -1)},
          {"a six-digit rate", door({{2, "115200"}}),
           Call("Alice May Thorne", "Alice", "115200", 1, 60, 1, -1)},
          {"a rate longer than six", door({{2, "38400 BPS"}}),
           Call("Alice May Thorne", "Alice", "38400", 1, 60, 1, -1)},
      });
}

TEST(DoorSysTest, MissingOrShortFileEndsInTheLog) {
  const std::string path = "/bbs/node1/DOOR.SYS";
  ExpectFailure(ReadDoorSys, path, nullptr, err::kFileNotFound);
  const std::string short_file = EditedFixture("DOOR.SYS", {}, "\r\n", 19);
  ExpectFailure(ReadDoorSys, path, &short_file, err::kInputPastEnd);
}

TEST(PcboardSysTest, ReadsTheFixedRecord) {
  // The numbers are byte offsets from 0 in a 128-byte record filled with blanks. The full name at
  // 84 holds a control byte where a blank belongs, so the expected "Alice Thorne" also shows that
  // such bytes become blanks.
  const auto record = [](const std::string& display, char graphics, const std::string& speed,
                         const std::string& port) {
    return Record(128, ' ')
        .Text(0, display)
        .Text(11, std::string(1, graphics))
        .Text(18, speed)
        .Text(25, "ALICE")
        .Text(84, "ALICE\x07THORNE")
        .Word(109, 45)
        .Text(125, port)
        .bytes();
  };
  // The port digit is lowered by one, so "2" gives 1 and "0" gives -1. The two characters at the
  // start set the local display, and the speed text Local becomes LOCAL.
  CheckTable(ReadPcboardSys, "PCBOARD.SYS",
             {
                 {"remote, graphics", record("-1", 'Y', "2400 ", "2"),
                  Call("Alice Thorne", "Alice", "2400", 1, 45, 1, -1)},
                 {"Local, graphics N", record(" 0", 'N', "Local", "0"),
                  Call("Alice Thorne", "Alice", "LOCAL", -1, 45, 0, 0)},
             });
  // The cut at 120 leaves the names and minutes whole and loses the port at 125, so a record that
  // is nearly complete still fails.
  std::string short_record = record("-1", 'Y', "2400 ", "2").substr(0, 120);
  ExpectFailure(ReadPcboardSys, "PCBOARD.SYS", &short_record, err::kInputPastEnd);
}

TEST(CallinfoTest, LayoutFollowsTheLineCount) {
  // Both layouts go through the one reader. The count matters here, because it is the number of
  // lines that decides how the text is read.
  const auto wildcat = [](std::map<int, std::string> edits, int count = -1) {
    return EditedFixture("CALLINFO.BBS", edits, "\r\n", count);
  };
  const auto genesis = [](std::map<int, std::string> edits) {
    return EditedFixture("CALLINFO.GEN", edits, "\n");
  };
  CheckTable(ReadCallinfo, "CALLINFO.BBS",
             {
                 {"30 lines: Wildcat, port from line 29", wildcat({}),
                  Call("Alice Thorne", "Alice", "9600", 1, 45, 1, -1)},
                 {"29 lines: Genesis, port from line 21", wildcat({}, 29),
                  Call("Alice Thorne", "Alice", "9600", 19, 45, 1, -1)},
                 {"Wildcat LOCAL on line 28", wildcat({{28, "LOCAL"}}),
                  Call("Alice Thorne", "Alice", "LOCAL", 0, 45, 1, -1)},
                 {"Genesis", genesis({}), Call("Alice Thorne", "Alice", "19200", 1, 45, 1, -1)},
                 {"Genesis LOCAL on line 21", genesis({{21, "LOCAL"}}),
                  Call("Alice Thorne", "Alice", "LOCAL", 0, 45, 1, -1)},
                 {"monochrome", genesis({{6, "MONO"}}),
                  Call("Alice Thorne", "Alice", "19200", 1, 45, 0, -1)},
             });
  // The same code can mean different rates in the two layouts: 4 is 19200 in Genesis and nothing
  // in Wildcat, and 5 is LOCAL in Wildcat alone. An empty text stands for a rate of six blanks.
  struct Speed {
    int code;
    const char* wildcat;
    const char* genesis;
  };
  for (const Speed& s : std::vector<Speed>{{0, "2400", "2400"},
                                           {1, "300", "300"},
                                           {2, "1200", "1200"},
                                           {3, "9600", "9600"},
                                           {4, "", "19200"},
                                           {5, "LOCAL", ""},
                                           {6, "", ""}}) {
    SCOPED_TRACE(s.code);
    // What follows the comma must be ignored, so "3,extra" reads as code 3.
    const std::string code = std::to_string(s.code) + ",extra";
    EXPECT_EQ(ReadWith(ReadCallinfo, "CALLINFO.BBS", wildcat({{2, code}, {28, "REMOTE"}})).rate,
              test::Pad(s.wildcat, 6));
    EXPECT_EQ(ReadWith(ReadCallinfo, "CALLINFO.BBS", genesis({{2, code}})).rate,
              test::Pad(s.genesis, 6));
  }
  const std::string short_file = EditedFixture("CALLINFO.GEN", {}, "\r\n", 20);
  ExpectFailure(ReadCallinfo, "CALLINFO.BBS", &short_file, err::kInputPastEnd);
}

TEST(DorinfoTest, ModesAndPorts) {
  const auto dorinfo = [](std::map<int, std::string> edits) {
    return EditedFixture("DORINFO1.DEF", edits);
  };
  struct ModeCase {
    std::string path;
    std::string graphics;
    int mode;
  };
  // A file named RBSINFO counts its graphics one higher, so 1, 2 and 3 give modes 0, 1 and 2.
  // Under the DORINFO name 1 gives 1, and both 2 and 3 give 2. Letter case does not matter, and
  // the folder /home/barbs shows that a partial likeness elsewhere in the path does not switch the
  // table.
  for (const ModeCase& m : std::vector<ModeCase>{{"DORINFO1.DEF", "0", 0},
                                                 {"DORINFO1.DEF", "1", 1},
                                                 {"DORINFO1.DEF", "2", 2},
                                                 {"DORINFO1.DEF", "3", 2},
                                                 {"/bbs/RBSINFO1.DEF", "1", 0},
                                                 {"/bbs/rbsinfo1.def", "2", 1},
                                                 {"RBSINFO1.DEF", "3", 2},
                                                 {"/home/barbs/DORINFO1.DEF", "1", 1}}) {
    SCOPED_TRACE(m.path + " graphics " + m.graphics);
    // The graphics line carries ",0" after its number, which must not change the mode.
    EXPECT_EQ(ReadWith(ReadDorinfo, m.path, dorinfo({{10, m.graphics + ",0"}})),
              Call("Alice Thorne", "Alice", "9600", 0, 45, m.mode, -1));
  }
  // The port is the COM number less one, so COM0 gives -1 here, not the 0 that DOOR.SYS gives. An
  // empty last name must leave no trace in the full name.
  CheckTable(
      ReadDorinfo, "DORINFO1.DEF",
      {
          {"COM0 is local", dorinfo({{4, "COM0"}, {5, "0"}}),
           Call("Alice Thorne", "Alice", "LOCAL", -1, 45, 1, -1)},
          {"COM2: with a colon", dorinfo({{4, "COM2:"}}),
           Call("Alice Thorne", "Alice", "9600", 1, 45, 1, -1)},
          {"empty last name", dorinfo({{8, ""}}), Call("Alice", "Alice", "9600", 0, 45, 1, -1)},
          {"minutes above 32767", dorinfo({{12, "65535"}}),
           Call("Alice Thorne", "Alice", "9600", 0, 32767, 1, -1)},
      });
  const std::string no_blank = dorinfo({{5, "9600"}});
  ExpectFailure(ReadDorinfo, "DORINFO1.DEF", &no_blank, err::kIllegalFunctionCall);
  const std::string short_file = EditedFixture("DORINFO1.DEF", {}, "\r\n", 11);
  ExpectFailure(ReadDorinfo, "DORINFO1.DEF", &short_file, err::kInputPastEnd);
}

TEST(LastUserTest, TerminalBitsAndRates) {
  // Offsets count from 0 in a record of 1083 bytes. The port word is taken as it stands: 1 gives
  // port 1, with nothing subtracted as there is for a COM name.
  const auto record = [](int flags, int rate) {
    return Record(1083)
        .Text(0, "ALICE THORNE")
        .Word(146, flags)
        .Word(1024, rate)
        .Word(1026, 1)
        .Word(1030, 45)
        .bytes();
  };
  struct BitCase {
    int flags;
    int mode;
  };
  // The last test that holds wins; with no bit the mode is left as it was.
  for (const BitCase& b : std::vector<BitCase>{
           {0, 9}, {0x100, 2}, {0x20, 1}, {0x04, 0}, {0x120, 1}, {0x104, 0}, {0x124, 0}}) {
    // The bits are tried in the order 0x100, 0x20, 0x04. So 0x120 sets mode 2 and then 1, and
    // 0x124 goes on to 0.
    SCOPED_TRACE(b.flags);
    LineWorld w;
    // None of the three bits gives this kind, so the 9 expected for flags 0 proves that the reader
    // did not touch the mode.
    w.game.call.TerminalMode = TerminalKind::kNoCodes;
    w.files.files["LASTUS01.DAT"] = record(b.flags, 2400);
    ReadLastUser(w.game.call, w.game.store, "LASTUS01.DAT");
    EXPECT_EQ(CallOf(w.game), Call("Alice Thorne", "Alice", "2400", 1, 45, b.mode, -1));
  }
  struct RateCase {
    int rate;
    const char* text;
  };
  // A rate outside the known list leaves the field blank and is not written out as a number: 14400
  // gives six blanks, not "14400".
  for (const RateCase& r : std::vector<RateCase>{{0, "LOCAL"},
                                                 {300, "300"},
                                                 {1200, "1200"},
                                                 {2400, "2400"},
                                                 {9600, "9600"},
                                                 {19200, "19200"},
                                                 {14400, ""},
                                                 {-1, ""}}) {
    SCOPED_TRACE(r.rate);
    EXPECT_EQ(ReadWith(ReadLastUser, "LASTUS01.DAT", record(0, r.rate)).rate, test::Pad(r.text, 6));
  }
  // A one-word name fills its field with zero bytes, not blanks: it keeps
  // its letters as stored, the zero bytes shown as blanks.
  const std::string sysop = Record(1083).Text(0, "SYSOP").Word(1030, 30).bytes();
  // The rate word was never filled in, so its 0 makes the call LOCAL. The first name is
  // capitalised although the full name is not.
  EXPECT_EQ(ReadWith(ReadLastUser, "LASTUS01.DAT", sysop),
            Call("SYSOP", "Sysop", "LOCAL", 0, 30, 0, -1));
  // The name and the flags lie within the first 1000 bytes, but the rate at 1024 does not.
  const std::string short_record = record(0, 0).substr(0, 1000);
  ExpectFailure(ReadLastUser, "LASTUS01.DAT", &short_record, err::kInputPastEnd);
}

TEST(DropfileKeywordsTest, Keywords) {
  const auto keywords = [](std::map<int, std::string> edits) {
    return EditedFixture("DROPFILE.001", edits, "\n");
  };
  // The fixture turns the local display off, which is why the last value is 0 here and -1 in the
  // call for a file without that line.
  const CallValues alice = Call("Alice Thorne", "Alice", "9600", 1, 45, 1, 0);
  CallValues shown = alice;
  shown.local = -1;
  CallValues avatar = alice;
  avatar.mode = TerminalKind::kAvatar;
  CheckTable(ReadDropfileKeywords, "DROPFILE.001",
             {
                 {"every keyword, LOCALDIS=0", keywords({}), alice},
                 {"no LOCALDIS line", keywords({{10, "; none"}}), shown},
                 {"LOCALDIS=1", keywords({{10, "LOCALDIS= 1"}}), shown},
                 {"MODES with ANSI and AVATAR", keywords({{5, "modes=ansi,avatar"}}), avatar},
                 {"lines after all six are not read", keywords({{11, "USER=BOB STONE"}}), alice},
                 {"a comment line is not a key",
                  keywords({{2, ";USER=BOB STONE"}, {11, "USER=ALICE THORNE"}}), alice},
             });
  // The port name must end in a colon here, whereas DOOR.SYS accepts COM4 without one.
  const std::string no_colon = keywords({{9, "PORT=COM2"}});
  ExpectFailure(ReadDropfileKeywords, "DROPFILE.001", &no_colon, err::kIllegalFunctionCall);
}

// ---- Choosing the reader by the command tail (the tail the command line's
// arguments make before a switch: startup_test).

struct Dispatch {
  LineWorld w;
  // Paths in the order they were read, with a repeat for each further read of the same file.
  std::vector<std::string> reads;

  std::string tail;

  explicit Dispatch(std::string command_tail) : tail(std::move(command_tail)) {
    // The hook runs on file operations and just notes the reads, so they go ahead as usual. It
    // holds the address of this object, so a Dispatch must stay where it was built: a copy's reads
    // would be noted in the first one.
    w.faults.fault = [this](const std::string& op, const std::string& path) {
      if (op == "read" || op == "readat") reads.push_back(path);
    };
    w.game.trap.marks.StepNumber = 20;
  }
  // The result tells whether the tail named a known drop file. False leaves the caller without
  // call values from a file.
  bool Read() { return ReadDropFiles(w.game.call, w.game.store, tail); }
};

TEST(ReadDropFilesTest, ChoosesReadersByTheFileName) {
  {
    SCOPED_TRACE("a DOOR.SYS path reads only DOOR.SYS");
    Dispatch d("/bbs/dropfiles/node1/DOOR.SYS");
    d.w.files.files["/bbs/dropfiles/node1/DOOR.SYS"] = EditedFixture("DOOR.SYS", {});
    EXPECT_TRUE(d.Read());
    // The folder is called dropfiles, so a search of the whole path would also pick the keyword
    // reader. A single read shows that just the last part counts.
    EXPECT_EQ(d.reads, std::vector<std::string>{"/bbs/dropfiles/node1/DOOR.SYS"});
    EXPECT_EQ(CallOf(d.w.game), Call("Alice May Thorne", "Alice", "19200", 1, 60, 1, -1));
  }
  {
    SCOPED_TRACE("a long lower-case path is opened as typed");
    const std::string path = "/srv/bbs/nodes/node-one/temporary-files/door.sys";
    // Guards the purpose of this block: the path has to stay longer than 40 characters for its
    // unshortened use to mean something.
    ASSERT_GT(path.size(), 40u);
    Dispatch d(path);
    d.w.files.files[path] = EditedFixture("DOOR.SYS", {});
    EXPECT_TRUE(d.Read());
    EXPECT_EQ(d.reads, std::vector<std::string>{path});
  }
  {
    SCOPED_TRACE("DROPFILE.DAT runs both readers, the later winning");
    Dispatch d("DROPFILE.DAT");
    std::string both = "USER=BOB STONE\r\nTIMELEFT=20\r\n";
    // One file serves both readers: the keyword text fills the start of the record, where the
    // other reader looks for the name.
    both = Record(1083)
               .Text(0, both)
               .Word(146, 0x20)
               .Word(1024, 2400)
               .Word(1026, 3)
               .Word(1030, 45)
               .bytes();
    d.w.files.files["DROPFILE.DAT"] = both;
    EXPECT_TRUE(d.Read());
    EXPECT_EQ(d.reads.size(), 2u);
    // Rate 2400, port 3 and mode 1 come from the record. The 20 minutes are TIMELEFT, not the
    // record's 45, so the keyword reader ran second and replaced just what its lines named.
    EXPECT_EQ(CallOf(d.w.game), Call("Bob Stone", "Bob", "2400", 3, 20, 1, -1));
  }
  {
    SCOPED_TRACE("DOOR32.SYS comes after the other keys");
    Dispatch d("/bbs/door32.sys");
    d.w.files.files["/bbs/door32.sys"] = EditedFixture("DOOR32.SYS", {});
    EXPECT_TRUE(d.Read());
    EXPECT_TRUE(d.w.game.call.Door32Call);
  }
  {
    SCOPED_TRACE("no key: nothing is read");
    Dispatch d("/bbs/info.txt");
    EXPECT_FALSE(d.Read());
    // The false result alone could also follow a failed attempt, so the empty list shows that no
    // file was tried.
    EXPECT_TRUE(d.reads.empty());
  }
}

// ---- The local login.

TEST(LocalLoginTest, AsksUntilANameIsTyped) {
  struct LoginCase {
    std::vector<std::string> lines;
    int refusals;
    std::string name;
    std::string first;
  };
  // Empty input and input of blanks are both refused, which gives two refusals in the second row.
  // Leading blanks are dropped from an accepted name. The ESC byte becomes a blank and the rest of
  // its sequence stays as plain letters, with the J lowered because it stands inside a word.
  for (const LoginCase& c : std::vector<LoginCase>{{{"ann lee"}, 0, "Ann Lee", "Ann"},
                                                   {{"", "   ", "ann lee"}, 2, "Ann Lee", "Ann"},
                                                   {{"Sysop"}, 0, "Sysop", "Sysop"},
                                                   {{"ann\x1b[2Jlee"}, 0, "Ann [2jlee", "Ann"},
                                                   {{"  ann lee"}, 0, "Ann Lee", "Ann"}}) {
    SCOPED_TRACE(c.lines.back());
    LineWorld w;
    // The answers are queued before the login starts, and it takes one for each prompt.
    w.console.lines.assign(c.lines.begin(), c.lines.end());
    LocalLogin(w.game.call, w.game.line, 10, 0, 30);
    EXPECT_EQ(CallOf(w.game), Call(c.name, c.first, "LOCAL", 0, 30, 1, -1));
    // The whole exchange is built up: a prompt and a refusal for each bad answer, then one more
    // prompt for the answer that is taken. Comparing it whole catches a prompt too many as well as
    // one missing.
    std::string want;
    for (int i = 0; i < c.refusals; ++i)
      want += "Enter your FIRST and LAST names: \r\nYou must input something!\r\n\r\n";
    want += "Enter your FIRST and LAST names: ";
    EXPECT_EQ(w.console.local_only, want);
  }
}

// ---- Real files written by BBS packages.

const std::string kRealFiles = "/work/shared/dropfiles/";

TEST(RealDropFilesTest, ReadIntoTheValuesTheirLinesHold) {
  if (!std::filesystem::exists(kRealFiles)) GTEST_SKIP() << "no sample folder";
  struct RealCase {
    const char* file;
    Reader reader;
    CallValues want;
  };
  // A local call has port 0 from DOOR.SYS and -1 from DORINFO1.DEF. The samples also cover a COM4
  // without a colon, which gives port 3, empty last names, comments after the values, and graphics
  // 3, which gives mode 2.
  const std::vector<RealCase> cases = {
      {"door.sys--door-test-fixture-2021--space-ace--55line-mixed-crlf-lf.sys", ReadDoorSys,
       Call("Bean Zilla", "Bean", "LOCAL", 0, 452, 1, -1)},
      {"door.sys--dos-bbs-1994--cycon-odyssey--52line-crlf.sys", ReadDoorSys,
       Call("Corporal Clegg", "Corporal", "LOCAL", 0, 32756, 1, -1)},
      {"door.sys--dos-bbs-1994--gamesrv-axe118f--32line-lf.sys", ReadDoorSys,
       Call("Mr.Quick .", "Mr.Quick", "LOCAL", 0, 435, 1, -1)},
      {"door.sys--dos-bbs-1995--roo--31line-com4-nocolon-lf.sys", ReadDoorSys,
       Call("Frank Boyd", "Frank", "19200", 3, 998, 1, -1)},
      {"door.sys--hand-sample-1990s--edandd--31line-trailing-comments-crlf.sys", ReadDoorSys,
       Call("John Stephenson", "John", "LOCAL", 0, 1440, 1, -1)},
      {"door.sys--mystic-bbs-2026--demoscene--52line-lf.sys", ReadDoorSys,
       Call("Dexter Cellfish", "Dexter", "38400", 0, 999, 1, -1)},
      {"door.sys--remoteaccess-1995--openolms--52line--index-copy-lf.sys", ReadDoorSys,
       Call("Pete Rocca", "Pete", "LOCAL", 0, 599, 1, -1)},
      {"dorinfo1.def--dos-bbs--jezebel--crlf.def", ReadDorinfo,
       Call("Jason Kessler", "Jason", "38400", 1, 60, 1, -1)},
      {"dorinfo1.def--gamesrv-amb4031--empty-lastname--lf.def", ReadDorinfo,
       Call("Sysop1", "Sysop1", "LOCAL", -1, 60, 1, -1)},
      {"dorinfo1.def--opendoors-example-data--synchronet-style--lf.def", ReadDorinfo,
       Call("Test User", "Test", "LOCAL", -1, 60, 1, -1)},
      {"dorinfo1.def--remoteaccess-1995--openolms--baud-R-graphics3--index-copy-lf.def",
       ReadDorinfo, Call("Pete Rocca", "Pete", "LOCAL", -1, 599, 2, -1)},
      {"dorinfo1.def--sonic-bbs-1993--empty-lastname-location--crlf.def", ReadDorinfo,
       Call("Anubis", "Anubis", "2400", 1, 19, 1, -1)},
  };
  for (const RealCase& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = kRealFiles + c.file;
    // The skip covers a missing folder. Once the folder is there, a missing sample is a failure,
    // so a renamed file cannot drop out of the test unnoticed.
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(ReadWith(c.reader, path, test::ReadHostFile(path)), c.want);
  }
}

}  // namespace
}  // namespace tv
