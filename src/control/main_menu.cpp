// The main menu: the whole screen, the menu text and the key, each feature
// returning to the level its drawing needs.
#include "control/main_menu.h"

#include <algorithm>

#include "control/caller_io.h"
#include "control/game.h"
#include "data/game_files.h"
#include "door/terminal.h"
#include "features/features.h"
#include "base/money_date.h"
#include "raceday/raceday.h"

namespace tv {

namespace {

enum class Level { kWholeScreen, kMenuText, kKey };

constexpr const char* kEnter = "\r";
constexpr const char* kEsc = "\x1b";

// Centred on the BBS name of the quit item, but never into the left panel.
int MenuColumn(const Game& g) {
  const int length = static_cast<int>(TrimRight(g.Config.BBSName).size());
  const int column = static_cast<int>(RoundHalfEven(17 + (55 - length) / 2.0));
  return std::max(column, 20);
}

void SendMenuItem(Game& g, int row, const std::string& letter, const std::string& rest) {
  Send(g, ColorCode(g, 1, 2, 0, 0) + CursorCode(g, row, MenuColumn(g)) + "[" +
              ColorCode(g, 1, 7, 0, 0) + letter + ColorCode(g, 1, 2, 0, 0) + rest);
}

void SendQuitItem(Game& g) { SendMenuItem(g, 12, "Q", "]uit to " + TrimRight(g.Config.BBSName)); }

bool HasCurrentBets(const PlayerRecord& p) {
  return p.BetAmount[1] != 0 || p.BetAmount[2] != 0 || p.BetAmount[3] != 0;
}

bool HadLastBets(const PlayerRecord& p) {
  return p.LastBetAmount[1] > 0 || p.LastBetAmount[2] > 0 || p.LastBetAmount[3] > 0;
}

// True when the caller wants to watch the race day that has been run.
bool OffersRaceView(Game& g) {
  Send(g, ColorCode(g, 1, 2, 0, 0) + CursorCode(g, 6, 26) + "The race" + "s" +
              " have run, and you have bets wagered!");
  Send(g, ColorCode(g, 1, 2, 0, 0) + CursorCode(g, 8, 36) + "View the race" + "s" + " now? (" +
              ColorCode(g, 1, 7, 0, 0) + "Y" + ColorCode(g, 1, 2, 0, 0) + "/" +
              ColorCode(g, 1, 7, 0, 0) + "n" + ColorCode(g, 1, 2, 0, 0) + ")");
  for (;;) {
    GetKey(g, true);
    if (g.KeyIn == "Y" || g.KeyIn == kEnter) return true;
    if (g.KeyIn == "N" || g.KeyIn == kEsc) return false;
  }
}

void ShowMenuScreenFile(Game& g) {
  ClearWorkArea(g);
  const std::string file = ScreenFileName(g, "tvmenu");
  g.LastFileName = file;
  ShowFile(g, file);
  MenuRoutineTable().next_race_day_text(g);
}

void ShowPlayerPanel(Game& g) {
  MenuRoutineTable().weather_text(g);
  MenuRoutineTable().player_box(g);
  ShowMinutesLeft(g);
}

Level AfterRaceResults(Game& g) {
  MenuRoutineTable().race_results(g);
  return g.ScreenUntouched ? Level::kMenuText : Level::kWholeScreen;
}

Level DrawWholeScreen(Game& g) {
  ShowMenuScreenFile(g);
  if (g.FirstMenuVisit) {
    g.FirstMenuVisit = 0;
    if (!HasCurrentBets(g.Player) && HadLastBets(g.Player) && OffersRaceView(g)) {
      const Level next = AfterRaceResults(g);
      // Left at the race choice: the screen still lacks the purse, the
      // weather and the minutes, so they are drawn before the menu text.
      if (next == Level::kMenuText) ShowPlayerPanel(g);
      return next;
    }
  }
  ShowPlayerPanel(g);
  return Level::kMenuText;
}

void DrawMenuText(Game& g) {
  ClearRows(g, 2);
  Send(g, ColorCode(g, 1, 2, 0, 0) + CursorCode(g, 3, 45) + "Main Menu");
  static const char* const kItems[7][2] = {
      {"H", "]orse Reviews"},      {"B", "]etting Windows"},     {"R", "]ace Results"},
      {"V", "]iew Bet Statistics"}, {"D", "]isplay Horse Ranks"}, {"S", "]cores"},
      {"I", "]nstructions"}};
  for (int i = 0; i < 7; ++i) SendMenuItem(g, 5 + i, kItems[i][0], kItems[i][1]);
  SendQuitItem(g);
}

Level Dispatch(Game& g) {
  GetKey(g, true);
  const MenuRoutines& r = MenuRoutineTable();
  struct Choice {
    const char* key;
    void (*feature)(Game&);
    Level then;
  };
  // Where the menu resumes after each letter: the routines that draw over
  // the menu screen need it whole again. "R" depends on what the race
  // viewer drew.
  const Choice choices[] = {
      {"H", r.horse_reviews, Level::kMenuText},  {"B", r.betting_window, Level::kMenuText},
      {"V", r.bet_statistics, Level::kMenuText}, {"D", r.horse_rankings, Level::kWholeScreen},
      {"S", r.score_sheet, Level::kWholeScreen}, {"I", r.instructions_viewer, Level::kMenuText},
  };
  if (g.KeyIn == "R") return AfterRaceResults(g);
  if (g.KeyIn == "Q") {
    ConfirmQuit(g);
    return Level::kKey;
  }
  for (const Choice& c : choices) {
    if (g.KeyIn == c.key) {
      c.feature(g);
      return c.then;
    }
  }
  return Level::kKey;
}

}  // namespace

MenuRoutines& MenuRoutineTable() {
  static MenuRoutines table{NextRaceDayText, WeatherText,   PlayerBox,
                            HorseReviews,    BettingWindow, RaceResults,
                            BetStatistics,   HorseRankings, ScoreSheet,
                            InstructionsViewer};
  return table;
}

void MainMenu(Game& g) {
  Level level = Level::kWholeScreen;
  for (;;) {
    switch (level) {
      case Level::kWholeScreen:
        level = DrawWholeScreen(g);
        break;
      case Level::kMenuText:
        DrawMenuText(g);
        level = Level::kKey;
        break;
      case Level::kKey:
        level = Dispatch(g);
        break;
    }
  }
}

void ConfirmQuit(Game& g) {
  ClearRows(g, 12);
  Send(g, ColorCode(g, 1, 7, 0, 0) + CursorCode(g, 12, 39) + "You want to quit? (y/N) ");
  for (;;) {
    GetKey(g, true);
    if (g.KeyIn == "Y") ReturnToBoard(g);
    if (g.KeyIn == "N" || g.KeyIn == kEnter) {
      ClearRows(g, 12);
      SendQuitItem(g);
      return;
    }
  }
}

}  // namespace tv
