/*
 * Checks the helpers that the end-to-end tests judge the program by. The first three tests feed
 * byte streams to a ScreenModel and compare its text, cursor, scroll count and colour attributes
 * with values worked out by hand. The last two run the real program to its usage text, once on a
 * terminal through TmuxGame and once without one through RemoteCall.
 */
#include <gtest/gtest.h>

#include "base/cp437.h"
#include "door/terminal_codes.h"
#include "support/e2e.h"
#include "support/screen_model.h"

namespace tv::test {
namespace {

// One screen's worth of output built from the game's own codes.
std::string Picture(int mode) {
  const Terminal t(TerminalKindFromNumber(mode));
  // The last colour stays in force, so the two line characters share the attribute of "Z". A
  // cursor move follows the character in column 80 before its pending wrap can happen.
  return t.EraseScreen() + t.Color(1, 7, 0, 0) + t.Cursor(9, 26) + "Nine" + t.Color(0, 2, 1, 0) +
         t.Cursor(12, 40) + "Twelve" + t.Cursor(13, 1) + "gone" + t.Cursor(13, 2) + t.ClearEol() +
         t.Color(1, 6, 0, 1) + t.Cursor(25, 79) + "Z" + t.Cursor(1, 80) + "\xdb" +
         t.Cursor(10, 26) + "\xb3";
}

TEST(ScreenModel, AnsiAndAvatarPutTheSameTextInTheSameCells) {
  ScreenModel ansi, avatar;
  ansi.Feed(Picture(1));
  avatar.Feed(Picture(2));
  EXPECT_EQ(ansi.Text(), avatar.Text());
  // Rows and columns count from 1 but string offsets from 0: column 26 is offset 25.
  EXPECT_EQ(ansi.Row(9).substr(25, 4), "Nine");
  EXPECT_EQ(ansi.Row(12).substr(39, 6), "Twelve");
  EXPECT_EQ(ansi.Row(13).substr(0, 4), "g   ");
  EXPECT_EQ(ansi.Char(25, 79), 'Z');
  EXPECT_EQ(ansi.Char(1, 80), 0xdb);
  EXPECT_EQ(ansi.Char(10, 26), 0xb3);
  const struct {
    int row, col;
    unsigned char attr;
  } colours[] = {{9, 26, 0x0f}, {12, 40, 0x12}, {25, 79, 0x8e}, {1, 80, 0x8e}};
  // Blink is 0x80, the background sits in bits 4 to 6, bright is 0x08: Color(1, 6, 0, 1) gives
  // 0x80 + 0x08 + 6 = 0x8e.
  for (const auto& c : colours) {
    EXPECT_EQ(ansi.Attr(c.row, c.col), c.attr) << c.row << "," << c.col;
    EXPECT_EQ(avatar.Attr(c.row, c.col), c.attr) << c.row << "," << c.col;
  }
  EXPECT_EQ(ansi.Scrolls(), 0);
  EXPECT_EQ(avatar.Scrolls(), 0);
}

// Relative moves add up: from 10,10 two up, three right, one down and one left end at 9,12.
// Literals are split after \x1b where a digit follows, which would otherwise join the hex escape.
TEST(ScreenModel, FollowsTheTerminalRules) {
  const struct {
    std::string in;
    int row, col, scrolls;
    std::string row1;
  } cases[] = {
      {"ab\r\nc", 2, 2, 0, "ab"},
      {"\x1b[5;5Hx\x1b[2J", 1, 1, 0, ""},  // clear homes
      {"\x1b[3;3H\x1b"
       "7\x1b[9;9H\x1b"
       "8y",
       3, 4, 0, ""},  // save and restore
      {"\x1b[3;3H\x1b[s\x1b[9;9H\x1b[u", 3, 3, 0, ""},
      {"\x1b[1;80Hx", 1, 80, 0, std::string(79, ' ') + "x"},  // wrap waits
      {"\x1b[1;80Hxy", 2, 2, 0, std::string(79, ' ') + "x"},
      {"top\x1b[25;1H\n", 25, 1, 1, ""},  // a line feed on row 25 scrolls
      {"\x19-\x05", 1, 6, 0, "-----"},
      {"abc\b\bZ", 1, 3, 0, "aZc"},
      {"\x1b[10;10H\x1b[2A\x1b[3C\x1b[B\x1b[D", 9, 12, 0, ""},
      {"\x1b[99;99H", 25, 80, 0, ""},
  };
  for (const auto& c : cases) {
    ScreenModel m;
    m.Feed(c.in);
    EXPECT_EQ(m.CursorRow(), c.row) << testing::PrintToString(c.in);
    EXPECT_EQ(m.CursorCol(), c.col) << testing::PrintToString(c.in);
    EXPECT_EQ(m.Scrolls(), c.scrolls) << testing::PrintToString(c.in);
    std::string r1 = m.Row(1);
    // On a blank row find_last_not_of gives npos, and npos + 1 is 0, so the whole row is erased.
    r1.erase(r1.find_last_not_of(' ') + 1);
    EXPECT_EQ(r1, c.row1) << testing::PrintToString(c.in);
  }
}

// SGR numbers colours differently from the PC attribute: 31 (red) becomes 4 and 44 (blue) becomes
// 1, hence 0x14. AVATAR carries the attribute byte itself.
TEST(ScreenModel, SgrAndAvatarColoursGiveThePcAttribute) {
  const struct {
    std::string in;
    unsigned char attr;
  } cases[] = {
      {"\x1b[1;37;40m", 0x0f},        {"\x1b[0;31;44m", 0x14}, {"\x1b[1;33;40m\x1b[5m", 0x8e},
      {"\x1b[1;32m\x1b[0m", 0x07},    {"\x1b[m", 0x07},        {"\x16\x01\x1a", 0x1a},
      {"\x16\x01\x0e\x16\x02", 0x8e},
  };
  for (const auto& c : cases) {
    ScreenModel m;
    m.Feed(c.in);
    EXPECT_EQ(m.CurrentAttr(), c.attr) << testing::PrintToString(c.in);
  }
}

// The program's usage text, shown on the local terminal when the command
// line names nothing it knows.
TEST(Harness, UsageTextOnATerminalLeavesItAsFound) {
  GameDir dir;
  TmuxGame t(dir.path(), {});
  ASSERT_TRUE(t.WaitFor("Syntax: TROTVANE LOCAL", 5000)) << t.Screen();
  ASSERT_TRUE(t.WaitExit());
  EXPECT_EQ(t.ExitStatus(), 0);
  EXPECT_TRUE(t.TerminalRestored()) << t.TtySettings();
  EXPECT_NE(t.Screen().find("    or: TROTVANE SETUP"), std::string::npos) << t.Screen();
}

TEST(Harness, ARunWithoutTerminalWritesTheUsageToStandardOutput) {
  GameDir dir;
  RemoteCall::Options o;
  o.cwd = dir.path();
  o.args = {"nothing"};
  RemoteCall c(o);
  // The exit is awaited even if the text never came, so a failure reports both results.
  const bool shown = c.WaitFor("Syntax: TROTVANE LOCAL", 5000);
  const int status = c.WaitExit();
  EXPECT_TRUE(shown);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(c.Screen().Contains("    or: TROTVANE SETUP"));
}

}  // namespace
}  // namespace tv::test
