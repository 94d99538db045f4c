// What the game is supplied with must fit the screens that show it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/assets.h"
#include "support/screen_model.h"

namespace tv {
namespace {

using test::Asset;

// The horse rankings give a name 18 columns less its length in blanks
// before the wins: a name of 18 or more runs into the figure.
constexpr size_t kWidestHorseName = 17;
constexpr int kHorsesForARaceDay = 15;  // three races of five

// A whole number: an optional minus sign and at least one digit.
bool IsNumber(const std::string& s) {
  const size_t digits = s.starts_with("-") ? 1 : 0;
  return s.size() > digits && s.find_first_not_of("0123456789", digits) == std::string::npos;
}

// The name of a horse line, or nullopt when the line is not exactly a
// quoted name and four numbers, as the game writes the file.
std::optional<std::string> HorseName(const std::string& line) {
  if (!line.starts_with("\"")) return std::nullopt;
  const size_t close = line.find('"', 1);
  if (close == std::string::npos) return std::nullopt;
  std::vector<std::string> numbers;
  size_t at = close + 1;
  while (at < line.size()) {
    if (line[at] != ',') return std::nullopt;
    const size_t next = std::min(line.find(',', at + 1), line.size());
    numbers.push_back(line.substr(at + 1, next - at - 1));
    at = next;
  }
  if (numbers.size() != 4) return std::nullopt;
  for (const std::string& n : numbers)
    if (!IsNumber(n)) return std::nullopt;
  return line.substr(1, close - 1);
}

// Every line must be a horse, so that nothing a looser reader would take
// differently hides here.
std::vector<std::string> SuppliedHorseNames() {
  const std::string data = Asset("tvhorses.dta");
  EXPECT_FALSE(data.empty()) << "no assets/tvhorses.dta";
  EXPECT_TRUE(data.ends_with("\r\n")) << "the last horse line has no line end";
  std::vector<std::string> horses;
  size_t start = 0;
  while (start < data.size()) {
    size_t end = data.find("\r\n", start);
    if (end == std::string::npos) end = data.size();
    const std::string line = data.substr(start, end - start);
    if (const std::optional<std::string> name = HorseName(line)) {
      horses.push_back(*name);
    } else {
      ADD_FAILURE() << "tvhorses.dta line " << horses.size() + 1 << " is not a horse: " << line;
    }
    start = end + 2;
  }
  return horses;
}

TEST(SuppliedHorses, EnoughForARaceDayAndEveryNameFitsTheRankings) {
  const std::vector<std::string> names = SuppliedHorseNames();
  EXPECT_GE(static_cast<int>(names.size()), kHorsesForARaceDay);
  for (const std::string& name : names) {
    EXPECT_FALSE(name.empty());
    EXPECT_LE(name.size(), kWidestHorseName) << '"' << name << "\" is too long";
  }
}

// The logo as start-up shows it: each line of the file followed by CR LF.
test::ScreenModel ShowLines(const std::string& file, test::ScreenModel m = {}) {
  size_t start = 0;
  while (start < file.size()) {
    size_t end = file.find('\n', start);
    if (end == std::string::npos) end = file.size();
    size_t stop = end;
    if (stop > start && file[stop - 1] == '\r') --stop;
    m.Feed(file.substr(start, stop - start) + "\r\n");
    start = end + 1;
  }
  return m;
}

struct Codes {
  std::string (*at)(int row, int col);
  std::string clear_eol, yellow, green, white;
};

std::string AnsiAt(int row, int col) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}
std::string AvatarAt(int row, int col) {
  return std::string("\x16\x08") + static_cast<char>(row) + static_cast<char>(col);
}

// What start-up draws over the logo up to its "Press a key..." prompt: the
// version beside the title, the eight marks down the left, then, four
// seconds on, the clearing of rows 18 to 20 from column 22 and the prompt.
std::string StartUpOverLogo(const Codes& k) {
  std::string s = k.green + k.at(15, 53) + "- ver 1.50";
  const int marks[][2] = {{22, 6}, {19, 14}, {16, 14}, {14, 7}, {10, 6}, {7, 14}, {4, 14}, {1, 7}};
  for (const auto& mk : marks)
    s += k.yellow + k.at(mk[0], mk[1]) + "_" + k.at(mk[0] + 1, mk[1] - 1) + "( )";
  s += k.at(18, 22) + k.clear_eol + k.at(19, 22) + k.clear_eol + k.at(20, 22) + k.clear_eol;
  s += k.white + k.at(22, 41) + "Press a key...";
  return s;
}

TEST(SuppliedLogo, EveryCharacterItDrawsIsStillThereAtThePressAKeyPrompt) {
  const struct {
    const char* file;
    Codes codes;
  } modes[] = {
      {"tvlogo.scn", {AnsiAt, "\x1b[K", "\x1b[1;33;40m", "\x1b[0;32;40m", "\x1b[1;37;40m"}},
      {"tvlogo.avt", {AvatarAt, "\x16\x07", "\x16\x01\x0e", "\x16\x01\x02", "\x16\x01\x0f"}},
  };
  for (const auto& mode : modes) {
    const std::string file = Asset(mode.file);
    const test::ScreenModel logo = ShowLines(file);
    ASSERT_TRUE(logo.Contains("Trotvane Harness Racing")) << mode.file;
    test::ScreenModel prompt = ShowLines(file);
    prompt.Feed(StartUpOverLogo(mode.codes));
    ASSERT_TRUE(prompt.Contains("Press a key...")) << mode.file;
    for (int r = 1; r <= test::ScreenModel::kRows; ++r)
      for (int c = 1; c <= test::ScreenModel::kCols; ++c) {
        const bool drawn = logo.Char(r, c) != ' ' || (logo.Attr(r, c) & 0x70) != 0;
        if (!drawn) continue;
        EXPECT_EQ(logo.Char(r, c), prompt.Char(r, c))
            << mode.file << " loses row " << r << ", column " << c;
        EXPECT_EQ(logo.Attr(r, c), prompt.Attr(r, c))
            << mode.file << " recolours row " << r << ", column " << c;
      }
  }
}

}  // namespace
}  // namespace tv
