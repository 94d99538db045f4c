/*
 * Checks 1-based horse and jockey indexes against the loaded vectors, turning away 0 and negatives
 * before the cast to size_t. A failed lookup returns a static blank, so the reference outlives the
 * call.
 */
#include "data/race_book.h"

namespace tv {

bool HasHorse(const RaceBook& book, int index) {
  return index >= 1 && static_cast<size_t>(index) < book.Horses.size();
}

const HorseRecord& HorseOf(const RaceBook& book, int index) {
  static const HorseRecord kNone{"", 0, 0, 0, 0};
  return HasHorse(book, index) ? book.Horses[static_cast<size_t>(index)] : kNone;
}

bool HasJockey(const RaceBook& book, int index) {
  return index >= 1 && static_cast<size_t>(index) < book.Jockeys.size();
}

const JockeyRecord& JockeyOf(const RaceBook& book, int index) {
  static const JockeyRecord kNone{"", 0};
  return HasJockey(book, index) ? book.Jockeys[static_cast<size_t>(index)] : kNone;
}

}  // namespace tv
