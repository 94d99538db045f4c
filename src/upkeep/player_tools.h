// `trotvane PLAYERS`: the sysop's look at the players and the changes to
// one player. Each change is one record written in place through the redo
// slot under the exclusive game lock, as a sign-in writes one: a crash
// leaves the old record or the new one, never half of it. Names are given
// and shown in UTF-8; the file holds them in code page 437.
#pragma once

#include <string>

#include "data/game_store.h"
#include "upkeep/tool_result.h"

namespace tv {

// Every named player: record, name, purse, open bets, active this month.
ToolResult ListPlayers(GameStore& store, bool json);
// The players whose names hold `part` (letter case ignored).
ToolResult FindPlayers(GameStore& store, const std::string& part, bool json);
// One player, every field.
ToolResult ShowPlayer(GameStore& store, const std::string& name, bool json);

// The record keeps its place, purse and bets; only the name changes. A
// name another record holds, or one longer than the name field, is refused.
ToolResult RenamePlayer(GameStore& store, const std::string& from, const std::string& to);
// The record is made vacant (no name, no purse, no bets) in its place, so
// no other record moves under a caller who is in the game; the next month
// end drops it.
ToolResult DeletePlayer(GameStore& store, const std::string& name);
// A purse of `amount` dollars (0 to 2,147,483,647).
ToolResult SetPurse(GameStore& store, const std::string& name, const std::string& amount);

}  // namespace tv
