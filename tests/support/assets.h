// The supplied files (assets/) as the source tree holds them.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace tv::test {

// The bytes of assets/`name`; empty when there is no such file.
inline std::string Asset(const std::string& name) {
  std::ifstream in(std::string(TROTVANE_SOURCE_DIR) + "/assets/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace tv::test
