/*
 * Keeps a copy of the screen by running the sent bytes through a state machine. Take hands each
 * byte to the handler for the current state, and the handlers end in a few primitives (Put,
 * LineFeed, Clear, MoveTo) that change the cells and the cursor. State, parameters and colour live
 * in members, so a code split between two calls of Take is still understood. Redraw goes the other
 * way and turns a stored row back into terminal codes without changing the copy.
 */
#include "door/shown_screen.h"

#include <algorithm>

#include "base/pc_colors.h"
#include "door/terminal_codes.h"

namespace tv {

namespace {

constexpr unsigned char kEsc = 0x1b;
constexpr unsigned char kAvatarLead = 0x16;    // ^V
constexpr unsigned char kAvatarClear = 0x0c;   // ^L
constexpr unsigned char kAvatarRepeat = 0x19;  // ^Y
constexpr unsigned char kMusicEnd = 0x0e;      // ^N ends a CTerm music string

// The bytes of arguments each AVATAR ^V command takes after itself.
size_t AvatarArgCount(unsigned char cmd) {
  // Commands not listed run at once, without waiting. A missing count here would let argument
  // bytes be drawn as text.
  switch (cmd) {
    case 1:
      return 1;  // colour
    case 8:
      return 2;  // row, column
    default:
      return 0;
  }
}

}  // namespace

void ShownScreen::Take(std::string_view bytes) {
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    switch (state_) {
      case State::kGround:
        Ground(c);
        break;
      case State::kEsc:
        Escape(c);
        break;
      case State::kCsi:
        CsiByte(c);
        break;
      case State::kMusic:
        if (c == kMusicEnd) state_ = State::kGround;
        break;
      case State::kAvatar:
        Avatar(c);
        break;
      case State::kAvatarArgs:
        avatar_args_ += static_cast<char>(c);
        if (avatar_args_.size() == AvatarArgCount(avatar_cmd_)) AvatarDone();
        break;
      case State::kRepeatChar:
        repeat_ch_ = c;
        state_ = State::kRepeatCount;
        break;
      case State::kRepeatCount:
        state_ = State::kGround;
        // The byte is a plain count: ^Y, A, 5 puts five As, and 0 puts none. Put is called
        // directly, so a control byte repeated this way fills cells instead of acting.
        for (int i = 0; i < c; ++i) Put(repeat_ch_);
        break;
    }
  }
}

void ShownScreen::Ground(unsigned char c) {
  switch (c) {
    case kEsc:
      state_ = State::kEsc;
      return;
    case '\r':
      col_ = 1;
      wrap_pending_ = false;
      return;
    case '\n':
      LineFeed();
      return;
    case '\b':
      if (col_ > 1) --col_;
      wrap_pending_ = false;
      return;
    case '\a':
    case 0:
      return;
    case kAvatarLead:
      state_ = State::kAvatar;
      return;
    case kAvatarClear:
      for (int r = 1; r <= kRows; ++r) Clear(r, 1, kColumns);
      attr_ = 0x07;
      MoveTo(1, 1);
      return;
    case kAvatarRepeat:
      state_ = State::kRepeatChar;
      return;
    default:
      Put(c);
  }
}

void ShownScreen::Escape(unsigned char c) {
  // Set first, so an escape not handled below is dropped with this one byte and text goes on after
  // it.
  state_ = State::kGround;
  if (c == '[') {
    params_.clear();
    state_ = State::kCsi;
  } else if (c == '7') {
    saved_row_ = row_;
    saved_col_ = col_;
  } else if (c == '8') {
    MoveTo(saved_row_, saved_col_);
  }
}

void ShownScreen::CsiByte(unsigned char c) {
  // Bytes from 0x40 to 0x7e end the sequence; digits, semicolons and the rest are collected for
  // Param.
  if (c >= 0x40 && c <= 0x7e) {
    state_ = State::kGround;
    Csi(static_cast<char>(c));
  } else {
    params_ += static_cast<char>(c);
  }
}

// Finds field i by skipping i semicolons. With "5;12", field 1 is 12 and field 2 gives def; an
// empty field gives def too.
int ShownScreen::Param(size_t i, int def) const {
  size_t start = 0;
  for (size_t k = 0; k < i; ++k) {
    start = params_.find(';', start);
    if (start == std::string::npos) return def;
    ++start;
  }
  int v = 0;
  bool any = false;
  for (size_t p = start; p < params_.size() && params_[p] >= '0' && params_[p] <= '9'; ++p) {
    // The cap keeps a long run of digits from overflowing int; MoveTo clamps the result further.
    v = std::min(v * 10 + (params_[p] - '0'), 9999);
    any = true;
  }
  return any ? v : def;
}

