#include "support/game_fixture.h"

#include "door/terminal.h"
#include "fakes/fake_remote_port.h"

namespace tv::test {

void FakeWorld::MakeRemote(int terminal_mode) {
  auto p = std::make_unique<FakeRemotePort>();
  port = p.get();
  game.Port = std::move(p);
  game.ConnectRate = "38400 ";
  game.TerminalMode = static_cast<int16_t>(terminal_mode);
  game.MinutesLeft = 60;
  game.MinuteMarker = clock.TimeText().substr(3, 2);
  game.CallerName = "Jim Mack                 ";
  game.CallerFirstName = "Jim";
  PrepareControlTexts(game);
}

void FakeWorld::MakeLocal(int terminal_mode) {
  game.ConnectRate = "LOCAL ";
  game.TerminalMode = static_cast<int16_t>(terminal_mode);
  game.MinutesLeft = 30;
  game.MinuteMarker = clock.TimeText().substr(3, 2);
  game.CallerName = "Jim Mack                 ";
  game.CallerFirstName = "Jim";
  PrepareControlTexts(game);
}

const std::string& FakeWorld::Sent() const { return port ? port->sent : console.output; }

}  // namespace tv::test
