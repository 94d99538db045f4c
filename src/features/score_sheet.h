// Shared by the score sheet and the horse rankings: paging a long list.
#pragma once

namespace tv {

class CallerLine;

// The "[C]ontinue or [q]uit" prompt at the foot of a long list, and its
// key (minutes not refreshed: the list hides them). True when the caller
// quit.
bool AskContinueOrQuit(CallerLine& line);

// The rows of a long list, from `first` to the row before `end`, a page at
// a time.
class ListPager {
 public:
  ListPager(CallerLine& line, int first, int end)
      : line_(line), first_(first), end_(end), row_(first) {}
  int row() const { return row_; }
  // After an entry is shown: at a page's end the prompt and a fresh page;
  // false when the caller quit there.
  bool Next();
  // The foot of a list shown to its end: "Press a key..." and its key.
  void Finish();

 private:
  CallerLine& line_;
  int first_, end_, row_;
};

}  // namespace tv
