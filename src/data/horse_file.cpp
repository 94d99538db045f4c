// tvhorses.dta and tvjocks.dta: one item-text record per line, the line
// number being the horse's or jockey's index.
#include <algorithm>
#include <limits>

#include "base/errors.h"
#include "base/trap.h"
#include "data/game_files.h"
#include "data/game_store.h"
#include "data/race_book.h"
#include "data/text_file.h"

namespace tv {

namespace {

constexpr const char* kHorseFile = "tvhorses.dta";
constexpr const char* kJockeyFile = "tvjocks.dta";

// Clamps instead of wrapping: an item of 40000 is read as 32767.
int16_t Int16Item(ItemReader& r) {
  return static_cast<int16_t>(std::clamp<int64_t>(r.Number(), std::numeric_limits<int16_t>::min(),
                                                  std::numeric_limits<int16_t>::max()));
}

// Records are indexed from 1, so each table has one element more than its count: 12 horses need 13
// elements, with index 0 left over.
void SizeTables(RaceBook& book) {
  const size_t n = static_cast<size_t>(book.HorseCount) + 1;
  book.Horses.resize(n);
  book.WinRatio.resize(n);
  book.RankTag.resize(n);
  book.Jockeys.resize(JockeyCount + 1);
}

}  // namespace

// Sets HorseCount from the number of lines; LoadHorsesAndJockeys relies on that count for how many
// records to read.
void CountHorses(GameStore& store, RaceBook& book) {
  int count = 0;
  store.WithLock(kHorseFile, LockMode::kShared, [&] {
    count = static_cast<int>(SplitLines(store.files.ReadAll(kHorseFile)).size());
  });
  book.HorseCount = count;
  SizeTables(book);
}

void LoadHorsesAndJockeys(GameStore& store, RaceBook& book) {
  SizeTables(book);
  store.WithLock(kHorseFile, LockMode::kShared, [&] {
    // Each try starts a new reader at the first item and overwrites the records from 1 on. Items
    // are taken in sequence across line ends, so a file with too few of them raises kInputPastEnd.
    ItemReader in(store.files.ReadAll(kHorseFile));
    for (int i = 1; i <= book.HorseCount; ++i) {
      HorseRecord& h = book.Horses[static_cast<size_t>(i)];
      h.Name = in.Text();
      h.Speed = Int16Item(in);
      h.WeatherPreference = Int16Item(in);
      h.Wins = Int16Item(in);
      h.Races = Int16Item(in);
    }
  });
  // Supplied with the game and never written: no lock needed.
  store.WithFile(kJockeyFile, [&] {
    ItemReader in(store.files.ReadAll(kJockeyFile));
    for (int i = 1; i <= JockeyCount; ++i) {
      JockeyRecord& j = book.Jockeys[static_cast<size_t>(i)];
      j.Name = in.Text();
      j.Skill = Int16Item(in);
    }
  });
}

void SaveHorses(GameStore& store, RaceBook& book) {
  std::string out;
  // The second test keeps the index inside the table if HorseCount exceeds what it was sized for.
  for (int i = 1; i <= book.HorseCount && static_cast<size_t>(i) < book.Horses.size(); ++i) {
    const HorseRecord& h = book.Horses[static_cast<size_t>(i)];
    // A horse Comet with 70, 2, 3 and 9 becomes "Comet",70,2,3,9, the order in which
    // LoadHorsesAndJockeys reads the items.
    out += QuotedItem(h.Name) + "," + std::to_string(h.Speed) + "," +
           std::to_string(h.WeatherPreference) + "," + std::to_string(h.Wins) + "," +
           std::to_string(h.Races) + "\r\n";
  }
  // The text is complete before the lock is taken, so the exclusive hold covers just the write and
  // a retry writes the same text.
  store.WithLock(kHorseFile, LockMode::kExclusive,
                 [&] { store.files.WriteWhole(kHorseFile, out); });
}

}  // namespace tv
