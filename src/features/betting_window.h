// The betting window's pieces that the tests and other features use.
#pragma once

#include <string>

namespace tv {

struct GameStore;
struct PlayerBook;
struct RaceBook;

// The value of a typed stake (digits only); texts worth more than 5000
// read as 5001, however many digits they hold, so no stake overflows.
int StakeValue(const std::string& digits);

// kRaceDayRun: the race day the bet was offered for has been run meanwhile.
// kPlayerRemoved: the sysop deleted the caller's record during the visit.
enum class BetStore { kStored, kAlreadyBet, kPurseShort, kRaceDayRun, kPlayerRemoved };

// Stores a bet of `stake` on `horse` in race `race` into the caller's
// record as the file holds it now (re-read under the exclusive lock, so a
// race day or month end run by another node meanwhile stays), and updates
// players.Player, MyRecordNumber and PlayerCount from the file. Nothing is
// written when the race day on file is no longer the book's, when the
// sysop deleted the record, when it already holds a bet on the race, or
// when its purse no longer covers the stake.
BetStore StoreBet(GameStore& store, const RaceBook& book, PlayerBook& players, int race, int horse,
                  int stake);

}  // namespace tv
