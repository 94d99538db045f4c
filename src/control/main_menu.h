#pragma once

namespace tv {

struct Game;

[[noreturn]] void MainMenu(Game& g);
// Returns only when the caller declines.
void ConfirmQuit(Game& g);

// The routines the menu draws with and dispatches to. The table starts
// with the game's own; tests put stand-ins in to watch the menu alone.
struct MenuRoutines {
  void (*next_race_day_text)(Game&);
  void (*weather_text)(Game&);
  void (*player_box)(Game&);
  void (*horse_reviews)(Game&);
  void (*betting_window)(Game&);
  void (*race_results)(Game&);  // sets ScreenUntouched
  void (*bet_statistics)(Game&);
  void (*horse_rankings)(Game&);
  void (*score_sheet)(Game&);
  void (*instructions_viewer)(Game&);
};
MenuRoutines& MenuRoutineTable();

}  // namespace tv
