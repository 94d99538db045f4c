/*
 * Pins the generator's raw draws for fixed seeds, then checks that reseeding replays a sequence
 * and that draws keep to their bounds.
 */
#include "data/random.h"

#include <gtest/gtest.h>

#include "base/money_date.h"

namespace tv {
namespace {

// Dividing a 32-bit output by 2^32 is exact in a double, so the draws can be compared with
// EXPECT_EQ and no tolerance.
constexpr double kTwo32 = 4294967296.0;

// The race viewer's seed table and every replayed race depend on these
// draws: they must never change silently.
TEST(Random, FirstDrawsForFixedSeedsArePinned) {
  struct {
    uint32_t seed;
    std::array<uint32_t, 4> outputs;
  } cases[] = {
      {5489, {3499211612u, 581869302u, 3890346734u, 3586334585u}},
      {static_cast<uint32_t>(DayNumber("01-01-2000")),
       {3649448913u, 474660051u, 1372417574u, 951344587u}},
  };
  for (const auto& c : cases) {
    Random r(c.seed);
    for (uint32_t out : c.outputs) EXPECT_EQ(r.Draw(), out / kTwo32) << c.seed;
  }
}

TEST(Random, IntegerDrawsAndReseeding) {
  Random r(730486);
  std::vector<int> first;
  for (int i = 0; i < 8; ++i) first.push_back(r.Int(1, 15));
  EXPECT_EQ(first, (std::vector<int>{13, 2, 5, 4, 14, 3, 2, 5}));
  // Eight draws have moved the state on, so a match below shows that Seed restarts the sequence.
  r.Seed(730486);
  for (int want : first) EXPECT_EQ(r.Int(1, 15), want);
}

TEST(Random, DrawsStayInUnitIntervalAndIntsInRange) {
  Random r(1);
  for (int i = 0; i < 20000; ++i) {
    const double d = r.Draw();
    // ASSERT ends the test at the first bad draw instead of reporting up to 20000 of them.
    ASSERT_GE(d, 0.0);
    ASSERT_LT(d, 1.0);
    const int v = r.Int(-1, 1);
    ASSERT_GE(v, -1);
    ASSERT_LE(v, 1);
  }
}

}  // namespace
}  // namespace tv
