// Record-level operations on the game files. Each operation sets
// LastFileName/RetryCount, takes the game lock for its duration (shared to
// read, exclusive to write; nested inside a held lock it does not take it
// again) and runs under the error trap.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/records.h"

namespace tv {

struct Game;

// ---- Item text.

// Reads items one after another regardless of line ends: separated by
// commas or line ends, leading blanks skipped, quoted texts may hold commas.
// Reading past the last item raises 62.
class ItemReader {
 public:
  explicit ItemReader(std::string data) : data_(std::move(data)) {}
  std::string Text();
  // A number item; text that is not a number reads as 0.
  int64_t Number();
  bool AtEnd();  // only blanks and line ends remain

 private:
  std::string data_;
  size_t pos_ = 0;
};

// Writer side: a text item in double quotes, numbers in plain decimal.
std::string QuotedItem(const std::string& text);

// ---- Player records.

std::string EncodePlayer(const PlayerRecord& r);           // 128 bytes
void AppendEncodedPlayer(std::string& out, const PlayerRecord& r);  // the same, appended
PlayerRecord DecodePlayer(std::string_view bytes);         // 128 bytes
// The 25-character field: cut or blank-filled.
std::string NameField(const std::string& name);
// Trailing blanks removed.
std::string TrimRight(const std::string& s);

// ---- Operations.

void LoadConfig(Game& g);   // steps 10 and 15: nine lines, or the older seven
void SaveConfig(Game& g);
void CountHorses(Game& g);  // HorseCount, sizes the tables
void LoadHorsesAndJockeys(Game& g);
void SaveHorses(Game& g);

void ConvertLegacyPlayerFile(Game& g);
// Finds or appends the caller's record, stakes a broke player, marks the
// record active, writes it; sets Player, MyRecordNumber, PlayerCount.
void SignInPlayer(Game& g, const std::string& caller_name);
PlayerRecord ReadPlayer(Game& g, int n);
void WritePlayer(Game& g, int n, const PlayerRecord& r);
int CountPlayers(Game& g);  // file length / 128, to the nearest whole number
// The whole player file in one read, and replaced whole in one rename
// (race day, month end).
std::vector<PlayerRecord> ReadAllPlayers(Game& g);
void WriteAllPlayers(Game& g, const std::vector<PlayerRecord>& players);

void LoadRaceDaySetup(Game& g);  // into g.RaceDay
void SaveRaceDaySetup(Game& g);  // from g.RaceDay

// Lines [1..5] of tvresult.rc<race>.
std::array<RaceResultLine, 6> ReadRaceResult(Game& g, int race);
void WriteRaceResult(Game& g, int race, const std::array<RaceResultLine, 6>& lines);

// The entry whose key matches; when none does, the last entry read (the
// 120th of a whole file).
FinishSeedEntry FindFinishSeed(Game& g, int32_t key);
RouteStepRecord ReadRouteStep(Game& g, int n);

void BuildStandingsAtSignIn(Game& g);
void BuildStandingsAfterRaceDay(Game& g, const std::vector<PlayerRecord>& players);
// Descending worth, ties in record order (stable).
void SortStandings(std::vector<StandingEntry>& s);

}  // namespace tv
