// Line text: files written with CR LF, read with CR LF, LF or a mixture;
// a last line without a line end still counts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tv {

std::vector<std::string> SplitLines(std::string_view data);
// The same, an LF CR end also taken as one (some BBSes write drop files
// so): a CR right after an LF belongs to that end, so no line starts with
// one and a last LF CR adds no empty line.
std::vector<std::string> SplitLinesLfCr(std::string_view data);

}  // namespace tv
