#include "door/caller_line.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "base/cp437.h"
#include "base/errors.h"
#include "base/money_date.h"
#include "base/text.h"
#include "base/version.h"
#include "door/call_info.h"
#include "door/caller_screen.h"
#include "door/terminal.h"
#include "platform/signals.h"

namespace tv {

namespace {

// The game's screens end on row 24; row 25 is the sysop's status line.
constexpr int kLastGameRow = 24;

// A caller who presses no key for the idle limit is gone (walked away, or
// a hang-up the line never showed): a minute before, a bell and one line on
// row 25, which the game never uses on the caller's screen; at the limit,
// the visit ends as when the time is up.
class IdleWatch {
 public:
  IdleWatch(Clock& clock, int idle_minutes)
      : clock_(clock), minutes_(idle_minutes), start_(clock.MonotonicMs()) {}

  bool LimitReached() const { return minutes_ > 0 && Idle() >= Limit(); }
  // True once, a minute before the limit.
  bool WarnNow() {
    if (warned_ || minutes_ < 2 || Idle() < Limit() - kMinute) return false;
    warned_ = true;
    return true;
  }
  // True when the warning is up (and from now on is not).
  bool TakeBackWarning() { return std::exchange(warned_, false); }

  int64_t MsToNextStep() const {
    if (minutes_ <= 0) return kMinute;
    const int64_t next = warned_ || minutes_ < 2 ? Limit() : Limit() - kMinute;
    return std::max<int64_t>(1, next - Idle());
  }

 private:
  static constexpr int64_t kMinute = 60000;
  int64_t Limit() const { return minutes_ * kMinute; }
  int64_t Idle() const { return clock_.MonotonicMs() - start_; }

