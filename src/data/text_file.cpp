/*
 * Cuts text into lines at each LF, both public forms sharing one loop that differs only in the LF
 * CR case.
 */
#include "data/text_file.h"

namespace tv {

namespace {

std::vector<std::string> SplitAtLf(std::string_view data, bool lf_cr) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < data.size()) {
    size_t end = data.find('\n', start);
    if (end == std::string_view::npos) end = data.size();
    size_t stop = end;
    // An empty line has stop equal to start, so the test never reaches back before the line.
    if (stop > start && data[stop - 1] == '\r') --stop;
    lines.emplace_back(data.substr(start, stop - start));
    start = end + 1;
    while (lf_cr && start < data.size() && data[start] == '\r') ++start;
  }
  return lines;
}

}  // namespace

std::vector<std::string> SplitLines(std::string_view data) { return SplitAtLf(data, false); }

std::vector<std::string> SplitLinesLfCr(std::string_view data) { return SplitAtLf(data, true); }

}  // namespace tv
