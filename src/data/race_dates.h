// The game's own dates, with their years (tvdates.dta): the last race day
// run, the last month end, the start of the contest and the sysop's word
// for a clock those would not take. The other game files date things by
// month and day only; these let a node's clock be checked against what the
// game has already done (raceday/race_rules.h, JudgeClock).
#pragma once

#include <string>
#include <string_view>

namespace tv {

struct GameStore;

inline constexpr const char* kRaceDatesFile = "tvdates.dta";
inline constexpr const char* kFinalListingFile = "tvfinal.txt";

// Each MM-DD-YYYY; empty: none recorded.
struct RaceDates {
  std::string LastRaceDay;   // the date the last race day was run
  std::string LastMonthEnd;  // the date the last month end was run
  std::string ContestStart;  // the setup's initialisation of the contest
  std::string Confirmed;     // the sysop's CLOCK CONFIRM, until a race day runs
};

// Item text, one `"key","MM-DD-YYYY"` line a date; a line it cannot read,
// or a date that is none, is passed over.
RaceDates ParseRaceDates(std::string_view text);
std::string EncodeRaceDates(const RaceDates& d);
// A game file like the others: read under the shared lock, written whole
// (a temporary file renamed over it) under the exclusive one. No file, no
// dates: a game from before it was kept.
RaceDates LoadRaceDates(GameStore& store);
void SaveRaceDates(GameStore& store, const RaceDates& d);

// The date a month-end listing (tvfinal.txt) is titled by, as its "Month
// Ending" line gives it; "" when `listing` has no such line.
std::string FinalListingDate(std::string_view listing);
// A date as the sysop's tools (STATUS, CLOCK) show it: "not recorded yet"
// for none.
std::string RecordedDateText(const std::string& date);
// Whether `d` holds no date at all.
bool NoneRecorded(const RaceDates& d);
// The dates a node's clock is judged by: tvdates.dta's, or, where it
// records none (a game from before it), the last month end as the title of
// its listing gives it (read from the listing's head only).
RaceDates LoadClockDates(GameStore& store);

// What a race day run on `today` leaves: its date, and a month end's when
// it closed one. A clock that ran it passed the check, so a date recorded
// after it (by a clock the sysop has since overruled) is dropped, and the
// sysop's word is spent.
RaceDates AfterRaceDay(RaceDates d, const std::string& today, bool month_end);
// What a new contest begun on `today` leaves (the setup is the sysop's
// own word for the clock).
RaceDates AfterNewContest(RaceDates d, const std::string& today);

}  // namespace tv
