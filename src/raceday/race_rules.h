// The rules the races are run and paid by, as functions of values: what a
// bet pays, when a race day is due, how the horses rank.
#pragma once

namespace tv {

struct RaceBook;

// What a bet of `stake` at `odds` pays for finishing in `place`: stake x
// odds for a win, half of that for second, a quarter for third, nothing
// else. Not rounded: the purse it is added to is.
double Payout(int stake, int odds, int place);

// The draw's edge in a horse's score: the inside gate 1 gains a point, the
// outside gate loses one. The odds are set with it and the race run with it.
int GateBonus(int gate);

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

// The horse ranking: RankTag[1] is the horse with the best win ratio.
// Horses that have not raced rank last; equal ratios keep index order.
void RankHorses(RaceBook& book);

}  // namespace tv
