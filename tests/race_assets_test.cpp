// The supplied race files: the seed table must make the animation end in each
// entry's order, and the route table and track picture must agree with the
// fixed places the viewer draws on.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data/random.h"
#include "door/screen_convert.h"
#include "features/race_animation.h"
#include "race_viewer_screen.h"
#include "support/assets.h"
#include "support/screen_model.h"

namespace tv {
namespace {

using test::Asset;

using test::TrackCell;
using test::TrackScreen;

// Splits the seed table into numbers, one inner list for each file line. A carriage return is
// dropped first, so files with CR LF and LF ends read alike. A blank line gives an empty list,
// which the size check in the table test then catches, and an item that does not begin with a
// number makes std::stol throw.
std::vector<std::vector<long>> SeedLines() {
  std::vector<std::vector<long>> lines;
  std::istringstream in(Asset("raceseed.dta"));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<long> numbers;
    std::istringstream items(line);
    std::string item;
    while (std::getline(items, item, ',')) numbers.push_back(std::stol(item));
    lines.push_back(numbers);
  }
  return lines;
}

// The order a seed gives, read off the figures the animation draws: the
// digit each gate shows when it comes home.
int32_t KeyFromFigures(uint32_t seed) {
  Random rng(seed);
  RaceAnimation race;
  race.Reset();
  std::array<int, 6> digit{};
  // The limit of 200 frames ends the loop for a seed whose race does not finish. A gate still
  // running then keeps digit 0, so the key cannot equal a real order.
  for (int frame = 0; frame < 200 && !race.Finished(); ++frame)
    for (const LaneMove& m : race.MovePass(rng))
      if (m.figure != kRunningHorse) digit[m.lane] = m.figure - '0';
  // Gate 1 gives the leading digit. Places 3, 1, 5, 2, 4 for gates 1 to 5 make 31524: the key
  // lists places by gate, not gates by place.
  int32_t key = 0;
  for (int gate = 1; gate <= 5; ++gate) key = key * 10 + digit[gate];
  return key;
}

// Five horses can finish in 5! = 120 orders, hence 120 lines, each holding a key and fifteen
// seeds. Each seed is run through the real animation, so a change to the random generator or to
// the movement rules shows up here as seeds that end in the wrong order.
TEST(RaceSeedTable, EveryOrderOnceWithFifteenSeedsThatEndInIt) {
  const auto lines = SeedLines();
  ASSERT_EQ(lines.size(), 120u);
  std::set<int32_t> keys;
  for (const auto& line : lines) {
    ASSERT_EQ(line.size(), 16u);
    const auto key = static_cast<int32_t>(line[0]);
    std::string digits = std::to_string(key);
    std::sort(digits.begin(), digits.end());
    // Sorted digits of 12345 mean each place is given once. With 120 distinct keys, checked after
    // the loop, that leaves no order out and none twice.
    EXPECT_EQ(digits, "12345") << key;
    keys.insert(key);
    for (size_t s = 1; s <= 15; ++s) {
      ASSERT_GE(line[s], 0);
      ASSERT_LE(line[s], 32767);  // reads the same as a signed 16-bit number
      EXPECT_EQ(KeyFromFigures(static_cast<uint32_t>(line[s])), key)
          << "seed " << line[s] << " of entry " << key;
    }
  }
  EXPECT_EQ(keys.size(), 120u);
  // Lists compare by their first number first and the keys are distinct, so this demands rising
  // keys.
  EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end()));
}

struct Step {
  int row, col;
};

// routes[step][lane]
std::vector<std::array<Step, 6>> Routes() {
  const std::string data = Asset("tvroutes.dta");
  // The blank entry at index 0 lets steps count from 1, as lanes do, so 101 records give a list of
  // 102.
  std::vector<std::array<Step, 6>> steps(1);
  // A record is 20 characters with no separator: five lanes of two digits for the row and two for
  // the column. Lane 3 of the second record starts at 20 + 8 = 28, and "1249" there would mean row
  // 12, column 49. A part record at the end is passed over here, so the exact file size is tested
  // separately.
  for (size_t rec = 0; rec * 20 + 20 <= data.size(); ++rec) {
    std::array<Step, 6> s{};
    for (int lane = 1; lane <= 5; ++lane) {
      const size_t at = rec * 20 + 4 * (lane - 1);
      s[lane] = {std::stoi(data.substr(at, 2)), std::stoi(data.substr(at + 2, 2))};
    }
    steps.push_back(s);
  }
  return steps;
}

