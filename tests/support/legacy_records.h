// Player records of the older 53-byte layout, built byte by byte, for the
// tests of its conversion.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "base/bytes.h"
#include "data/game_files.h"

namespace tv::test {

inline std::string Le16(int v) {
  std::string s;
  AppendLe(s, static_cast<uint16_t>(v), 2);
  return s;
}

inline std::string Le32(int32_t v) {
  std::string s;
  AppendLe(s, static_cast<uint32_t>(v), 4);
  return s;
}

// Name, purse, then the bet amounts, horses, last amounts and last horses
// of races 1 to 3.
inline std::string Legacy(const std::string& name, int32_t purse, std::array<int, 12> bets = {}) {
  std::string b = NameField(name) + Le32(purse);
  for (int v : bets) b += Le16(v);
  return b;
}

}  // namespace tv::test
