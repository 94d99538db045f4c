// The caller's line: the connection (or the local screen alone), the
// terminal's codes, the text going out and the key coming in, the minutes
// left and the sysop's status line. Every screen talks to the caller
// through it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/trap.h"
#include "door/call_info.h"
#include "door/caller_colours.h"
#include "door/reader_page.h"
#include "door/shown_screen.h"
#include "door/terminal_codes.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/remote_port.h"

namespace tv {

// The line's state is its own: screens send through it, wait for a key
// from it and read the terminal that makes their codes, nothing more.
class CallerLine {
 public:
  CallerLine(Clock& c, Console& con, TrapMarks& m) : clock_(c), console_(con), marks_(m) {}

  // Takes the call's values: local or remote, terminal mode, minutes, the
  // status line's name and rate.
  void Attach(const CallInfo& call);
  // True once Attach has run: what is sent reaches the caller.
  bool Attached() const { return attached_; }

  // The connection, once the port is open (null: none, a local visit).
  void SetPort(std::unique_ptr<RemotePort> port) { port_ = std::move(port); }
  RemotePort* port() const { return port_.get(); }
  // The port section's driver choice (UseFossil), for the error log.
  void SetUseFossil(bool fossil) { use_fossil_ = fossil; }
  bool UsesFossil() const { return use_fossil_; }
  bool IsLocal() const { return local_; }
  // Stops mirroring the caller's output on the local screen (LocalDisplay).
  void StopLocalDisplay() { local_display_ = false; }

  Console& console() const { return console_; }
  Clock& clock() const { return clock_; }
  TrapMarks& marks() const { return marks_; }

  // The caller's terminal (TerminalMode): it makes every control code sent.
  const Terminal& terminal() const { return terminal_; }
  TerminalKind TerminalMode() const { return terminal_.kind(); }
  void SetTerminalMode(TerminalKind kind) {
    terminal_ = Terminal(kind, terminal_.HasFixedTexts(), terminal_.form());
  }
  // The fixed texts (EraseLeft, ClearEol, ClearScreen...) from now on.
  void PrepareControlTexts() { terminal_ = Terminal(terminal_.kind(), true, terminal_.form()); }

  // What is known of the caller's screen: its rows (0 while not known; the
  // game's screens take 24) and whether it plays CTerm music.
  void SetScreenRows(int rows);
  int ScreenRows() const { return rows_; }
  void SetCterm(bool cterm) { cterm_ = cterm; }
  // True for an ANSI caller whose terminal is known to play CTerm music,
  // unless --quiet, plain ASCII or a screen reader.
  bool PlaysMusic() const {
    return cterm_ && !quiet_ && terminal_.SpeaksAnsi() && terminal_.form() == TextForm::kCp437;
  }

  // Sends OutText unchanged: to the remote caller unless the visit is
  // local, then to the local console when the output is mirrored there.
  void Send(const std::string& OutText);
  // One line of a prepared screen file, with its CR LF, paced as the port
  // sends files.
  void SendFileLine(const std::string& text);
  // CTerm's ANSI music (`CSI |`, the notes, ^N), to the caller alone and
  // only when the terminal plays it (PlaysMusic); nothing otherwise.
  void PlayMusic(const std::string& notes);
  // `text` on row 25 (which the game never uses on the caller's screen), in
  // colours of its own, the cursor and the caller's colours kept. On a
  // screen known to have 24 rows it goes over row 24 instead, which the
  // next key wait draws again as it was.
  void SendOutOfTurn(const std::string& text);
  // A sentence for a screen reader, on a line of its own after what the
  // screen shows so far.
  void Tell(const std::string& sentence);
  // What the screen shows and a screen reader has not been told yet goes
  // out now (a terminal that takes codes has had it all).
  void FinishScreen();

  // Waits for one key (local keyboard first, then the caller's line) and
  // returns it upper-cased (KeyIn). Counts minutes; at time up shows the
  // message and raises EndWithFarewell; the visit asked to end, a hang-up
  // or an idle caller end it too.
  std::string GetKey(bool refresh_minutes);
  // A key from the local keyboard only, upper-cased, for the sysop dialogs.
  std::string GetLocalKey();
  // A line typed on the local keyboard, for the local dialogs.
  std::string GetLocalLine(size_t max_len);
  // A key already there, without waiting and without counting minutes:
  // the local keyboard's in a local visit, the caller's otherwise. Empty
  // when none is.
  std::string KeyIfWaiting();
  // The first key waiting now (local keyboard first, then the caller's
  // line), upper-cased, that `wanted` takes; the keys before it are
  // dropped, those after it stay. "" when none is waiting.
  std::string TakeTypedAhead(const std::function<bool(const std::string&)>& wanted);

