// The error number an operation fails with, for tests on any floor.
#pragma once

#include <functional>

#include "base/errors.h"

namespace tv::test {

// The number of the GameError `op` raises, 0 when it succeeds.
inline int FailureOf(const std::function<void()>& op) {
  try {
    op();
  } catch (const GameError& e) {
    return e.number();
  }
  return 0;
}

}  // namespace tv::test
