// Keys from a terminal's byte stream, as the game knows them: one character,
// or for a cursor or function key a zero character followed by the PC scan
// code (Up 72, Down 80, Left 75, Right 77, Home 71, End 79, PgUp 73,
// PgDn 81, Ins 82, Del 83, F1..F10 59..68, F11 133, F12 134). Enter is CR
// (13), Backspace 8. A lone Esc is the key 27 once the escape time has
// passed (Timeout()); Esc followed within that time by a printable key is
// one key, Alt with it (a zero and the PC's Alt scan code, e.g. Alt+V 47),
// which no screen of the game takes. The local keyboard and the caller's
// line both use it.
#pragma once

#include <deque>
#include <string>
#include <string_view>

namespace tv {

// How long the rest of an escape sequence may take to arrive before a lone
// Esc counts as the Esc key: on the local terminal, and on the caller's
// line (longer: a sequence may cross the network in pieces, and at 300 bit/s
// each byte takes 33 ms).
inline constexpr int kLocalEscapeMs = 50;
inline constexpr int kRemoteEscapeMs = 150;

class KeyDecoder {
 public:
  // With `utf8`, multi-byte UTF-8 characters are turned back into their
  // CP437 byte (characters outside the code page are dropped).
  explicit KeyDecoder(bool utf8 = false) : utf8_(utf8) {}
  void SetUtf8(bool utf8) { utf8_ = utf8; }

  void Feed(std::string_view bytes);
  void Feed(unsigned char byte);
  // No further byte came within the escape time: settles what is pending.
  void Timeout();
  // True while a sequence is incomplete (the reader waits the escape time).
  bool Pending() const { return state_ != State::kGround; }
  bool HasKey() const { return !keys_.empty(); }
  std::string PopKey();
  // Drops every key and any sequence under way.
  void Clear();

  // Once the door has asked the terminal what it is: a cursor-position
  // report (CSI row ; column R) and a device-attributes answer (CSI ? ... c,
  // CSI = ... c, CSI > ... c) are the terminal's reports, kept apart from
  // the keys in the order they came ("25;80R", "=67;84;101;114;109;1;319c").
  // An answer that comes late is a report too, never a key. CSI 1 ; m R
  // stays F3 with a modifier (Shift-F3 is CSI 1;2R): a report of row 1 would
  // come from a screen of one row. Off, a report is what it always was.
  void ExpectReports(bool on) { expect_reports_ = on; }
  bool HasReport() const { return !reports_.empty(); }
  std::string PopReport();

 private:
  enum class State { kGround, kEsc, kCsi, kCsiBracket, kSs3, kUtf8 };

  void Ground(unsigned char byte);
  void CsiByte(unsigned char byte);
  void Ss3Byte(unsigned char byte);
  void Param(unsigned char byte);
  void Final(int scan);
  void Utf8Byte(unsigned char byte);
  void Extended(int scan);
  void Alt(unsigned char byte);
  void Char(unsigned char c) { keys_.emplace_back(1, static_cast<char>(c)); }
  bool IsReport(unsigned char final) const;

  bool utf8_;
  State state_ = State::kGround;
  std::string params_;  // CSI parameter bytes, bounded
  bool params_overflow_ = false;
  char32_t code_ = 0;  // UTF-8 character being assembled
  int need_ = 0;       // continuation bytes still expected
  std::deque<std::string> keys_;
  bool expect_reports_ = false;
  std::deque<std::string> reports_;  // bounded: nobody asks that often
};

}  // namespace tv
