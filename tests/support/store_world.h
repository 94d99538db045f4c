// The game store, race book and player book on fakes, under a trap that lets
// a failure through: what a data/ or raceday/ routine needs, without a visit.
// A test sees the GameError itself (its number), not the visit's report of
// it; the report and its log entry are the app's and tested there.
#pragma once

#include <exception>
#include <functional>

#include "base/errors.h"
#include "base/trap.h"
#include "data/game_store.h"
#include "data/player_book.h"
#include "data/race_book.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_console.h"
#include "fakes/fake_files.h"
#include "fakes/faulty_files.h"
#include "support/failure.h"

namespace tv::test {

// Runs the operation once; a GameError goes on to the test, its number
// kept. No retry of a lock another node holds: that is the visit's trap.
class PassThroughTrap final : public Trap {
 public:
  void Run(const std::function<void()>& op) override {
    try {
      op();
    } catch (const GameError& e) {
      last_error = e.number();
      last_failure_ = std::current_exception();
      throw;
    }
  }
  // Whether the failure being handled is the last one let through here (in
  // a visit, the trap would have ended the visit with it).
  bool LetThrough() const {
    return last_failure_ != nullptr && std::current_exception() == last_failure_;
  }
  int last_error = 0;  // the number of the last failure let through

 private:
  std::exception_ptr last_failure_;
};

// The platform's fakes every world stands on: the clock on 12-22-2026, the
// local console, and the files, the game's going through the faults a test
// injects.
struct FakeGround {
  FakeGround() { files.lock_wait_clock = &clock; }
  FakeGround(const FakeGround&) = delete;
  FakeGround& operator=(const FakeGround&) = delete;

  FakeClock clock{2026, 12, 22, 12, 0, 30};
  FakeConsole console{&clock};
  FakeFileSystem files;
  FaultyFileSystem faults{files};
};

// The parts of the data floor, named as a visit names them.
struct StoreParts {
  StoreParts(FileSystem& files, Clock& clock) : store{files, clock, trap, {}} {}
  StoreParts(const StoreParts&) = delete;
  StoreParts& operator=(const StoreParts&) = delete;

  PassThroughTrap trap;
  GameStore store;
  RaceBook book;
  PlayerBook players;
};

struct StoreWorld : FakeGround {
  StoreParts game{faults, clock};
};

}  // namespace tv::test
