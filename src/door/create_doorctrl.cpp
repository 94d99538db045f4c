// The sysop dialog that writes doorctrl.ini: one section for every COM port
// the BBS uses.
#include <string>

#include "base/errors.h"
#include "base/trap.h"
#include "data/game_store.h"
#include "door/caller_line.h"
#include "door/port.h"
#include "door/port_config.h"

namespace tv {

namespace {

// Waits for one of the `keys` (Enter gives `enter`); other keys are ignored.
char AskKey(CallerLine& line, const std::string& keys, char enter) {
  for (;;) {
    const std::string KeyIn = GetLocalKey(line);
    if (KeyIn == "\r") return enter;
    if (KeyIn.size() == 1 && keys.find(KeyIn[0]) != std::string::npos) return KeyIn[0];
  }
}

// A key answer, echoed in yellow with a line end.
char AskEchoed(CallerLine& line, const std::string& question, const std::string& keys, char enter) {
  SayLocally(line, question, kLocalGreen);
  const char answer = AskKey(line, keys, enter);
  SayLocally(line, std::string(1, answer) + "\r\n", kLocalYellow);
  return answer;
}

// A line answer after "Default = [value] -> "; an empty line keeps the value.
std::string AskLine(CallerLine& line, const std::string& shown_default, const std::string& value) {
  SayLocally(line, "Default = [", kLocalGreen);
  SayLocally(line, shown_default, kLocalWhite);
  SayLocally(line, "] -> ", kLocalGreen);
  SayLocally(line, "", kLocalYellow);  // the typing shows in yellow
  const std::string typed = line.GetLocalLine(64);
  return typed.empty() ? value : typed;
}

void OutOfRange(CallerLine& line) {
  SayLocally(line, "That value is out of range! Please retry.\r\n", kLocalWhite);
}

bool LockedRate(int64_t rate) {
  return rate == 4800 || rate == 9600 || rate == 19200 || rate == 38400 || rate == 57600 ||
         rate == 115200;
}

// The questions for COM n; returns its seven lines.
std::string AskPort(CallerLine& line, int n, std::string& last_init) {
  const std::string com = std::to_string(n);
  line.console().Clear();
  SayLocally(
      line,
      "Enter the port address of COM" + com + ".\r\nIf unsure, hit enter for the default.\r\n",
      kLocalGreen);
  const std::string address = AskLine(line, StandardAddress(n - 1), StandardAddress(n - 1));

  std::string irq;
  for (;;) {
    SayLocally(line,
               "Enter the IRQ for COM" + com + ". (Range: 2 through 15)\r\n" +
                   "If unsure, hit enter for the default.\r\n",
               kLocalGreen);
    irq = AskLine(line, StandardIrq(n - 1), StandardIrq(n - 1));
    const int64_t value = LeadingWholeNumber(irq);
    if (value >= 2 && value <= 15) break;
    OutOfRange(line);
  }

  std::string dte;
  if (AskEchoed(line, "Will COM" + com + " be accessed at a locked baud rate? (Y/n) ", "YN", 'Y') ==
      'Y') {
    for (;;) {
      SayLocally(line,
                 "Enter the locked baud rate for COM" + com + ".\r\n" +
                     "Valid values are 4800, 9600, 19200, 38400, 57600, 115200.\r\n",
                 kLocalGreen);
      const int64_t rate = LeadingWholeNumber(AskLine(line, "19200 ", "19200"));
      if (LockedRate(rate)) {
        dte = std::to_string(rate);
        break;
      }
      OutOfRange(line);
    }
  } else {
    dte = AskEchoed(line, "Does COM" + com + " connect to a NULL Modem? (y/N)", "YN", 'N') == 'Y'
              ? "null modem"
              : "connect rate";
  }

  std::string driver = "internal";
  std::string init = last_init;
  if (AskEchoed(line, "Use a FOSSIL driver for COM" + com + "? (Y/n) ", "YN", 'Y') == 'Y') {
    driver = "fossil";
    init =
        AskEchoed(line,
                  "Initialize the FOSSIL driver when executing TROTVANE on COM" + com + "? (Y/n) ",
                  "YN", 'Y') == 'Y'
            ? "true"
            : "false";
    last_init = init;
  }

  std::string flow = "xonxoff";
  if (dte != "null modem" &&
      AskEchoed(line, "Use hardware or software flow control for COM" + com + "? (H/s) ", "HS",
                'H') == 'H')
    flow = "cts";

  return "com=" + com + "\r\naddress=" + address + "\r\nirq=" + irq + "\r\ndte=" + dte +
         "\r\ncomdriver=" + driver + "\r\ninitfossil=" + init + "\r\nflowcontrol=" + flow + "\r\n";
}

}  // namespace

void CreateDoorCtrl(CallerLine& line, GameStore& store) {
  SayLocally(line,
             "\r\nThis version of Trotvane requires a file called DOORCTRL.INI.\r\n"
             "Create a new DOORCTRL.INI file? (y/N)",
             kLocalWhite);
  if (AskKey(line, "YN", 'N') == 'Y') {
    line.console().Clear();
    std::string text;
    std::string last_init = "false";
    for (int n = 1; n <= 4; ++n) {
      if (AskEchoed(line, "\r\nDoes your BBS use COM" + std::to_string(n) + "? (Y/n) ", "YN",
                    'Y') == 'Y')
        text += AskPort(line, n, last_init);
    }
    // Written whole once every answer is in: a dialog broken off leaves
    // the old file as it was.
    const std::string path = DoorCtrlPath(store.Config);
    store.WithLock(path, LockMode::kExclusive, [&] { store.files.WriteWhole(path, text); });
  }
  SayLocally(line, "\r\nHit any key...", kLocalWhite);
  try {
    GetLocalKey(line);
  } catch (const GameError& e) {
    // A scripted set-up whose input has ended is finished all the same.
    if (e.number() != err::kInputPastEnd) throw;
  }
  throw EndVisit{};
}

}  // namespace tv
