// One league run (`trotvane LEAGUE`, from cron or the BBS's nightly event):
// the packets in the inbound applied, what is due done, the packets for the
// other boards written to the outbound. Also the key pair and the status.
#pragma once

#include <string>
#include <vector>

#include "league/league_file.h"
#include "league/league_state.h"
#include "raceday/race_rules.h"

namespace tv {

struct CallInfo;
struct GameStore;
struct RaceBook;
struct PlayerBook;

struct LeagueRunReport {
  int applied = 0;
  int duplicates = 0;
  int refused = 0;
  int held = 0;                    // for a race day still to come here: kept for later
  int sent = 0;                    // packets written
  int racedays = 0;                // race days run here
  std::vector<std::string> lines;  // what the sysop is told, one per line
  bool new_fault = false;          // a packet refused this run, or no word
};

LeagueRunReport RunLeague(const CallInfo& call, GameStore& store, RaceBook& book,
                          PlayerBook& players);

// The board's league as the sysop asks after it: the members, the last
// packet from each, the race day on offer and those held, the faults.
std::string LeagueStatusText(GameStore& store);

// Makes this board's key pair: the secret half into tvleague.key (mode
// 0600), the public half returned in hex for the league file. An existing
// key is kept (a second keygen would cut the board off its league).
std::string MakeLeagueKeys(GameStore& store, bool& made);

// The coordinator drops `board` from the league: "left = yes" in its
// section of the league file; the next run tells every board. What stops
// it, in words for the sysop; empty when it is done (or was already).
std::string DropLeagueBoard(GameStore& store, int board);

// The league file and this board's secret key, read; a GameError when
// either is missing or broken.
LeagueFile LoadLeagueFile(GameStore& store);

// A member's word for its callers: "No word from the league since ..."
// when the coordinator has been silent longer than the quiet days; empty
// otherwise (and on a board with no league).
std::string LeagueSilenceText(GameStore& store);

// ---- Payload pieces, shared with the tests.

// A race day on offer without the board's own leader fields.
std::string EncodeCard(const RaceDaySetup& s);
bool DecodeCard(const std::string& text, RaceDaySetup& out);
bool SameCard(const RaceDaySetup& a, const RaceDaySetup& b);
std::string EncodeOutcome(const RaceOutcome& o);
bool DecodeOutcome(const std::string& text, RaceOutcome& out);

}  // namespace tv
