// The supplied screen files: each .avt is the conversion of its .scn, both
// show the same picture, and the pictures leave room for what the game
// draws on them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "data/text_file.h"
#include "door/screen_convert.h"
#include "support/assets.h"
#include "support/screen_model.h"

namespace tv {
namespace {

using test::Asset;

using test::ScreenModel;

// The file as ShowFile sends it: each line followed by CR LF.
ScreenModel Shown(const std::string& file) {
  // The model starts fresh on every call, so the picture holds only what this one file draws.
  ScreenModel m;
  for (const std::string& line : SplitLines(file)) m.Feed(line + "\r\n");
  return m;
}

// A space still shows its background, so the three background bits (0x70) must be zero: a space
// with attribute 0x07 is blank, one with 0x17 is a blue cell. Foreground and blink bits are
// ignored because a space does not show them.
bool Blank(const ScreenModel& m, int row, int col) {
  return m.Char(row, col) == ' ' && (m.Attr(row, col) & 0x70) == 0;
}

const char* const kPairs[] = {"tvlogo", "tvmenu", "tvtrack"};

TEST(ScreenFiles, EachAvtIsTheConversionOfItsScnAndShowsTheSamePicture) {
  for (const char* base : kPairs) {
    const std::string scn = Asset(std::string(base) + ".scn");
    const std::string avt = Asset(std::string(base) + ".avt");
    ASSERT_FALSE(scn.empty()) << base;
    if (avt.empty() && std::string(base) == "tvtrack") continue;  // made with the track
    // The bytes are compared with EXPECT, so after a mismatch the cell comparison below still runs
    // and tells whether the picture differs too.
    EXPECT_EQ(avt, ConvertScnToAvt(scn)) << base << ".avt is stale: run scn2avt";
    const ScreenModel a = Shown(scn), v = Shown(avt);
    for (int r = 1; r <= ScreenModel::kRows; ++r)
      for (int c = 1; c <= ScreenModel::kCols; ++c) {
        ASSERT_EQ(a.Char(r, c), v.Char(r, c)) << base << " at " << r << "," << c;
        // Bright blue shows as bright cyan in AVATAR, as the game's own colours do.
        const unsigned char ansi = a.Attr(r, c);
        // Only the low four bits change, so background and blink are kept: 0x19 is expected as
        // 0x1b.
        const unsigned char want = (ansi & 0x0f) == 0x09 ? (ansi & 0xf0) | 0x0b : ansi;
        ASSERT_EQ(want, v.Attr(r, c)) << base << " at " << r << "," << c;
      }
  }
}

TEST(ScreenFiles, PlaceThemselvesAndNeverScrollOrTouchRow25) {
  for (const char* base : kPairs) {
    for (const char* ext : {".scn", ".avt"}) {
      const std::string name = std::string(base) + ext;
      const std::string file = Asset(name);
      if (file.empty()) continue;
      const std::vector<std::string> lines = SplitLines(file);
      // Starting from row 1, 24 lines each ended by CR LF leave the cursor on row 25; one more
      // line end would scroll.
      EXPECT_LE(lines.size(), 24u) << name;
      // Shown from anywhere, with anything on the screen before.
      ScreenModel m;
      // The text fills columns 70 to 77, short of the column 80 tested below. The cursor stays on
      // row 20, so a file that does not place itself soon scrolls.
      m.Feed("\x1b[20;70Hleftover");
      for (const std::string& line : lines) {
        // The count is taken before the text and its line end, so a scroll caused by either is
        // caught.
        const int scrolls = m.Scrolls();
        m.Feed(line);
        // Tested after each line, because a later line could clear or overwrite a cell that was
        // wrongly filled.
        for (int r = 1; r <= 25; ++r)  // 79 visible columns at most
          ASSERT_TRUE(Blank(m, r, 80)) << name << ": a line reaches column 80 on row " << r;
        m.Feed("\r\n");
        EXPECT_EQ(m.Scrolls(), scrolls) << name << ": the screen scrolled";
      }
      for (int c = 1; c <= 80; ++c) EXPECT_TRUE(Blank(m, 25, c)) << name << ": row 25 col " << c;
      if (std::string(base) != "tvtrack") {  // the track goes over the menu's left panel
        EXPECT_FALSE(m.Contains("leftover")) << name << " does not clear the screen";
      }
      // Accepted openings are a clear or cursor move in either code set. In the last form an H
      // must come before any m or line end: ESC[12;40H passes, while ESC[1m followed by a move
      // fails, as does a file with no H.
      const bool placed =
          file.starts_with("\x1b[2J") || file.starts_with("\x0c") || file.starts_with("\x16\x08") ||
          (file.starts_with("\x1b[") && file.find('H') < file.find_first_of("m\r\n"));
      EXPECT_TRUE(placed) << name << " does not begin by placing itself";
    }
  }
}

TEST(ScreenFiles, LogoLeavesRoomForWhatStartUpDraws) {
  for (const char* name : {"tvlogo.scn", "tvlogo.avt"}) {
    const ScreenModel m = Shown(Asset(name));
    for (int c = 53; c <= 62; ++c) EXPECT_TRUE(Blank(m, 15, c)) << name << " version at col " << c;
    for (int c = 41; c <= 80; ++c)
      EXPECT_TRUE(Blank(m, 22, c)) << name << " prompt row at col " << c;
    // Each pair is row and column. A mark needs its own cell and three cells centred below it:
    // {22, 6} takes row 22 column 6 and row 23 columns 5 to 7.
    const int marks[][2] = {{22, 6}, {19, 14}, {16, 14}, {14, 7},
                            {10, 6}, {7, 14},  {4, 14},  {1, 7}};
    for (const auto& mk : marks) {
      EXPECT_TRUE(Blank(m, mk[0], mk[1])) << name << " mark " << mk[0] << "," << mk[1];
      for (int d = -1; d <= 1; ++d)
        EXPECT_TRUE(Blank(m, mk[0] + 1, mk[1] + d)) << name << " mark " << mk[0] << "," << mk[1];
    }
    for (int r = 18; r <= 20; ++r)  // cleared from column 22 after the pause
      for (int c = 22; c <= 80; ++c)
        EXPECT_TRUE(Blank(m, r, c)) << name << " cleared area " << r << "," << c;
    // An empty screen would pass every blank test above, so this run of six full blocks proves
    // that a picture was drawn.
    EXPECT_NE(m.Row(3).find("\xdb\xdb\xdb\xdb\xdb\xdb"), std::string::npos) << name << ": no title";
  }
}

TEST(ScreenFiles, MenuLeavesTheWorkAreaAndEveryFigureFree) {
  const struct {
    int row;
    const char* label;
    int col, width;  // where the game writes the figure
  } figures[] = {
      {16, "Minutes left:", 40, 5}, {16, "Next race day:", 63, 8},
      {18, "Your purse:", 41, 10},  {18, "Weather:", 62, 13},
      {20, "Race 1 wager:", 43, 6}, {21, "Race 2 wager:", 43, 6},
      {22, "Race 3 wager:", 43, 6}, {20, "on", 56, 25},
      {21, "on", 56, 25},           {22, "on", 56, 25},
  };
  for (const char* name : {"tvmenu.scn", "tvmenu.avt"}) {
    const ScreenModel m = Shown(Asset(name));
    for (int r = 1; r <= 12; ++r)
      for (int c = 20; c <= 80; ++c)
        ASSERT_TRUE(Blank(m, r, c)) << name << " work area " << r << "," << c;
    for (const auto& f : figures) {
      const std::string row = m.Row(f.row);
      // Searching backwards from the figure's first cell finds the nearest label on its left,
      // which matters for a short one such as "on" that may occur elsewhere in the row.
      const size_t at = row.rfind(f.label, static_cast<size_t>(f.col - 1));
      ASSERT_NE(at, std::string::npos) << name << " row " << f.row << " lacks " << f.label;
      // Strings count from 0 and columns from 1. For "Minutes left:" (13 characters) and column
      // 40, the label may start at index 25 at the latest, ending in column 38 and leaving column
      // 39 as a gap.
      EXPECT_LT(at + std::string(f.label).size(), static_cast<size_t>(f.col - 1))
          << name << ": " << f.label << " runs into its figure";
      for (int c = f.col; c < f.col + f.width && c <= 80; ++c)
        EXPECT_TRUE(Blank(m, f.row, c)) << name << " figure cell " << f.row << "," << c;
    }
    // The panel's 19 columns are joined over all rows, so the title may stand on any of them.
    std::string panel;
    for (int r = 1; r <= 24; ++r) panel += m.Row(r).substr(0, 19);
    EXPECT_NE(panel.find("T R O T V A N E"), std::string::npos) << name;
    for (int r = 1; r <= 24; ++r)
      EXPECT_NE(m.Row(r).substr(0, 19).find_first_not_of(' '), std::string::npos)
          << name << " panel row " << r;
  }
}

// Positions travel as raw bytes, so 9;26 would send a tab and ^Z; the expected output goes to
// 8;25, then one down and one right. Three equal characters stay literal, five become a run, and
// ten become a run of nine plus one. Literals are split after some escapes because a following A
// or B would be read as another hex digit.
TEST(ScreenConvert, TurnsAnsiArtIntoAvatarCodes) {
  const struct {
    std::string scn, avt;
  } cases[] = {
      {"\x1b[2J\x1b[H", std::string("\x0c\x16\x08\x01\x01\r\n", 7)},
      {"\x1b[12;40Hx", "\x16\x08\x0c\x28x\r\n"},
      {"\x1b[9;26Hx", "\x16\x08\x08\x19\x16\x04\x16\x06x\r\n"},           // no tab, no ^Z bytes
      {"\x1b[10;13Hx", "\x16\x08\x08\x0c\x16\x04\x16\x04\x16\x06x\r\n"},  // no line-end bytes
      {"\x1b[1;37;40mA\x1b[0;34;47mB",
       "\x16\x01\x0f"
       "A\x16\x01\x71"
       "B\r\n"},
      {"\x1b[1;34;40mb\x1b[44mB",
       "\x16\x01\x0b"
       "b\x16\x01\x1b"
       "B\r\n"},
      {"\x1b[1;33;44m\x1b[5mZ", "\x16\x01\x1e\x16\x01\x1e\x16\x02Z\r\n"},
      {"\x1b[0;36m\x1b[Ka",
       "\x16\x01\x03\x16\x07"
       "a\r\n"},
      {"\x1b[2A\x1b[C\x1b[3D", "\x16\x03\x16\x03\x16\x06\x16\x05\x16\x05\x16\x05\r\n"},
      {"\xc4\xc4\xc4", "\xc4\xc4\xc4\r\n"},
      {"\xc4\xc4\xc4\xc4\xc4", "\x19\xc4\x05\r\n"},
      {std::string(10, '-'), "\x19-\x09-\r\n"},  // a count of 10 would be a line feed
      {"a\r\nb\n\nc", "a\r\nb\r\n\r\nc\r\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ConvertScnToAvt(c.scn), c.avt) << testing::PrintToString(c.scn);
}

// Bright green and bright magenta on black have attributes 0x0a and 0x0d, which are line-end
// bytes. The other inputs include a row beyond the screen, an extended colour and a sequence cut
// off before its final letter.
TEST(ScreenConvert, RefusesWhatAvatarCannotCarry) {
  for (const std::string bad : {"\x1b[s", "\x1b[J", "\x1b[1;32;40m", "\x1b[1;35;40m",
                                "\x1b"
                                "7",
                                "\x1b[30;1H", "\x1b[38;5;2m", "\x1b[1;2"}) {
    EXPECT_THROW(ConvertScnToAvt(bad), ScreenConvertError) << testing::PrintToString(bad);
  }
}

}  // namespace
}  // namespace tv
