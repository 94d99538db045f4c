// tvdates.dta (data/race_dates.h).
#include "data/race_dates.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

#include "base/errors.h"
#include "base/money_date.h"
#include "data/game_files.h"
#include "data/game_store.h"
#include "data/text_file.h"
#include "platform/files.h"

namespace tv {

namespace {

// The fields by their keys in the file, in the file's order.
constexpr std::pair<const char*, std::string RaceDates::*> kFields[] = {
    {"raceday", &RaceDates::LastRaceDay},
    {"monthend", &RaceDates::LastMonthEnd},
    {"contest", &RaceDates::ContestStart},
    {"confirmed", &RaceDates::Confirmed},
};

// The listing's title stands in its first lines.
constexpr size_t kListingHead = 512;

// A date later than `today` is forgotten.
void DropIfAfter(std::string& date, const std::optional<int64_t>& today) {
  const std::optional<int64_t> day = CalendarDay(date);
  // Nothing is dropped unless both dates parse, so an unreadable `today` leaves the records alone.
  // The comparison is strict: with today 03-10-2024, 03-11-2024 is cleared and 03-10-2024 stays.
  if (today && day && *day > *today) date.clear();
}

RaceDates WithoutLaterDates(RaceDates d, const std::string& today) {
  const std::optional<int64_t> now = CalendarDay(today);
  for (const auto& [key, field] : kFields) DropIfAfter(d.*field, now);
  return d;
}

}  // namespace

RaceDates ParseRaceDates(std::string_view text) {
  RaceDates d;
  for (const std::string& line : SplitLines(text)) {
    std::string key, date;
    try {
      ItemReader in(line);
      key = in.Text();
      date = in.Text();
    } catch (const GameError&) {
      // ItemReader's error costs this line only; the lines after it are still read.
      continue;
    }
    // Tested before storing, so a field ends up either empty or holding a date CalendarDay
    // accepts.
    if (!CalendarDay(date)) continue;
    // An unknown key matches no field and is ignored; when a key is repeated, the last valid line
    // wins.
    for (const auto& [name, field] : kFields)
      if (key == name) d.*field = date;
  }
  return d;
}

std::string EncodeRaceDates(const RaceDates& d) {
  std::string out;
  // Empty fields get no line at all, and ParseRaceDates leaves a field without a line empty, so a
  // round trip keeps "none recorded".
  for (const auto& [key, field] : kFields)
    if (!(d.*field).empty()) out += QuotedItem(key) + "," + QuotedItem(d.*field) + "\r\n";
  return out;
}

RaceDates LoadRaceDates(GameStore& store) {
  return ParseRaceDates(store.ReadShared(kRaceDatesFile));
}

void SaveRaceDates(GameStore& store, const RaceDates& d) {
  // The text is built before the lock is taken, which is then held for the write alone. The whole
  // file is replaced, so `d` must carry the dates to be kept as well as the changed one.
  const std::string text = EncodeRaceDates(d);
  store.WithLock(kRaceDatesFile, LockMode::kExclusive,
                 [&] { store.files.WriteWhole(kRaceDatesFile, text); });
}

std::string FinalListingDate(std::string_view listing) {
  static constexpr std::string_view kHead = "Month Ending ";
  const size_t at = listing.find(kHead);
  if (at == std::string_view::npos) return {};
  const std::string_view rest = listing.substr(at + kHead.size());
  // With no line break in `rest`, find_first_of gives npos and everything left is returned; the
  // caller has to check that it is a date.
  return std::string(rest.substr(0, rest.find_first_of("\r\n")));
}

std::string RecordedDateText(const std::string& date) {
  return date.empty() ? "not recorded yet" : date;
}

bool NoneRecorded(const RaceDates& d) {
  return std::all_of(std::begin(kFields), std::end(kFields),
                     [&](const auto& field) { return (d.*field.second).empty(); });
}

RaceDates LoadClockDates(GameStore& store) {
  RaceDates d = LoadRaceDates(store);
  // One recorded date of any kind, even Confirmed alone, is enough to leave the listing unread.
  if (!NoneRecorded(d)) return d;
  std::string head;
  store.WithLock(kFinalListingFile, LockMode::kShared, [&] {
    head.clear();
    if (store.files.Exists(kFinalListingFile))
      head = store.files.ReadAt(kFinalListingFile, 0, kListingHead);
  });
  const std::string ending = FinalListingDate(head);
  // The title counts only if it parses as a date. It goes into the returned copy and is not saved
  // here.
  if (CalendarDay(ending)) d.LastMonthEnd = ending;
  return d;
}

RaceDates AfterRaceDay(RaceDates d, const std::string& today, bool month_end) {
  // Later dates go first, so that a ContestStart or LastMonthEnd after `today` does not survive
  // beside the new race day. Only the copy changes; storing it is left to the caller.
  d = WithoutLaterDates(std::move(d), today);
  d.LastRaceDay = today;
  if (month_end) d.LastMonthEnd = today;
  d.Confirmed.clear();
  return d;
}

RaceDates AfterNewContest(RaceDates d, const std::string& today) {
  // LastRaceDay and LastMonthEnd are carried into the new contest unless they lie after `today`.
  d = WithoutLaterDates(std::move(d), today);
  d.ContestStart = today;
  d.Confirmed.clear();
  return d;
}

}  // namespace tv
