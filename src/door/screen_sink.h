// Where a screen or a bulletin is drawn. The drawing says what goes where
// and in which colour; the renderer behind the sink makes the bytes: a
// terminal's codes, plain text, or (one more renderer) a web page.
#pragma once

#include <string>
#include <string_view>

#include "door/terminal_codes.h"

namespace tv {

// The PC colours by name, as screens give them.
namespace pc {
inline constexpr int kBlack = 0, kBlue = 1, kGreen = 2, kCyan = 3, kRed = 4, kMagenta = 5,
                     kYellow = 6, kWhite = 7;
}  // namespace pc

class ScreenSink {
 public:
  virtual ~ScreenSink() = default;

  // PC colours 0..7, attribute 0 normal or 1 bright, as for a terminal.
  ScreenSink& Color(int attribute, int foreground, int background, int blink) {
    DoColor(attribute, foreground, background, blink);
    return *this;
  }
  // The bright colours most screens are written in.
  ScreenSink& Bright(int foreground, int background = pc::kBlack) {
    return Color(1, foreground, background, 0);
  }
  // The colours that hide the text: normal black on black.
  ScreenSink& Black() { return Color(0, pc::kBlack, pc::kBlack, 0); }
  // Row 1..25, column 1..80.
  ScreenSink& At(int row, int column) {
    DoAt(row, column);
    return *this;
  }
  // CP437 text at the cursor.
  ScreenSink& Text(std::string_view text) {
    DoText(text);
    return *this;
  }
  ScreenSink& LineEnd() {
    DoText(Terminal::CrLf());
    return *this;
  }
  // A fresh page.
  ScreenSink& ClearScreen() {
    DoClearScreen();
    return *this;
  }
  // Blanks from the cursor to the end of its row.
  ScreenSink& ClearToRowEnd() {
    DoClearToRowEnd();
    return *this;
  }
  // The character left of the cursor rubbed out, the cursor on its place
  // (the echo of a Backspace).
  ScreenSink& RubOut() {
    DoRubOut();
    return *this;
  }
  // What was drawn so far goes where the sink sends it (the caller's line);
  // a sink that only collects a text keeps it.
  void Flush() { DoFlush(); }

 private:
  virtual void DoColor(int attribute, int foreground, int background, int blink) = 0;
  virtual void DoAt(int row, int column) = 0;
  virtual void DoText(std::string_view text) = 0;
  virtual void DoClearScreen() = 0;
  // A sink without a page of its own (a file's text) has nothing to clear.
  virtual void DoClearToRowEnd() {}
  virtual void DoRubOut() {}
  virtual void DoFlush() {}
};

// A terminal's codes into a text, as a file for the BBS holds them: the
// clear is the bare erase, without the caller's home.
class TerminalText : public ScreenSink {
 public:
  explicit TerminalText(const Terminal& terminal) : terminal_(terminal) {}
  const std::string& text() const { return out_; }

 private:
  void DoColor(int attribute, int foreground, int background, int blink) override {
    out_ += terminal_.Color(attribute, foreground, background, blink);
  }
  void DoAt(int row, int column) override { out_ += terminal_.Cursor(row, column); }
  void DoText(std::string_view text) override { out_ += text; }
  void DoClearScreen() override { out_ += terminal_.EraseScreen(); }
  void DoClearToRowEnd() override { out_ += terminal_.ClearEol(); }
  void DoRubOut() override { out_ += terminal_.EraseLeft(); }

  Terminal terminal_;
  std::string out_;
};

// Text without a single code: colours, positions and the clear are
// dropped, so a drawing for it gives its places as blanks.
class PlainText : public ScreenSink {
 public:
  const std::string& text() const { return out_; }

 private:
  void DoColor(int, int, int, int) override {}
  void DoAt(int, int) override {}
  void DoText(std::string_view text) override { out_ += text; }
  void DoClearScreen() override {}

  std::string out_;
};

}  // namespace tv
