// The local console: the sysop's screen and keyboard. Game output reaches it
// as the same bytes the caller gets (ANSI or AVATAR codes, CP437 text); the
// implementation renders them for the local terminal.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace tv {

class Clock;

// How a wait for input ended. The platform only reports; the caller's key
// wait decides what the end of the visit is.
enum class InputWait {
  kMaybeInput,   // a key or a byte may be there, or the time passed
  kEndAsked,     // SIGINT or SIGTERM: the visit is asked to end
  kConsoleGone,  // a local game whose terminal has hung up or gone
};

class Console {
 public:
  virtual ~Console() = default;

  // False when the visit has no local console (a remote call whose only
  // terminal is the caller's): output is dropped and no key arrives.
  virtual bool Present() const = 0;
  // The local copy of caller output: bytes as sent to the caller.
  virtual void Write(std::string_view bytes) = 0;
  // Local-only text in the given colours (16-colour palette: 0..15
  // foreground, 0..7 background), at the cursor. Used by the local dialogs
  // and the error report.
  virtual void WriteColored(std::string_view text, int fg, int bg) = 0;
  // Clears the local screen and homes the cursor.
  virtual void Clear() = 0;
  // Writes at a fixed position with the cursor saved and restored (the
  // status line on row 25). Never reaches the caller.
  virtual void WriteAt(int row, int col, std::string_view text, int fg, int bg) = 0;
  // True when a key waits on the local keyboard.
  virtual bool KeyWaiting() = 0;
  // Waits for one key: a single character, or a zero character followed by
  // the scan code for a cursor or function key. Empty when the wait ended
  // without one (the visit asked to end, the terminal gone).
  virtual std::string ReadKey() = 0;
  // Line input with echo and Backspace, up to `max_len` characters; the
  // line end is not returned. Raises 62 when the input has ended; nothing
  // when the wait ended as for ReadKey.
  virtual std::optional<std::string> ReadLine(size_t max_len) = 0;
  // Blocks until a local key or a byte on `remote_fd` (-1: none) may be
  // ready, or `timeout_ms` has passed. May return early.
  virtual InputWait WaitForInput(int remote_fd, int64_t timeout_ms) = 0;
  // The error trap's local report. Without a local console the
  // implementation may send it to standard error instead.
  virtual void Report(std::string_view text) { WriteColored(text, 15, 0); }
  // Puts the terminal back as it was found (on every way out).
  virtual void Restore() {}
  // False when the caller's line turns out to be this terminal: local output
  // is then dropped and keys are read once, from the caller's line.
  virtual void SetPresent(bool present) = 0;
  // A remote visit: a caller is on the line, so nothing here may keep the
  // game waiting for the sysop (the size check neither asks the terminal to
  // resize nor pauses).
  virtual void SetRemoteVisit() {}
  // --cp437: a terminal gets the game's CP437 bytes raw instead of as UTF-8
  // (and its keyboard is read as single bytes), whatever the locale says.
  // A console that is not a terminal writes bytes unchanged anyway.
  virtual void SetRawCp437(bool /*raw*/) {}
  // SETUP and RACEDAY: on standard output that is no terminal (a log, a
  // pipe), lines end in LF alone.
  virtual void SetPlainLineEnds(bool /*plain*/) {}
};

}  // namespace tv
