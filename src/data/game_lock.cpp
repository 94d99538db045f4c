#include "data/game_lock.h"

#include <stdexcept>

#include "base/errors.h"

namespace tv {

void GameLock::Lock(LockMode mode) {
  if (depth_ > 0) {
    if (mode == LockMode::kExclusive && mode_ == LockMode::kShared)
      throw std::logic_error("exclusive game lock requested inside a shared one");
    ++depth_;
    return;
  }
  if (!files_.AcquireLock(mode)) {
    if (!long_wait_told_) {
      long_wait_told_ = true;
      if (on_long_wait) on_long_wait();
    }
    Raise(err::kPermissionDenied, "trotvane.lck: held by another node");
  }
  long_wait_told_ = false;
  mode_ = mode;
  depth_ = 1;
}

void GameLock::Unlock() {
  if (depth_ <= 0) throw std::logic_error("game lock released but not held");
  if (--depth_ == 0) files_.ReleaseLock();
}

}  // namespace tv
