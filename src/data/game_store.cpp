/*
 * Runs file operations under the error trap: WithLock and both readers end in WithFile, which
 * names the file before the trap runs the operation.
 */
#include "data/game_store.h"

namespace tv {

void GameStore::WithLock(const std::string& name, LockMode mode, const std::function<void()>& op) {
  WithFile(name, [&] {
    // Inside the trapped operation, so a failed try gives up its hold before the next one.
    LockGuard held(lock, mode);
    op();
  });
}

void GameStore::WithFile(const std::string& name, const std::function<void()>& op) {
  OpenFileStep(trap, name);
  trap.Run(op);
}

std::string GameStore::ReadShared(const std::string& name) {
  std::string text;
  WithLock(name, LockMode::kShared, [&] {
    if (files.Exists(name)) text = files.ReadAll(name);
  });
  return text;
}

std::string GameStore::ReadUnlocked(const std::string& name) {
  std::string text;
  WithFile(name, [&] {
    if (files.Exists(name)) text = files.ReadAll(name);
  });
  return text;
}

}  // namespace tv
