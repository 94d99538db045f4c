// The player features reached from the main menu, and the screen pieces
// they share.
#pragma once

namespace tv {

class CallerLine;
struct GameStore;
struct RaceBook;
struct PlayerBook;

void HorseReviews(CallerLine& line, RaceBook& book);
void BettingWindow(CallerLine& line, GameStore& store, RaceBook& book, PlayerBook& players);
// Returns ScreenUntouched: true when the caller left at the race choice,
// with nothing drawn over the menu.
[[nodiscard]] bool RaceResults(CallerLine& line, GameStore& store, RaceBook& book,
                               PlayerBook& players);
void BetStatistics(CallerLine& line, GameStore& store, RaceBook& book);
void ScoreSheet(CallerLine& line, GameStore& store, RaceBook& book, PlayerBook& players);
void HorseRankings(CallerLine& line, RaceBook& book);
void InstructionsViewer(CallerLine& line, GameStore& store);
// A league board's: the league's standings (league/league_standings.h).
void LeagueSheet(CallerLine& line, GameStore& store);

// The purse and current bets on the main screen.
void PlayerBox(CallerLine& line, RaceBook& book, PlayerBook& players);
// The race choice shared by the features: a race 1..3, or 0 when the
// caller quit it.
int RaceSelector(CallerLine& line);

}  // namespace tv
