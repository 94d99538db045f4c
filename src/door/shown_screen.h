// What the caller's screen shows, followed through the bytes sent (ANSI
// and AVATAR codes as the game and its screen files use them), so a line
// written out of turn over the game's own rows can be taken back by
// drawing exactly what it covered.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tv {

class Terminal;

class ShownScreen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  // The caller's screen has `rows` rows (24 or 25): a line feed on the
  // last one scrolls.
  void SetRows(int rows) { rows_ = rows < kRows ? rows : kRows; }
  int rows() const { return rows_; }

  void Take(std::string_view bytes);

  int CursorRow() const { return row_; }
  int CursorColumn() const { return col_; }
  // The character (CP437) and PC attribute (16 x background + foreground,
  // 8 bright, 0x80 blink) of a cell; rows and columns from 1.
  unsigned char Char(int row, int column) const { return cells_[row - 1][column - 1].ch; }
  unsigned char Attr(int row, int column) const { return cells_[row - 1][column - 1].attr; }

  // The codes that draw columns 1 to `last_column` of `row` again as they
  // are now, in their colours, for terminal `t`. The cursor is left after
  // them.
  std::string Redraw(const Terminal& t, int row, int last_column) const;

 private:
  struct Cell {
    unsigned char ch = ' ';
    unsigned char attr = 0x07;
  };
  enum class State { kGround, kEsc, kCsi, kMusic, kAvatar, kAvatarArgs, kRepeatChar, kRepeatCount };

  void Ground(unsigned char c);
  void Escape(unsigned char c);
  void CsiByte(unsigned char c);
  void Csi(char final);
  void Sgr();
  void Avatar(unsigned char c);
  void AvatarDone();
  void Put(unsigned char c);
  void LineFeed();
  void Clear(int row, int from, int to);
  int Param(size_t i, int def) const;
  void MoveTo(int row, int col);

  std::array<std::array<Cell, kColumns>, kRows> cells_{};
  int rows_ = kRows;
  int row_ = 1, col_ = 1;
  bool wrap_pending_ = false;
  unsigned char attr_ = 0x07;
  int saved_row_ = 1, saved_col_ = 1;
  State state_ = State::kGround;
  std::string params_;
  unsigned char avatar_cmd_ = 0;
  std::string avatar_args_;
  unsigned char repeat_ch_ = 0;
};

}  // namespace tv
