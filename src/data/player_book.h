// The caller's own player record and the standings of every player, as the
// visit last read them from the player file.
#pragma once

#include <string>
#include <vector>

#include "data/records.h"

namespace tv {

struct PlayerBook {
  PlayerRecord Player;  // the caller's record
  // A caller signed in (SignInPlayer); the nightly race day has none. A
  // caller's name may be blank: the record is then the blank-named one.
  bool SignedIn = false;
  int MyRecordNumber = 0;
  int PlayerCount = 0;
  std::vector<StandingEntry> Standings;  // [0..PlayerCount-1], sorted
  int ActiveCount = 0;
  // The sign-in's one read of the player file (whole records), kept until
  // the standings are made from it, once the caller sees the logo.
  std::string SignInRecords;
};

}  // namespace tv
