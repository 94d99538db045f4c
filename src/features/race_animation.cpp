/*
 * Runs the race model lane by lane and packs finishing orders into five-digit keys.
 * FinishKeyForSeed and FinishKeyOf build keys of the same form, so a seed's outcome can be matched
 * with a stored result. A seed repeats its order only if Reset comes first and the draws keep
 * their sequence.
 */
#include "features/race_animation.h"

#include <algorithm>

namespace tv {

void RaceAnimation::Reset() {
  HorseStep.fill(0);
  place_.fill(0);
  n_ = 1;
}

std::vector<LaneMove> RaceAnimation::MovePass(Random& rng) {
  std::vector<LaneMove> moves;
  for (int lane = 1; lane <= GateCount; ++lane) {
    // A lane already home draws nothing; an extra draw would change the order seeds end in.
    if (HorseStep[lane] >= kFinishStep) continue;
    HorseStep[lane] += 1 + static_cast<int>(2.0 * rng.Draw());
    LaneMove m;
    m.lane = lane;
    if (HorseStep[lane] >= kFinishStep) {
      HorseStep[lane] = kFinishStep;
      // The first lane home raises n_ to 2, giving place 1 and figure 47 + 2 = 49, the character
      // '1'.
      ++n_;
      place_[lane] = n_ - 1;
      m.figure = static_cast<char>(47 + n_);
    }
    m.step = HorseStep[lane];
    moves.push_back(m);
  }
  return moves;
}

bool RaceAnimation::Finished() const {
  int sum = 0;
  for (int lane = 1; lane <= GateCount; ++lane) sum += HorseStep[lane];
  // Steps are capped at kFinishStep, so the sum matches only when all lanes are home.
  return sum == GateCount * kFinishStep;
}

int32_t FinishKeyFromPlaces(const std::array<int, GateCount + 1>& place_of_gate) {
  int32_t key = 0;
  for (int gate = 1; gate <= GateCount; ++gate) key = key * 10 + place_of_gate[gate];
  return key;
}

int32_t FinishKeyOf(const RaceLines& lines) {
  int32_t key = 0;
  int found = 0;
  for (int gate = 1; gate <= GateCount; ++gate) {
    for (int p = 1; p <= GateCount; ++p) {
      if (lines[p].FinishHorse != lines[gate].GateHorse) continue;
      ++found;
      int32_t weight = 1;
      for (int k = 0; k < GateCount - found; ++k) weight *= 10;
      // Gate 1's horse in place 3 adds 3 * 10000.
      key += p * weight;
      break;
    }
  }
  return key;
}

int32_t FinishKeyForSeed(uint32_t seed) {
  Random rng(seed);
  RaceAnimation race;
  race.Reset();
  while (!race.Finished()) race.MovePass(rng);
  return FinishKeyFromPlaces(race.Places());
}

std::vector<int32_t> AllFinishKeys() {
  // Slot 0 is unused and stays out of the permuting; starting sorted yields every order, from
  // 12345 to 54321.
  std::array<int, GateCount + 1> place{0, 1, 2, 3, 4, 5};
  std::vector<int32_t> keys;
  do {
    keys.push_back(FinishKeyFromPlaces(place));
  } while (std::next_permutation(place.begin() + 1, place.end()));
  return keys;
}

}  // namespace tv
