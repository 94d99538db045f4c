#include "door/caller_line.h"

#include "base/errors.h"
#include "base/money_date.h"
#include "base/text.h"
#include "door/terminal.h"
#include "platform/signals.h"
#include "door/call_info.h"

namespace tv {

namespace {

[[noreturn]] void TimeUp(CallerLine& line) {
  ClearRows(line, 12);
  Send(line, ColorCode(line, 1, 6, 0, 1) + CursorCode(line, 12, 37) + "Sorry, your time is up!" +
                 ColorCode(line, 0, 0, 0, 0));
  PauseSeconds(line.clock, 3);
  throw EndWithFarewell{};
}

// SIGINT ends the visit through the closing steps; SIGTERM is the BBS
// ending the door: the farewell, at once. SIGHUP is the caller hanging up.
void CheckSignals(const CallerLine& line) {
  if (TerminateRequested()) {
    if (EndedByBbs()) throw EndWithFarewell{};
    throw EndVisit{};
  }
  if (HangupSeen()) {
    if (!line.IsLocal()) Raise(err::kCarrierLost);
    throw EndVisit{};
  }
}

}  // namespace

void Attach(CallerLine& line, const CallInfo& call) {
  line.local = call.IsLocal();
  line.TerminalMode = call.TerminalMode;
  line.LocalDisplay = call.LocalDisplay;
  line.MinutesLeft = call.MinutesLeft;
  line.StatusName = TrimRight(call.CallerName);
  line.StatusRate = Fit(call.ConnectRate, kRateWidth);
}

std::string UpperKey(std::string key) { return Upper(std::move(key)); }

void SendToCaller(CallerLine& line) {
  line.marks.StepNumber = 1700;
  if (!line.IsLocal() && line.Port) line.Port->Send(line.OutText);
  if (line.LocalDisplay == -1) line.console.Write(line.OutText);
}

void Send(CallerLine& line, const std::string& text) {
  line.OutText = text;
  SendToCaller(line);
}

void GetKey(CallerLine& line, bool refresh_minutes) {
  for (;;) {
    CheckSignals(line);
    const std::string minute = line.clock.TimeText().substr(3, 2);
    if (minute != line.MinuteMarker) {
      line.MinuteMarker = minute;
      --line.MinutesLeft;
      ShowStatusLine(line);
      if (refresh_minutes) ShowMinutesLeft(line);
    }
    if (line.MinutesLeft < 1) TimeUp(line);
    if (line.console.KeyWaiting()) {
      line.KeyIn = UpperKey(line.console.ReadKey());
      return;
    }
    if (!line.IsLocal() && line.Port) {
      line.marks.StepNumber = 1400;
      if (line.Port->CharWaiting()) {
        line.KeyIn = UpperKey(std::string(1, line.Port->ReadChar()));
        return;
      }
    }
    // Block until a key may be there or the minute changes: an idle caller
    // costs no processor time.
    line.console.WaitForInput(line.IsLocal() || !line.Port ? -1 : line.Port->WaitFd(),
                              line.clock.MsToNextMinute());
  }
}

void GetLocalKey(CallerLine& line) {
  line.marks.StepNumber = 1420;
  line.KeyIn = UpperKey(line.console.ReadKey());
}

void ClearRows(CallerLine& line, int first_row) {
  for (int row = 12; row >= first_row; --row)
    Send(line, CursorCode(line, row, 20) + line.ClearEol);
}

void ClearWorkArea(CallerLine& line) {
  for (int row = 1; row <= 23; ++row)
    Send(line, ColorCode(line, 0, 0, 0, 0) + CursorCode(line, row, 20) + line.ClearEol);
}

void ClearLowerArea(CallerLine& line) {
  for (int row = 23; row >= 4; --row) Send(line, CursorCode(line, row, 20) + line.ClearEol);
}

void ShowMinutesLeft(CallerLine& line) {
  line.marks.StepNumber = 1740;
  Send(line, ColorCode(line, 0, 0, 0, 0) + CursorCode(line, 16, 40) +
                 NumberText(line.MinutesLeft + 1));
  Send(line, ColorCode(line, 1, 7, 0, 0) + CursorCode(line, 16, 40) + NumberText(line.MinutesLeft));
}

void ShowStatusLine(CallerLine& line) {
  line.marks.StepNumber = 1760;
  const std::string bar = "\xb3";
  line.console.WriteAt(25, 2, std::string(78, ' '), 15, 2);
  line.console.WriteAt(25, 3,
                       line.StatusName + " " + bar + " " + line.StatusRate + " " + bar + " " +
                           "Trotvane 1.50" + " " + bar,
                       15, 2);
  line.console.WriteAt(25, 65, NumberText(line.MinutesLeft) + " Min Left", 15, 2);
}

}  // namespace tv
