// tvsetup.dta (the coming race day), tvresult.rc1..rc3 (the race day last
// run), and the race viewer's supplied tables raceseed.dta and tvroutes.dta.
#include <algorithm>
#include <limits>

#include "base/errors.h"
#include "base/trap.h"
#include "data/game_files.h"
#include "data/game_store.h"
#include "data/race_book.h"

namespace tv {

namespace {

constexpr const char* kSetupFile = "tvsetup.dta";
constexpr const char* kSeedFile = "raceseed.dta";
constexpr const char* kRouteFile = "tvroutes.dta";
constexpr int kResultLines = 5;
constexpr int kSeedsPerEntry = 15;
constexpr int kSeedEntries = 120;  // one per finishing order of five gates
// Five gates of four characters each: two for the row, two for the column.
constexpr int kRouteRecordSize = 20;

int IntItem(ItemReader& r) {
  // Out-of-range numbers are pinned to the nearest limit instead of wrapping in the cast:
  // 3000000000 becomes 2147483647.
  return static_cast<int>(std::clamp<int64_t>(r.Number(), std::numeric_limits<int>::min(),
                                              std::numeric_limits<int>::max()));
}

std::string N(int v) { return std::to_string(v); }

std::string ResultFile(int race) {
  // The number is checked before it becomes part of a file name, so reading and writing a result
  // both fail here, ahead of any file access.
  if (race < 1 || race > RaceCountConst) Raise(err::kSubscriptOutOfRange, "race " + N(race));
  return "tvresult.rc" + N(race);
}

// A two-character decimal field of a route record, as a number (blanks
// and other text read as 0).
int TwoDigitField(std::string_view f) {
  // Leading blanks are skipped, and the first other non-digit, or a blank after a digit, ends the
  // number: " 7" and "7 " both give 7, "x7" gives 0.
  int v = 0;
  bool digits = false;
  for (char c : f) {
    if (c >= '0' && c <= '9') {
      v = v * 10 + (c - '0');
      digits = true;
    } else if (digits || c != ' ') {
      break;
    }
  }
  return v;
}

}  // namespace

void LoadRaceDaySetup(GameStore& store, RaceBook& book) {
  // Everything is read into locals and reaches `book` only after the lock block has returned, so
  // an error on the way leaves the previous race day, its bytes and its count in place.
  RaceDaySetup s;
  std::string bytes;
  store.WithLock(kSetupFile, LockMode::kShared, [&] {
    bytes = store.files.ReadAll(kSetupFile);
    ItemReader in(bytes);
    // Reset inside the block, so that gates from an earlier pass could not linger if the block
    // were run again.
    s = RaceDaySetup{};
    s.LeaderName = in.Text();
    s.LeaderPurseText = in.Text();
    s.NextRaceDay = IntItem(in);
    s.MonthEndFlag = IntItem(in);
    s.Weather = IntItem(in);
    for (int race = 1; race <= RaceCountConst; ++race) {
      for (int gate = 1; gate <= GateCount; ++gate) {
        // A short file ends this race's gates; the rest stay empty.
        if (in.AtEnd()) break;
        GateEntry& e = s.Gates[static_cast<size_t>(race)][static_cast<size_t>(gate)];
        e.HorseIndex = IntItem(in);
        e.JockeyIndex = IntItem(in);
        e.Odds = IntItem(in);
      }
    }
  });
  book.RaceDay = s;
  // The raw bytes are kept, not a re-encoding, because RaceDayOnFileChanged compares them with the
  // file as it stands.
  book.SetupBytes = std::move(bytes);
  ++book.SetupLoads;
}

bool RaceDayOnFileChanged(GameStore& store, const RaceBook& book) {
  bool changed = false;
  // The comparison is byte for byte: a rewrite with identical contents is no change, while the
  // same values laid out differently count as one.
  store.WithLock(kSetupFile, LockMode::kShared,
                 [&] { changed = store.files.ReadAll(kSetupFile) != book.SetupBytes; });
  return changed;
}

void SaveRaceDaySetup(GameStore& store, RaceBook& book) {
  const RaceDaySetup& s = book.RaceDay;
  // The item order must match LoadRaceDaySetup, which reads by position: five heading items, then
  // three for each gate, race by race.
  std::string out = QuotedItem(s.LeaderName) + "," + QuotedItem(s.LeaderPurseText) + "," +
                    N(s.NextRaceDay) + "," + N(s.MonthEndFlag) + "," + N(s.Weather) + "\r\n";
  for (int race = 1; race <= RaceCountConst; ++race) {
    for (int gate = 1; gate <= GateCount; ++gate) {
      const GateEntry& e = s.Gates[static_cast<size_t>(race)][static_cast<size_t>(gate)];
      // An empty gate is still written, as 0,0,0; leaving it out would shift the later gates into
      // the wrong places.
      out += N(e.HorseIndex) + "," + N(e.JockeyIndex) + "," + N(e.Odds) + "\r\n";
    }
  }
  store.WithLock(kSetupFile, LockMode::kExclusive,
                 [&] { store.files.WriteWhole(kSetupFile, out); });
  // A new race day on file: the one this node now offers.
  book.SetupBytes = std::move(out);
  // Reached only when the write did not throw. With SetupBytes already equal to the file, this
  // node's own save does not look like a change to RaceDayOnFileChanged.
  ++book.SetupLoads;
}

RaceLines ReadRaceResult(GameStore& store, int race) {
  const std::string name = ResultFile(race);
  RaceLines lines{};
  store.WithLock(name, LockMode::kShared, [&] {
    ItemReader in(store.files.ReadAll(name));
    lines = {};
    for (int p = 1; p <= kResultLines; ++p) {
      RaceResultLine& l = lines[static_cast<size_t>(p)];
      l.FinishHorse = IntItem(in);
      l.GateHorse = IntItem(in);
      l.GateScore = IntItem(in);
      l.GateOdds = IntItem(in);
    }
  });
  return lines;
}

void WriteRaceResult(GameStore& store, int race, const RaceLines& lines) {
  const std::string name = ResultFile(race);
  std::string out;
  for (int p = 1; p <= kResultLines; ++p) {
    const RaceResultLine& l = lines[static_cast<size_t>(p)];
    // Same four items in the same order as ReadRaceResult takes them; element 0 is unused and not
    // written.
    out += N(l.FinishHorse) + "," + N(l.GateHorse) + "," + N(l.GateScore) + "," + N(l.GateOdds) +
           "\r\n";
  }
  store.WithLock(name, LockMode::kExclusive, [&] { store.files.WriteWhole(name, out); });
}

FinishSeedEntry FindFinishSeed(GameStore& store, int32_t key) {
  // Supplied with the game and never written: no lock needed.
  FinishSeedEntry found;
  store.WithFile(kSeedFile, [&] {
    ItemReader in(store.files.ReadAll(kSeedFile));
    found = FinishSeedEntry{};
    for (int n = 1; n <= kSeedEntries && !in.AtEnd(); ++n) {
      FinishSeedEntry e;
      e.FinishKey = static_cast<int32_t>(IntItem(in));
      // All the seeds are read even when the key is not the one sought, since that brings the
      // reader to the next entry's key.
      for (int i = 1; i <= kSeedsPerEntry; ++i)
        e.Seeds[static_cast<size_t>(i)] = static_cast<int16_t>(std::clamp<int64_t>(
            in.Number(), std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
      // Stored before the key is tested, so a key found nowhere yields the last entry read, and an
      // empty table the zeroed default. The returned FinishKey shows whether it matched.
      found = e;
      if (e.FinishKey == key) break;
    }
  });
  return found;
}

RouteStepRecord ReadRouteStep(GameStore& store, int n) {
  // Steps count from 1; a lower number would give a negative file offset below. Step 3 starts at
  // byte 40.
  if (n < 1) Raise(err::kSubscriptOutOfRange, "route step " + N(n));
  // Supplied with the game and never written: no lock needed.
  std::string bytes;
  store.WithFile(kRouteFile, [&] {
    bytes = store.files.ReadAt(kRouteFile, static_cast<int64_t>(n - 1) * kRouteRecordSize,
                               kRouteRecordSize);
  });
  // A record past the end reads as blanks, as a record file gives it.
  bytes.resize(kRouteRecordSize, ' ');
  RouteStepRecord r;
  for (int k = 1; k <= GateCount; ++k) {
    // Gate 1 starts at character 0 and gate 5 at 16. The padding to the full record size above
    // keeps each substr within the string, even for a record cut short.
    const size_t at = static_cast<size_t>(4 * (k - 1));
    r.Row[static_cast<size_t>(k)] = TwoDigitField(std::string_view(bytes).substr(at, 2));
    r.Column[static_cast<size_t>(k)] = TwoDigitField(std::string_view(bytes).substr(at + 2, 2));
  }
  return r;
}

}  // namespace tv
