// A caller's terminal in miniature: 80 by 25 cells that the bytes the game
// sends are played into, so tests can compare screens rather than byte
// streams. Understands what the game and its screen files use: ANSI CSI
// H f J K m s u A B C D, ESC 7 / ESC 8, CR, LF, BS, TAB, the AVATAR ^V codes
// (01 colour, 02 blink, 03-06 moves, 07 clear to end of line, 08 position),
// ^L (clear and home) and ^Y (repeat). Text stays CP437 bytes. Like a BBS
// terminal, a clear screen homes the cursor; a character in column 80 wraps
// only when the next one comes; a line feed on row 25 scrolls.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tv::test {

class ScreenModel {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  ScreenModel();
  void Feed(std::string_view bytes);

  // Rows and columns from 1. Row() keeps trailing blanks (80 bytes);
  // Text() is every row without trailing blanks, joined with '\n'.
  std::string Row(int row) const;
  std::string Text() const;
  bool Contains(std::string_view text) const;
  unsigned char Char(int row, int col) const { return cells_[row - 1][col - 1].ch; }
  // The PC attribute: 16 x background + foreground (8 = bright), 0x80 blink.
  unsigned char Attr(int row, int col) const { return cells_[row - 1][col - 1].attr; }
  int CursorRow() const { return row_; }
  int CursorCol() const { return col_; }
  unsigned char CurrentAttr() const { return attr_; }
  // How often the screen scrolled up (a screen file must never make it).
  int Scrolls() const { return scrolls_; }

 private:
  struct Cell {
    unsigned char ch = ' ';
    unsigned char attr = 0x07;
  };
  enum class State { kGround, kEsc, kCsi, kAvatar, kAvatarArg, kRepeatChar, kRepeatCount };

  void Ground(unsigned char c);
  void Put(unsigned char c);
  void LineFeed();
  void Csi(char final);
  void Sgr();
  void ClearCells(int row, int from_col, int to_col);
  int Param(size_t i, int def) const;
  void MoveTo(int row, int col);

  std::array<std::array<Cell, kCols>, kRows> cells_{};
  int row_ = 1, col_ = 1;
  bool wrap_pending_ = false;
  unsigned char attr_ = 0x07;
  int saved_row_ = 1, saved_col_ = 1;
  unsigned char saved_attr_ = 0x07;
  int scrolls_ = 0;
  State state_ = State::kGround;
  std::string params_;
  unsigned char avatar_cmd_ = 0;
  std::string avatar_args_;
  unsigned char repeat_ch_ = 0;
};

}  // namespace tv::test
