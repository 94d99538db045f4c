// The rules the races are run and paid by, as functions of values: what a
// bet pays, when a race day is due, how the horses rank.
#pragma once

namespace tv {

struct RaceBook;

// What a bet of `stake` at `odds` pays for finishing in `place`: stake x
// odds for a win, half of that for second, a quarter for third, nothing
// else. Not rounded: the purse it is added to is.
double Payout(int stake, int odds, int place);

// The year-end rule and the due test of the race-day decision.
bool IsRaceDayDue(int days_between_races, int today_mmdd, int next_race_day);

// The horse ranking: RankTag[1] is the horse with the best win ratio.
// Horses that have not raced rank last; equal ratios keep index order.
void RankHorses(RaceBook& book);

}  // namespace tv
