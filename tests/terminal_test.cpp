#include <gtest/gtest.h>

#include "door/terminal.h"

namespace tv {
namespace {

struct CodeCase {
  int mode, a, fg, bg, blink;
  std::string want;
};

TEST(ColorCode, ProducesTheBytesOfEachMode) {
  const CodeCase cases[] = {
      {1, 1, 7, 0, 0, "\x1b[1;37;40m"},
      {1, 0, 2, 0, 0, "\x1b[0;32;40m"},
      {1, 1, 6, 0, 1, "\x1b[1;33;40m\x1b[5m"},
      {1, 1, 4, 1, 0, "\x1b[1;31;44m"},
      {1, 1, 34, 0, 0, "\x1b[1;34;40m"},  // 8 and above pass unchanged
      {2, 1, 7, 0, 0, "\x16\x01\x0f"},
      {2, 1, 1, 0, 0, "\x16\x01\x0b"},    // bright blue shows as bright cyan
      {2, 0, 1, 1, 0, "\x16\x01\x11"},
      {5, 1, 2, 1, 0, "\x16\x01\x1a"},
      {2, 1, 6, 1, 1, "\x16\x01\x1e\x16\x02"},
      {0, 1, 7, 0, 0, ""},
      {3, 1, 7, 0, 0, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ColorCodeFor(c.mode, c.a, c.fg, c.bg, c.blink), c.want)
        << "mode " << c.mode << " fg " << c.fg;
}

TEST(CursorCode, RewritesOnlyRowNineAndColumnTwentySix) {
  const struct {
    int mode, row, col;
    std::string want;
  } cases[] = {
      {1, 15, 53, "\x1b[15;53H"},
      {2, 12, 40, std::string("\x16\x08\x0c\x28", 4)},
      {2, 9, 26, std::string("\x16\x08\x08\x19\x20\x16\x04", 7)},
      {2, 9, 5, std::string("\x16\x08\x08\x05\x16\x04", 6)},
      {2, 3, 26, std::string("\x16\x08\x03\x19\x20", 5)},
      {2, 10, 1, std::string("\x16\x08\x0a\x01", 4)},
      {2, 13, 1, std::string("\x16\x08\x0d\x01", 4)},
      {0, 5, 5, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CursorCodeFor(c.mode, c.row, c.col), c.want) << c.row << "," << c.col;
}

}  // namespace
}  // namespace tv
