// The player features reached from the main menu, and the screen pieces
// they share.
#pragma once

namespace tv {

struct Game;

void HorseReviews(Game& g);
void BettingWindow(Game& g);
// Sets g.ScreenUntouched.
void RaceResults(Game& g);
void BetStatistics(Game& g);
void ScoreSheet(Game& g);
void HorseRankings(Game& g);
void InstructionsViewer(Game& g);

// The purse and current bets on the main screen.
void PlayerBox(Game& g);
// The race choice shared by the features: a race 1..3, or 0 when the
// caller quit it.
int RaceSelector(Game& g);

}  // namespace tv
