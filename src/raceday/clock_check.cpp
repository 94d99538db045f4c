// A node's clock against the game's dates (raceday/clock_check.h).
#include "raceday/clock_check.h"

#include <algorithm>
#include <string>

#include "base/errors.h"
#include "data/game_files.h"
#include "data/game_log.h"
#include "data/game_store.h"
#include "data/race_dates.h"
#include "platform/files.h"

namespace tv {

namespace {

constexpr const char* kSetupFile = "tvsetup.dta";
constexpr const char* kLogFile = "tverror.log";
// How much of the log's end is searched for the note already written.
constexpr int64_t kLogTail = 8192;

int NextRaceDayOnFile(GameStore& store) {
  const std::string text = store.ReadShared(kSetupFile);
  try {
    ItemReader in(text);
    in.Text();
    in.Text();
    return static_cast<int>(in.Number());
  } catch (const GameError&) {
    return 0;  // the race day's own reading says what is wrong with it
  }
}

// Whether the end of the log holds `note` already; a log that cannot be
// read does not.
bool LoggedLately(GameStore& store, const std::string& note) {
  try {
    if (!store.files.Exists(kLogFile)) return false;
    const int64_t length = store.files.Length(kLogFile);
    const int64_t from = std::max<int64_t>(0, length - kLogTail);
    const std::string tail = store.files.ReadAt(kLogFile, from, static_cast<size_t>(length - from));
    return tail.find(note + "\r\nDate: ") != std::string::npos;
  } catch (const GameError&) {
    return false;
  }
}

}  // namespace

ClockJudgement JudgeThisClock(GameStore& store, int next_race_day) {
  return JudgeClock(store.clock.DateText(), LoadClockDates(store), next_race_day);
}

ClockJudgement JudgeThisClock(GameStore& store) {
  const RaceDates d = LoadClockDates(store);
  // Without dates there is nothing to judge by, and nothing more to read.
  if (NoneRecorded(d)) return JudgeClock(store.clock.DateText(), d, 0);
  return JudgeClock(store.clock.DateText(), d, NextRaceDayOnFile(store));
}

std::string RefusedClockText(const ClockJudgement& j) {
  const std::string what = "no race day, month end or bet runs on it (the game is read-only there)";
  if (j.verdict == ClockVerdict::kBehind)
    return "Clock refused: this node's date, " + j.today +
           ", is before what the game has done already (the earliest date it takes is " +
           j.earliest + "); " + what +
           ". Set the node's clock right; if it is right and the game's dates are not, run "
           "trotvane CLOCK CONFIRM.";
  if (j.verdict == ClockVerdict::kAhead)
    return "Clock refused: this node's date, " + j.today + ", is more than " +
           std::to_string(kLongestGapDays) + " days after the race day on offer (" +
           (j.next.empty() ? j.earliest : j.next) + "; the latest date the game takes is " +
           j.latest + "); " + what +
           ". Set the node's clock right, or, if the board was down that long, run trotvane "
           "CLOCK CONFIRM.";
  return "";
}

void NoteRefusedClock(GameStore& store, const ClockJudgement& j) {
  const std::string note = RefusedClockText(j);
  if (note.empty() || LoggedLately(store, note)) return;
  LogNotice(store, note);
}

void ConfirmThisClock(GameStore& store) {
  store.WithLock(kRaceDatesFile, LockMode::kExclusive, [&] {
    // A game from before tvdates.dta keeps its listing's month end with
    // the word: the race day on offer takes its year from it.
    RaceDates d = LoadClockDates(store);
    d.Confirmed = store.clock.DateText();
    SaveRaceDates(store, d);
  });
}

}  // namespace tv
