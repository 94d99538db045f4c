#pragma once

namespace tv {

struct Session;

[[noreturn]] void MainMenu(Session& s);
// Returns only when the caller declines.
void ConfirmQuit(Session& s);

// The routines the menu draws with and dispatches to. The table starts
// with the game's own; tests put stand-ins in to watch the menu alone.
struct MenuRoutines {
  void (*next_race_day_text)(Session&);
  void (*weather_text)(Session&);
  void (*player_box)(Session&);
  void (*horse_reviews)(Session&);
  void (*betting_window)(Session&);
  bool (*race_results)(Session&);  // ScreenUntouched
  void (*bet_statistics)(Session&);
  void (*horse_rankings)(Session&);
  void (*score_sheet)(Session&);
  void (*instructions_viewer)(Session&);
};
MenuRoutines& MenuRoutineTable();

}  // namespace tv
