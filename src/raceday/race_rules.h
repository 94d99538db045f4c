// The rules the races are run and paid by: how a gate scores, how a race
// finishes, the odds the bookies post, which places pay and what, the
// purse a payout makes, when a race day is due and how the horses rank.
// The race day, the race viewer and the statistics take them from here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "data/race_dates.h"
#include "data/records.h"

namespace tv {

struct PlayerImage;
struct RaceBook;

// ---- Scoring.

// The draw's edge in a horse's score: the inside gate 1 gains a point, the
// outside gate loses one. The odds are set with it and the race run with it.
int GateBonus(int gate);
// Gate bonus + weather x preference + speed + skill: a gate's score without
// the two random terms. Blank records count for a gate the files cannot
// back; a race day checks its gates before it runs them.
int BaseScore(const RaceBook& book, int race, int gate);
// Gates filled from gate 1 up to the first empty one.
int FilledGates(const RaceDaySetup& setup, int race);

// ---- The finishing order.

// The decided races: GateScore[race][gate] and FinishHorse[race][place],
// all counted from 1.
struct RaceOutcome {
  std::array<std::array<int, GateCount + 1>, RaceCountConst + 1> GateScore{};
  std::array<std::array<int, GateCount + 1>, RaceCountConst + 1> FinishHorse{};
};

// Scores every gate of the race day on offer (two draws per gate, gates
// then races in order) and orders each race by score, ties reordered by a
// fair draw. A gate naming a horse or jockey the files do not hold raises.
RaceOutcome DecideRaces(RaceBook& book);
// The finishing order of every race from the scores already in `out`.
void OrderFinish(RaceBook& book, RaceOutcome& out);
// Wins and races of the horses that ran.
void CountRacesRun(RaceBook& book, const RaceOutcome& out);

// The lines of every race of a decided race day, [race] from 1.
using RaceDayResults = std::array<RaceLines, RaceCountConst + 1>;
RaceDayResults ResultsOf(const RaceDaySetup& setup, const RaceOutcome& out);

// ---- The odds.

// Posted odds for the five base scores of a race ([1..5]).
std::array<int, GateCount + 1> ComputeOdds(const std::array<int, GateCount + 1>& base_scores);
// Every gate of the race day on offer gets its posted odds.
void PostOdds(RaceBook& book);

// ---- Paying.

// Win, place and show pay; a horse further back pays nothing.
inline constexpr int kPaidPlaces = 3;
// The paid place (1 to kPaidPlaces) that `horse` finished in, or 0: also
// for no horse (0), which an empty place must not match.
int PaidPlace(const RaceLines& race, int horse);
// What a bet of `stake` at `odds` pays for finishing in `place`: stake x
// odds for a win, half of that for second, a quarter for third. Not
// rounded: the purse it is added to is.
double Payout(int stake, int odds, int place);
// What a bet of `stake` on `horse` won in `race`.
double Winnings(const RaceLines& race, int horse, int stake);
// The purse after winnings are added: to the nearest dollar, halves to the
// even one, within the purse limit.
int32_t PurseAfterWinnings(int32_t purse, double winnings);
// What the run races pay, looked up once for a pass over every player:
// for each race whether it was run, and the horse of each paid place with
// its odds (0 where nobody can win that place).
struct RacePayouts {
  bool run = false;
  std::array<int, kPaidPlaces + 1> horse{};
  std::array<int, kPaidPlaces + 1> odds{};
};
using PayTable = std::array<RacePayouts, RaceCountConst + 1>;
PayTable PayTableOf(const RaceDayResults& results);
// Pays one record's bets on the run races and moves them to the last-bet
// fields.
void PayPlayer(const PayTable& table, PlayerRecord& p);
void PayPlayer(const RaceDayResults& results, PlayerRecord& p);
// Every record of a player file's image paid so, in place.
void PayImage(const RaceDayResults& results, PlayerImage& image);
// The record at byte `at` of `records` paid so, in place: its purse and
// bet fields only, through `money` (whose texts are left alone: no
// allocation per record). False for a record without bets or last bets,
// which paying leaves as it is.
bool PayRecordAt(const PayTable& table, std::string& records, size_t at, PlayerRecord& money);
// A bet that cannot be run (its race day is gone or has been run) goes
// back: each stake to the purse, within the purse limit, and the bets
// cleared. True when the record held a bet.
bool RefundBets(PlayerRecord& p);

// ---- The calendar.

// Where the next race day (a month and day without a year) stands against
// today: it is taken in the year that puts it nearest today, so a December
// race day nobody ran is still due in January and a January one drawn
// before a clock went back over the year end is not due in December.
struct RaceDayTiming {
  bool due = false;          // that date is today or earlier
  bool later_month = false;  // due, and run in a later month than its date
  bool later_year = false;   // due, and run in a later year than its date
};
RaceDayTiming TimeRaceDay(int today_mmdd, int next_race_day);
bool IsRaceDayDue(int today_mmdd, int next_race_day);

// The month-end flag a race day runs with: the one drawn with it, raised
// when it is run in a later month (a missed race day closes the month too)
// or a later year (it closes the year).
int MonthEndFlagWhenRun(int drawn_flag, const RaceDayTiming& timing);

// ---- The clock against the game's own dates (data/race_dates.h).

// How far past the race day on offer a node's date may be before the game
// takes it for a clock set wrong rather than a board that was down: a
// longer gap the sysop confirms (trotvane CLOCK CONFIRM).
inline constexpr int kLongestGapDays = 31;

enum class ClockVerdict {
  kAgrees,  // or nothing to judge it by: a game from before the dates
  kBehind,  // more than a day before what the game has done already
  kAhead,   // more than kLongestGapDays past the race day on offer
};

struct ClockJudgement {
  ClockVerdict verdict = ClockVerdict::kAgrees;
  std::string today;     // the node's date, MM-DD-YYYY
  std::string earliest;  // the first date the game takes, "" with no dates
  std::string latest;    // the last one
  std::string next;      // the race day on offer with its year, "" unknown
  // The race day on offer as days from 01-01-1970, and today: with its
  // year known, whether it is due is counted in days.
  std::optional<int64_t> next_day, today_day;
  RaceDates dates;  // what it went by
  bool Refused() const { return verdict != ClockVerdict::kAgrees; }
};

// `today` against the dates the game recorded and `next_race_day` (MMDD,
// 0 for none): the dates after the sysop's last confirmation count, a
// confirmed date stands for the clock it was made on.
ClockJudgement JudgeClock(const std::string& today, const RaceDates& dates, int next_race_day);

// The due test with the year known where the game's dates give it (the
// race day on offer counted in days from today, so one overdue by more
// than half a year after a confirmed gap is due), else the nearest-year
// rule. A refused clock finds nothing due.
RaceDayTiming TimeRaceDay(const ClockJudgement& clock, int today_mmdd, int next_race_day);

// The date a month end's listing is titled by, MM-DD-YYYY: `clock`'s
// today, unless the race day that closes the month was due in an earlier
// month (nobody ran it in time); then the race day's own date, so the
// listing names the month it closes. Its year is the one the game's dates
// give it (a race day run months late after a confirmed gap), else the
// one the nearest-year rule puts it in.
std::string MonthClosedDate(const ClockJudgement& clock, int race_day_mmdd);

// ---- The ranking.

// The horse ranking: RankTag[1] is the horse with the best win ratio.
// Horses that have not raced rank last; equal ratios keep index order.
void RankHorses(RaceBook& book);

}  // namespace tv
