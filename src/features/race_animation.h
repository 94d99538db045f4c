// The race animation's model: how the five horses advance frame by frame and
// in what order they come home. The viewer draws what it says, and the seed
// table is made by running it, so both share this one implementation and the
// race shown always ends in the stored order.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "data/random.h"
#include "data/records.h"

namespace tv {

inline constexpr int kFinishStep = 101;  // a lap of 100 steps back to the line
inline constexpr int kRouteSteps = 101;  // route records 1..101
inline constexpr int kSeedsPerEntry = 15;
inline constexpr int kFinishOrders = 120;  // 5! orders of five gates

// Characters of the track screen (code page 437).
inline constexpr char kRunningHorse = '\xe3';  // 227
inline constexpr char kStartLine = '\xb3';     // 179
inline constexpr char kDoubleLine = '\xcd';    // 205
inline constexpr char kLineJunction = '\xd1';  // 209
inline constexpr char kDivision = '\xf6';      // 246
inline constexpr char kCheckMark = '\xfb';     // 251

// One lane's move in a frame: where it now stands and what it shows there.
struct LaneMove {
  int lane = 0;
  int step = 0;
  char figure = kRunningHorse;  // the running horse, or "1".."5" once home
};

class RaceAnimation {
 public:
  // All horses at the gate (step 0), nobody home.
  void Reset();
  // The move pass of one frame: for lane 1 to 5 in order, each lane still
  // running draws once and goes 1 or 2 steps; a lane reaching the line takes
  // the next place (lanes home in the same frame in gate order).
  std::vector<LaneMove> MovePass(Random& rng);
  bool Finished() const;
  int Step(int lane) const { return HorseStep[lane]; }
  // One more than the number of horses home.
  int FinishCounter() const { return n_; }
  // The wait after a move pass: 0.2 + n/50 seconds, in milliseconds.
  int64_t FrameWaitMs() const { return 200 + 20 * static_cast<int64_t>(n_); }
  // Place of each gate [1..5] (0 while still running).
  const std::array<int, GateCount + 1>& Places() const { return place_; }

 private:
  std::array<int, GateCount + 1> HorseStep{};
  std::array<int, GateCount + 1> place_{};
  int n_ = 1;
};

// The five-digit key whose digit g, from the left, is the place of gate g.
int32_t FinishKeyFromPlaces(const std::array<int, GateCount + 1>& place_of_gate);
// The key of a race from its result lines: for each gate the first place
// holding that gate's horse, the digits packed in gate order.
int32_t FinishKeyOf(const RaceLines& lines);
// Runs a whole race under `seed` and gives the key of the order it ends in.
int32_t FinishKeyForSeed(uint32_t seed);
// Every key of the 120 finishing orders, ascending.
std::vector<int32_t> AllFinishKeys();

}  // namespace tv
