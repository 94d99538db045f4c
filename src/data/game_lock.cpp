/*
 * Nests the game lock over one file lock. The outermost Lock or TryLock goes through Acquire to
 * the file system, inner calls only raise depth_, and the Unlock that brings it back to 0 releases
 * the file.
 */
#include "data/game_lock.h"

#include <stdexcept>
#include <utility>

#include "base/errors.h"

namespace tv {

bool GameLock::Acquire(LockMode mode) {
  if (!files_.AcquireLock(mode)) return false;
  long_wait_told_ = false;
  mode_ = mode;
  // Set before the put-off write runs, so a Lock made inside that write only nests.
  depth_ = 1;
  if (mode == LockMode::kExclusive) RunBeforeWrite();
  return true;
}

void GameLock::RunBeforeWrite() {
  if (!before_next_write) return;
  std::function<void()> write = std::exchange(before_next_write, nullptr);
  try {
    write();
  } catch (...) {
    before_next_write = std::move(write);
    // The throw leaves Lock before a guard is fully built, so no Unlock will follow; the hold is
    // undone here.
    depth_ = 0;
    files_.ReleaseLock();
    throw;
  }
}

void GameLock::Lock(LockMode mode) {
  if (depth_ > 0) {
    if (mode == LockMode::kExclusive && mode_ == LockMode::kShared)
      throw std::logic_error("exclusive game lock requested inside a shared one");
    ++depth_;
    return;
  }
  if (Acquire(mode)) return;
  if (!long_wait_told_) {
    long_wait_told_ = true;
    if (on_long_wait) on_long_wait();
  }
  Raise(err::kPermissionDenied, "trotvane.lck: held by another node");
}

bool GameLock::TryLock(LockMode mode) {
  if (depth_ > 0) {
    Lock(mode);
    return true;
  }
  if (Acquire(mode)) return true;
  // No 70 follows: the caller is told, and the next wait tells again.
  if (!long_wait_told_ && on_long_wait) on_long_wait();
  return false;
}

void GameLock::Unlock() {
  if (depth_ <= 0) throw std::logic_error("game lock released but not held");
  if (--depth_ == 0) files_.ReleaseLock();
}

}  // namespace tv