void ShownScreen::Csi(char final) {
  // A count of 0 moves by one, like a missing count.
  const int n = std::max(1, Param(0, 1));
  switch (final) {
    case 'H':
    case 'f':
      MoveTo(Param(0, 1), Param(1, 1));
      break;
    case 'A':
      MoveTo(row_ - n, col_);
      break;
    case 'B':
      MoveTo(row_ + n, col_);
      break;
    case 'C':
      MoveTo(row_, col_ + n);
      break;
    case 'D':
      MoveTo(row_, col_ - n);
      break;
    case 'J':
      // The cursor stays where it is, so a sender that wants the top corner must position it
      // separately.
      if (Param(0, 0) == 2)
        for (int r = 1; r <= kRows; ++r) Clear(r, 1, kColumns);
      break;
    case 'K':
      Clear(row_, col_, kColumns);
      break;
    case 'm':
      Sgr();
      break;
    case 's':
      saved_row_ = row_;
      saved_col_ = col_;
      break;
    case 'u':
      MoveTo(saved_row_, saved_col_);
      break;
    case '|':
      state_ = State::kMusic;  // the notes up to ^N are no text
      break;
    default:
      break;
  }
}

void ShownScreen::Sgr() {
  // A bare ESC[m counts as one field of value 0, which resets the colour. Fields apply in order:
  // 0;1;33;44 goes 0x07, 0x0f, 0x0e, 0x1e.
  const size_t count = params_.empty() ? 1 : std::count(params_.begin(), params_.end(), ';') + 1;
  for (size_t i = 0; i < count; ++i) {
    const int p = Param(i, 0);
    if (p == 0) attr_ = 0x07;
    if (p == 1) attr_ |= 0x08;
    if (p == 22) attr_ &= 0xf7;
    if (p == 5) attr_ |= 0x80;
    if (p == 25) attr_ &= 0x7f;
    // 0xf8 keeps background, bright and blink; 0x8f below keeps blink and foreground. The digit is
    // mapped because ANSI and PC number the colours differently.
    if (p >= 30 && p <= 37)
      attr_ = static_cast<unsigned char>((attr_ & 0xf8) | PcColorOfAnsiDigit(p - 30));
    if (p >= 40 && p <= 47)
      attr_ = static_cast<unsigned char>((attr_ & 0x8f) | (PcColorOfAnsiDigit(p - 40) << 4));
  }
}

void ShownScreen::Avatar(unsigned char c) {
  avatar_cmd_ = c;
  avatar_args_.clear();
  if (AvatarArgCount(c) > 0) {
    state_ = State::kAvatarArgs;
    return;
  }
  AvatarDone();
}

void ShownScreen::AvatarDone() {
  state_ = State::kGround;
  const auto arg = [&](size_t i) { return static_cast<unsigned char>(avatar_args_[i]); };
  switch (avatar_cmd_) {
    case 1:
      // The colour byte clears blink, so command 2 has to follow it for blinking text.
      attr_ = arg(0) & 0x7f;
      break;
    case 2:
      attr_ |= 0x80;
      break;
    case 3:
      MoveTo(row_ - 1, col_);
      break;
    case 4:
      MoveTo(row_ + 1, col_);
      break;
    case 5:
      MoveTo(row_, col_ - 1);
      break;
    case 6:
      MoveTo(row_, col_ + 1);
      break;
    case 7:
      Clear(row_, col_, kColumns);
      break;
    case 8:
      MoveTo(arg(0), arg(1));
      break;
    default:
      break;
  }
}

void ShownScreen::Put(unsigned char c) {
  // The wrap waits for the next character. A full row of 80 followed by CR LF thus moves down one
  // row, not two, and a full last row does not scroll by itself.
  if (wrap_pending_) {
    col_ = 1;
    LineFeed();
  }
  cells_[row_ - 1][col_ - 1] = {c, attr_};
  if (col_ < kColumns)
    ++col_;
  else
    wrap_pending_ = true;
}

void ShownScreen::LineFeed() {
  wrap_pending_ = false;
  if (row_ < rows_) {
    ++row_;
    return;
  }
  // Rows 2 to rows_ move up one and the freed row takes the current colour. With 24 rows, row 25
  // is left alone.
  std::move(cells_.begin() + 1, cells_.begin() + rows_, cells_.begin());
  Clear(rows_, 1, kColumns);
}

void ShownScreen::Clear(int row, int from, int to) {
  for (int c = std::max(from, 1); c <= to; ++c) cells_[row - 1][c - 1] = {' ', attr_};
}

// Clamping keeps the cursor within the cells, so Put can index them without a test of its own.
void ShownScreen::MoveTo(int row, int col) {
  row_ = std::clamp(row, 1, rows_);
  col_ = std::clamp(col, 1, kColumns);
  wrap_pending_ = false;
}

std::string ShownScreen::Redraw(const Terminal& t, int row, int last_column) const {
  std::string out = t.Cursor(row, 1);
  // No attribute equals -1, so the first cell sends its colour; after that a code goes out when
  // the colour changes.
  int shown = -1;
  for (int c = 1; c <= last_column; ++c) {
    const Cell& cell = cells_[row - 1][c - 1];
    if (cell.attr != shown) {
      shown = cell.attr;
      // Splits the attribute: 0x1e gives bright 1, foreground 6, background 1, blink 0.
      out += t.Color((shown >> 3) & 1, shown & 7, (shown >> 4) & 7, (shown >> 7) & 1);
    }
    out += static_cast<char>(cell.ch);
  }
  return out;
}

}  // namespace tv
