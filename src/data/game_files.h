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

#include "base/text.h"
#include "data/records.h"

namespace tv {

struct GameStore;
struct RaceBook;
struct PlayerBook;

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

// ---- Operations.

void LoadConfig(GameStore& store);   // steps 10 and 15: nine lines, or the older seven
void SaveConfig(GameStore& store);
void CountHorses(GameStore& store, RaceBook& book);  // HorseCount, sizes the tables
void LoadHorsesAndJockeys(GameStore& store, RaceBook& book);
void SaveHorses(GameStore& store, RaceBook& book);

void ConvertLegacyPlayerFile(GameStore& store);
// Finds or appends the caller's record, stakes a broke player, marks the
// record active, writes it; sets Player, MyRecordNumber, PlayerCount.
void SignInPlayer(GameStore& store, PlayerBook& players, const std::string& caller_name);
PlayerRecord ReadPlayer(GameStore& store, int n);
// The caller's record (players.Player.Name) as the file holds it now, for
// use under a lock the caller holds: at MyRecordNumber, or found by name
// when a month end run by another node moved it. Sets MyRecordNumber and
// PlayerCount; false when the file no longer holds the caller.
bool LocateCaller(GameStore& store, PlayerBook& players, PlayerRecord& rec);
// players.Player as the file holds it now (under the shared lock): what
// every screen of the caller's purse and wagers shows, since another node
// may have run a race day or a month end meanwhile.
void RefreshPlayer(GameStore& store, PlayerBook& players);
void WritePlayer(GameStore& store, int n, const PlayerRecord& r);
int CountPlayers(GameStore& store);  // file length / 128, to the nearest whole number
// The whole player file in one read, and replaced whole in one rename
// (race day, month end).
std::vector<PlayerRecord> ReadAllPlayers(GameStore& store);
void WriteAllPlayers(GameStore& store, const std::vector<PlayerRecord>& records);

void LoadRaceDaySetup(GameStore& store, RaceBook& book);  // into book.RaceDay
void SaveRaceDaySetup(GameStore& store, RaceBook& book);
// True when tvsetup.dta is no longer the one the book was read from: another
// node (or the nightly event) ran the race day meanwhile.
bool RaceDayOnFileChanged(GameStore& store, const RaceBook& book);  // from book.RaceDay

// Lines [1..5] of tvresult.rc<race>.
std::array<RaceResultLine, 6> ReadRaceResult(GameStore& store, int race);
void WriteRaceResult(GameStore& store, int race, const std::array<RaceResultLine, 6>& lines);

// The entry whose key matches; when none does, the last entry read (the
// 120th of a whole file).
FinishSeedEntry FindFinishSeed(GameStore& store, int32_t key);
RouteStepRecord ReadRouteStep(GameStore& store, int n);

void BuildStandingsAtSignIn(GameStore& store, PlayerBook& players);
void BuildStandingsAfterRaceDay(PlayerBook& players, const std::vector<PlayerRecord>& records);
// Descending worth, ties in record order (stable).
void SortStandings(std::vector<StandingEntry>& s);

}  // namespace tv
