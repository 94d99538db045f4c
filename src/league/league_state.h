// What this board's league has done: the serial of its last packet sent,
// the league race day on offer, the last packet applied from each sender
// and kind (so an older one or a replay is refused), when each board was
// last heard from, and the faults met. Kept in league/state, rewritten
// whole after each packet applied.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "league/league_file.h"
#include "league/league_packet.h"

namespace tv {

struct GameStore;

struct AppliedMark {
  int64_t serial = 0;
  std::string digest;  // SHA-256 of the packet's bytes, hex
};

// The member list last sent to a board: its packet's serial and the list's
// digest ("left" once the board was told it has left).
struct ListSent {
  int64_t serial = 0;
  std::string digest;
};

struct LeagueState {
  int64_t serial = 0;  // the last serial this board used
  int raceday = 0;     // the league's race day on offer here; 0: none yet
  int64_t faults = 0;  // packets refused, ever
  std::map<std::pair<int, int>, AppliedMark> applied;  // (from, kind)
  std::map<int, std::string> heard;                    // board, MM-DD-YYYY
  std::map<int, int> card_sent;                        // coordinator: board, raceday
  std::map<int, ListSent> list_sent;                   // coordinator: board, the list
  int asked_day = -1;    // member: the race day last asked for (0: the card)
  std::string asked_on;  // and when, MM-DD-YYYY
  // Member: the race day whose results are applied and whose standings
  // are not staged yet (0: none). Kept with the mark of the result, so a
  // run cut short before they go sends them on the next run.
  int standings_due = 0;
};

std::string EncodeState(const LeagueState& s);
LeagueState DecodeState(const std::string& text);
LeagueState LoadLeagueState(GameStore& store);
void SaveLeagueState(GameStore& store, const LeagueState& s);

// What a packet's bytes are to this board.
enum class Verdict { kNew, kDuplicate, kRefused };
struct PacketCheck {
  Verdict verdict = Verdict::kRefused;
  std::string reason;  // why it was refused
  std::optional<Packet> packet;
  std::string digest;  // hex SHA-256 of the bytes
  int left_board = 0;  // refused as from a board that has left: its number
};
// Every check before a packet is applied: its format and version, the
// league, a known sender whose key signed it, a kind that sender may send,
// this board as its receiver, and a serial above the last applied from
// that sender and kind (the same packet again is a duplicate).
PacketCheck CheckPacket(const LeagueFile& league, const LeagueState& state, std::string_view bytes);

// Days from 01-01-1970 of a MM-DD-YYYY date (-1 when it is none).
int64_t DayIndex(const std::string& date);

}  // namespace tv
