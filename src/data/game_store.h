// The game directory as the game sees it: its files, the lock they share
// between nodes, the sysop's settings, and the error trap every file
// operation runs under.
#pragma once

#include <functional>
#include <string>

#include "base/trap.h"
#include "data/game_lock.h"
#include "data/records.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace tv {

struct GameStore {
  FileSystem& files;
  Clock& clock;  // the dates written into the files
  Trap& trap;
  GameConfig Config;  // tvconfig.dta
  GameLock lock{files};

  // One operation on the game file `name`, holding the game lock in `mode`
  // for each try: the file named for the log, its retries counted from 0,
  // and `op` run under the error trap, which tries it again while another
  // node holds the lock (or the file).
  void WithLock(const std::string& name, LockMode mode, const std::function<void()>& op);
  // The same without the game lock, for what no other node rewrites: the
  // drop file, the screens, the paths the sysop names.
  void WithFile(const std::string& name, const std::function<void()>& op);

  // The whole of the small file `name`, empty when there is none: read
  // under the shared game lock, or (Unlocked) as WithFile reads.
  std::string ReadShared(const std::string& name);
  std::string ReadUnlocked(const std::string& name);
};

}  // namespace tv
