// Session directories for the crash and soak runs of the real program: the
// supplied files, a configuration, a due or later race day, players with
// bets, and the checks on what a run leaves.
#pragma once

#include <string>
#include <vector>

#include "data/records.h"
#include "support/e2e.h"
#include "support/fault_files.h"

namespace tv::test {

// Supplied files, tvconfig.dta (one day between race days), doorctrl.ini
// for the BBS's own connection, and a race day on `mmdd` where race r
// gate p runs horse 5(r-1)+p at odds 2+p.
void PrepareGameDir(const GameDir& dir, int mmdd, int month_end_flag);

std::string PlayerFileOf(const std::vector<PlayerRecord>& players);
std::vector<PlayerRecord> PlayersOf(const std::string& data);

// The game files the checks read, as they are in `dir`.
FileMap ReadGameFiles(const GameDir& dir);

// The result lines [1..5] of race r: finish horse, gate horse, score, odds.
std::vector<std::vector<int>> ResultRows(const std::string& text);

// The purse a record should hold after the race day whose results are in
// `files`, its bets paid once.
int32_t PaidPurse(const FileMap& files, const PlayerRecord& before);

}  // namespace tv::test
