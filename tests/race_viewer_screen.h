// A small ANSI screen for the race viewer's tests: renders the bytes the
// game sends (cursor positions, colours, clear to end of line, CR, LF) onto
// 80 by 25 cells, keeping each cell's character and PC colours.
#pragma once

#include <array>
#include <cctype>
#include <string>
#include <string_view>

namespace tv::test {

struct TrackCell {
  char ch = ' ';
  int fg = 7, bg = 0;  // PC colour numbers
  bool bright = false, blink = false;
  bool written = false;
};

class TrackScreen {
 public:
  static constexpr int kRows = 25, kColumns = 80;

  // Renders `bytes` from the current state; returns false on a code it does
  // not know or on a scroll (a line feed on the last row).
  bool Feed(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      const char c = bytes[i];
      if (c == '\x1b') {
        if (i + 1 >= bytes.size() || bytes[i + 1] != '[') return false;
        size_t j = i + 2;
        std::string params;
        while (j < bytes.size() &&
               (std::isdigit(static_cast<unsigned char>(bytes[j])) || bytes[j] == ';'))
          params += bytes[j++];
        if (j >= bytes.size() || !Control(bytes[j], params)) return false;
        i = j;
      } else if (c == '\r') {
        col_ = 1;
      } else if (c == '\n') {
        if (row_ == kRows) {
          scrolled_ = true;
          return false;
        }
        ++row_;
      } else {
        if (col_ > kColumns) return false;  // would wrap
        TrackCell& cell = At(row_, col_);
        cell = pen_;
        cell.ch = c;
        cell.written = true;
        if (col_ > widest_) widest_ = col_;
        ++col_;
      }
    }
    return true;
  }

  TrackCell& At(int row, int col) { return cells_[row - 1][col - 1]; }
  const TrackCell& At(int row, int col) const { return cells_[row - 1][col - 1]; }
  std::string Text(int row, int col, int len) const {
    std::string s;
    for (int c = col; c < col + len && c <= kColumns; ++c) s += At(row, c).ch;
    return s;
  }
  int row() const { return row_; }
  int widest() const { return widest_; }
  bool cleared() const { return cleared_; }

 private:
  bool Control(char final, const std::string& params) {
    std::array<int, 8> p{};
    int n = 0;
    std::string cur;
    for (size_t k = 0; k <= params.size(); ++k) {
      if (k == params.size() || params[k] == ';') {
        if (n < 8) p[n++] = cur.empty() ? 0 : std::stoi(cur);
        cur.clear();
      } else {
        cur += params[k];
      }
    }
    if (final == 'H') {
      row_ = p[0] ? p[0] : 1;
      col_ = n > 1 && p[1] ? p[1] : 1;
      return row_ >= 1 && row_ <= kRows && col_ >= 1 && col_ <= kColumns;
    }
    if (final == 'K') {
      for (int c = col_; c <= kColumns; ++c) {
        TrackCell& cell = At(row_, c);
        cell = pen_;
        cell.ch = ' ';
      }
      return true;
    }
    if (final == 'J') {
      cleared_ = true;
      for (auto& r : cells_) r.fill(TrackCell{});
      return true;
    }
    if (final != 'm') return false;
    static constexpr int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (int k = 0; k < n; ++k) {
      const int v = p[k];
      if (v == 0) {
        pen_ = TrackCell{};
      } else if (v == 1) {
        pen_.bright = true;
      } else if (v == 5) {
        pen_.blink = true;
      } else if (v >= 30 && v <= 37) {
        pen_.fg = kPc[v - 30];
      } else if (v >= 40 && v <= 47) {
        pen_.bg = kPc[v - 40];
      } else {
        return false;
      }
    }
    return true;
  }

  std::array<std::array<TrackCell, kColumns>, kRows> cells_{};
  TrackCell pen_;
  int row_ = 1, col_ = 1;
  int widest_ = 0;
  bool scrolled_ = false;
  bool cleared_ = false;
};

}  // namespace tv::test
