/*
 * Models a caller's text screen from the bytes sent to it, so tests can look at what would be
 * displayed. Feed runs a state machine over ANSI escape sequences, AVATAR codes and plain
 * characters. All of them act on one shared cursor, attribute and cell grid, with rows and columns
 * counted from 1. MoveTo keeps the cursor inside the grid, and the cell indexing relies on that.
 */
#include "support/screen_model.h"

#include <algorithm>
#include <charconv>

namespace tv::test {

namespace {
// ANSI colour digit -> PC colour number.
constexpr unsigned char kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
}  // namespace

ScreenModel::ScreenModel() = default;

// The state lives in the object, so a sequence may be split across calls and still be understood.
void ScreenModel::Feed(std::string_view bytes) {
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    switch (state_) {
      case State::kGround:
        Ground(c);
        break;
      case State::kEsc:
        // Falling back to ground first means an unsupported escape swallows just its one following
        // byte.
        state_ = State::kGround;
        if (c == '[') {
          state_ = State::kCsi;
          params_.clear();
        } else if (c == '7') {
          // ESC 7 saves the attribute too; CSI s shares the same saved position but leaves the
          // saved attribute alone.
          saved_row_ = row_, saved_col_ = col_, saved_attr_ = attr_;
        } else if (c == '8') {
          MoveTo(saved_row_, saved_col_);
          attr_ = saved_attr_;
        }
        break;
      case State::kCsi:
        // Bytes outside the final range 0x40 to 0x7E are gathered as parameters until a final byte
        // arrives.
        if (c >= 0x40 && c <= 0x7E) {
          state_ = State::kGround;
          Csi(static_cast<char>(c));
        } else {
          params_ += static_cast<char>(c);
        }
        break;
      case State::kAvatar:
        avatar_cmd_ = c;
        avatar_args_.clear();
        // Most commands are complete in one byte; only 0x01 and 0x08 go on to collect arguments.
        state_ = State::kGround;
        switch (c) {
          case 0x01:
          case 0x08:
            state_ = State::kAvatarArg;
            break;
          case 0x02:
            attr_ |= 0x80;
            break;
          case 0x03:
            MoveTo(row_ - 1, col_);
            break;
          case 0x04:
            MoveTo(row_ + 1, col_);
            break;
          case 0x05:
            MoveTo(row_, col_ - 1);
            break;
          case 0x06:
            MoveTo(row_, col_ + 1);
            break;
          case 0x07:
            ClearCells(row_, col_, kCols);
            break;
          default:
            break;
        }
        break;
      case State::kAvatarArg:
        avatar_args_ += static_cast<char>(c);
        // Command 0x01 takes one byte, the whole attribute; 0x08 waits for two, row and then
        // column.
        if (avatar_cmd_ == 0x01) {
          attr_ = c;
          state_ = State::kGround;
        } else if (avatar_args_.size() == 2) {
          MoveTo(static_cast<unsigned char>(avatar_args_[0]),
                 static_cast<unsigned char>(avatar_args_[1]));
          state_ = State::kGround;
        }
        break;
      case State::kRepeatChar:
        repeat_ch_ = c;
        state_ = State::kRepeatCount;
        break;
      case State::kRepeatCount:
        for (int i = 0; i < c; ++i) Put(repeat_ch_);
        state_ = State::kGround;
        break;
    }
  }
}

void ScreenModel::Ground(unsigned char c) {
  switch (c) {
    case 0x1b:
      state_ = State::kEsc;
      break;
    case 0x16:
      state_ = State::kAvatar;
      break;
    case 0x19:
      state_ = State::kRepeatChar;
      break;
    case 0x0c:
      for (int r = 1; r <= kRows; ++r) ClearCells(r, 1, kCols);
      MoveTo(1, 1);
      break;
    case '\r':
      MoveTo(row_, 1);
      break;
    case '\n':
      LineFeed();
      break;
    case '\b':
      MoveTo(row_, col_ - 1);
      break;
    case '\t':
      // Stops lie at columns 9, 17, 25 and so on: column 8 goes to 9, column 9 to 17. Near the
      // right edge the cursor stops at the last column.
      MoveTo(row_, std::min(kCols, (col_ - 1) / 8 * 8 + 9));
      break;
    case 0x07:
    case 0x00:
      break;
    default:
      Put(c);
  }
}

// Writing in the last column leaves the cursor there and only marks a wrap; the next character
// carries it out. A full row followed by CR LF therefore advances one line, not two.
void ScreenModel::Put(unsigned char c) {
  if (wrap_pending_) {
    wrap_pending_ = false;
    col_ = 1;
    LineFeed();
  }
  cells_[row_ - 1][col_ - 1] = Cell{c, attr_};
  if (col_ == kCols)
    wrap_pending_ = true;
  else
    ++col_;
}

void ScreenModel::LineFeed() {
  wrap_pending_ = false;
  if (row_ < kRows) {
    ++row_;
    return;
  }
  ++scrolls_;
  // The rotation brings the old top row to the bottom, where it is overwritten with blanks in the
  // current attribute.
  std::rotate(cells_.begin(), cells_.begin() + 1, cells_.end());
  cells_[kRows - 1].fill(Cell{' ', attr_});
}

