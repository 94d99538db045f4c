// The caller's own player record and the standings of every player, as the
// visit last read them from the player file.
#pragma once

#include <string>
#include <vector>

#include "data/records.h"

namespace tv {

// The most players the file holds: 16,777,215 records, a player file of
// 2 GiB. A new caller past it is turned away (PlayerBook::GameFull, and a
// note in the log); every player already in it plays on.
inline constexpr int kPlayerLimit = 16'777'215;

// What the standings are to be made from when a screen shows them: the
// table as it stands, or the player file as start-up or a race day of this
// visit reads it (made then, not while the caller waits for the menu).
enum class StandingsSource { kTable, kAtSignIn, kAfterRaceDay };

struct PlayerBook {
  PlayerRecord Player;  // the caller's record
  // A caller signed in (SignInPlayer); the nightly race day has none. A
  // caller's name may be blank: the record is then the blank-named one.
  bool SignedIn = false;
  // A new caller the player file has no room for (kPlayerLimit): not
  // signed in, and to be told so.
  bool GameFull = false;
  // Signed in, but the record not yet written: another node kept the lock
  // (GameLock::before_next_write writes it; FinishSignIn at the latest).
  bool SignInWaiting = false;
  int PlayerLimit = kPlayerLimit;  // smaller in tests
  // The sysop deleted the caller's record during the visit: no bet is
  // taken any more (a new record would pay the caller twice).
  bool Removed = false;
  int MyRecordNumber = 0;
  int PlayerCount = 0;
  std::vector<StandingEntry> Standings;  // [0..PlayerCount-1], sorted
  int ActiveCount = 0;
  StandingsSource StandingsDue = StandingsSource::kTable;
};

}  // namespace tv