// A refused feed is recorded as a failure, but the caller still gets the screen and goes on with
// its own checks.
TrackScreen Track() {
  TrackScreen screen;
  EXPECT_TRUE(screen.Feed(Asset("tvtrack.scn")));
  return screen;
}

// A lap of 100 steps has 101 positions, the first and last being the same cell on the line. Lane 1
// starts on row 12 and lane 5 on row 16.
TEST(RouteTable, ALapOfHundredStepsFromLineToLine) {
  EXPECT_EQ(Asset("tvroutes.dta").size(), 101u * 20);
  const auto routes = Routes();
  ASSERT_EQ(routes.size(), 102u);
  for (int lane = 1; lane <= 5; ++lane) {
    EXPECT_EQ(routes[1][lane].row, 11 + lane);
    EXPECT_EQ(routes[1][lane].col, 49);
    EXPECT_EQ(routes[101][lane].row, 11 + lane);
    EXPECT_EQ(routes[101][lane].col, 49);
    for (int k = 2; k <= 101; ++k) {
      const Step a = routes[k - 1][lane], b = routes[k][lane];
      // The larger of the row and column change counts, so a move from 12,49 to 13,51 is 2 and
      // passes, while 12,49 to 12,52 is 3 and fails.
      EXPECT_LE(std::max(std::abs(a.row - b.row), std::abs(a.col - b.col)), 2)
          << "lane " << lane << " step " << k;
    }
  }
}

TEST(RouteTable, EveryStepOnTheBlueTrackAndNoCellShared) {
  const auto routes = Routes();
  const TrackScreen track = Track();
  std::map<std::pair<int, int>, int> owner;
  for (int k = 1; k <= 101; ++k) {
    std::set<std::pair<int, int>> here;
    for (int lane = 1; lane <= 5; ++lane) {
      const Step s = routes[k][lane];
      // The bounds are asserted before the cell is looked up in the picture, so a bad route stops
      // the test here.
      ASSERT_GE(s.row, 6);
      ASSERT_LE(s.row, 16);
      ASSERT_GE(s.col, 20);
      ASSERT_LE(s.col, 79);
      EXPECT_TRUE(here.insert({s.row, s.col}).second) << "step " << k << " lane " << lane;
      // A lane keeps to cells of its own, so no erase wipes another's figure.
      auto [it, fresh] = owner.emplace(std::make_pair(s.row, s.col), lane);
      // The emplace leaves an existing entry alone, so a later visit is compared with the lane
      // that came first. A lane may return to its own cell, as it does at the finish.
      EXPECT_EQ(it->second, lane) << s.row << "," << s.col;
      const TrackCell& cell = track.At(s.row, s.col);
      EXPECT_EQ(cell.bg, 1) << "off the track at " << s.row << "," << s.col;
      // Steps 1 and 101 lie on the start line, and column 48 of a lane's own row holds its waiting
      // horse. Those cells are not blank in the picture and are exempt.
      if (k > 1 && k < 101 && !(s.row == 11 + lane && s.col == 48)) {
        EXPECT_EQ(cell.ch, ' ') << "on the picture at " << s.row << "," << s.col;
      }
      if (s.row == 11) {
        EXPECT_FALSE(s.col >= 43 && s.col <= 56) << "on the label";
      }
    }
  }
}

TEST(TrackPicture, FixedPlacesOfTheRaceScreen) {
  const std::string scn = Asset("tvtrack.scn");
  EXPECT_EQ(scn.find("\x1b[2J"), std::string::npos);  // drawn under the title
  TrackScreen track;
  ASSERT_TRUE(track.Feed(scn));
  EXPECT_LE(track.widest(), 79);
  EXPECT_LE(track.row(), 19);  // the last line end does not scroll
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col)
      if (row < 4 || row > 18) {
        EXPECT_FALSE(track.At(row, col).written) << row << "," << col;
      }

  // Indexed by gate, with entry 0 unused. Gate 4 has colour 1, the same number as the background,
  // so its horse shows against the track only because it is bright.
  static constexpr int kGateColour[6] = {0, 4, 2, 6, 1, 5};
  for (int gate = 1; gate <= 5; ++gate) {
    const TrackCell& horse = track.At(11 + gate, 48);
    EXPECT_EQ(horse.ch, kRunningHorse);
    EXPECT_EQ(horse.fg, kGateColour[gate]);
    EXPECT_TRUE(horse.bright);
    EXPECT_EQ(horse.bg, 1);
    const TrackCell& line = track.At(11 + gate, 49);
    EXPECT_EQ(line.ch, kStartLine);
    EXPECT_EQ(line.fg, 7);
    EXPECT_EQ(line.bg, 1);
  }
  // Six characters fill columns 43 to 48, the junction falls on 49 directly above the start line,
  // and seven more reach column 56.
  EXPECT_EQ(track.Text(11, 43, 14),
            std::string(6, kDoubleLine) + kLineJunction + std::string(7, kDoubleLine));
  for (int col = 43; col <= 56; ++col) {
    EXPECT_TRUE(track.At(11, col).bright);
    EXPECT_EQ(track.At(11, col).fg, 7);
    EXPECT_EQ(track.At(11, col).bg, 1);
  }
  // The result lines and the track's race menu are written on blue.
  for (int row = 6; row <= 10; ++row)
    for (int col = 27; col <= 71; ++col) EXPECT_EQ(track.At(row, col).bg, 1) << row << "," << col;
}

