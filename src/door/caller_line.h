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
#include "door/terminal_codes.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/remote_port.h"

namespace tv {

struct CallerLine {
  CallerLine(Clock& c, Console& con, TrapMarks& m) : clock(c), console(con), marks(m) {}

  Clock& clock;
  Console& console;
  TrapMarks& marks;  // the phase of the program, for the error trap

  // The connection: null in a local visit.
  std::unique_ptr<RemotePort> Port;
  int16_t UseFossil = 0;  // until the port section says "fossil"

  // The call as the drop file gave it (Attach), then the line's own.
  bool local = true;
  int16_t LocalDisplay = -1;  // -1: mirror output on the local screen
  int16_t MinutesLeft = 0;
  int IdleMinutes = 0;                // a key wait this long ends the visit; 0: never
  std::string StatusName;             // the caller's name on the status line
  std::string StatusRate = "LOCAL ";  // the connect rate on the status line

  // Output and input.
  std::string OutText;
  std::string KeyIn;
  std::string MinuteMarker;  // two digits
  bool ScreenUntouched = false;
  bool BusyShown = false;  // the "busy on another node" line is up
  CallerColours Colours;   // the caller's colours now, from what was sent

  bool IsLocal() const { return local; }

  // The caller's terminal (TerminalMode): it makes every control code sent.
  const Terminal& terminal() const { return terminal_; }
  TerminalKind TerminalMode() const { return terminal_.kind(); }
  void SetTerminalMode(TerminalKind kind) { terminal_ = Terminal(kind, terminal_.HasFixedTexts()); }
  // The fixed texts (EraseLeft, ClearEol, ClearScreen...) from now on.
  void PrepareControlTexts() { terminal_ = Terminal(terminal_.kind(), true); }

 private:
  Terminal terminal_{TerminalKind::kNotChosen, false};
};

// Takes the call's values: local or remote, terminal mode, minutes, the
// status line's name and rate.
void Attach(CallerLine& line, const CallInfo& call);

// Sends line.OutText unchanged: to the remote caller unless the visit is
// local, then to the local console when LocalDisplay is -1.
void SendToCaller(CallerLine& line);
// OutText = text, then SendToCaller.
void Send(CallerLine& line, const std::string& text);
// `text` on row 25 (which the game never uses on the caller's screen), in
// colours of its own, the cursor and the caller's colours kept.
void SendOutOfTurn(CallerLine& line, const std::string& text);

// Waits for one key (local keyboard first, then the caller's line) into
// line.KeyIn, upper-cased. Counts minutes; at time up shows the message and
// raises TimeUp (the visit ends with the farewell).
void GetKey(CallerLine& line, bool refresh_minutes);
// A key from the local keyboard only, upper-cased, for the sysop dialogs.
void GetLocalKey(CallerLine& line);
// Text in colour `fg` on black on the local console only, for the same.
void SayLocally(CallerLine& line, const std::string& text, int fg);
// The dialogs' colours, of the console's 16.
inline constexpr int kLocalGreen = 10, kLocalYellow = 14, kLocalWhite = 15;

void ClearRows(CallerLine& line, int first_row);
void ClearWorkArea(CallerLine& line);
void ClearLowerArea(CallerLine& line);
void ShowMinutesLeft(CallerLine& line);
void ShowStatusLine(CallerLine& line);

// One line, on row 25 (which the game never uses on the caller's screen),
// for a caller kept waiting by another node's hold on the game files; the
// next key wait takes it away.
void ShowBusyElsewhere(CallerLine& line);

// A cursor or function key: a zero character followed by its scan code.
inline bool IsExtendedKey(const std::string& key) { return key.size() == 2 && key[0] == '\0'; }
// The first key waiting now (local keyboard first, then the caller's
// line), upper-cased, that `wanted` takes; the keys before it are dropped,
// those after it stay. "" when none is waiting.
std::string TakeTypedAhead(CallerLine& line, const std::function<bool(const std::string&)>& wanted);

// Upper-cases a key text (ASCII letters only).
std::string UpperKey(std::string key);

}  // namespace tv
