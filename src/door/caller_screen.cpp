#include "door/caller_screen.h"

#include <utility>

#include "door/caller_line.h"

namespace tv {

void CallerScreen::DoColor(int attribute, int foreground, int background, int blink) {
  out_ += line_.terminal().Color(attribute, foreground, background, blink);
}

void CallerScreen::DoAt(int row, int column) { out_ += line_.terminal().Cursor(row, column); }

void CallerScreen::DoClearScreen() { out_ += line_.terminal().ClearScreen(); }

void CallerScreen::DoClearToRowEnd() { out_ += line_.terminal().ClearEol(); }

void CallerScreen::DoRubOut() { out_ += line_.terminal().EraseLeft(); }

void CallerScreen::DoFlush() {
  // An empty text is still a send: a screen that drew nothing for a
  // terminal without codes sends what it always did.
  line_.Send(std::exchange(out_, std::string()));
}

}  // namespace tv
