// The ANSI bytes the screens are made of, written out here independently of
// the code under test, for byte-exact expectations.
#pragma once

#include <string>

namespace tv::test::ansi {

inline const std::string G = "\x1b[1;32;40m";  // bright green
inline const std::string W = "\x1b[1;37;40m";  // bright white
inline const std::string C = "\x1b[1;36;40m";  // bright cyan
inline const std::string Y = "\x1b[1;33;40m";  // yellow

inline std::string At(int row, int col) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

// What ClearRows(first) sends: rows 12 up to `first`, column 20, to the end.
inline std::string Clear(int first) {
  std::string s;
  for (int row = 12; row >= first; --row) s += At(row, 20) + "\x1b[K";
  return s;
}

}  // namespace tv::test::ansi
