// Item text: the comma-separated form of the horse, jockey, set-up, result
// and seed files.

#include "base/errors.h"
#include "base/money_date.h"
#include "base/text.h"
#include "data/game_files.h"

namespace tv {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Moves to the first character of the next item: blanks and line ends
// before it are skipped, so items run on across lines and empty lines.
// Nothing left is reading past the end of the file.
void SkipToItem(const std::string& data, size_t& pos) {
  while (pos < data.size() && (IsBlank(data[pos]) || IsLineEnd(data[pos]))) ++pos;
  if (pos >= data.size()) Raise(err::kInputPastEnd, "item text: no item left");
}

// After an item: blanks, then one comma or one line end (CR LF, LF or CR).
// Anything else up to the next separator is ignored, as after the closing
// quote of `"Name"junk,`.
void SkipSeparator(const std::string& data, size_t& pos) {
  while (pos < data.size() && data[pos] != ',' && !IsLineEnd(data[pos])) ++pos;
  if (pos >= data.size()) return;
  // Past the comma or the line end; a CR LF is one line end.
  const bool cr = data[pos] == '\r';
  ++pos;
  if (cr && pos < data.size() && data[pos] == '\n') ++pos;
}

}  // namespace

std::string ItemReader::Text() {
  SkipToItem(data_, pos_);
  std::string out;
  if (data_[pos_] == '"') {
    // A quoted text may hold commas; it ends at the closing quote, or at
    // the line end when the quote is never closed.
    ++pos_;
    while (pos_ < data_.size() && data_[pos_] != '"' && !IsLineEnd(data_[pos_]))
      out += data_[pos_++];
    if (pos_ < data_.size() && data_[pos_] == '"') ++pos_;
  } else {
    while (pos_ < data_.size() && data_[pos_] != ',' && !IsLineEnd(data_[pos_]))
      out += data_[pos_++];
    const auto end = out.find_last_not_of(" \t");
    out.erase(end == std::string::npos ? 0 : end + 1);
  }
  SkipSeparator(data_, pos_);
  return out;
}

int64_t ItemReader::Number() {
  const std::string item = Text();
  // The leading number of the item; an item that does not start with one
  // reads as 0. A fraction is taken to the nearest whole number.
  return LeadingWholeNumber(item);
}

bool ItemReader::AtEnd() {
  size_t p = pos_;
  while (p < data_.size() && (IsBlank(data_[p]) || IsLineEnd(data_[p]))) ++p;
  return p >= data_.size();
}

std::string QuotedItem(const std::string& text) {
  // A double quote inside would end the item early and shift every later
  // item of the file; it is stored as a single quote instead.
  std::string out = "\"";
  for (char c : text) out += (c == '"' ? '\'' : c);
  out += '"';
  return out;
}

}  // namespace tv
