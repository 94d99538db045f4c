// The caller's line as the game code sees it: the remote operations of the
// communications driver. Two drivers implement it (the FOSSIL emulation over
// the connection the BBS hands the door, and the internal serial driver);
// tests use a fake of their own.
#pragma once

#include <deque>
#include <string>
#include <string_view>

namespace tv {

class RemotePort {
 public:
  virtual ~RemotePort() = default;
  // SendRemote: returns when the whole text has been handed to the driver.
  virtual void Send(std::string_view text) = 0;
  // The screen-file sending: one line and its CR LF, character by character
  // as the driver requires.
  virtual void SendFileLine(std::string_view line) = 0;
  // RemoteCharWaiting: answers at once. With the FOSSIL driver this is a
  // PollPort call and raises 155 when the carrier stays away.
  virtual bool CharWaiting() = 0;
  // ReadRemoteChar: only after a true CharWaiting; exactly one character.
  virtual char ReadChar() = 0;
  // One key, as the local console's ReadKey gives it: only after a true
  // CharWaiting. A cursor or function key the caller's terminal sent as an
  // escape sequence is a zero character followed by its scan code; the
  // drivers deliver the two together, so this never waits between them.
  std::string ReadKey();
  // A descriptor that becomes readable when a byte arrives (-1: none), so a
  // key wait can block in poll(2).
  virtual int WaitFd() const = 0;
  // Closing step: leaves the line up (DTR raised) for the BBS.
  virtual void Close() {}
  // False once the caller is known to be gone (a hang-up seen): nothing
  // sent now would be read.
  virtual bool LineUp() { return true; }
  // --utf8: from here on every CP437 byte above 0x7F goes out as its UTF-8
  // character and the caller's UTF-8 is read back as CP437; `avatar` says
  // the output is AVATAR (its code arguments are left alone), else ANSI.
  // May be called again when the terminal language is chosen. Both drivers
  // implement it (the FOSSIL one through Fossil::SetUtf8Output); a test
  // double may ignore it.
  virtual void SetUtf8Output(bool /*avatar*/) {}
  // From the door's questions to the terminal on: its reports kept apart
  // from the keys (which stay in order), taken one at a time, "" when none
  // has come. A driver that cannot tell them apart reports none.
  virtual void ExpectReports() {}
  virtual std::string TakeReport() { return {}; }
};

}  // namespace tv
