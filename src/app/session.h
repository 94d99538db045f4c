// One visit: the parts it is made of, tied together. Only app/ sees the
// whole; every routine below takes the parts it uses.
#pragma once

#include "app/main_menu.h"
#include "app/run_mode.h"
#include "base/trap.h"
#include "data/game_store.h"
#include "data/player_book.h"
#include "data/race_book.h"
#include "door/call_info.h"
#include "door/caller_line.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/entropy.h"
#include "platform/files.h"

namespace tv {

struct Platform {
  Clock& clock;
  Console& console;
  FileSystem& files;
};

struct Session;

// The error trap of a visit: the retries of a lock another node holds, and
// the fatal path (app/error_trap.cpp).
class VisitTrap final : public Trap {
 public:
  explicit VisitTrap(Session& s) : s_(s) {}
  void Run(const std::function<void()>& op) override;
  bool InTrap = false;

 private:
  Session& s_;
};

struct Session {
  explicit Session(Platform p)
      : console(p.console),
        trap(*this),
        line(p.clock, p.console, trap.marks),
        store{p.files, p.clock, trap, {}} {
    // A caller kept waiting for another node hears why; a race day run by
    // cron and the sysop's commands have nobody to tell, and their output
    // stays plain lines.
    store.lock.on_long_wait = [this] {
      if (!mode.Unattended()) ShowBusyElsewhere(line);
    };
  }
  ~Session() { store.lock.on_long_wait = nullptr; }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Console& console;
  VisitTrap trap;
  RunMode mode;
  CallInfo call;
  CallerLine line;
  GameStore store;
  RaceBook book;
  PlayerBook players;
  int FirstMenuVisit = 0;
  // The process's exit status; only a run for the sysop sets it (a BBS
  // reads a door's non-zero status as the door failing).
  int ExitStatus = 0;
  int ShownRaceDay = 0;  // the book's SetupLoads the main screen shows
  // The node's clock is one the game's dates refuse: the caller looks, and
  // nothing is written (no sign-in, no bet, no race day).
  bool ReadOnly = false;
  // Where the race draws' seed comes from (tests fix it).
  uint32_t (*seed_source)() = EntropySeed;
  // The routines the main menu draws with and dispatches to (tests swap in
  // stand-ins).
  const MenuRoutines* menu = &kGameMenuRoutines;
};

}  // namespace tv
