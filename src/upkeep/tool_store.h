// A game store for the sysop's commands that read every file and report
// what they find: a file that does not load is a finding, not the end of
// the run.
#pragma once

#include <functional>

#include "base/trap.h"
#include "data/game_store.h"

namespace tv {

// Runs an operation once; a failure goes back to the caller. (The caller
// runs the whole reading under the run's own trap, which waits out a lock
// another node holds.)
class PassThroughTrap final : public Trap {
 public:
  void Run(const std::function<void()>& op) override { op(); }
};

struct ReadingStore {
  ReadingStore(FileSystem& files, Clock& clock) : store{files, clock, trap, {}} {}
  ReadingStore(const ReadingStore&) = delete;
  ReadingStore& operator=(const ReadingStore&) = delete;

  PassThroughTrap trap;
  GameStore store;
};

}  // namespace tv
