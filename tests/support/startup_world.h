// A FakeWorld with a game directory that start-up can run in: the supplied
// horses and jockeys, a configuration, a race day not yet due, the port
// configuration and small screen files. The menu's routines are quiet
// stand-ins, so a visit's output is start-up's and the menu's own.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/main_menu.h"
#include "data/game_files.h"
#include "data/text_file.h"
#include "support/assets.h"
#include "support/game_fixture.h"

namespace tv::test {

inline const char* const kConfigText =
    "Test BBS\r\nAda\r\nSysop\r\nansi.bul\r\navatar.bul\r\nascii.bul\r\n\r\nreserved\r\n1\r\n";

inline const char* const kPortConfigText =
    "com=1\r\naddress=3f8\r\nirq=4\r\ndte=38400\r\ncomdriver=fossil\r\ninitfossil=true\r\n"
    "flowcontrol=cts\r\n";

inline void QuietRoutine(Session&) {}
inline bool QuietRaceResults(Session&) { return true; }
inline constexpr MenuRoutines kQuietMenu{QuietRoutine, QuietRoutine,     QuietRoutine, QuietRoutine,
                                         QuietRoutine, QuietRaceResults, QuietRoutine, QuietRoutine,
                                         QuietRoutine, QuietRoutine};

struct StartWorld : FakeWorld {
  // The fake clock says 12-22-2026; the stored race day is the day after.
  explicit StartWorld(int next_race_day = 1223) {
    files.files["tvhorses.dta"] = Asset("tvhorses.dta");
    files.files["tvjocks.dta"] = Asset("tvjocks.dta");
    files.files["tvconfig.dta"] = kConfigText;
    files.files["doorctrl.ini"] = kPortConfigText;
    files.files["tvlogo.scn"] = "LOGO\r\n";
    files.files["tvmenu.scn"] = "MENU\r\n";
    RaceDaySetup& s = game.book.RaceDay;
    s.LeaderName = "Ada Sysop";
    s.LeaderPurseText = "$ 500";
    s.NextRaceDay = next_race_day;
    s.Weather = 1;
    for (int r = 1; r <= 3; ++r)
      for (int p = 1; p <= 5; ++p) s.Gates[r][p] = {5 * (r - 1) + p, 5 * (r - 1) + p, 2 + p};
    SaveRaceDaySetup(game.store, game.book);
    game.book.RaceDay = RaceDaySetup{};
    game.menu = &kQuietMenu;
  }

  // Only the first `n` horses of the supplied list.
  void KeepHorses(size_t n) {
    std::vector<std::string> lines = SplitLines(files.files["tvhorses.dta"]);
    lines.resize(n);
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    files.files["tvhorses.dta"] = out;
  }

  // A local game for the named player: the login, "Press a key...", then
  // the given menu keys.
  void LocalGame(const std::string& name, const std::vector<std::string>& menu_keys) {
    game.mode = ParseRunMode({"LOCAL"});
    console.lines.push_back(name);
    console.keys.push_back("\r");
    for (const std::string& k : menu_keys) console.keys.push_back(k);
  }
};

}  // namespace tv::test
