// A Session on fakes: fake clock, console, files and caller line, ready for a
// routine of the visit under test. Below the app floor, tests take only the
// parts they use (support/store_world.h, support/line_world.h).
#pragma once

#include <string>

#include "app/session.h"
#include "support/line_world.h"
#include "support/store_world.h"

namespace tv::test {

struct FakeWorld : FakeGround {
  // Draws from a fixed seed, so a run can be compared with another.
  FakeWorld() {
    game.seed_source = [] { return 20261222u; };
  }

  Session game{Platform{clock, console, faults}};
  FakeRemotePort* port = nullptr;  // owned by game.line.port() when set

  // A remote caller in ANSI mode with a fake line.
  void MakeRemote(int terminal_mode = 1) { port = SeatRemote(game, terminal_mode); }
  // A local caller in the given mode.
  void MakeLocal(int terminal_mode = 1) { SeatLocal(game, terminal_mode); }
  // What the caller's terminal received (remote) or the local copy (local).
  const std::string& Sent() const { return port ? port->sent : console.output; }
};

}  // namespace tv::test
