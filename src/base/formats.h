// The numbers of the game's file formats and fixed fields: record sizes,
// field widths and the counts the files are laid out by.
#pragma once

#include <cstddef>

namespace tv {

inline constexpr int RaceCountConst = 3;  // races on a race day
inline constexpr int GateCount = 5;       // horses in a race
inline constexpr int JockeyCount = 10 * RaceCountConst;
inline constexpr int PlayerRecordSize = 128;
inline constexpr int LegacyRecordSize = 53;  // the older player layout
inline constexpr int NameWidth = 25;         // a player's or caller's name
inline constexpr size_t kFirstNameWidth = 15;
inline constexpr size_t kRateWidth = 6;  // the connect rate ("LOCAL ", "38400 ")
// A race day needs a different horse in every gate of every race.
inline constexpr int kMinimumHorses = RaceCountConst * GateCount;
// A player below kStakeBelow dollars is staked to kStake.
inline constexpr int kStakeBelow = 50;
inline constexpr int kStake = 500;

}  // namespace tv