  Clock& clock_;
  int minutes_;
  int64_t start_;
  bool warned_ = false;
};

}  // namespace

void CallerLine::Attach(const CallInfo& call) {
  attached_ = true;
  local_ = call.IsLocal();
  // A screen reader's drawing is read as ANSI, and no mode is asked.
  const TextForm form = call.Reader  ? TextForm::kReader
                        : call.Ascii ? TextForm::kAscii
                                     : TextForm::kCp437;
  terminal_ = Terminal(call.Reader ? TerminalKind::kAnsi : call.TerminalMode,
                       terminal_.HasFixedTexts(), form);
  local_display_ = call.LocalDisplay == -1;
  minutes_left_ = call.MinutesLeft;
  idle_minutes_ = call.IdleMinutes;
  status_name_ = TrimRight(call.CallerName);
  status_rate_ = Fit(call.ConnectRate, kRateWidth);
  SetScreenRows(call.ScreenRows);
  cterm_ = call.Cterm;
  quiet_ = call.Quiet;
}

void CallerLine::SetScreenRows(int rows) {
  rows_ = rows;
  // A screen smaller still is kept to 24 rows as well.
  screen_.SetRows(FitsIn24Rows() ? kLastGameRow : ShownScreen::kRows);
}

std::string UpperKey(std::string key) { return Upper(std::move(key)); }

void CallerLine::Send(const std::string& OutText) {
  EnterPhase(marks_, Phase::kSend);
  if (terminal_.ForReader()) {
    reader_.Take(OutText);
    return;
  }
  Emit(terminal_.AsciiOnly() ? Cp437TextToAscii(OutText) : OutText);
}

void CallerLine::Emit(const std::string& text) {
  if (!local_ && port_) port_->Send(text);
  if (local_display_) console_.Write(text);
  colours_.Take(text);
  screen_.Take(text);
}

void CallerLine::Tell(const std::string& sentence) {
  Emit(reader_.TakeLines() + sentence + "\r\n");
}

void CallerLine::FinishScreen() {
  if (!terminal_.ForReader()) return;
  if (const std::string lines = reader_.TakeLines(); !lines.empty()) Emit(lines);
}

void CallerLine::SendFileLine(const std::string& line) {
  if (terminal_.ForReader()) {
    reader_.Take(line);
    reader_.Take(Terminal::CrLf());
    return;
  }
  const std::string text = terminal_.AsciiOnly() ? Cp437TextToAscii(line) : line;
  if (local_display_) {
    console_.Write(text);
    console_.Write("\r\n");
  }
  colours_.Take(text);
  screen_.Take(text);
  // The line end after a screen's last row would scroll a 24-row screen.
  const bool scrolls = FitsIn24Rows() && screen_.CursorRow() == kLastGameRow;
  if (!scrolls) screen_.Take(Terminal::CrLf());
  if (local_ || !port_) return;
  if (scrolls)
    port_->Send(text);
  else
    port_->SendFileLine(text);
}

void CallerLine::PlayMusic(const std::string& notes) {
  // Never on the local screen, whose terminal would show the notes as text.
  if (!PlaysMusic() || local_ || !port_) return;
  EnterPhase(marks_, Phase::kSend);
  port_->Send(Terminal::Csi() + "|" + notes + "\x0e");
}

void CallerLine::SendOutOfTurn(const std::string& text) {
  // The caller's colours may be anything (black on black at a "Press a
  // key..."): the line sets its own and gives the caller's back.
  const std::string theirs = colours_.Code(terminal_);
  std::string line = text;
  int row = 25;
  // A screen reader has no rows to cover: it hears the line.
  if (FitsIn24Rows() && !terminal_.ForReader()) {
    // Over the game's last row, blanked to its end but for the bottom-right
    // cell, which would scroll some terminals.
    row = kLastGameRow;
    if (covered_.empty()) covered_ = screen_.Redraw(terminal_, row, ShownScreen::kColumns - 1);
    line.resize(ShownScreen::kColumns - 1, ' ');
  }
  Send(Terminal::SaveCursor() + terminal_.Color(1, 7, 0, 0) + terminal_.Cursor(row, 1) + line +
       theirs + Terminal::RestoreCursor());
  // A screen reader hears it now, not at the next key.
  FinishScreen();
}

void CallerLine::ClearBottomRow() {
  if (!FitsIn24Rows() || terminal_.ForReader()) {
    SendOutOfTurn(terminal_.ClearEol());
  } else if (!covered_.empty()) {
    Send(Terminal::SaveCursor() + std::exchange(covered_, std::string()) +
         colours_.Code(terminal_) + Terminal::RestoreCursor());
  }
  ShowStatusLine();
}

void CallerLine::ShowBusyElsewhere() {
  if (busy_shown_) return;
  // Before the caller's line is open it goes to the local screen alone, and
  // the caller still gets it once the line is.
  busy_shown_ = attached_;
  // No step of its own: a wait that fails is logged at the step that waited.
  const PhaseScope sending(marks_, Phase::kSend);
  SendOutOfTurn("The game is busy on another node: one moment, please...");
}

void CallerLine::TimeUp() {
  ClearRows(*this, 12);
  CallerScreen(*this)
      .Color(1, pc::kYellow, pc::kBlack, 1)
      .At(12, 37)
      .Text("Sorry, your time is up!")
      .Black()
      .Flush();
  PauseSeconds(clock_, 3);
  throw EndWithFarewell{};
}

// SIGINT ends the visit through the closing steps; SIGTERM is the BBS
// ending the door: the farewell, at once. SIGHUP is the caller hanging up.
void CallerLine::CheckSignals() const {
  if (TerminateRequested()) {
    if (EndedByBbs()) throw EndWithFarewell{};
    throw EndVisit{};
  }
  if (HangupSeen()) {
    if (!local_) Raise(err::kCarrierLost);
    throw EndVisit{};
  }
}

std::string CallerLine::GetKey(bool refresh_minutes) {
  if (std::exchange(busy_shown_, false)) ClearBottomRow();
  FinishScreen();
  IdleWatch idle(clock_, idle_minutes_);
  const bool remote = !local_ && port_;
  std::string key;
  for (;;) {
    CheckSignals();
    const std::string minute = clock_.TimeText().substr(3, 2);
    if (minute != minute_marker_) {
      minute_marker_ = minute;
      --minutes_left_;
      ShowStatusLine();
      if (refresh_minutes) ShowMinutesLeft();
    }
    if (minutes_left_ < 1) TimeUp();
    if (idle.LimitReached()) {
      if (idle.TakeBackWarning()) ClearBottomRow();
      TimeUp();
    }
    if (idle.WarnNow()) {
      Send("\a");
      SendOutOfTurn("Are you still there? Press a key, or the game ends in a minute.");
    }
    if (console_.KeyWaiting()) {
      key = console_.ReadKey();
      break;
    }
    if (remote) {
      EnterPhase(marks_, Phase::kPortKey);
      if (port_->CharWaiting()) {
        key = port_->ReadKey();
        break;
      }
    }
    // Block until a key may be there, the minute changes or the idle limit
    // comes: an idle caller costs no processor time. A visit asked to end
    // is decided at the top of the loop; a local game whose terminal has
    // gone has nobody to say goodbye to.
    if (console_.WaitForInput(remote ? port_->WaitFd() : -1,
                              std::min(clock_.MsToNextMinute(), idle.MsToNextStep())) ==
        InputWait::kConsoleGone)
      throw EndVisit{};
  }
  // The warning goes as the caller comes back.
  if (idle.TakeBackWarning()) ClearBottomRow();
  return UpperKey(std::move(key));
}

// The sysop's dialogs end the visit without a farewell whenever their wait
// for the keyboard ends without input: there is no caller to say it to.
std::string CallerLine::GetLocalKey() {
  EnterPhase(marks_, Phase::kLocalKey);
  std::string key = console_.ReadKey();
  if (key.empty()) throw EndVisit{};
  return UpperKey(std::move(key));
}

std::string CallerLine::GetLocalLine(size_t max_len) {
  std::optional<std::string> typed = console_.ReadLine(max_len);
  if (!typed) throw EndVisit{};
  return std::move(*typed);
}

std::string CallerLine::TakeTypedAhead(const std::function<bool(const std::string&)>& wanted) {
  while (console_.KeyWaiting())
    if (std::string k = UpperKey(console_.ReadKey()); wanted(k)) return k;
  if (local_ || !port_) return {};
  while (port_->CharWaiting())
    if (std::string k = UpperKey(port_->ReadKey()); wanted(k)) return k;
  return {};
}

std::string CallerLine::KeyIfWaiting() {
  if (local_) return console_.KeyWaiting() ? console_.ReadKey() : std::string();
  return port_ && port_->CharWaiting() ? port_->ReadKey() : std::string();
}

void SayLocally(CallerLine& line, const std::string& text, int fg) {
  line.console().WriteColored(text, fg, 0);
}

void ClearRows(CallerLine& line, int first_row) {
  CallerScreen out(line);
  for (int row = 12; row >= first_row; --row) out.At(row, 20).ClearToRowEnd().Flush();
}

void ClearWorkArea(CallerLine& line) {
  CallerScreen out(line);
  for (int row = 1; row <= 23; ++row) out.Black().At(row, 20).ClearToRowEnd().Flush();
}

void ClearLowerArea(CallerLine& line) {
  CallerScreen out(line);
  for (int row = 23; row >= 4; --row) out.At(row, 20).ClearToRowEnd().Flush();
}

void CallerLine::ShowMinutesLeft() {
  EnterPhase(marks_, Phase::kMinutesLeft);
  // The count before is rubbed out in black: it may be a digit longer.
  CallerScreen out(*this);
  out.Black().At(16, 40).Text(NumberText(minutes_left_ + 1)).Flush();
  out.Bright(pc::kWhite).At(16, 40).Text(NumberText(minutes_left_)).Flush();
}

void CallerLine::ShowStatusLine() {
  EnterPhase(marks_, Phase::kStatusLine);
  const std::string bar = "\xb3";
  console_.WriteAt(25, 2, std::string(78, ' '), 15, 2);
  console_.WriteAt(25, 3,
                   status_name_ + " " + bar + " " + status_rate_ + " " + bar + " " + "Trotvane " +
                       kVersion + " " + bar,
                   15, 2);
  console_.WriteAt(25, 65, NumberText(minutes_left_) + " Min Left", 15, 2);
}

}  // namespace tv
