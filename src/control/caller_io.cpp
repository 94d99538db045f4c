/*
 * Carries text out to the caller and keys back in. Output passes through Send and SendToCaller to
 * the port and the local screen; GetKey looks in turn at signals, the minutes and the two key
 * sources, then sleeps. Time running out leads to ReturnToBoard, which leaves by throwing
 * EndVisit, and ClosingSteps shuts the port. Several routines overwrite StepNumber, which the
 * error trap reads.
 */
#include "control/caller_io.h"

#include <algorithm>
#include <cctype>

#include "base/errors.h"
#include "control/game.h"
#include "door/terminal.h"
#include "platform/signals.h"
#include "base/money_date.h"

namespace tv {

namespace {

std::string Trimmed(const std::string& s) {
  const auto end = s.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

// Clears row 12 alone. The three seconds leave the message readable before ReturnToBoard clears
// the screen.
[[noreturn]] void TimeUp(Game& g) {
  ClearRows(g, 12);
  Send(g, ColorCode(g, 1, 6, 0, 1) + CursorCode(g, 12, 37) + "Sorry, your time is up!" +
              ColorCode(g, 0, 0, 0, 0));
  PauseSeconds(g.clock, 3);
  ReturnToBoard(g);
}

// SIGINT and SIGTERM end the visit through the closing steps; SIGHUP is the
// caller hanging up.
void CheckSignals(Game& g) {
  if (TerminateRequested()) throw EndVisit{};
  if (HangupSeen()) {
    if (!g.IsLocal()) Raise(err::kCarrierLost);
    throw EndVisit{};
  }
}

}  // namespace

std::string UpperKey(std::string key) {
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return key;
}

// StepNumber stays at 1700 afterwards, so code whose failures the trap must know by step has to
// set its own step again after sending.
void SendToCaller(Game& g) {
  g.StepNumber = 1700;
  if (!g.IsLocal() && g.Port) g.Port->Send(g.OutText);
  if (g.LocalDisplay == -1) g.console.Write(g.OutText);
}

void Send(Game& g, const std::string& text) {
  g.OutText = text;
  SendToCaller(g);
}

void GetKey(Game& g, bool refresh_minutes) {
  for (;;) {
    CheckSignals(g);
    const std::string minute = g.clock.TimeText().substr(3, 2);
    // Any change of the minute takes one from MinutesLeft, however far the clock moved.
    if (minute != g.MinuteMarker) {
      g.MinuteMarker = minute;
      --g.MinutesLeft;
      ShowStatusLine(g);
      if (refresh_minutes) ShowMinutesLeft(g);
    }
    // Tested before a key is read, so keys already waiting cannot carry the visit past its last
    // minute.
    if (g.MinutesLeft < 1) TimeUp(g);
    if (g.console.KeyWaiting()) {
      g.KeyIn = UpperKey(g.console.ReadKey());
      return;
    }
    if (!g.IsLocal() && g.Port) {
      g.StepNumber = 1400;
      if (g.Port->CharWaiting()) {
        g.KeyIn = UpperKey(std::string(1, g.Port->ReadChar()));
        return;
      }
    }
    // Block until a key may be there or the minute changes: an idle caller
    // costs no processor time.
    g.console.WaitForInput(g.IsLocal() || !g.Port ? -1 : g.Port->WaitFd(),
                           g.clock.MsToNextMinute());
  }
}

void GetLocalKey(Game& g) {
  g.StepNumber = 1420;
  g.KeyIn = UpperKey(g.console.ReadKey());
}

// Works upward from row 12 and starts at column 20, so the left panel stays. A `first_row` greater
// than 12 clears nothing.
void ClearRows(Game& g, int first_row) {
  for (int row = 12; row >= first_row; --row) Send(g, CursorCode(g, row, 20) + g.ClearEol);
}

void ClearWorkArea(Game& g) {
  for (int row = 1; row <= 23; ++row)
    Send(g, ColorCode(g, 0, 0, 0, 0) + CursorCode(g, row, 20) + g.ClearEol);
}

void ClearLowerArea(Game& g) {
  for (int row = 23; row >= 4; --row) Send(g, CursorCode(g, row, 20) + g.ClearEol);
}

// The old number is first written over in the all-zero colour: going from 10 to 9, " 9" covers
// only two of the three columns of " 10", and the last digit would stay visible.
void ShowMinutesLeft(Game& g) {
  g.StepNumber = 1740;
  Send(g, ColorCode(g, 0, 0, 0, 0) + CursorCode(g, 16, 40) + NumberText(g.MinutesLeft + 1));
  Send(g, ColorCode(g, 1, 7, 0, 0) + CursorCode(g, 16, 40) + NumberText(g.MinutesLeft));
}

// Goes straight to the console, so the remote caller does not receive it and OutText is kept. The
// blanks wipe what a longer earlier text left.
void ShowStatusLine(Game& g) {
  g.StepNumber = 1760;
  std::string rate = g.ConnectRate;
  rate.resize(6, ' ');
  const std::string bar = "\xb3";
  g.console.WriteAt(25, 2, std::string(78, ' '), 15, 2);
  g.console.WriteAt(25, 3,
                    Trimmed(g.CallerName) + " " + bar + " " + rate + " " + bar + " " +
                        "Trotvane 1.50" + " " + bar,
                    15, 2);
  g.console.WriteAt(25, 65, NumberText(g.MinutesLeft) + " Min Left", 15, 2);
}

void ReturnToBoard(Game& g) {
  Send(g, g.ClearScreen + ColorCode(g, 1, 2, 0, 0) + CursorCode(g, 5, 1) + "Thanks for playing " +
              ColorCode(g, 1, 6, 0, 0) + "Trotvane, " + ColorCode(g, 1, 7, 0, 0) +
              Trimmed(g.CallerFirstName) + ColorCode(g, 1, 2, 0, 0) + "!");
  Send(g, CursorCode(g, 6, 1));
  Send(g, ColorCode(g, 1, 2, 0, 0) + "This game was brought to you by " + ColorCode(g, 1, 6, 0, 0) +
              Trimmed(g.Config.SysopFirstName) + " " + Trimmed(g.Config.SysopLastName) +
              ColorCode(g, 1, 2, 0, 0) + " and " + ColorCode(g, 1, 6, 0, 0) +
              Trimmed(g.Config.BBSName) + ColorCode(g, 1, 2, 0, 0) + "!");
  Send(g, CursorCode(g, 7, 1) + "Returning you back to the board, please wait..." +
              ColorCode(g, 0, 7, 0, 0) + g.CrLf);
  throw EndVisit{};
}

// The pause comes before the close, so a remote caller's line stays open two more seconds.
void ClosingSteps(Game& g) {
  if (!g.IsLocal()) PauseSeconds(g.clock, 2);
  g.StepNumber = 150;
  if (g.Port) g.Port->Close();
  g.console.Restore();
}

}  // namespace tv
