// A screen reader's view of the caller's screen. The drawing sent to the
// caller (ANSI) is played onto a page of 25 rows by 80 columns, and what
// was drawn since it was last told is told as lines of plain ASCII text in
// reading order: the picture at the left (columns 1 to 19) before the rest,
// row by row, runs of blanks as one, the drawing characters (lines, blocks,
// figures) passed over and text in hidden colours not told. Text drawn over
// or cleared before it was told is told first, so no message is lost.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tv {

class ReaderPage {
 public:
  // Bytes sent to the caller; a code cut between two sends is kept for the
  // next.
  void Take(std::string_view bytes);
  // What is to be told now, each line ended by CR LF ("" when nothing is).
  std::string TakeLines();

  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

 private:
  struct Cell {
    char ch = ' ';
    bool fresh = false;  // drawn and not told yet
  };

  // Length of the code at the start of `bytes`, 0 when it is not whole.
  static size_t CodeLength(std::string_view bytes);
  void Code(std::string_view code);
  void Csi(char final, std::string_view params);
  void Sgr(std::string_view params);
  void Put(char c);
  void LineFeed();
  void Clear(int row, int from, int to);
  void TellFresh();

  std::array<std::array<Cell, kColumns>, kRows> cells_{};
  int row_ = 0, col_ = 0;
  int saved_row_ = 0, saved_col_ = 0;
  bool bold_ = false;
  int fg_ = 7, bg_ = 0;  // ANSI colour digits
  std::string cut_;      // the start of a code the next send completes
  std::string told_;
};

}  // namespace tv
