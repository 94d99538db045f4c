/*
 * Checks the top-fifteen bulletins by writing them into an in-memory world and comparing the
 * results with stored fixtures. The first test compares the ANSI, Avatar and ASCII outputs byte
 * for byte. The second sends the same drawing to a plain grid of cells and expects the text that a
 * terminal model shows after being fed the ANSI and Avatar fixtures. The last checks how the
 * leader is centred and that a kind with no path set yields no file.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/game_files.h"
#include "door/screen_sink.h"
#include "raceday/raceday.h"
#include "raceday_world.h"
#include "support/screen_model.h"

namespace tv {
namespace {

// Binary mode keeps the fixture's CR LF pairs intact for the exact comparison. A file that can't
// be opened fails the test but does not stop it, and the result is then an empty string.
std::string Expected(const std::string& name) {
  std::ifstream in(std::string(TROTVANE_SOURCE_DIR) + "/tests/fixtures/bulletins/" + name,
                   std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct BulletinCase {
  const char* name;
  const char* leader;
  std::vector<std::pair<std::string, int32_t>> standings;
};

// Worths fall by 50 from first to last: Player 01 has 1950, Player 15 has 1250 and Player 20 has
// 1000. One-digit numbers get a leading zero, so every name has the same length.
std::vector<std::pair<std::string, int32_t>> Twenty() {
  std::vector<std::pair<std::string, int32_t>> s;
  for (int i = 1; i <= 20; ++i) {
    std::string n = std::to_string(i);
    s.emplace_back("Player " + std::string(n.size() < 2 ? "0" : "") + n, 2000 - 50 * i);
  }
  return s;
}

TEST(WriteBulletins, WritesAllThreeKindsLineForLine) {
  const BulletinCase cases[] = {
      {"setup", "Ada Sysop", {}},
      {"three",
       "Wendy Larkspur",
       {{"Wendy Larkspur", 1234567}, {"Al Brink", 980}, {"Zed Quill", 0}}},
      {"twenty", "Wendy Larkspur", Twenty()},
  };
  for (const BulletinCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::LineWorld w;
    w.MakeRemote(2);  // the caller's mode does not matter
    w.files.dirs.insert("bbs/bull");
    w.game.store.Config.AnsiBulletinPath = "bbs/bull/top.ans";
    w.game.store.Config.AvatarBulletinPath = "bbs/bull/top.avt";
    w.game.store.Config.AsciiBulletinPath = "top.asc";
    w.game.book.RaceDay.LeaderName = c.leader;
    // Wrapping the literal in std::string makes this compare characters, not pointers.
    w.game.book.RaceDay.LeaderPurseText = c.name == std::string("setup") ? "$ 5000" : "$ 4200";
    for (const auto& [name, worth] : c.standings)
      w.game.players.Standings.push_back({NameField(name), worth});
    w.game.players.PlayerCount = static_cast<int>(c.standings.size());
    WriteBulletins(w.game.store, w.game.book, w.game.players);
    EXPECT_EQ(w.files.files["bbs/bull/top.ans"], Expected(std::string(c.name) + ".ans"));
    EXPECT_EQ(w.files.files["bbs/bull/top.avt"], Expected(std::string(c.name) + ".avt"));
    EXPECT_EQ(w.files.files["top.asc"], Expected(std::string(c.name) + ".asc"));
  }
}

// A renderer the drawing was not written for: a page of cells, as a web
// page would lay the bulletin out.
class CellPage : public ScreenSink {
 public:
  CellPage() { rows_.fill(std::string(80, ' ')); }
  std::string Text() const {
    std::string out;
    for (const std::string& r : rows_) {
      if (!out.empty()) out += '\n';
      // On a blank row find_last_not_of gives npos, and adding 1 wraps it to 0, so the row becomes
      // an empty string.
      out += r.substr(0, r.find_last_not_of(' ') + 1);
    }
    return out;
  }

 private:
  // Colours are dropped because only the text is compared.
  void DoColor(int, int, int, int) override {}
  void DoAt(int row, int column) override {
    row_ = row;
    col_ = column;
  }
  void DoText(std::string_view text) override {
    for (char c : text) {
      if (c == '\r') {
        col_ = 1;
      } else if (c == '\n') {
        // A line feed keeps the column; only a carriage return or DoAt moves it back.
        ++row_;
      } else if (row_ >= 1 && row_ <= 25 && col_ >= 1 && col_ <= 80) {
        // Positions count from 1, the arrays from 0. Text past column 80 is discarded without
        // wrapping.
        rows_[static_cast<size_t>(row_ - 1)][static_cast<size_t>(col_ - 1)] = c;
        ++col_;
      }
    }
  }
  void DoClearScreen() override {
    rows_.fill(std::string(80, ' '));
    row_ = col_ = 1;
  }

  std::array<std::string, 25> rows_;
  int row_ = 1, col_ = 1;
};

TEST(WriteBulletins, AnotherRendererOfTheDrawingShowsWhatTheTerminalsShow) {
  test::LineWorld w;
  w.game.book.RaceDay.LeaderName = "Wendy Larkspur";
  w.game.book.RaceDay.LeaderPurseText = "$ 4200";
  for (const auto& [name, worth] : Twenty())
    w.game.players.Standings.push_back({NameField(name), worth});
  w.game.players.PlayerCount = 20;
  CellPage page;
  DrawTopFifteen(TopFifteenOf(w.game.book, w.game.players), page);
  for (const char* file : {"twenty.ans", "twenty.avt"}) {
    test::ScreenModel terminal;
    terminal.Feed(Expected(file));
    EXPECT_EQ(page.Text(), terminal.Text()) << file;
  }
  // Twenty players go in, so finding the fifteenth but not the sixteenth pins the cut-off.
  EXPECT_NE(page.Text().find("Player 15"), std::string::npos);
  EXPECT_EQ(page.Text().find("Player 16"), std::string::npos);
}

TEST(WriteBulletins, CentresTheLeaderAndSkipsEmptyPaths) {
  test::LineWorld w;
  w.game.store.Config.AsciiBulletinPath = "top.asc";
  w.game.book.RaceDay.LeaderName = "Ada Sysop";  // 9 + 6 characters: (54 - 15) / 2 - 1 = 18.5
  w.game.book.RaceDay.LeaderPurseText = "$ 5000";
  WriteBulletins(w.game.store, w.game.book, w.game.players);
  ASSERT_EQ(w.files.files.size(), 1u);
  const std::string& t = w.files.files["top.asc"];
  // Skips two line ends to reach the start of the third line, where the leader stands.
  const size_t line3 = t.find("\r\n", t.find("\r\n") + 2) + 2;
  EXPECT_EQ(t.substr(line3, 18 + 9), std::string(18, ' ') + "Ada Sysop");
}

}  // namespace
}  // namespace tv
