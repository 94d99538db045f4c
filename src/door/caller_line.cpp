#include "door/caller_line.h"

#include <algorithm>

#include "base/errors.h"
#include "base/money_date.h"
#include "base/text.h"
#include "base/version.h"
#include "door/call_info.h"
#include "door/terminal.h"
#include "platform/signals.h"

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

// A caller who presses no key for IdleMinutes is gone (walked away, or a
// hang-up the line never showed): a minute before, a bell and one line on
// row 25, which the game never uses on the caller's screen; at the limit,
// the visit ends as when the time is up.
class IdleWatch {
 public:
  explicit IdleWatch(CallerLine& line) : line_(line), start_(line.clock.MonotonicMs()) {}

  void Check() {
    if (line_.IdleMinutes <= 0) return;
    const int64_t idle = line_.clock.MonotonicMs() - start_;
    if (idle >= Limit()) {
      KeyCame();
      TimeUp(line_);
    }
    if (!warned_ && line_.IdleMinutes >= 2 && idle >= Limit() - kMinute) {
      warned_ = true;
      Send(line_, "\a");
      SendOutOfTurn(line_, "Are you still there? Press a key, or the game ends in a minute.");
    }
  }

  // The warning goes as the caller comes back; the sysop's status line,
  // which it covered locally, is drawn again.
  void KeyCame() {
    if (!warned_) return;
    warned_ = false;
    SendOutOfTurn(line_, line_.terminal().ClearEol());
    ShowStatusLine(line_);
  }

  int64_t MsToNextStep() const {
    if (line_.IdleMinutes <= 0) return kMinute;
    const int64_t idle = line_.clock.MonotonicMs() - start_;
    const int64_t next = warned_ || line_.IdleMinutes < 2 ? Limit() : Limit() - kMinute;
    return std::max<int64_t>(1, next - idle);
  }

 private:
  static constexpr int64_t kMinute = 60000;
  int64_t Limit() const { return line_.IdleMinutes * kMinute; }

  CallerLine& line_;
  int64_t start_;
  bool warned_ = false;
};

}  // namespace

void Attach(CallerLine& line, const CallInfo& call) {
  line.local = call.IsLocal();
  line.SetTerminalMode(call.TerminalMode);
  line.LocalDisplay = call.LocalDisplay;
  line.MinutesLeft = call.MinutesLeft;
  line.IdleMinutes = call.IdleMinutes;
  line.StatusName = TrimRight(call.CallerName);
  line.StatusRate = Fit(call.ConnectRate, kRateWidth);
}

std::string UpperKey(std::string key) { return Upper(std::move(key)); }

void SendToCaller(CallerLine& line) {
  EnterPhase(line.marks, Phase::kSend);
  if (!line.IsLocal() && line.Port) line.Port->Send(line.OutText);
  if (line.LocalDisplay == -1) line.console.Write(line.OutText);
  line.Colours.Take(line.OutText);
}

void SendOutOfTurn(CallerLine& line, const std::string& text) {
  // The caller's colours may be anything (black on black at a "Press a
  // key..."): the line sets its own and gives the caller's back.
  const std::string theirs = line.Colours.Code(line.terminal());
  Send(line, Terminal::SaveCursor() + ColorCode(line, 1, 7, 0, 0) + CursorCode(line, 25, 1) + text +
                 theirs + Terminal::RestoreCursor());
}

void Send(CallerLine& line, const std::string& text) {
  line.OutText = text;
  SendToCaller(line);
}

void ShowBusyElsewhere(CallerLine& line) {
  if (line.BusyShown) return;
  line.BusyShown = true;
  SendOutOfTurn(line, "The game is busy on another node: one moment, please...");
}

void GetKey(CallerLine& line, bool refresh_minutes) {
  if (line.BusyShown) {
    line.BusyShown = false;
    SendOutOfTurn(line, line.terminal().ClearEol());
    ShowStatusLine(line);
  }
  IdleWatch idle(line);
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
    idle.Check();
    if (line.console.KeyWaiting()) {
      line.KeyIn = UpperKey(line.console.ReadKey());
      idle.KeyCame();
      return;
    }
    if (!line.IsLocal() && line.Port) {
      EnterPhase(line.marks, Phase::kPortKey);
      if (line.Port->CharWaiting()) {
        line.KeyIn = UpperKey(line.Port->ReadKey());
        idle.KeyCame();
        return;
      }
    }
    // Block until a key may be there, the minute changes or the idle limit
    // comes: an idle caller costs no processor time.
    line.console.WaitForInput(line.IsLocal() || !line.Port ? -1 : line.Port->WaitFd(),
                              std::min(line.clock.MsToNextMinute(), idle.MsToNextStep()));
  }
}

std::string TakeTypedAhead(CallerLine& line,
                           const std::function<bool(const std::string&)>& wanted) {
  while (line.console.KeyWaiting())
    if (std::string k = UpperKey(line.console.ReadKey()); wanted(k)) return k;
  if (line.IsLocal() || !line.Port) return {};
  while (line.Port->CharWaiting())
    if (std::string k = UpperKey(line.Port->ReadKey()); wanted(k)) return k;
  return {};
}

void GetLocalKey(CallerLine& line) {
  EnterPhase(line.marks, Phase::kLocalKey);
  line.KeyIn = UpperKey(line.console.ReadKey());
}

void SayLocally(CallerLine& line, const std::string& text, int fg) {
  line.console.WriteColored(text, fg, 0);
}

void ClearRows(CallerLine& line, int first_row) {
  for (int row = 12; row >= first_row; --row)
    Send(line, CursorCode(line, row, 20) + line.terminal().ClearEol());
}

void ClearWorkArea(CallerLine& line) {
  for (int row = 1; row <= 23; ++row)
    Send(line,
         ColorCode(line, 0, 0, 0, 0) + CursorCode(line, row, 20) + line.terminal().ClearEol());
}

void ClearLowerArea(CallerLine& line) {
  for (int row = 23; row >= 4; --row)
    Send(line, CursorCode(line, row, 20) + line.terminal().ClearEol());
}

void ShowMinutesLeft(CallerLine& line) {
  EnterPhase(line.marks, Phase::kMinutesLeft);
  Send(line,
       ColorCode(line, 0, 0, 0, 0) + CursorCode(line, 16, 40) + NumberText(line.MinutesLeft + 1));
  Send(line, ColorCode(line, 1, 7, 0, 0) + CursorCode(line, 16, 40) + NumberText(line.MinutesLeft));
}

void ShowStatusLine(CallerLine& line) {
  EnterPhase(line.marks, Phase::kStatusLine);
  const std::string bar = "\xb3";
  line.console.WriteAt(25, 2, std::string(78, ' '), 15, 2);
  line.console.WriteAt(25, 3,
                       line.StatusName + " " + bar + " " + line.StatusRate + " " + bar + " " +
                           "Trotvane " + kVersion + " " + bar,
                       15, 2);
  line.console.WriteAt(25, 65, NumberText(line.MinutesLeft) + " Min Left", 15, 2);
}

}  // namespace tv
