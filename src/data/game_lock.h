// The game lock as the game holds it: one lock file shared by every node
// (the file system's AcquireLock), taken once however deeply the game's
// operations nest, and a caller told when another node keeps it waiting.
#pragma once

#include <functional>

#include "platform/files.h"

namespace tv {

class GameLock {
 public:
  explicit GameLock(FileSystem& files) : files_(files) {}
  GameLock(const GameLock&) = delete;
  GameLock& operator=(const GameLock&) = delete;

  // Takes the lock, or counts one more use of it when held already: shared
  // inside exclusive is fine, exclusive inside shared is a programming
  // error. Another node's lock is waited for (the file system's wait) and
  // then is error 70, which the error trap retries.
  void Lock(LockMode mode);
  // Lock that gives up instead: false, and nothing held, when another node
  // keeps the lock through one whole wait (the caller told as for Lock).
  bool TryLock(LockMode mode);
  void Unlock();
  int depth() const { return depth_; }
  LockMode mode() const { return mode_; }

  // Called once when a wait for another node's lock runs out, before the 70
  // is raised; not again until the lock has been had. The game tells its
  // caller that the game is busy on another node.
  std::function<void()> on_long_wait;
  // True from an acquisition that ran out of its wait (70) until the next
  // one that gets the lock. A retry of such a 70 needs no pause of its own:
  // the wait took the time.
  bool waiting_for_lock() const { return long_wait_told_; }

  // Run once, under the hold, the next time this process takes the lock
  // exclusively (a write that had to wait for it, done before any other
  // write). Kept for the next time when it fails; the failure is the
  // acquisition's.
  std::function<void()> before_next_write;

 private:
  // The first acquisition of a hold: true when it is had.
  bool Acquire(LockMode mode);
  void RunBeforeWrite();

  FileSystem& files_;
  int depth_ = 0;
  LockMode mode_ = LockMode::kShared;
  bool long_wait_told_ = false;
};

// Holds the game lock for a scope when TryLock has it.
class TryLockGuard {
 public:
  TryLockGuard(GameLock& lock, LockMode mode) : lock_(lock), held_(lock.TryLock(mode)) {}
  ~TryLockGuard() {  // NOLINT(bugprone-exception-escape): as LockGuard
    if (held_) lock_.Unlock();
  }
  TryLockGuard(const TryLockGuard&) = delete;
  TryLockGuard& operator=(const TryLockGuard&) = delete;
  bool held() const { return held_; }

 private:
  GameLock& lock_;
  bool held_;
};

// Holds the game lock for a scope.
class LockGuard {
 public:
  LockGuard(GameLock& lock, LockMode mode) : lock_(lock) { lock_.Lock(mode); }
  // Unlock throws only for a release without a hold, a fault of the program
  // that ends it.
  ~LockGuard() { lock_.Unlock(); }  // NOLINT(bugprone-exception-escape)
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

 private:
  GameLock& lock_;
};

}  // namespace tv
