// The one pseudo-random generator of the program. Its sequence is fixed by
// the algorithm (32-bit Mersenne Twister, draw = output / 2^32), so a seed
// gives the same draws on every compiler and platform; the race viewer's
// seed table depends on that.
#pragma once

#include <cstdint>
#include <random>

namespace tv {

class Random {
 public:
  explicit Random(uint32_t seed = 0) : engine_(seed) {}
  void Seed(uint32_t seed) { engine_.seed(seed); }
  // Uniform in [0, 1).
  double Draw() { return static_cast<double>(engine_()) / 4294967296.0; }
  // a + floor(draw x (b - a + 1)).
  int Int(int a, int b) { return a + static_cast<int>(Draw() * (b - a + 1)); }

 private:
  std::mt19937 engine_;
};

}  // namespace tv
