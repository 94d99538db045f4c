// A screen drawn for the caller: the caller's terminal (the line's) renders
// it, and Flush puts what was drawn since on the line as one text.
#pragma once

#include <string>
#include <string_view>

#include "door/screen_sink.h"

namespace tv {

class CallerLine;

class CallerScreen : public ScreenSink {
 public:
  explicit CallerScreen(CallerLine& line) : line_(line) {}
  CallerScreen(const CallerScreen&) = delete;
  CallerScreen& operator=(const CallerScreen&) = delete;

 private:
  void DoColor(int attribute, int foreground, int background, int blink) override;
  void DoAt(int row, int column) override;
  void DoText(std::string_view text) override { out_ += text; }
  // The caller's clear homes the cursor too.
  void DoClearScreen() override;
  void DoClearToRowEnd() override;
  void DoRubOut() override;
  void DoFlush() override;

  CallerLine& line_;
  std::string out_;
};

}  // namespace tv
