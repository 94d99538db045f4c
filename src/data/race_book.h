// The horses, jockeys and the race day on offer: what the races are run
// from, loaded from the game files.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "data/random.h"
#include "data/records.h"

namespace tv {

struct RaceBook {
  // The bulletins this run could not write (their paths), for the line
  // RACEDAY prints.
  std::vector<std::string> BulletinsNotWritten;
  int HorseCount = 0;
  int RaceCount = RaceCountConst;
  std::vector<HorseRecord> Horses;    // [1..HorseCount]
  std::vector<JockeyRecord> Jockeys;  // [1..JockeyCount]
  std::vector<float> WinRatio;        // [1..HorseCount], after ranking
  std::vector<int> RankTag;           // [1..HorseCount]
  std::array<int, 6> GateColour{0, 4, 2, 6, 1, 5};
  RaceDaySetup RaceDay;
  std::string SetupBytes;  // tvsetup.dta as RaceDay was read from it
  int SetupLoads = 0;      // how often it was read: a new race day shows
  int TodayMMDD = 0;
  int SeedIndex = 1;
  Random Rng;
};

// The one lookup of a horse or jockey by its index in the files. An index
// outside the loaded file (an empty gate, or a file cut shorter than the
// race day's gates) gives a blank record: screens then show blanks. Code
// that must not run on a blank asks Has... first.
bool HasHorse(const RaceBook& book, int index);
const HorseRecord& HorseOf(const RaceBook& book, int index);
bool HasJockey(const RaceBook& book, int index);
const JockeyRecord& JockeyOf(const RaceBook& book, int index);

// Gate `gate` of race `race` (both from 1) on the race day on offer.
inline const GateEntry& GateOf(const RaceBook& book, int race, int gate) {
  return book.RaceDay.Gates[static_cast<size_t>(race)][static_cast<size_t>(gate)];
}
inline GateEntry& GateOf(RaceBook& book, int race, int gate) {
  return book.RaceDay.Gates[static_cast<size_t>(race)][static_cast<size_t>(gate)];
}

}  // namespace tv
