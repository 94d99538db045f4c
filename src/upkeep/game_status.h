// `trotvane STATUS`: the game's state at a glance, from one shared hold of
// the game lock (the snapshot CHECK reads).
#pragma once

#include <array>
#include <cstdint>

#include "upkeep/game_check.h"
#include "upkeep/tool_result.h"

namespace tv {

// The open bets of one race: how many players stake on it, and how much.
struct RaceBets {
  int count = 0;
  int64_t money = 0;
};
// [1..3] of the player file's records (whole, signed ones).
std::array<RaceBets, RaceCountConst + 1> BetsOnTheBook(std::string_view records);

ToolResult StatusReport(const GameSnapshot& game, int today_mmdd, bool json);

}  // namespace tv
