// The game's records, field by field as the files hold them. Arrays that the
// game counts from 1 (races, gates, bet elements) are sized one larger and
// leave element 0 unused, so index n is the game's element n.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "base/formats.h"
#include "base/text.h"

namespace tv {

struct GameConfig {
  std::string BBSName;
  std::string SysopFirstName;
  std::string SysopLastName;
  std::string AnsiBulletinPath;
  std::string AvatarBulletinPath;
  std::string AsciiBulletinPath;
  std::string PortConfigDir;
  std::string Reserved;
  std::string DaysBetweenRaces = "1";
  int Days() const { return static_cast<int>(LeadingNumber(DaysBetweenRaces)); }
};

struct HorseRecord {
  std::string Name;
  int16_t Speed = 50;
  int16_t WeatherPreference = 0;
  int16_t Wins = 0;
  int16_t Races = 0;
};

struct JockeyRecord {
  std::string Name;
  int16_t Skill = 0;
};

struct PlayerRecord {
  std::array<uint8_t, 2> Signature{240, 253};
  std::string Name = std::string(NameWidth, ' ');  // always 25 bytes
  int32_t Purse = 500;
  std::array<int16_t, 6> BetAmount{};  // [1..3] races, [4..5] reserved
  std::array<int16_t, 6> BetHorse{};   // horse index, not gate
  std::array<int16_t, 6> LastBetAmount{};
  std::array<int16_t, 6> LastBetHorse{};
  uint8_t ActiveFlag = 0;
  std::string Reserved = std::string(56, ' ');
};

struct GateEntry {
  int HorseIndex = 0;
  int JockeyIndex = 0;
  int Odds = 0;
};

struct RaceDaySetup {
  std::string LeaderName;
  std::string LeaderPurseText;
  int NextRaceDay = 0;   // 100 x month + day
  int MonthEndFlag = 0;  // 0 same month, 2 later month, 1 January next year
  int Weather = 0;       // -1 rain, 0 light drizzle, 1 sunny
  // Gates[race][gate], both from 1.
  std::array<std::array<GateEntry, GateCount + 1>, RaceCountConst + 1> Gates{};
};

struct RaceResultLine {
  int FinishHorse = 0;  // horse index that finished in this place
  int GateHorse = 0;    // horse index in this gate
  int GateScore = 0;
  int GateOdds = 0;
};

// A run race as its result file holds it: [place].FinishHorse, and the
// horse, score and odds of [gate].
using RaceLines = std::array<RaceResultLine, GateCount + 1>;

struct FinishSeedEntry {
  int32_t FinishKey = 0;
  std::array<int16_t, 16> Seeds{};  // [1..15]
};

struct RouteStepRecord {
  std::array<int, GateCount + 1> Row{};  // [lane 1..5]
  std::array<int, GateCount + 1> Column{};
};

struct StandingEntry {
  std::string Name;  // the 25-character Name field (empty for unlisted)
  int32_t Worth = 0;
};

}  // namespace tv
