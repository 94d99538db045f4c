// The race day's journal (tvrace.jnl): everything a race day decided,
// written whole before it writes any game file, so that a run cut short is
// finished with the same decisions (run_race_day.cpp says how).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/game_files.h"
#include "data/records.h"
#include "platform/files.h"
#include "raceday/race_rules.h"

namespace tv {

struct GameStore;

struct RaceDayJournal {
  std::string setup_bytes;  // tvsetup.dta as it was when the race day ran
  int month_end_flag = 0;   // of the race day run
  RaceOutcome outcome;
  std::vector<std::pair<int, int>> horse_counts;  // [index-1] = (wins, races)
  std::string leader_name;
  std::string leader_purse;
  std::string date;  // the month-end listing's
  bool players_existed = false;
  FileIdentity players;  // the player file the race day pays
  // LastBetPrint of its records before the payouts, and of the records the
  // race day writes: which of the two the file is at a replay.
  int64_t count_before = 0, count_after = 0;
  uint64_t print_before = 0, print_after = 0;
  // How the two were taken; a journal of an earlier version, without the
  // field, has them byte by byte.
  PrintKind print_kind = PrintKind::kBytes;
  RaceDaySetup next;                                           // the next race day, drawn
  std::vector<std::pair<std::string, std::string>> bulletins;  // path, text
};

// The journal's bytes: a first line naming the format, then tagged,
// length-prefixed fields.
std::string EncodeJournal(const RaceDayJournal& j);
// Nothing when the text is not a whole journal (it never is a partial one:
// it is written whole, but a sysop may have touched it).
std::optional<RaceDayJournal> DecodeJournal(const std::string& data);

// The journal of the race day in `setup_bytes` (the tvsetup.dta being
// run) for a horse file of `horse_count` horses; nothing when there is
// none, or it is stale (another race day's) or damaged.
std::optional<RaceDayJournal> ReadJournal(GameStore& store, const std::string& setup_bytes,
                                          size_t horse_count);
void WriteJournal(GameStore& store, const RaceDayJournal& j);
// The race day is run: its journal goes.
void RemoveJournal(GameStore& store);

}  // namespace tv
