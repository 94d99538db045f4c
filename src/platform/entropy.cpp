#include "platform/entropy.h"

#include <sys/random.h>

#include <cerrno>
#include <chrono>

#include "base/errors.h"

namespace tv {

uint32_t EntropySeed() {
  uint32_t seed = 0;
  for (;;) {
    const ssize_t n = getrandom(&seed, sizeof seed, 0);
    if (n == static_cast<ssize_t>(sizeof seed)) return seed;
    if (n < 0 && errno == EINTR) continue;
    // A kernel without getrandom: no less unpredictable than a race day's
    // date, and never the same on two runs.
    return static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count() ^
                                 std::chrono::system_clock::now().time_since_epoch().count());
  }
}

}  // namespace tv
