// `trotvane REPAIR`: what CHECK finds that can be mended without guessing.
// A damaged player record is restored from the newest copy that holds it
// whole (the redo slot, then the backup directory the sysop names), or
// with the sysop's word (--drop N) made vacant in its place; a journal of
// a race day already run is set aside. Before a file is changed a copy of
// it is kept beside it, and every change is said and noted in tverror.log.
#pragma once

#include <string>
#include <vector>

#include "data/game_store.h"
#include "upkeep/tool_result.h"

namespace tv {

struct RepairRequest {
  std::string backup_dir;  // a directory holding a backup's tvplayer.dta; empty: none
  std::vector<int> drop;   // records (from 1) to make vacant
};

// Exit status 0 when nothing is left that CHECK would name for REPAIR;
// kExitFindings when a damaged record had no whole copy and no --drop.
ToolResult RepairGame(GameStore& store, const RepairRequest& request);

// The name of the copy of `file` kept before REPAIR changes it: the file's
// name, the date and the time ("tvplayer.dta.20261222-120030"), and a
// number after it when that name is taken.
std::string CopyName(FileSystem& files, const std::string& file, const std::string& date_mm_dd_yyyy,
                     const std::string& time_hh_mm_ss);

}  // namespace tv
