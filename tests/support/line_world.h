// The parts of the door floor on fakes: the store's (support/store_world.h)
// and the call and the caller's line, with Jim Mack seated on a fake port or
// at the local keyboard.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "door/call_info.h"
#include "door/caller_line.h"
#include "door/terminal.h"
#include "fakes/fake_remote_port.h"
#include "support/store_world.h"

namespace tv::test {

// Jim Mack on the line, with his connect rate, mode and minutes: the call's
// values, the line attached to them and its minute count started.
inline void SeatCaller(CallInfo& call, CallerLine& line, const std::string& rate, int terminal_mode,
                       int minutes) {
  call.ConnectRate = rate;
  call.TerminalMode = TerminalKindFromNumber(terminal_mode);
  call.MinutesLeft = static_cast<int16_t>(minutes);
  call.CallerName = "Jim Mack                 ";
  call.CallerFirstName = "Jim";
  Attach(line, call);
  line.StartMinuteCount();
  PrepareControlTexts(line);
}

// The caller's parts without the visit: a caller kept waiting for another
// node hears why, as in a visit.
struct LineParts : StoreParts {
  LineParts(FileSystem& files, Clock& clock, Console& console)
      : StoreParts(files, clock), line(clock, console, trap.marks) {
    store.lock.on_long_wait = [this] { ShowBusyElsewhere(line); };
  }
  ~LineParts() { store.lock.on_long_wait = nullptr; }
  LineParts(const LineParts&) = delete;
  LineParts& operator=(const LineParts&) = delete;

  CallInfo call;
  CallerLine line;
};

// Seats the caller of a world's parts (a LineParts or a visit's Session):
// remote on a fake port (38400, 60 minutes) or local (30 minutes).
template <class Parts>
FakeRemotePort* SeatRemote(Parts& game, int terminal_mode) {
  auto p = std::make_unique<FakeRemotePort>();
  FakeRemotePort* port = p.get();
  game.line.SetPort(std::move(p));
  SeatCaller(game.call, game.line, "38400 ", terminal_mode, 60);
  return port;
}
template <class Parts>
void SeatLocal(Parts& game, int terminal_mode) {
  SeatCaller(game.call, game.line, "LOCAL ", terminal_mode, 30);
}

struct LineWorld : FakeGround {
  LineParts game{faults, clock, console};
  FakeRemotePort* port = nullptr;  // owned by game.line's port when set

  // A remote caller in ANSI mode with a fake line.
  void MakeRemote(int terminal_mode = 1) { port = SeatRemote(game, terminal_mode); }
  // A local caller in the given mode.
  void MakeLocal(int terminal_mode = 1) { SeatLocal(game, terminal_mode); }
  // What the caller's terminal received (remote) or the local copy (local).
  const std::string& Sent() const { return port ? port->sent : console.output; }
};

}  // namespace tv::test
