// The sysop dialog that writes doorctrl.ini: one section for every COM port
// the BBS uses.
#include <algorithm>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/trap.h"
#include "data/game_store.h"
#include "door/caller_line.h"
#include "door/port.h"
#include "door/port_config.h"
#include "door/setup_answers.h"

namespace tv {

namespace {

// Waits for one of the `keys` (Enter gives `enter`); other keys are ignored.
char AskKey(CallerLine& line, SetupAnswers& answers, const std::string& name,
            const std::string& keys, char enter) {
  for (;;) {
    const std::string KeyIn = answers.Key(line, name);
    if (KeyIn == "\r") return enter;
    if (KeyIn.size() == 1 && keys.find(KeyIn[0]) != std::string::npos) return KeyIn[0];
  }
}

// A key answer, echoed in yellow with a line end.
char AskEchoed(CallerLine& line, SetupAnswers& answers, const std::string& name,
               const std::string& question, const std::string& keys, char enter) {
  answers.Say(line, question, kLocalGreen);
  const char answer = AskKey(line, answers, name, keys, enter);
  answers.Say(line, std::string(1, answer) + "\r\n", kLocalYellow);
  return answer;
}

// A line answer after "Default = [value] -> "; an empty line keeps the value.
std::string AskLine(CallerLine& line, SetupAnswers& answers, const std::string& name,
                    const std::string& shown_default, const std::string& value) {
  answers.Say(line, "Default = [", kLocalGreen);
  answers.Say(line, shown_default, kLocalWhite);
  answers.Say(line, "] -> ", kLocalGreen);
  answers.Say(line, "", kLocalYellow);  // the typing shows in yellow
  const std::string typed = answers.Line(line, name, 64);
  return typed.empty() ? value : typed;
}

void OutOfRange(CallerLine& line, SetupAnswers& answers, const std::string& name,
                const std::string& value) {
  answers.Refused(name, value, err::kIllegalFunctionCall);
  SayLocally(line, "That value is out of range! Please retry.\r\n", kLocalWhite);
}

bool LockedRate(int64_t rate) {
  return rate == 4800 || rate == 9600 || rate == 19200 || rate == 38400 || rate == 57600 ||
         rate == 115200;
}

// The defaults offered for COM n: the standard ones for COM1 to COM4, COM1's
// for a higher port (a FOSSIL or standard I/O section does not use them).
std::string DefaultAddress(int n) {
  const std::string standard = StandardAddress(n - 1);
  return standard.empty() ? StandardAddress(0) : standard;
}
std::string DefaultIrq(int n) {
  const std::string standard = StandardIrq(n - 1);
  return standard.empty() ? StandardIrq(0) : standard;
}

// The questions for COM n; returns its seven lines.
std::string AskPort(CallerLine& line, SetupAnswers& answers, int n, std::string& last_init) {
  const std::string com = std::to_string(n);
  const std::string name = "com" + com + ".";
  line.console().Clear();
  answers.Say(
      line,
      "Enter the port address of COM" + com + ".\r\nIf unsure, hit enter for the default.\r\n",
      kLocalGreen);
  const std::string address =
      AskLine(line, answers, name + "address", DefaultAddress(n), DefaultAddress(n));

  std::string irq;
  for (;;) {
    answers.Say(line,
                "Enter the IRQ for COM" + com + ". (Range: 2 through 15)\r\n" +
                    "If unsure, hit enter for the default.\r\n",
                kLocalGreen);
    irq = AskLine(line, answers, name + "irq", DefaultIrq(n), DefaultIrq(n));
    const int64_t value = LeadingWholeNumber(irq);
    if (value >= 2 && value <= 15) break;
    OutOfRange(line, answers, name + "irq", irq);
  }

  std::string dte;
  if (AskEchoed(line, answers, name + "locked_rate",
                "Will COM" + com + " be accessed at a locked baud rate? (Y/n) ", "YN",
                'Y') == 'Y') {
    for (;;) {
      answers.Say(line,
                  "Enter the locked baud rate for COM" + com + ".\r\n" +
                      "Valid values are 4800, 9600, 19200, 38400, 57600, 115200.\r\n",
                  kLocalGreen);
      const std::string typed = AskLine(line, answers, name + "rate", "19200 ", "19200");
      const int64_t rate = LeadingWholeNumber(typed);
      if (LockedRate(rate)) {
        dte = std::to_string(rate);
        break;
      }
      OutOfRange(line, answers, name + "dte", typed);
    }
  } else {
    dte = AskEchoed(line, answers, name + "null_modem",
                    "Does COM" + com + " connect to a NULL Modem? (y/N)", "YN", 'N') == 'Y'
              ? "null modem"
              : "connect rate";
  }

  std::string driver = "internal";
  std::string init = last_init;
  if (AskEchoed(line, answers, name + "fossil", "Use a FOSSIL driver for COM" + com + "? (Y/n) ",
                "YN", 'Y') == 'Y') {
    driver = "fossil";
    init =
        AskEchoed(line, answers, name + "initfossil",
                  "Initialize the FOSSIL driver when executing TROTVANE on COM" + com + "? (Y/n) ",
                  "YN", 'Y') == 'Y'
            ? "true"
            : "false";
    last_init = init;
  }

  std::string flow = "xonxoff";
  if (dte != "null modem" &&
      AskEchoed(line, answers, name + "flow",
                "Use hardware or software flow control for COM" + com + "? (H/s) ", "HS",
                'H') == 'H')
    flow = "cts";

  return "com=" + com + "\r\naddress=" + address + "\r\nirq=" + irq + "\r\ndte=" + dte +
         "\r\ncomdriver=" + driver + "\r\ninitfossil=" + init + "\r\nflowcontrol=" + flow + "\r\n";
}

// After COM1 to COM4: any further port, by number, until the answer is no.
// Any key but Y is no, so that a script's closing key still finishes.
void AskHigherPorts(CallerLine& line, SetupAnswers& answers, std::string& text,
                    std::string& last_init) {
  std::vector<int> taken;
  for (;;) {
    answers.Say(line, "\r\nDoes your BBS use another COM port (5 through 99)? (y/N) ", kLocalGreen);
    const bool more = answers.Key(line, "another_port") == "Y";
    answers.Say(line, std::string(more ? "Y" : "N") + "\r\n", kLocalYellow);
    if (!more) return;
    int n = 0;
    for (;;) {
      answers.Say(line, "Enter the COM port number. (Range: 5 through 99)\r\n", kLocalGreen);
      const std::string typed = AskLine(line, answers, "port_number", "", "");
      n = static_cast<int>(LeadingWholeNumber(typed));
      if (n >= 5 && n <= 99 && std::find(taken.begin(), taken.end(), n) == taken.end()) break;
      OutOfRange(line, answers, "ports", typed);
    }
    taken.push_back(n);
    text += AskPort(line, answers, n, last_init);
  }
}

// A file without a single section leaves every call without its port's
// settings: the sysop hears it here rather than from the first caller. A
// section with a word the reader refuses is there all the same.
bool HasAnySection(const std::string& text) {
  for (int port = 0; port < 99; ++port) {
    std::string rate = "19200";
    try {
      const PortSettings s = ParsePortSettings(text, port, rate);
      if (s.SectionFound || !s.Refused.empty()) return true;
    } catch (const GameError&) {
      return false;  // ends inside a section: no call can read it
    }
  }
  return false;
}

}  // namespace

void CreateDoorCtrl(CallerLine& line, GameStore& store, SetupAnswers& answers) {
  const std::string path = DoorCtrlPath(store.Config);
  answers.Say(line,
              "\r\nThis version of Trotvane requires a file called DOORCTRL.INI.\r\n"
              "Create a new DOORCTRL.INI file? (y/N)",
              kLocalWhite);
  if (AskKey(line, answers, "doorctrl", "YN", 'N') == 'Y') {
    line.console().Clear();
    std::string text;
    std::string last_init = "false";
    for (int n = 1; n <= 4; ++n) {
      const std::string com = "com" + std::to_string(n);
      if (AskEchoed(line, answers, com + ".used",
                    "\r\nDoes your BBS use COM" + std::to_string(n) + "? (Y/n) ", "YN", 'Y') == 'Y')
        text += AskPort(line, answers, n, last_init);
    }
    AskHigherPorts(line, answers, text, last_init);
    // Written whole once every answer is in: a dialog broken off leaves
    // the old file as it was.
    store.WithLock(path, LockMode::kExclusive, [&] { store.files.WriteWhole(path, text); });
  }
  answers.Say(line, "\r\nHit any key...", kLocalWhite);
  try {
    answers.Key(line, "any_key");
  } catch (const GameError& e) {
    // A scripted set-up whose input has ended is finished all the same.
    if (e.number() != err::kInputPastEnd) throw;
  }
  std::string written;
  try {
    store.WithLock(path, LockMode::kShared, [&] {
      if (store.files.Exists(path)) written = store.files.ReadAll(path);
    });
  } catch (const GameError&) {
    written.clear();  // a file no call can read has no section either
  }
  if (!HasAnySection(written))
    SayLocally(line,
               "\r\n" + path +
                   " has no section for any COM port: run the setup again and answer Y to "
                   "create it, or write a section as docs/ports.md shows.\r\n",
               kLocalWhite);
  throw EndVisit{};
}

void CreateDoorCtrl(CallerLine& line, GameStore& store) {
  ConsoleAnswers console;
  CreateDoorCtrl(line, store, console);
}

}  // namespace tv
