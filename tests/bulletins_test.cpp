#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "data/game_files.h"
#include "raceday/raceday.h"
#include "raceday_world.h"

namespace tv {
namespace {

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
    test::FakeWorld w;
    w.MakeRemote(2);  // the caller's mode does not matter
    w.files.dirs.insert("bbs/bull");
    w.game.store.Config.AnsiBulletinPath = "bbs/bull/top.ans";
    w.game.store.Config.AvatarBulletinPath = "bbs/bull/top.avt";
    w.game.store.Config.AsciiBulletinPath = "top.asc";
    w.game.book.RaceDay.LeaderName = c.leader;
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

TEST(WriteBulletins, CentresTheLeaderAndSkipsEmptyPaths) {
  test::FakeWorld w;
  w.game.store.Config.AsciiBulletinPath = "top.asc";
  w.game.book.RaceDay.LeaderName = "Ada Sysop";  // 9 + 6 characters: (54 - 15) / 2 - 1 = 18.5
  w.game.book.RaceDay.LeaderPurseText = "$ 5000";
  WriteBulletins(w.game.store, w.game.book, w.game.players);
  ASSERT_EQ(w.files.files.size(), 1u);
  const std::string& t = w.files.files["top.asc"];
  const size_t line3 = t.find("\r\n", t.find("\r\n") + 2) + 2;
  EXPECT_EQ(t.substr(line3, 18 + 9), std::string(18, ' ') + "Ada Sysop");
}

}  // namespace
}  // namespace tv
