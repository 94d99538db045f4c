#include "data/game_store.h"

namespace tv {

void GameStore::WithLock(const std::string& name, LockMode mode, const std::function<void()>& op) {
  WithFile(name, [&] {
    LockGuard held(lock, mode);
    op();
  });
}

void GameStore::WithFile(const std::string& name, const std::function<void()>& op) {
  OpenFileStep(trap, name);
  trap.Run(op);
}

}  // namespace tv
