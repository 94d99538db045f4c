#pragma once

namespace tv {

struct Game;

[[noreturn]] void MainMenu(Game& g);
// Returns only when the caller declines.
void ConfirmQuit(Game& g);

}  // namespace tv
