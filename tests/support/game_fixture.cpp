/*
 * Seats a test caller in a FakeWorld, either on a fake remote port or at the local console, and
 * picks the matching output for checks.
 */
#include "support/game_fixture.h"

#include "door/caller_line.h"
#include "door/terminal.h"
#include "fakes/fake_remote_port.h"

namespace tv::test {

void FakeWorld::MakeRemote(int terminal_mode) {
  auto p = std::make_unique<FakeRemotePort>();
  // The plain pointer is taken before the move, since the line owns the port afterwards and `p` is
  // empty.
  port = p.get();
  game.line.SetPort(std::move(p));
  Seat("38400 ", terminal_mode, 60);
}

void FakeWorld::MakeLocal(int terminal_mode) { Seat("LOCAL ", terminal_mode, 30); }

void FakeWorld::Seat(const std::string& rate, int terminal_mode, int minutes) {
  game.call.ConnectRate = rate;
  game.call.TerminalMode = TerminalKindFromNumber(terminal_mode);
  game.call.MinutesLeft = static_cast<int16_t>(minutes);
  game.call.CallerName = "Jim Mack                 ";
  game.call.CallerFirstName = "Jim";
  Attach(game.line, game.call);
  game.line.StartMinuteCount();
  PrepareControlTexts(game.line);
}

const std::string& FakeWorld::Sent() const { return port ? port->sent : console.output; }

}  // namespace tv::test
