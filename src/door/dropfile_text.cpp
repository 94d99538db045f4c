/*
 * Turns raw drop-file bytes into lines, and a caller's name into the fields of CallInfo. DropLines
 * keeps its own copy of the split lines and checks each lookup. SplitCallerName stores CallerName
 * before it calls SetLastName, which reads that field back.
 */
#include "door/dropfile_text.h"

#include <algorithm>
#include <limits>

#include "base/errors.h"
#include "base/money_date.h"
#include "data/text_file.h"
#include "door/call_info.h"
#include "door/dropfiles.h"

namespace tv::dropfile {

int16_t Clamp16(int64_t value) {
  // Clamped before the cast: 40000 gives 32767, where the cast alone would wrap to -25536.
  return static_cast<int16_t>(std::clamp<int64_t>(value, std::numeric_limits<int16_t>::min(),
                                                  std::numeric_limits<int16_t>::max()));
}

int16_t ClampMinutes(int64_t minutes) { return Clamp16(minutes); }

std::string CleanName(std::string name, bool keep_zero) {
  for (char& c : name) {
    // As a signed char, a byte from 128 up would be negative and blanked as a control byte.
    const auto b = static_cast<unsigned char>(c);
    if ((b < 32 || b == 127) && !(keep_zero && b == 0)) c = ' ';
  }
  return name;
}

void SetLastName(CallInfo& call) {
  // The padding goes first, so a one-word name yields an empty last name; "Ann Van Dyke" yields
  // "Van Dyke".
  const std::string name = TrimRight(call.CallerName);
  const size_t blank = name.find(' ');
  call.CallerLastName =
      blank == std::string::npos ? std::string() : TrimBlanks(name.substr(blank + 1));
}

void SplitCallerName(CallInfo& call, const std::string& raw) {
  const std::string field = Fit(raw, NameWidth);
  // Padding gives even a short one-word name a blank here.
  const size_t blank = field.find(' ');
  if (blank != std::string::npos) {
    call.CallerFirstName = Fit(NameCase(field.substr(0, blank)), kFirstNameWidth);
    call.CallerName = Fit(NameCase(TrimRight(field)), NameWidth);
  } else {
    // A name that fills the whole field keeps its letters as read.
    call.CallerFirstName = Fit(NameCase(field), kFirstNameWidth);
    call.CallerName = field;
  }
  SetLastName(call);
}

std::vector<std::string> SplitDropLines(std::string_view data) {
  if (data.find('\n') != std::string_view::npos || data.find('\r') == std::string_view::npos)
    return SplitLinesLfCr(data);
  std::vector<std::string> lines;
  for (size_t start = 0; start < data.size();) {
    size_t end = data.find('\r', start);
    if (end == std::string_view::npos) end = data.size();
    lines.emplace_back(data.substr(start, end - start));
    // A final CR adds no line: "A\rB\r" gives two, while "A\r\rB" keeps its empty middle one.
    start = end + 1;
  }
  return lines;
}

DropLines::DropLines(std::string_view data) : lines_(SplitDropLines(data)) {}

const std::string& DropLines::Line(size_t n) const {
  // Zero is refused too, as n - 1 would wrap.
  if (n < 1 || n > lines_.size())
    Raise(err::kInputPastEnd, "drop file ends before line " + std::to_string(n));
  return lines_[n - 1];
}

// Without a comma, find returns npos and substr takes the whole line.
std::string FirstItem(std::string_view line) { return TrimBlanks(line.substr(0, line.find(','))); }

}  // namespace tv::dropfile
