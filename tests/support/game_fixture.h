// A Session on fakes: fake clock, console, files and caller line, ready for a
// routine under test.
#pragma once

#include <memory>
#include <string>

#include "app/session.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_console.h"
#include "fakes/fake_files.h"
#include "fakes/fake_remote_port.h"
#include "fakes/faulty_files.h"

namespace tv::test {

struct FakeWorld {
  // Draws from a fixed seed, so a run can be compared with another.
  FakeWorld() {
    game.seed_source = [] { return 20261222u; };
    files.lock_wait_clock = &clock;
  }

  FakeClock clock{2026, 12, 22, 12, 0, 30};
  FakeConsole console{&clock};
  FakeFileSystem files;
  // The game's files go through it: the faults a test injects.
  FaultyFileSystem faults{files};
  Session game{Platform{clock, console, faults}};
  FakeRemotePort* port = nullptr;  // owned by game.line.port() when set

  // A remote caller in ANSI mode with a fake line.
  void MakeRemote(int terminal_mode = 1);
  // A local caller in the given mode.
  void MakeLocal(int terminal_mode = 1);
  // What the caller's terminal received (remote) or the local copy (local).
  const std::string& Sent() const;

 private:
  // Jim Mack on the line, with his connect rate, mode and minutes.
  void Seat(const std::string& rate, int terminal_mode, int minutes);
};

}  // namespace tv::test
