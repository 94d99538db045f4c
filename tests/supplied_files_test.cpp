// What the game is supplied with must fit the screens that show it.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace tv {
namespace {

std::string Supplied(const std::string& name) {
  std::ifstream in(std::string(TROTVANE_SOURCE_DIR) + "/assets/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The horse rankings give a name 18 columns less its length in blanks
// before the wins: a name of 18 or more runs into the figure.
constexpr size_t kWidestHorseName = 17;
constexpr int kHorsesForARaceDay = 15;  // three races of five

// Every line is exactly a quoted name and four numbers, as the game writes
// the file, so nothing a looser reader would take differently hides here.
std::vector<std::string> SuppliedHorseNames() {
  const std::string data = Supplied("tvhorses.dta");
  EXPECT_FALSE(data.empty()) << "no assets/tvhorses.dta";
  EXPECT_TRUE(data.ends_with("\r\n")) << "the last horse line has no line end";
  static const std::regex line_re(R"re("([^"]*)",(-?\d+),(-?\d+),(\d+),(\d+))re");
  std::vector<std::string> horses;
  size_t start = 0;
  while (start < data.size()) {
    size_t end = data.find("\r\n", start);
    if (end == std::string::npos) end = data.size();
    const std::string line = data.substr(start, end - start);
    std::smatch m;
    if (!std::regex_match(line, m, line_re)) {
      ADD_FAILURE() << "tvhorses.dta line " << horses.size() + 1 << " is not a horse: " << line;
    } else {
      horses.push_back(m[1]);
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

}  // namespace
}  // namespace tv
