/*
 * Plays the drawing sent to a caller onto a character grid and turns newly drawn cells into lines
 * of text. Take splits the bytes into characters for Put and escape codes for Code, which passes
 * those that draw to Csi. Cursor, colours and the cells' fresh marks carry over between calls.
 * Put, Clear and LineFeed call TellFresh before they would lose untold text; it appends to told_,
 * which TakeLines hands over and empties.
 */
#include "door/reader_page.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "base/cp437.h"

namespace tv {

namespace {

constexpr int kPictureColumns = 19;  // the menu's picture stands left of the work area

// The list starts with a 0, so n[0] exists even without parameters: "" gives {0}, ";5" gives {0,
// 5} and "5;10" gives {5, 10}.
std::vector<int> Numbers(std::string_view params) {
  std::vector<int> out{0};
  for (char c : params) {
    if (c == ';')
      out.push_back(0);
    else if (c >= '0' && c <= '9')
      out.back() = out.back() * 10 + (c - '0');
  }
  return out;
}

// Runs of blanks as one, none at the ends; "" when no letter or digit is
// left to read.
std::string Readable(std::string_view text) {
  std::string out;
  bool readable = false;
  for (char c : text) {
    if (c == ' ') {
      if (!out.empty() && out.back() != ' ') out += ' ';
      continue;
    }
    readable = readable || std::isalnum(static_cast<unsigned char>(c)) != 0;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return readable ? out : std::string();
}

}  // namespace

size_t ReaderPage::CodeLength(std::string_view b) {
  if (b.size() < 2) return 0;
  if (b[1] != '[') return 2;
  for (size_t i = 2; i < b.size(); ++i)
    if (b[i] >= 0x40 && b[i] <= 0x7e) return i + 1;
  return 0;
}

void ReaderPage::Take(std::string_view bytes) {
  // Outlives the block below because `bytes` becomes a view into it for the rest of the call.
  std::string joined;
  if (!cut_.empty()) {
    joined = std::move(cut_) + std::string(bytes);
    cut_.clear();
    bytes = joined;
  }
  for (size_t i = 0; i < bytes.size();) {
    const char c = bytes[i];
    if (c != '\x1b') {
      Put(c);
      ++i;
      continue;
    }
    const size_t n = CodeLength(bytes.substr(i));
    if (n == 0) {
      cut_ = std::string(bytes.substr(i));
      return;
    }
    Code(bytes.substr(i, n));
    i += n;
  }
}

void ReaderPage::Code(std::string_view code) {
  if (code.size() < 3 || code[1] != '[') return;  // not a code that draws
  Csi(code.back(), code.substr(2, code.size() - 3));
}

void ReaderPage::Csi(char final, std::string_view params) {
  const std::vector<int> n = Numbers(params);
  const int count = std::max(n[0], 1);
  switch (final) {
    case 'H':
    case 'f':
      // Codes count from 1 and the grid from 0: ESC [5;10H gives row 4, column 9, and a bare ESC
      // [H the top left corner.
      row_ = std::clamp(n[0], 1, kRows) - 1;
      col_ = std::clamp(n.size() > 1 ? n[1] : 1, 1, kColumns) - 1;
      break;
    case 'A':
      row_ = std::max(row_ - count, 0);
      break;
    case 'B':
      row_ = std::min(row_ + count, kRows - 1);
      break;
    case 'C':
      col_ = std::min(col_ + count, kColumns - 1);
      break;
    case 'D':
      col_ = std::max(col_ - count, 0);
      break;
    case 'K':
      Clear(row_, col_, kColumns);
      break;
    case 'J':
      // Clears the whole page whatever the parameter and leaves the cursor alone. The first row
      // with untold text makes Clear tell the entire page, so the rows below are told before they
      // are wiped.
      for (int r = 0; r < kRows; ++r) Clear(r, 0, kColumns);
      break;
    case 's':
      saved_row_ = row_, saved_col_ = col_;
      break;
    case 'u':
      row_ = saved_row_, col_ = saved_col_;
      break;
    case 'm':
      Sgr(params);
      break;
    default:
      break;
  }
}

void ReaderPage::Sgr(std::string_view params) {
  for (int v : Numbers(params)) {
    if (v == 0) {
      bold_ = false, fg_ = 7, bg_ = 0;
    } else if (v == 1) {
      bold_ = true;
    } else if (v == 22) {
      bold_ = false;
    } else if (v >= 30 && v <= 37) {
      fg_ = v - 30;
    } else if (v >= 40 && v <= 47) {
      bg_ = v - 40;
    }
  }
}

void ReaderPage::Put(char c) {
  switch (c) {
    case '\r':
      col_ = 0;
      return;
    case '\n':
      LineFeed();
      return;
    case '\b':
      col_ = std::max(col_ - 1, 0);
      return;
    default:
      break;
  }
  if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f') return;
  // Filling column 80 leaves col_ at 80, and the wrap waits for the next printable character, so
  // filling the bottom right cell does not scroll the page by itself.
  if (col_ >= kColumns) {
    col_ = 0;
    LineFeed();
  }
  Cell& cell = cells_[static_cast<size_t>(row_)][static_cast<size_t>(col_)];
  // Text in its background's colour is hidden: it only blanks the cell.
  const bool hidden = !bold_ && fg_ == bg_;
  const Cell now = hidden ? Cell{} : Cell{c, true};
  // Redrawing the same character tells nothing early; a different one, or hidden text over a
  // visible one, has the old text told first.
  if (cell.fresh && cell.ch != now.ch) TellFresh();
  cell = now;
  ++col_;
}

void ReaderPage::LineFeed() {
  if (row_ < kRows - 1) {
    ++row_;
    return;
  }
  TellFresh();
  std::rotate(cells_.begin(), cells_.begin() + 1, cells_.end());
  cells_.back().fill(Cell{});
}

void ReaderPage::Clear(int row, int from, int to) {
  auto& cells = cells_[static_cast<size_t>(row)];
  const bool untold = std::any_of(cells.begin() + from, cells.begin() + to,
                                  [](const Cell& c) { return c.fresh && c.ch != ' '; });
  if (untold) TellFresh();
  std::fill(cells.begin() + from, cells.begin() + to, Cell{});
}

void ReaderPage::TellFresh() {
  std::vector<std::string> picture, rest;
  for (auto& cells : cells_) {
    std::string text(kColumns, ' ');
    bool drawn = false;
    for (size_t c = 0; c < cells.size(); ++c) {
      if (!cells[c].fresh) continue;
      const auto ch = static_cast<unsigned char>(cells[c].ch);
      text[c] = IsCp437Drawing(ch) ? ' ' : Cp437ToAscii(ch);
      cells[c].fresh = false;
      drawn = true;
    }
    if (!drawn) continue;
    // The picture has its own lines where a gap parts it from the rest.
    if (text[kPictureColumns - 2] == ' ' && text[kPictureColumns - 1] == ' ') {
      // Only fresh cells were copied, so the gap is judged on what is new in this row, with
      // drawing characters as blanks. The left part is then blanked to keep it from being told
      // twice; without a gap the row is told whole.
      picture.push_back(Readable(std::string_view(text).substr(0, kPictureColumns)));
      text.replace(0, kPictureColumns, kPictureColumns, ' ');
    }
    rest.push_back(Readable(text));
  }
  for (const auto* lines : {&picture, &rest})
    for (const std::string& line : *lines)
      if (!line.empty()) told_ += line + "\r\n";
}

std::string ReaderPage::TakeLines() {
  TellFresh();
  std::string out;
  out.swap(told_);
  return out;
}

}  // namespace tv