  // The minute the countdown starts from: now.
  void StartMinuteCount() { minute_marker_ = clock_.TimeText().substr(3, 2); }
  int MinutesLeft() const { return minutes_left_; }
  const std::string& MinuteMarker() const { return minute_marker_; }

  void ShowMinutesLeft();
  void ShowStatusLine();
  // One line, on row 25 (which the game never uses on the caller's
  // screen), for a caller kept waiting by another node's hold on the game
  // files; the next key wait takes it away.
  void ShowBusyElsewhere();

 private:
  [[noreturn]] void TimeUp();
  // The caller's screen is known to have 24 rows (or fewer): no row 25.
  bool FitsIn24Rows() const { return rows_ > 0 && rows_ <= 24; }
  // Out to the caller and the local screen, as the terminal's form has it.
  void Emit(const std::string& text);
  void CheckSignals() const;
  // Row 25 blank again (on a 24-row screen, row 24 as it was), and the
  // sysop's status line, which the text there covered locally, drawn again.
  void ClearBottomRow();

  Clock& clock_;
  Console& console_;
  TrapMarks& marks_;  // the phase of the program, for the error trap
  std::unique_ptr<RemotePort> port_;
  bool use_fossil_ = false;  // until the port section says "fossil"
  Terminal terminal_{TerminalKind::kNotChosen, false};

  // The call as the drop file gave it (Attach).
  bool attached_ = false;
  bool local_ = true;
  bool local_display_ = true;  // mirror output on the local screen
  int16_t minutes_left_ = 0;
  int idle_minutes_ = 0;                // a key wait this long ends the visit; 0: never
  std::string status_name_;             // the caller's name on the status line
  std::string status_rate_ = "LOCAL ";  // the connect rate on the status line

  std::string minute_marker_;  // two digits
  bool busy_shown_ = false;    // the "busy on another node" line is up
  CallerColours colours_;      // the caller's colours now, from what was sent
  ReaderPage reader_;          // a screen reader's page: what it is told
  ShownScreen screen_;         // the caller's screen now, from what was sent
  int rows_ = 0;               // the caller's screen rows; 0: not known
  bool cterm_ = false;         // a CTerm-compatible terminal
  bool quiet_ = false;         // --quiet
  std::string covered_;        // row 24 as it was under a line out of turn; "": none
};

// The routines by their names, for the screens.
inline void Attach(CallerLine& line, const CallInfo& call) { line.Attach(call); }
inline void Send(CallerLine& line, const std::string& text) { line.Send(text); }
inline std::string GetKey(CallerLine& line, bool refresh_minutes) {
  return line.GetKey(refresh_minutes);
}
inline std::string GetLocalKey(CallerLine& line) { return line.GetLocalKey(); }
inline void ShowMinutesLeft(CallerLine& line) { line.ShowMinutesLeft(); }
inline void ShowStatusLine(CallerLine& line) { line.ShowStatusLine(); }
inline void ShowBusyElsewhere(CallerLine& line) { line.ShowBusyElsewhere(); }
inline void SendOutOfTurn(CallerLine& line, const std::string& text) { line.SendOutOfTurn(text); }
inline std::string TakeTypedAhead(CallerLine& line,
                                  const std::function<bool(const std::string&)>& wanted) {
  return line.TakeTypedAhead(wanted);
}
// A cursor or function key: a zero character followed by its scan code.
inline bool IsExtendedKey(const std::string& key) { return key.size() == 2 && key[0] == '\0'; }

// Text in colour `fg` on black on the local console only, for the dialogs.
void SayLocally(CallerLine& line, const std::string& text, int fg);
// The dialogs' colours, of the console's 16.
inline constexpr int kLocalGreen = 10, kLocalYellow = 14, kLocalWhite = 15;

void ClearRows(CallerLine& line, int first_row);
void ClearWorkArea(CallerLine& line);
void ClearLowerArea(CallerLine& line);

// Upper-cases a key text (ASCII letters only).
std::string UpperKey(std::string key);

}  // namespace tv