TEST(TrackPicture, AvatarFileIsTheConvertedAnsiFileAndShowsTheSame) {
  const std::string scn = Asset("tvtrack.scn"), avt = Asset("tvtrack.avt");
  EXPECT_EQ(avt, ConvertScnToAvt(scn));
  test::ScreenModel ansi, avatar;
  // Each file line is sent followed by CR LF, as the game sends it.
  ansi.Feed(scn);
  avatar.Feed(avt);
  EXPECT_EQ(avatar.Text(), ansi.Text());
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      // AVATAR shows bright blue as bright cyan, as the game's own codes do.
      unsigned char want = ansi.Attr(row, col);
      // The low four bits are the foreground with its bright bit, and the high four are kept: 0x19
      // becomes 0x1b.
      if ((want & 0x0f) == 0x09) want = static_cast<unsigned char>((want & 0xf0) | 0x0b);
      ASSERT_EQ(avatar.Attr(row, col), want) << row << "," << col;
    }
  }
  // A scroll in both models would move both pictures alike and pass the comparison above, so it is
  // ruled out separately.
  EXPECT_EQ(ansi.Scrolls(), 0);
  EXPECT_EQ(avatar.Scrolls(), 0);
}

TEST(RaceAnimationModel, HorsesHomeInOneFrameTakePlacesInGateOrder) {
  int shared_frames = 0;
  for (uint32_t seed = 0; seed < 300; ++seed) {
    Random rng(seed);
    RaceAnimation race;
    race.Reset();
    while (!race.Finished()) {
      int last_lane = 0;
      char last_digit = '0';
      int home = 0;
      for (const LaneMove& m : race.MovePass(rng)) {
        if (m.figure == kRunningHorse) continue;
        EXPECT_GT(m.lane, last_lane);
        // The first horse home in a frame continues from earlier frames and is accepted as it is.
        // Those after it must count on by one: with two already home, lanes 2 and 5 arriving
        // together show 3 and 4.
        EXPECT_EQ(m.figure, last_digit == '0' ? m.figure : last_digit + 1);
        last_lane = m.lane;
        last_digit = m.figure;
        ++home;
      }
      if (home > 1) ++shared_frames;
    }
  }
  // Without a frame that brings in two horses, the order checks above would have compared nothing.
  EXPECT_GT(shared_frames, 0);
}

TEST(RaceAnimationModel, FrameWaitGrowsWithEachHorseHome) {
  RaceAnimation race;
  race.Reset();
  EXPECT_EQ(race.FrameWaitMs(), 220);
  Random rng(7);
  std::vector<int64_t> waits;
  int home = 0;
  while (!race.Finished()) {
    for (const LaneMove& m : race.MovePass(rng)) home += m.figure != kRunningHorse;
    // The wait follows the next place to be given: 220 with none home, 240 after the first, 320
    // after the fifth.
    EXPECT_EQ(race.FrameWaitMs(), 200 + 20 * (home + 1));
    EXPECT_EQ(race.FinishCounter(), home + 1);
  }
  EXPECT_EQ(race.FrameWaitMs(), 320);
}

TEST(FinishKey, BuiltFromTheResultLines) {
  // Gate 1 third, gate 2 first, gate 3 fifth, gate 4 second, gate 5 fourth.
  std::array<RaceResultLine, 6> lines{};
  const int gate_horse[6] = {0, 3, 7, 1, 12, 9};
  const int finish_horse[6] = {0, 7, 12, 3, 9, 1};
  for (int p = 1; p <= 5; ++p) lines[p] = {finish_horse[p], gate_horse[p], 0, 0};
  EXPECT_EQ(FinishKeyOf(lines), 31524);
  // The result 11111 repeats a place, so it can match no key in the seed table.
  EXPECT_EQ(FinishKeyOf(std::array<RaceResultLine, 6>{}), 11111);  // a race not run
}

}  // namespace
}  // namespace tv
