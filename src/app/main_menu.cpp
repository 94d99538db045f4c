// The main menu: the whole screen, the menu text and the key, each feature
// returning to the level its drawing needs.
#include "app/main_menu.h"

#include <algorithm>

#include "app/session.h"
#include "app/startup.h"
#include "base/money_date.h"
#include "data/game_files.h"
#include "door/caller_line.h"
#include "door/caller_screen.h"
#include "door/terminal.h"
#include "features/features.h"
#include "league/league_file.h"
#include "league/league_run.h"
#include "raceday/raceday.h"

namespace tv {

namespace {

enum class Level { kWholeScreen, kMenuText, kKey };

constexpr const char* kEnter = "\r";
constexpr const char* kEsc = "\x1b";

// Centred on the BBS name of the quit item, but never into the left panel.
int MenuColumn(const Session& s) {
  const int length = static_cast<int>(TrimRight(s.store.Config.BBSName).size());
  const int column = static_cast<int>(RoundHalfEven(17 + (55 - length) / 2.0));
  return std::max(column, 20);
}

void SendMenuItem(Session& s, int row, const std::string& letter, const std::string& rest) {
  CallerScreen out(s.line);
  out.Bright(pc::kGreen).At(row, MenuColumn(s)).Text("[").Bright(pc::kWhite).Text(letter);
  out.Bright(pc::kGreen).Text(rest).Flush();
}

void SendQuitItem(Session& s) {
  SendMenuItem(s, 12, "Q", "]uit to " + TrimRight(s.store.Config.BBSName));
}

bool HasCurrentBets(const PlayerRecord& p) {
  return std::any_of(p.BetAmount.begin() + 1, p.BetAmount.begin() + 1 + RaceCountConst,
                     [](int16_t stake) { return stake != 0; });
}

bool HadLastBets(const PlayerRecord& p) {
  return std::any_of(p.LastBetAmount.begin() + 1, p.LastBetAmount.begin() + 1 + RaceCountConst,
                     [](int16_t stake) { return stake > 0; });
}

// True when the caller wants to watch the race day that has been run.
bool OffersRaceView(Session& s) {
  CallerScreen out(s.line);
  out.Bright(pc::kGreen).At(6, 26).Text("The races have run, and you have bets wagered!").Flush();
  out.Bright(pc::kGreen).At(8, 36).Text("View the races now? (").Bright(pc::kWhite).Text("Y");
  out.Bright(pc::kGreen).Text("/").Bright(pc::kWhite).Text("n").Bright(pc::kGreen).Text(")");
  out.Flush();
  for (;;) {
    const std::string KeyIn = GetKey(s.line, true);
    if (KeyIn == "Y" || KeyIn == kEnter) return true;
    if (KeyIn == "N" || KeyIn == kEsc) return false;
  }
}

void ShowMenuScreenFile(Session& s) {
  ClearWorkArea(s.line);
  const std::string file = ScreenFileName(s.line, "tvmenu");
  s.trap.marks.LastFileName = file;
  ShowFile(s.line, s.store, file);
  s.menu->next_race_day_text(s);
}

void ShowPlayerPanel(Session& s) {
  s.menu->weather_text(s);
  s.menu->player_box(s);
  ShowMinutesLeft(s.line);
}

Level AfterRaceResults(Session& s) {
  const bool ScreenUntouched = s.menu->race_results(s);
  return ScreenUntouched ? Level::kMenuText : Level::kWholeScreen;
}

// A league member's callers hear when the coordinator has gone quiet.
void ShowLeagueWord(Session& s) {
  if (!InLeague(s.store)) return;
  const std::string word = LeagueSilenceText(s.store);
  if (!word.empty())
    CallerScreen(s.line).Bright(pc::kYellow).At(14, MenuColumn(s)).Text(word).Flush();
}

// A node whose clock the game refuses: the caller may look, not bet.
void ShowReadOnlyNotice(Session& s) {
  if (!s.ReadOnly) return;
  const std::string notice = "Read-only: this node's clock is wrong, so no bets.";
  // Centred in the work area, columns 20 to 80.
  const int column = 20 + (61 - static_cast<int>(notice.size())) / 2;
  CallerScreen(s.line).Bright(pc::kYellow).At(14, column).Text(notice).Flush();
}

Level DrawWholeScreen(Session& s) {
  // The race day, the purse and the wagers as the files hold them now.
  TakeUpOtherNodes(s.store, s.book, s.players);
  s.ShownRaceDay = s.book.SetupLoads;
  ShowMenuScreenFile(s);
  if (s.FirstMenuVisit) {
    s.FirstMenuVisit = 0;
    if (!HasCurrentBets(s.players.Player) && HadLastBets(s.players.Player) && OffersRaceView(s)) {
      const Level next = AfterRaceResults(s);
      // Left at the race choice: the screen still lacks the purse, the
      // weather and the minutes, so they are drawn before the menu text.
      if (next == Level::kMenuText) ShowPlayerPanel(s);
      return next;
    }
  }
  ShowPlayerPanel(s);
  ShowLeagueWord(s);
  ShowReadOnlyNotice(s);
  return Level::kMenuText;
}

void DrawMenuText(Session& s) {
  ClearRows(s.line, 2);
  CallerScreen(s.line).Bright(pc::kGreen).At(3, 45).Text("Main Menu").Flush();
  static const char* const kItems[7][2] = {
      {"H", "]orse Reviews"},       {"B", "]etting Windows"},     {"R", "]ace Results"},
      {"V", "]iew Bet Statistics"}, {"D", "]isplay Horse Ranks"}, {"S", "]cores"},
      {"I", "]nstructions"}};
  for (int i = 0; i < 7; ++i) SendMenuItem(s, 5 + i, kItems[i][0], kItems[i][1]);
  SendQuitItem(s);
  if (InLeague(s.store)) SendMenuItem(s, 13, "L", "]eague Standings");
}

Level Dispatch(Session& s) {
  const std::string KeyIn = GetKey(s.line, true);
  const MenuRoutines& r = *s.menu;
  struct Choice {
    const char* key;
    void (*feature)(Session&);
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
  if (KeyIn == "Q") {
    ConfirmQuit(s);
    return Level::kKey;
  }
  if (KeyIn == "B" && s.ReadOnly) {
    ShowReadOnlyNotice(s);
    return Level::kKey;
  }
  if (KeyIn == "L" && InLeague(s.store)) {
    LeagueSheet(s.line, s.store);
    return Level::kWholeScreen;
  }
  // Every feature works from what the files hold now: another node, or the
  // nightly event, may have run the race day since the menu was drawn.
  const bool feature = KeyIn == "R" || std::any_of(std::begin(choices), std::end(choices),
                                                   [&](const Choice& c) { return KeyIn == c.key; });
  if (!feature) return Level::kKey;
  TakeUpOtherNodes(s.store, s.book, s.players);
  Level then = Level::kKey;
  if (KeyIn == "R") {
    then = AfterRaceResults(s);
  } else {
    for (const Choice& c : choices)
      if (KeyIn == c.key) {
        c.feature(s);
        then = c.then;
      }
  }
  // A new race day: the main screen's date, weather and purse are redrawn.
  return s.book.SetupLoads != s.ShownRaceDay ? Level::kWholeScreen : then;
}

}  // namespace

constexpr MenuRoutines kGameMenuRoutines{
    [](Session& s) { NextRaceDayText(s.line, s.book); },
    [](Session& s) { WeatherText(s.line, s.book); },
    [](Session& s) { PlayerBox(s.line, s.book, s.players); },
    [](Session& s) { HorseReviews(s.line, s.book); },
    [](Session& s) { BettingWindow(s.line, s.store, s.book, s.players); },
    [](Session& s) { return RaceResults(s.line, s.store, s.book, s.players); },
    [](Session& s) { BetStatistics(s.line, s.store, s.book); },
    [](Session& s) { HorseRankings(s.line, s.book); },
    [](Session& s) { ScoreSheet(s.line, s.store, s.book, s.players); },
    [](Session& s) { InstructionsViewer(s.line, s.store); }};

void MainMenu(Session& s) {
  Level level = Level::kWholeScreen;
  for (;;) {
    switch (level) {
      case Level::kWholeScreen:
        level = DrawWholeScreen(s);
        break;
      case Level::kMenuText:
        DrawMenuText(s);
        level = Level::kKey;
        break;
      case Level::kKey:
        level = Dispatch(s);
        break;
    }
  }
}

void ConfirmQuit(Session& s) {
  ClearRows(s.line, 12);
  CallerScreen(s.line).Bright(pc::kWhite).At(12, 39).Text("You want to quit? (y/N) ").Flush();
  for (;;) {
    const std::string KeyIn = GetKey(s.line, true);
    if (KeyIn == "Y") ReturnToBoard(s);
    if (KeyIn == "N" || KeyIn == kEnter) {
      ClearRows(s.line, 12);
      SendQuitItem(s);
      return;
    }
  }
}

}  // namespace tv
