// Line text: files written with CR LF, read with CR LF, LF or a mixture;
// a last line without a line end still counts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tv {

std::vector<std::string> SplitLines(std::string_view data);

}  // namespace tv
