// `trotvane CHECK`: every game file read as the game reads it, under one
// shared hold of the game lock, and checked against its format. Each
// finding names the file, the record or line, what is wrong and what to do.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "data/game_store.h"
#include "data/race_book.h"
#include "data/race_dates.h"
#include "data/records.h"
#include "data/redo_slot.h"
#include "league/league_file.h"
#include "league/league_state.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "upkeep/tool_result.h"

namespace tv {

struct Finding {
  std::string file;
  int record = 0;  // the record or line (from 1); 0: the file as a whole
  std::string what;
  std::string todo;
};

// The game files as one shared hold of the lock saw them.
struct GameSnapshot {
  bool config_read = false;
  GameConfig config;
  bool horses_read = false;
  bool jockeys_read = false;
  bool setup_read = false;
  RaceBook book;  // horses, jockeys and the race day on offer, as read
  std::array<std::optional<RaceLines>, RaceCountConst + 1> results;  // [1..3]
  bool players_exist = false;
  std::string players_raw;               // tvplayer.dta as it is on the disk
  std::string players;                   // the same with a whole redo slot laid over
  std::optional<PendingRecord> pending;  // that slot, when it holds a record the file has not
  bool journal_exists = false;
  bool journal_to_finish = false;  // the journal of the race day on offer
  std::string final_listing_date;  // of tvfinal.txt, or empty
  RaceDates dates;                 // tvdates.dta: none recorded, empty
  std::string today;               // the clock's date at the reading, MM-DD-YYYY
  // The league's file and state, when the game is a league board's; why
  // they would not load, when they would not.
  bool in_league = false;
  std::optional<LeagueFile> league;
  LeagueState league_state;
  std::string league_fault;
  std::vector<Finding> findings;
};

// Reads and checks every game file under one shared hold of the lock. Only
// the lock raises (70 when another node holds it too long, and whatever
// taking it meets); a file that does not load is a finding.
GameSnapshot ReadAndCheckGame(FileSystem& files, Clock& clock);
// The same under `store`'s trap, which waits out another node's lock as a
// node does.
GameSnapshot ReadAndCheckGame(GameStore& store);

// What is wrong with one player record (its 128 bytes), for a game of
// `horse_count` horses: empty when it is whole.
std::vector<std::string> RecordFaults(std::string_view rec, int horse_count);

// The one line of a finding: "FILE record N: WHAT; TODO".
std::string FindingLine(const Finding& f);

// CHECK's output and status: a line a finding, or "All game files are
// whole." and 0; with `json`, one JSON object.
ToolResult CheckReport(const GameSnapshot& game, bool json);

}  // namespace tv
