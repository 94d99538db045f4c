/*
 * Checks how doorctrl.ini is read, acted on and written. Section() builds the seven-line blocks
 * that go to ParsePortSettings as plain text, which returns the settings and may rewrite the
 * caller's rate. The OpenPort and unlocked-read tests put such text into a LineWorld's file table,
 * set up the call, and then look at the line, the rate and the log. The dialog tests run the other
 * way: keys and typed lines are queued first, CreateDoorCtrl runs until it throws EndVisit, and
 * the file it leaves is compared with the expected text. Two small tables cover hexadecimal
 * addresses and the option text for a port.
 */
#include "door/port_config.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "door/port.h"
#include "support/line_world.h"

namespace tv {
namespace {

// Writes the seven keys in the one order the reader takes, with CR LF line ends. The tests that
// cut a file short depend on flowcontrol being the last line, and the expected line numbers in the
// refusals depend on the count of seven.
std::string Section(const std::string& com, const std::string& address, const std::string& irq,
                    const std::string& dte, const std::string& driver,
                    const std::string& init = "true", const std::string& flow = "cts") {
  return "com=" + com + "\r\naddress=" + address + "\r\nirq=" + irq + "\r\ndte=" + dte +
         "\r\ncomdriver=" + driver + "\r\ninitfossil=" + init + "\r\nflowcontrol=" + flow + "\r\n";
}

struct SettingsCase {
  const char* name;
  std::string file;
  // Counts from 0: port 0 looks for com=1, port 1 for com=2 and port 11 for com=12.
  int port_number;
  // Rates are padded with blanks to six characters, so 38400 carries one blank and 115200 none.
  std::string rate_in;
  int16_t use_fossil;
  bool init, cts, null_modem;
  // 0 stands for the standard interrupt. It is also the result when the section's irq is ignored,
  // as at address 2e8.
  int irq;
  std::string rate_out;
};

// Each row gives the file, the call and the full expected result. The irq rows belong together:
// for COM1 at 3f8, irq 5 is kept as 5, irq 4 becomes 0 because it is the standard one, and irq 5
// at 2e8 becomes 0 because the address is not standard. The initfossil value is reported as
// written, even when the driver is internal.
TEST(PortSettings, ReadsTheCallersSection) {
  const std::string com1 = Section("1", "3f8", "4", "38400", "fossil");
  const std::string com3 = Section("3", "3e8", "4", "19200", "fossil");
  const SettingsCase cases[] = {
      {"no section for COM2 gives the defaults", com1 + com3, 1, "2400  ", 0, false, false, false,
       0, "2400  "},
      {"the whole com number counts: com=12 is not COM2",
       Section("12", "2f8", "3", "38400", "fossil"), 1, "2400  ", 0, false, false, false, 0,
       "2400  "},
      {"com=12 is COM12", Section("12", "2f8", "3", "38400", "fossil"), 11, "2400  ", 1, true, true,
       false, 0, "38400 "},
      {"a non-standard irq at the standard address",
       Section("1", "3f8", "5", "connect rate", "internal"), 0, "9600  ", 0, true, true, false, 5,
       "9600  "},
      {"an irq at a non-standard address is ignored",
       Section("1", "2e8", "5", "connect rate", "internal"), 0, "9600  ", 0, true, true, false, 0,
       "9600  "},
      {"the standard irq gives 0", Section("1", "3f8", "4", "connect rate", "internal"), 0,
       "9600  ", 0, true, true, false, 0, "9600  "},
      {"an address in capitals is the standard address",
       Section("1", "3F8", "5", "connect rate", "internal"), 0, "9600  ", 0, true, true, false, 5,
       "9600  "},
      {"a locked rate replaces the call's",
       Section("2", "2f8", "3", "115200", "fossil", "false", "xonxoff"), 1, "2400  ", 1, false,
       false, false, 0, "115200"},
      {"null modem keeps the rate and drops the modem lines",
       Section("2", "2f8", "3", "null modem", "internal", "false", "xonxoff"), 1, "2400  ", 0,
       false, false, true, 0, "2400  "},
      {"FOSSIL in capitals is the FOSSIL driver",
       Section("2", "2f8", "3", "connect rate", "FOSSIL"), 1, "2400  ", 1, true, true, false, 0,
       "2400  "},
      {"keys in any case",
       "COM=2\r\nAddress=2f8\r\nIRQ=3\r\nDTE=Null Modem\r\nComDriver=Internal\r\n"
       "InitFossil=TRUE\r\nFlowControl=XonXoff\r\n",
       1, "2400  ", 0, true, false, true, 0, "2400  "},
      {"blanks around keys and values are dropped",
       Section("2", "2f8", "3", " 38400", "fossil ", "true ", " cts"), 1, "2400  ", 1, true, true,
       false, 0, "38400 "},
      {"LF-only line ends",
       "com=2\naddress=2f8\nirq=3\ndte=19200\ncomdriver=fossil\ninitfossil=true\nflowcontrol=cts\n",
       1, "2400  ", 1, true, true, false, 0, "19200 "},
      {"a local call reads no section", Section("1", "3f8", "5", "38400", "fossil"), 0, "LOCAL ", 0,
       false, false, false, 0, "LOCAL "},
      {"an empty file gives the defaults", "", 0, "2400  ", 0, false, false, false, 0, "2400  "},
  };
  for (const SettingsCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy is needed because ParsePortSettings writes a locked rate back through this argument.
    // With connect rate or null modem it must come back as it went in.
    std::string rate = c.rate_in;
    const PortSettings s = ParsePortSettings(c.file, c.port_number, rate);
    EXPECT_EQ(s.UseFossil, c.use_fossil);
    EXPECT_EQ(s.InitFossil, c.init);
    EXPECT_EQ(s.HardwareFlow, c.cts);
    EXPECT_EQ(s.NullModem, c.null_modem);
    EXPECT_EQ(s.Irq, c.irq);
    EXPECT_EQ(rate, c.rate_out);
  }
}

// A key out of its place or a value the reader does not take is refused,
// naming the line and what that line takes; other sections are not read.
TEST(PortSettings, RefusesAWordItDoesNotTake) {
  struct Case {
    std::string file;
    int port_number;
    // Holds a part of the message, so some rows check the whole sentence and others just the
    // accepted values.
    const char* refused;  // empty: accepted
  };
  const std::string com1 = Section("1", "3f8", "4", "38400", "fossil");
  const Case cases[] = {
      {Section("1", "3f8", "4", "38400", "bogus"), 0,
       "line 5 (section com=1 from line 1) reads \"comdriver=bogus\"; line 5 of a section takes "
       "comdriver=fossil or internal"},
      {com1 + Section("2", "2f8", "3", "connect rate", "fosil"), 1,
       "line 12 (section com=2 from line 8) reads \"comdriver=fosil\"; line 5 of a section "
       "takes comdriver=fossil or internal"},
      {Section("1", "3f8", "4", "38400", "fossil", "yes"), 0, "takes initfossil=true or false"},
      {Section("1", "3f8", "4", "38400", "fossil", "true", "rts"), 0,
       "takes flowcontrol=cts or xonxoff"},
      {Section("1", "3f8", "4", "14400", "fossil"), 0, "takes dte=connect rate, null modem or"},
      {Section("1", "3f8", "16", "38400", "fossil"), 0, "takes irq=a number from 2 to 15"},
      {"com=1\r\naddress=3f8\r\nirq=4\r\ndriver=fossil\r\ndte=38400\r\ninitfossil=true\r\n"
       "flowcontrol=cts\r\n",
       0,
       "line 4 (section com=1 from line 1) reads \"driver=fossil\"; line 4 of a section takes "
       "the key dte="},
      {Section("1", "3f8", "4", "38400", "bogus") + Section("2", "2f8", "3", "38400", "fossil"), 1,
       ""},  // another node's section
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string rate = "2400  ";
    const PortSettings s = ParsePortSettings(c.file, c.port_number, rate);
    if (*c.refused == '\0') {
      EXPECT_EQ(s.Refused, "");
      EXPECT_TRUE(s.SectionFound);
    } else {
      EXPECT_NE(s.Refused.find(c.refused), std::string::npos) << s.Refused;
      EXPECT_FALSE(s.SectionFound);
      // In the rows with a bad comdriver the dte line, with its locked 38400, comes before the
      // refused word. The rate must still be the call's own, so a section takes effect as a whole
      // or not at all.
      EXPECT_EQ(rate, "2400  ");
    }
  }
}

// The refusal fails with error 5 after one note in the log, and opens no
// line at all. The visit's log entry for it: trapped_failures_test.
TEST(OpenPort, ARefusedWordEndsTheVisitWithOneNote) {
  test::LineWorld w;
  w.MakeRemote();
  w.files.files["doorctrl.ini"] = Section("1", "3f8", "4", "38400", "bogus");
  w.game.trap.marks.StepNumber = 40;
  // Remembered so that the check after the failure can tell that OpenPort neither replaced nor
  // dropped the line object.
  const auto* fake_line = w.game.line.port();
  EXPECT_EQ(
      test::FailureOf([&] { OpenPort(w.game.call, w.game.line, w.game.store, "doorctrl.ini"); }),
      err::kIllegalFunctionCall);
  EXPECT_EQ(w.game.line.port(), fake_line);
  const std::string log = w.files.files["tverror.log"];
  // Position 0 means the note opens the log, with its date straight after it.
  EXPECT_EQ(log.find("doorctrl.ini line 5 (section com=1 from line 1) reads \"comdriver=bogus\"; "
                     "line 5 of a section takes comdriver=fossil or internal\r\nDate: "),
            0u)
      << log;
  // Searching from position 1 skips the note just matched, so a hit would be a second one.
  EXPECT_EQ(log.find("doorctrl.ini line", 1), std::string::npos) << log;
}

TEST(PortSettings, AFileEndingInsideASectionIsInputPastEnd) {
  const std::string full = Section("1", "3f8", "4", "38400", "fossil");
  // The first file stops after six of the seven lines, the second after irq, its third line.
  for (const std::string& file : {full.substr(0, full.rfind("flowcontrol")),  // the caller's
                                  full.substr(0, full.find("dte"))}) {        // ignored section
    std::string rate = "2400  ";
    // The file without a dte line is read for COM2, which makes its com=1 section one to pass
    // over. A cut there must fail as well, since the reader still expects the seven lines of a
    // section it does not use.
    const int port = file.find("dte") == std::string::npos ? 1 : 0;
    try {
      ParsePortSettings(file, port, rate);
      ADD_FAILURE() << "no error for:\n" << file;
    } catch (const GameError& e) {
      EXPECT_EQ(e.number(), err::kInputPastEnd);
    }
  }
}

// The look before the lock can be had takes only what the whole file
// would give: the caller's section whole and accepted. A copy written into
// the file in place shows a prefix; that, a refused word and a missing
// file are left to the locked read, with nothing logged and the call as it
// was. No section is taken only where it changes nothing that matters: a
// local call and a DOOR32.SYS one.
TEST(PortSettings, TheUnlockedLookTakesOnlyTheCallersSectionWhole) {
  const std::string com1 = Section("1", "3f8", "4", "connect rate", "fossil");
  const std::string com2 = Section("2", "2f8", "3", "19200", "fossil");
  // The caller is on COM2, so com1 is the section to skip and com2 the one to find. Dropping the
  // last 3 bytes of this text leaves flowcontrol=ct, a line that is present but not complete.
  const std::string file = com1 + com2;
  std::string lf_ends;
  for (const char ch : file)
    if (ch != '\r') lf_ends += ch;
  enum Call { kDoorSys, kDoor32, kLocal };
  struct Case {
    const char* what;
    // No value means there is no file, which differs from an empty one: for a DOOR32.SYS call the
    // empty file is taken and the missing one is not.
    std::optional<std::string> text;
    Call call;
    bool taken;
  };
  const Case cases[] = {
      {"whole", file, kDoorSys, true},
      {"whole, LF line ends", lf_ends, kDoorSys, true},
      {"not written yet", "", kDoorSys, false},
      {"not written yet, for a DOOR32.SYS call", "", kDoor32, true},
      {"cut inside the caller's section", file.substr(0, file.rfind("initfossil")), kDoorSys,
       false},
      {"cut in the section's last line", file.substr(0, file.size() - 3), kDoorSys, false},
      {"cut before the caller's section", com1, kDoorSys, false},
      {"cut before the section of a local call", com1, kLocal, true},
      {"cut inside a section before a DOOR32.SYS call's", file.substr(0, com1.size() / 2), kDoor32,
       false},
      {"a refused word", com1 + Section("2", "2f8", "3", "19200", "fosil"), kDoorSys, false},
      {"no file", std::nullopt, kDoor32, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::LineWorld w;
    if (c.text) w.files.files["doorctrl.ini"] = *c.text;
    // Another holder has the lock for the whole test, so a look that waited for it could not give
    // a result.
    w.files.lock_held_elsewhere = true;
    w.game.call.ConnectRate = c.call == kLocal ? "LOCAL " : "2400  ";
    w.game.call.PortNumber = 1;  // COM2
    w.game.call.Door32Call = c.call == kDoor32;
    const std::optional<PortSettings> s =
        ReadPortSettingsUnlocked(w.game.call, w.game.store, "doorctrl.ini");
    EXPECT_EQ(s.has_value(), c.taken);
    // A look can be taken without a section, as for a local or DOOR32.SYS call. Then SectionFound
    // stays false and the rate is not touched. When the section is used, its 19200 replaces the
    // call's 2400.
    const bool section = c.taken && c.call == kDoorSys;
    // The left side guards the right: with no result, s-> would read an empty optional.
    EXPECT_EQ(s && s->SectionFound, section);
    EXPECT_EQ(w.game.call.ConnectRate,
              section ? "19200 " : (c.call == kLocal ? "LOCAL " : "2400  "));
    EXPECT_FALSE(w.files.files.count("tverror.log"));
  }
}

TEST(PortSettings, AMissingFileIsFatalAlsoForALocalCall) {
  test::LineWorld w;
  w.MakeLocal();
  // The directory exists, so what is missing is the file itself.
  w.files.dirs.insert("cfg");
  w.game.trap.marks.StepNumber = 40;
  // The visit's log entry for it: trapped_failures_test.
  EXPECT_EQ(test::FailureOf(
                [&] { OpenPort(w.game.call, w.game.line, w.game.store, "cfg/doorctrl.ini"); }),
            err::kFileNotFound);
  EXPECT_EQ(w.game.trap.marks.LastFileName, "cfg/doorctrl.ini");
  EXPECT_FALSE(w.game.line.UsesFossil());
}

// A remote call whose port has no section: the log names the section and
// gives one that works for a BBS handing over standard input and output.
TEST(OpenPort, AMissingSectionIsNamedWithAWorkingExample) {
  // Gives the file a section for COM1 while the caller is on COM2, so the file is readable and
  // just the wanted section is absent.
  test::LineWorld w;
  w.MakeRemote();
  w.game.call.PortNumber = 1;  // COM2
  w.files.files["doorctrl.ini"] = Section("1", "3f8", "4", "38400", "fossil");
  w.game.trap.marks.StepNumber = 40;
  // Either way of ending is accepted, and so is a normal return: this test is about the log text
  // and the choice of line, not about how the visit goes on.
  try {
    OpenPort(w.game.call, w.game.line, w.game.store, "doorctrl.ini");
  } catch (const EndVisit&) {
  } catch (const GameError&) {
  }
  const std::string log = w.files.files["tverror.log"];
  EXPECT_TRUE(w.game.line.UsesFossil());  // standard I/O, never a serial device
  // The suggested lines equal Section("2", "2f8", "3", "connect rate", "fossil"), so the advice is
  // in the form the reader accepts, with the standard address and irq of COM2.
  EXPECT_NE(log.find("doorctrl.ini has no section for COM2 (a line com=2 and six more), so the "
                     "door plays over standard input and output; it drives a serial line only "
                     "for a section with comdriver=internal. For a BBS that hands the door the "
                     "caller on standard input and output, add:\r\n"
                     "com=2\r\naddress=2f8\r\nirq=3\r\ndte=connect rate\r\ncomdriver=fossil\r\n"
                     "initfossil=true\r\nflowcontrol=cts\r\n"),
            std::string::npos)
      << log;
}

TEST(OpenPort, ALocalCallReadsTheFileAndOpensNothing) {
  test::LineWorld w;
  w.MakeLocal();
  // The section is valid and would lock the rate at 38400, so a rate that is still LOCAL
  // afterwards shows that it was not applied.
  w.files.files["doorctrl.ini"] = Section("1", "3f8", "4", "38400", "fossil");
  OpenPort(w.game.call, w.game.line, w.game.store, "doorctrl.ini");
  EXPECT_EQ(w.game.line.port(), nullptr);
  EXPECT_EQ(w.game.call.ConnectRate, "LOCAL ");
  EXPECT_EQ(w.game.line.UsesFossil(), 0);
}

// An empty directory gives the bare file name, and a directory is joined with exactly one slash
// whether or not it ends in one.
TEST(PortSettings, ThePathFollowsTheConfiguredDirectory) {
  GameConfig c;
  EXPECT_EQ(DoorCtrlPath(c), "doorctrl.ini");
  c.PortConfigDir = "/bbs/doors/";
  EXPECT_EQ(DoorCtrlPath(c), "/bbs/doors/doorctrl.ini");
  c.PortConfigDir = "/bbs/doors";
  EXPECT_EQ(DoorCtrlPath(c), "/bbs/doors/doorctrl.ini");
}

// Text that is not a usable number gives 0, the same as a real 0, so callers cannot tell the two
// apart. Eight digits fill the 32 bits, which is why ffffffff comes out as -1 in the signed
// result, and a ninth digit gives 0 instead of a cut-off value.
TEST(HexValue, ReadsAddresses) {
  const std::pair<const char*, int32_t> cases[] = {
      {"3f8", 0x3F8},      {"2e8", 0x2E8},   {" 3F8 ", 0x3F8}, {"0", 0}, {"", 0},
      {"3g8", 0},  // no usable address
      {"/dev/ttyUSB0", 0}, {"ffffffff", -1}, {"123456789", 0},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(HexValue(text), value) << text;
}

// The CS value follows HardwareFlow, and DS and CD drop to 0 with NullModem; the row for COM4 sets
// both to show that they are independent. The port number here counts from 1, unlike the one given
// to ParsePortSettings, and the blank that pads the rate is dropped from the text.
TEST(PortDescriptor, BuildsTheOptionText) {
  PortSettings com2;
  com2.HardwareFlow = true;
  EXPECT_EQ(PortDescriptor(2, "38400 ", com2), "COM2: 38400,N,8,1,CS3000,DS3000,CD3000,DT,FE");
  PortSettings com1;
  com1.NullModem = true;
  // An irq within 2 to 15 adds an IR entry before FE; left at its default, as for COM2 above, it
  // adds none.
  com1.Irq = 5;
  EXPECT_EQ(PortDescriptor(1, "19200 ", com1), "COM1: 19200,N,8,1,CS0,DS0,CD0,DT,IR5,FE");
  PortSettings com4;
  com4.NullModem = true;
  com4.HardwareFlow = true;
  com4.Irq = 7;
  EXPECT_EQ(PortDescriptor(4, "57600 ", com4), "COM4: 57600,N,8,1,CS3000,DS0,CD0,DT,IR7,FE");
  com4.Irq = 16;  // outside 2..15: the standard interrupt
  EXPECT_EQ(PortDescriptor(4, "57600", com4), "COM4: 57600,N,8,1,CS3000,DS0,CD0,DT,FE");
}

// The dialog, scripted: keys and typed lines.
class CreateDoorCtrlTest : public ::testing::Test {
 protected:
  // Queues the whole script before the dialog starts, because CreateDoorCtrl runs to its end in
  // one call and leaves by throwing EndVisit. Single keys and typed lines are separate queues, so
  // their order relative to each other is not recorded in the script. Leftovers in either queue
  // mean the dialog asked fewer questions than expected.
  void Run(const std::string& keys, std::initializer_list<const char*> lines) {
    w.console.PushKeys(keys);
    for (const char* l : lines) w.console.lines.emplace_back(l);
    EXPECT_THROW(CreateDoorCtrl(w.game.line, w.game.store), EndVisit);
    EXPECT_TRUE(w.console.keys.empty()) << "keys left over";
    EXPECT_TRUE(w.console.lines.empty()) << "lines left over";
  }
  // The framework builds a new fixture object for each test, so files, settings and queues do not
  // carry over.
  test::LineWorld w;
};

// Empty typed lines take the offered address and IRQ, 3f8 and 4 for COM1, 2f8 and 3 for COM2. The
// answers N, Y, N for COM2 mean no locked rate, null modem and no FOSSIL. No initialise or flow
// key follows them, yet the section still gets both lines, because the reader needs seven.
TEST_F(CreateDoorCtrlTest, WritesAFossilPortAndAnInternalNullModem) {
  // Must be set before Run, which starts the dialog and writes the file.
  w.game.store.Config.PortConfigDir = "ctl/";
  w.files.dirs.insert("ctl");
  // Create; COM1: locked 38400 typed with a leading zero, FOSSIL initialised,
  // hardware flow; COM2: null modem on the internal driver; no COM3, COM4,
  // no further port.
  Run("YY"
      "Y"
      "YYH"
      "Y"
      "NYN"
      "NN"
      "N"
      "x",
      {"", "", "038400", "", ""});
  EXPECT_EQ(w.files.files["ctl/doorctrl.ini"],
            "com=1\r\naddress=3f8\r\nirq=4\r\ndte=38400\r\ncomdriver=fossil\r\ninitfossil=true\r\n"
            "flowcontrol=cts\r\n"
            "com=2\r\naddress=2f8\r\nirq=3\r\ndte=null modem\r\ncomdriver=internal\r\n"
            "initfossil=true\r\nflowcontrol=xonxoff\r\n");
}

// A refused value repeats its own question without another key, so the typed lines hold 16 and 7
// for one question, and 14400 and an empty line for the next.
TEST_F(CreateDoorCtrlTest, RefusesValuesOutOfRangeAndAsksAgain) {
  // COM1 and COM2 not used; COM3 with a typed address, irq 16 then 7, rate
  // 14400 then Enter (19200), internal driver with no initialise answer
  // before it, software flow; no COM4, no further port.
  Run("YNNY"
      "Y"
      "NS"
      "N"
      "\r"
      "\r",
      {"3e0", "16", "7", "14400", ""});
  EXPECT_EQ(w.files.files["doorctrl.ini"],
            "com=3\r\naddress=3e0\r\nirq=7\r\ndte=19200\r\ncomdriver=internal\r\n"
            "initfossil=false\r\nflowcontrol=xonxoff\r\n");
  const std::string& shown = w.console.local_only;
  size_t refusals = 0;
  for (size_t at = shown.find("That value is out of range! Please retry."); at != std::string::npos;
       at = shown.find("That value is out of range! Please retry.", at + 1))
    ++refusals;
  EXPECT_EQ(refusals, 2u);
  // The offered rate is shown with its padding to six characters.
  EXPECT_NE(shown.find("Default = [19200 ] -> "), std::string::npos);
  EXPECT_NE(shown.find("Enter the IRQ for COM3. (Range: 2 through 15)"), std::string::npos);
}

TEST_F(CreateDoorCtrlTest, NoLeavesTheFileAsItWas) {
  w.files.files["doorctrl.ini"] = "old";
  Run("\r"
      "k",
      {});  // Enter means no
  // The prompt is followed directly by the closing one, so no port question was asked and nothing
  // was written.
  EXPECT_EQ(w.files.files["doorctrl.ini"], "old");
  EXPECT_NE(w.console.local_only.find("Create a new DOORCTRL.INI file? (y/N)\r\nHit any key..."),
            std::string::npos);
}

// Ports above COM4 by number, and the warning for a file left without any
// section, whichever way the dialog ends.
TEST(CreateDoorCtrlTable, HigherPortsAndAFileWithoutSections) {
  // For COM12 the dialog offers 3f8 and 4, which the empty typed lines in the table accept.
  const std::string fossil12 =
      "com=12\r\naddress=3f8\r\nirq=4\r\ndte=connect rate\r\ncomdriver=fossil\r\n"
      "initfossil=true\r\nflowcontrol=cts\r\n";
  // "com=12" is six characters long, so the rest of the section, from its first line end, is
  // reused for COM99.
  const std::string fossil99 = "com=99" + fossil12.substr(6);
  const std::string warning =
      "doorctrl.ini has no section for any COM port: run the setup again and answer Y to "
      "create it, or write a section as docs/ports.md shows.\r\n";
  struct Case {
    const char* name;
    std::optional<std::string> existing;  // before the dialog
    std::string keys;
    std::vector<std::string> lines;
    // An empty string is a file that was written without sections, and no value means that no file
    // may exist.
    std::optional<std::string> written;  // after it
    size_t refusals;
    bool warns;
  };
  // In the second row one Y opens the question for a further port, and 4, 100 and 12 are typed and
  // refused before 99 is taken, which makes three refusals. In the last row the file has a com key
  // without a number; that does not count as a section, so the warning is due.
  const Case cases[] = {
      // No COM1 to COM4; COM12 on FOSSIL with the offered address and IRQ;
      // x (any key but Y) for no further port; k to finish.
      {"COM12 typed", std::nullopt, "YNNNNYNNYYHxk", {"12", "", ""}, fossil12, 0, false},
      // 4 (asked already), 100 and a repeated 12 are refused before 99.
      {"out of range or repeated",
       std::nullopt,
       "YNNNNYNNYYHYNNYYH\rk",
       {"12", "", "", "4", "100", "12", "99", "", ""},
       fossil12 + fossil99,
       3,
       false},
      {"every port answered no", "old", "YNNNN\rk", {}, "", 0, true},
      {"no file made", std::nullopt, "Nk", {}, std::nullopt, 0, true},
      {"an old file with a section kept", fossil12, "\rk", {}, fossil12, 0, false},
      {"an old file without a section", "com=\r\n", "Nk", {}, "com=\r\n", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::LineWorld w;
    if (c.existing) w.files.files["doorctrl.ini"] = *c.existing;
    w.console.PushKeys(c.keys);
    for (const std::string& l : c.lines) w.console.lines.push_back(l);
    EXPECT_THROW(CreateDoorCtrl(w.game.line, w.game.store), EndVisit);
    EXPECT_TRUE(w.console.keys.empty()) << "keys left over";
    EXPECT_TRUE(w.console.lines.empty()) << "lines left over";
    // Looked up with find, since operator[] would add an empty entry and make a missing file look
    // like an empty one.
    const auto file = w.files.files.find("doorctrl.ini");
    if (c.written) {
      // Stops the test here if the file is missing, because the next line dereferences the
      // iterator.
      ASSERT_NE(file, w.files.files.end());
      EXPECT_EQ(file->second, *c.written);
    } else {
      EXPECT_EQ(file, w.files.files.end());
    }
    const std::string& shown = w.console.local_only;
    size_t refusals = 0;
    for (size_t at = shown.find("That value is out of range!"); at != std::string::npos;
         at = shown.find("That value is out of range!", at + 1))
      ++refusals;
    EXPECT_EQ(refusals, c.refusals);
    // The warning is the dialog's last line, after the closing key.
    const bool warned = shown.size() >= warning.size() &&
                        shown.compare(shown.size() - warning.size(), warning.size(), warning) == 0;
    // The length is compared before the subtraction above, as the unsigned difference would wrap
    // round if the output were shorter than the warning.
    EXPECT_EQ(warned, c.warns) << shown;
  }
}

}  // namespace
}  // namespace tv
