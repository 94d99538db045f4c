// The game directory as the game sees it: its files, the lock they share
// between nodes, the sysop's settings, and the error trap every file
// operation runs under.
#pragma once

#include "base/trap.h"
#include "data/records.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace tv {

struct GameStore {
  FileSystem& files;
  Clock& clock;  // the dates written into the files
  Trap& trap;
  GameConfig Config;  // tvconfig.dta
};

}  // namespace tv
