// Race-day maintenance: running a due race day, drawing the next one, the
// month end and bulletins, and the sysop setup.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "data/records.h"
#include "raceday/race_rules.h"

namespace tv {

struct CallInfo;
class CallerLine;
class ScreenSink;
struct GameStore;
struct RaceBook;
struct PlayerBook;
class SetupAnswers;

// Told each stage of drawing a race day ("Selecting New Horses..."), for
// a run that shows them (the sysop's setup); empty: nothing is shown.
using RaceDayProgress = std::function<void(std::string_view stage)>;

// Draws and saves the next race day into book.RaceDay / tvsetup.dta.
void PrepareRaceDay(GameStore& store, RaceBook& book, const RaceDayProgress& progress = {});
// The date `days` days after `today_mmdd`, as MMDD (the carry-over table).
int NextRaceDate(int today_mmdd, int days, int year);
// The main screen's date and weather lines.
void NextRaceDayText(CallerLine& line, RaceBook& book);
void WeatherText(CallerLine& line, RaceBook& book);

// Runs the due race day: results, payouts, standings, bulletins, month end,
// next race day.
// A race day whose gates name horses or jockeys the files no longer hold
// is drawn afresh from today, every stake on it refunded and a note logged.
// True when the race day on file changed (here or by another node).
bool RedrawUnrunnableRaceDay(GameStore& store, RaceBook& book);

// Takes up what another node (or the nightly event) did meanwhile: a race
// day run elsewhere (the new race day, the horses' records, the standings)
// and the caller's record as the file holds it now.
void TakeUpOtherNodes(GameStore& store, RaceBook& book, PlayerBook& players);

// A race day decided elsewhere (a league's coordinator): its finishing
// orders, its month-end flag and the race day that follows it. The race
// day on offer must be the one it decided; it is then run now, whatever
// the date.
struct RaceDayGiven {
  RaceOutcome outcome;
  int month_end_flag = 0;
  RaceDaySetup next;
};

// `call` names the caller signed in, if any (players.SignedIn): the race
// day places them in the standings it makes. False when it was no longer
// due under the lock: another node ran it meanwhile.
bool RunRaceDay(const CallInfo& call, GameStore& store, RaceBook& book, PlayerBook& players,
                const RaceDayProgress& progress = {}, const RaceDayGiven* given = nullptr);
void WriteBulletins(GameStore& store, RaceBook& book, PlayerBook& players);

// What the Top Fifteen bulletins show, whatever renders them.
struct TopFifteen {
  std::string leader;                  // last month's wealthiest player
  std::string purse;                   // and the purse, as text
  std::vector<StandingEntry> players;  // at most fifteen, by worth
};
TopFifteen TopFifteenOf(const RaceBook& book, const PlayerBook& players);
// The page for terminals with codes (ANSI, AVATAR: one drawing for both),
// and its plain-text form, whose places are blanks.
void DrawTopFifteen(const TopFifteen& top, ScreenSink& out);
void DrawPlainTopFifteen(const TopFifteen& top, ScreenSink& out);
void MonthEndRollover(const CallInfo& call, GameStore& store, RaceBook& book, PlayerBook& players);

// Questions a floor above adds to the setup (the league's): `ask` takes
// and checks their answers after the days between race days, writing
// nothing; `save` writes what they set once the game's settings are saved.
struct MoreSetupQuestions {
  std::function<void(CallerLine&, GameStore&, SetupAnswers&)> ask;
  std::function<void(CallerLine&, GameStore&)> save;
};

// The sysop setup, its answers from the console or from an answers file;
// never returns.
[[noreturn]] void SysopSetup(CallerLine& line, GameStore& store, RaceBook& book,
                             PlayerBook& players, SetupAnswers& answers,
                             const MoreSetupQuestions* more = nullptr);
// A setup question: its prompt and `Default = [current]`, then the answer
// (empty keeps `current`).
std::string AskSetupItem(CallerLine& line, SetupAnswers& answers, const char* name,
                         const std::string& prompt, const std::string& current);
// The setup asked at the local console.
[[noreturn]] void SysopSetup(CallerLine& line, GameStore& store, RaceBook& book,
                             PlayerBook& players);

}  // namespace tv
