// Where a screen or a bulletin is drawn. The drawing says what goes where
// and in which colour; the renderer behind the sink makes the bytes: a
// terminal's codes, plain text, or (one more renderer) a web page.
#pragma once

#include <string>
#include <string_view>

#include "door/terminal_codes.h"

namespace tv {

class ScreenSink {
 public:
  virtual ~ScreenSink() = default;

  // PC colours 0..7, attribute 0 normal or 1 bright, as for a terminal.
  ScreenSink& Color(int attribute, int foreground, int background, int blink) {
    DoColor(attribute, foreground, background, blink);
    return *this;
  }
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

 private:
  virtual void DoColor(int attribute, int foreground, int background, int blink) = 0;
  virtual void DoAt(int row, int column) = 0;
  virtual void DoText(std::string_view text) = 0;
  virtual void DoClearScreen() = 0;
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
