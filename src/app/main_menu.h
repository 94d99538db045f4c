#pragma once

namespace tv {

struct Session;

[[noreturn]] void MainMenu(Session& s);
// Returns only when the caller declines.
void ConfirmQuit(Session& s);

// The routines the menu draws with and dispatches to: the game's own in
// kGameMenuRoutines; tests point the session at stand-ins to watch the
// menu alone.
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
extern const MenuRoutines kGameMenuRoutines;

}  // namespace tv
