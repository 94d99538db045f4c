// The program from its command line to the main menu, and main's body.
#pragma once

#include <string>
#include <vector>

namespace tv {

struct Game;

// Everything main does: builds the platform, runs the visit under the error
// trap, runs the closing steps. Always returns 0.
int ProgramMain(int argc, char** argv);

// The visit for a prepared Game (tests run it with fakes): start-up, then
// the main menu. Ends by throwing EndVisit (or a GameError for the trap).
void RunVisit(Game& g);

// RunVisit and whatever ends it: the fatal path for a failure, then the
// closing steps. A failure inside the error trap is reported on the local
// screen and the closing steps are left out.
void RunVisitToEnd(Game& g);

// The terminal-mode question of start-up, asked when the drop file left
// TerminalMode 0: A is ANSI, V AVATAR, Q the quit question.
void AskTerminalMode(Game& g);

// The horse ranking: RankTag[1] is the horse with the best win ratio.
// Horses that have not raced rank last; equal ratios keep index order.
void RankHorses(Game& g);

// The command tail of linux-port.md: the arguments up to the first one that
// begins with "/" or "-", joined by blanks.
std::string CommandTail(const std::vector<std::string>& args);

// The year-end rule and the due test of the race-day decision.
bool IsRaceDayDue(int days_between_races, int today_mmdd, int next_race_day);

}  // namespace tv
