// The caller's terminal: which codes it speaks, and every control code the
// game sends it (colour, position, clearing, saving the cursor). A text
// meant for another kind of terminal (a bulletin file) is made with a
// Terminal of that kind.
#pragma once

#include <cstdint>
#include <string>

namespace tv {

enum class TerminalKind {
  kNotChosen,  // the start-up asks; no codes until then
  kAnsi,
  kAvatar,
  kNoCodes,  // a drop file's mode the game has no codes for: never asked
};

// How the text goes to the caller: as drawn (CP437), every character above
// 0x7F as a readable ASCII one, or for a screen reader: lines of ASCII text
// in reading order, without a single code.
enum class TextForm {
  kCp437,
  kAscii,
  kReader,
};

// A drop file's terminal number: 0 not chosen, 1 ANSI, 2 or 5 AVATAR,
// anything else no codes.
TerminalKind TerminalKindFromNumber(int64_t number);

class Terminal {
 public:
  // `fixed_texts` false: the fixed texts are empty until the caller's line
  // prepares them (once the mode is settled at start-up; a screen sent
  // before then, such as an early error, has always gone without them).
  explicit Terminal(TerminalKind kind = TerminalKind::kNotChosen, bool fixed_texts = true,
                    TextForm form = TextForm::kCp437);

  TerminalKind kind() const { return kind_; }
  // A screen reader's terminal is drawn for as ANSI; the caller's line
  // reads the drawing into lines of text and sends no code.
  TextForm form() const { return form_; }
  bool ForReader() const { return form_ == TextForm::kReader; }
  // Nothing above 0x7F reaches the caller.
  bool AsciiOnly() const { return form_ != TextForm::kCp437; }
  bool HasFixedTexts() const { return fixed_texts_; }
  bool SpeaksAnsi() const { return kind_ == TerminalKind::kAnsi; }

  // Every colour code is whole (attribute, foreground, background each
  // time) and every position absolute: nothing depends on what went
  // before. PC colours 0..7, attribute 0 normal or 1 bright; rows 1..25,
  // columns 1..80. Empty for a terminal without codes.
  std::string Color(int attribute, int foreground, int background, int blink) const;
  std::string Cursor(int row, int column) const;

  // The fixed texts. A terminal that is not ANSI gets AVATAR's.
  const std::string& EraseLeft() const;
  const std::string& CursorLeft() const;
  const std::string& ClearEol() const;
  // Clears and homes the cursor: BBS terminals home it on a clear,
  // xterm-class ones do not.
  const std::string& ClearScreen() const;
  // The clear alone, as the bulletin files have always begun.
  const std::string& EraseScreen() const;
  static const std::string& CrLf();
  // The prefix of every ANSI sequence.
  static const std::string& Csi();

  // Around a line written out of the way and taken back: the ANSI save and
  // restore, which terminals of every kind the game meets take.
  static const std::string& SaveCursor();
  static const std::string& RestoreCursor();

  // The screen file of a pair: "<base>.scn" for ANSI, "<base>.avt" else.
  std::string ScreenFile(const std::string& base) const;

 private:
  TerminalKind kind_;
  bool fixed_texts_;
  TextForm form_;
};

}  // namespace tv