void ScreenModel::MoveTo(int row, int col) {
  row_ = std::clamp(row, 1, kRows);
  col_ = std::clamp(col, 1, kCols);
  // Any explicit move cancels a waiting wrap, even one that leaves the cursor where it was.
  wrap_pending_ = false;
}

void ScreenModel::ClearCells(int row, int from_col, int to_col) {
  for (int c = from_col; c <= to_col; ++c) cells_[row - 1][c - 1] = Cell{' ', attr_};
  wrap_pending_ = false;
}

// Gives the i-th parameter, counted from 0, or `def` when it is missing, empty or not a number.
// For "12;40", index 1 starts after the semicolon and yields 40; for "12;" it yields `def`.
int ScreenModel::Param(size_t i, int def) const {
  size_t start = 0;
  for (size_t k = 0; k < i; ++k) {
    start = params_.find(';', start);
    if (start == std::string::npos) return def;
    ++start;
  }
  const size_t end = std::min(params_.find(';', start), params_.size());
  int v = 0;
  const auto [p, ec] = std::from_chars(params_.data() + start, params_.data() + end, v);
  if (ec != std::errc() || start == end) return def;
  (void)p;
  // The cap keeps the callers' row and column sums from overflowing before MoveTo clamps them.
  return std::min(v, 9999);
}

void ScreenModel::Csi(char final) {
  switch (final) {
    case 'H':
    case 'f':
      MoveTo(Param(0, 1), Param(1, 1));
      break;
    case 'A':
      // An explicit 0 moves one step, the same as an omitted count.
      MoveTo(row_ - std::max(1, Param(0, 1)), col_);
      break;
    case 'B':
      MoveTo(row_ + std::max(1, Param(0, 1)), col_);
      break;
    case 'C':
      MoveTo(row_, col_ + std::max(1, Param(0, 1)));
      break;
    case 'D':
      MoveTo(row_, col_ - std::max(1, Param(0, 1)));
      break;
    case 's':
      saved_row_ = row_, saved_col_ = col_;
      break;
    case 'u':
      MoveTo(saved_row_, saved_col_);
      break;
    case 'K': {
      const int mode = Param(0, 0);
      // Mode 0 clears from the cursor to the end of the row, 1 from the start through the cursor,
      // and other values the whole row.
      ClearCells(row_, mode == 0 ? col_ : 1, mode == 1 ? col_ : kCols);
      break;
    }
    case 'J': {
      const int mode = Param(0, 0);
      if (mode == 2) {
        for (int r = 1; r <= kRows; ++r) ClearCells(r, 1, kCols);
        MoveTo(1, 1);  // as BBS terminals do
      } else if (mode == 0) {
        ClearCells(row_, col_, kCols);
        for (int r = row_ + 1; r <= kRows; ++r) ClearCells(r, 1, kCols);
      } else if (mode == 1) {
        for (int r = 1; r < row_; ++r) ClearCells(r, 1, kCols);
        ClearCells(row_, 1, col_);
      }
      break;
    }
    case 'm':
      Sgr();
      break;
    default:
      break;
  }
}

// Applies the parameters from left to right on one PC attribute byte: foreground in bits 0 to 2,
// bright in bit 3, background in bits 4 to 6, blink in bit 7. "0;1;33;44" goes 0x07, 0x0F, 0x0E,
// 0x1E. An empty list still makes one pass and resets to 0x07.
void ScreenModel::Sgr() {
  size_t start = 0;
  for (;;) {
    const size_t end = std::min(params_.find(';', start), params_.size());
    int v = 0;  // an empty parameter is 0
    std::from_chars(params_.data() + start, params_.data() + end, v);
    if (v == 0)
      attr_ = 0x07;
    else if (v == 1)
      attr_ |= 0x08;
    else if (v == 5)
      attr_ |= 0x80;
    else if (v == 22)
      attr_ &= 0xF7;
    else if (v == 25)
      attr_ &= 0x7F;
    else if (v >= 30 && v <= 37)
      attr_ = static_cast<unsigned char>((attr_ & 0xF8) | kPcColour[v - 30]);
    else if (v == 39)
      attr_ = static_cast<unsigned char>((attr_ & 0xF8) | 7);
    else if (v >= 40 && v <= 47)
      attr_ = static_cast<unsigned char>((attr_ & 0x8F) | (kPcColour[v - 40] << 4));
    else if (v == 49)
      attr_ &= 0x8F;
    if (end >= params_.size()) break;
    start = end + 1;
  }
}

std::string ScreenModel::Row(int row) const {
  std::string s;
  for (const Cell& c : cells_[row - 1]) s += static_cast<char>(c.ch);
  return s;
}

std::string ScreenModel::Text() const {
  std::string out;
  for (int r = 1; r <= kRows; ++r) {
    std::string s = Row(r);
    // For a blank row the search gives npos, and adding 1 wraps to 0, so the whole row is erased.
    s.erase(s.find_last_not_of(' ') + 1);
    if (r > 1) out += '\n';
    out += s;
  }
  return out;
}

// Each row is searched alone, so text that wraps onto the next row is not found.
bool ScreenModel::Contains(std::string_view text) const {
  for (int r = 1; r <= kRows; ++r)
    if (Row(r).find(text) != std::string::npos) return true;
  return false;
}

}  // namespace tv::test
