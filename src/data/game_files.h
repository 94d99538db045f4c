// Record-level operations on the game files. Each operation sets
// LastFileName/RetryCount, takes the game lock for its duration (shared to
// read, exclusive to write; nested inside a held lock it does not take it
// again) and runs under the error trap.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "base/text.h"
#include "data/records.h"
#include "platform/files.h"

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

// The player file, named once: its reads, its writes and the locks that
// guard them.
inline constexpr const char* kPlayerFile = "tvplayer.dta";
// Its redo slot (data/redo_slot.h): the last record written in place.
inline constexpr const char* kPlayerRedoFile = "tvplayer.rdo";

std::string EncodePlayer(const PlayerRecord& r);                          // 128 bytes
void AppendEncodedPlayer(std::string& out, const PlayerRecord& r);        // the same, appended
void EncodePlayerAt(std::string& out, size_t at, const PlayerRecord& r);  // over bytes at..at+127
PlayerRecord DecodePlayer(std::string_view bytes);                        // 128 bytes
// The same into `r`, whose texts are reused (no allocation per record).
void DecodePlayerInto(std::string_view bytes, PlayerRecord& r);
// The purse and the bet fields alone, read from and written over a
// record's 128 bytes (what a race day pays; the rest stays as it is).
void DecodeMoneyInto(std::string_view bytes, PlayerRecord& r);
void EncodeMoneyAt(std::string& out, size_t at, const PlayerRecord& r);
// All but the texts (the name and the reserved bytes): the signature, the
// purse and bet fields and the active flag (what a month end resets).
void EncodeNumbersAt(std::string& out, size_t at, const PlayerRecord& r);
// The record (from 1) of whole 128-byte records whose name field, blanks
// cut, is `name`: the first such; 0 when none is.
int FindName(std::string_view records, const std::string& name);
// Fields read straight from a record's 128 bytes.
std::string_view RecordName(std::string_view rec);  // the 25-character field
int32_t RecordPurse(std::string_view rec);
bool RecordActive(std::string_view rec);  // the active flag is 1
// Any bet or last bet of races 1 to 3 (a race day leaves the others as
// they are).
bool HasBetFields(std::string_view rec);
// A stake on the last race day (a month end keeps that player).
bool BetOnLastRaceDay(std::string_view rec);
// A fingerprint of what no record write changes (the names and the last
// bets) in the first `count` records, or those of them `counted` takes: a
// race day's payouts change it, a sign-in or a bet never does.
uint64_t LastBetPrint(std::string_view records, size_t count,
                      const std::function<bool(std::string_view)>& counted = {});
// How a fingerprint of the names and last bets is taken: byte by byte
// (FNV-1a, as LastBetPrint and the journals of earlier versions have it),
// or eight bytes at a time (what a race day journals now: its pass takes
// two fingerprints of every record, and bytes one by one cost more than
// the payouts).
enum class PrintKind { kBytes = 1, kWords = 2 };
// The fingerprint taken record by record, for a pass that sees each record
// once.
class LastBetFingerprint {
 public:
  explicit LastBetFingerprint(PrintKind kind = PrintKind::kBytes);
  void Add(std::string_view rec);
  uint64_t Value() const;

 private:
  PrintKind kind_;
  uint64_t hash_;
  uint64_t records_ = 0;
};
// The name a record had before the sysop renamed it or made it vacant,
// kept in the first 25 bytes of its reserved field (blanks otherwise): a
// caller in the game under the old name still knows the record as theirs,
// after a race day or a month end rewrote the file too.
std::string_view RecordFormerName(std::string_view rec);
void KeepFormerName(PlayerRecord& r, const std::string& name_field);
// The 25-character field: cut or blank-filled.
std::string NameField(const std::string& name);
// The name field that holds `name` exactly; "" (which no field equals)
// when the name is longer than a field.
std::string ExactNameField(const std::string& name);

// ---- Operations.

void LoadConfig(GameStore& store);  // steps 10 and 15: nine lines, or the older seven
// tvconfig.dta read without the game lock, for opening the caller's line
// while another process holds the lock: false, and Config as it was, unless
// the file reads and has nine lines or more. Never fatal: the locked read
// follows, and it is the one the game goes by.
bool LoadConfigUnlocked(GameStore& store);
void SaveConfig(GameStore& store);
void CountHorses(GameStore& store, RaceBook& book);  // HorseCount, sizes the tables
void LoadHorsesAndJockeys(GameStore& store, RaceBook& book);
void SaveHorses(GameStore& store, RaceBook& book);

void ConvertLegacyPlayerFile(GameStore& store);

// Finds or appends the caller's record, stakes a broke player, marks the
// record active, writes it (that record alone); sets Player,
// MyRecordNumber, PlayerCount. The file is searched in chunks under the
// shared lock; the exclusive one is held only to check what changed since
// and write; when another node keeps it through a whole wait (a backup
// holding the lock shared), the caller plays on and the write waits for
// this process's next write (players.SignInWaiting). The standings are left
// to be made when a screen shows them. A new caller past
// players.PlayerLimit is turned away (GameFull).
void SignInPlayer(GameStore& store, PlayerBook& players, const std::string& caller_name);
// The caller's record found and read, nothing written, for a visit that
// may only look (a node whose clock the game does not take): no stake for
// a broke player, and a caller the file does not hold looks on as a new
// player would begin, with nothing stored.
void LookUpPlayer(GameStore& store, PlayerBook& players, const std::string& caller_name);
// The write of a sign-in that another node's lock put off, now, waiting for
// the lock as any write does; nothing when none is waiting.
void FinishSignIn(GameStore& store, const PlayerBook& players);
PlayerRecord ReadPlayer(GameStore& store, int n);
// Where the caller's record went: still there (under a new name if the
// sysop renamed it), made vacant by the sysop, or gone from the file (a
// month end run elsewhere dropped it).
enum class CallerOnFile { kFound, kRemoved, kGone };
// The caller's record (players.Player.Name) as the file holds it now, for
// use under a lock the caller holds: at MyRecordNumber, or found by name
// when a month end run by another node moved it; a record that had the
// caller's name before the sysop renamed or deleted it is the caller's.
// Sets MyRecordNumber and PlayerCount.
CallerOnFile LocateCaller(GameStore& store, PlayerBook& players, PlayerRecord& rec);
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

// The player file as a race day or a month end works on it, read once
// under the exclusive lock: any record the redo slot still holds gone in
// first, whole records only, and which file it was (a race day that
// stopped part-way tells by it whether its players were written).
struct PlayerImage {
  std::string data;  // whole 128-byte records
  bool exists = false;
  FileIdentity id;
  int count() const { return static_cast<int>(data.size() / PlayerRecordSize); }
  std::string_view record(int n) const {  // from 1
    return std::string_view(data).substr(static_cast<size_t>(n - 1) * PlayerRecordSize,
                                         PlayerRecordSize);
  }
};
PlayerImage ReadPlayerImage(GameStore& store);
// Replaces the player file whole with the image's records (one temporary
// file, one fsync, one rename, one directory sync) and removes the redo
// slot. Call under the exclusive lock, with the image read under it.
void WritePlayerImage(GameStore& store, const PlayerImage& image);
// The same inside an operation that holds the exclusive lock and runs
// under the error trap already.
void ReplacePlayerFile(GameStore& store, std::string_view data);

// ---- The player file in chunks: a race day or a month end goes through
// it with memory that does not grow with the players.

// The most records one chunk holds (1 MiB).
inline constexpr int64_t kPlayerChunkRecords = 8192;
// The player file as a pass finds it: whether there is one, which file it
// is (a race day that stopped part-way tells by it whether its players
// were written), and its records, a partial last one counted as the game
// reads it.
struct PlayerFileState {
  bool exists = false;
  FileIdentity id;
  int64_t count = 0;
};
// Inside an operation on the player file (store.WithLock): as it is now.
PlayerFileState PlayerFileNow(GameStore& store);
// The same under the exclusive lock, any record the redo slot still holds
// gone in first.
PlayerFileState SettlePlayerFile(GameStore& store);
// The records of `state` in order, in chunks of at most
// kPlayerChunkRecords: fn(chunk, first) gets whole records (a partial last
// one filled out with zero bytes), which it may change, and the number
// (from 1) of the first; true from fn stops the pass. A whole redo slot is
// laid over. Inside an operation on the player file holding its lock.
void ForEachPlayerChunk(GameStore& store, const PlayerFileState& state,
                        const std::function<bool(std::string& chunk, int64_t first)>& fn);
// The player file's replacement written in chunks of whole records, as
// they are made (one temporary file, one fsync, one rename, one directory
// sync at the Commit). Inside an operation on the player file holding the
// exclusive lock, with the records read under it. Let go without a Commit,
// the file stays as it was.
class PlayerFileRewrite {
 public:
  explicit PlayerFileRewrite(GameStore& store);
  void Write(std::string_view records);
  // The new file in place; the redo slot, which named the old one, gone.
  void Commit();

 private:
  GameStore& store_;
  std::unique_ptr<WholeFileWriter> out_;
};

void LoadRaceDaySetup(GameStore& store, RaceBook& book);  // into book.RaceDay
void SaveRaceDaySetup(GameStore& store, RaceBook& book);
// True when tvsetup.dta is no longer the one the book was read from: another
// node (or the nightly event) ran the race day meanwhile.
bool RaceDayOnFileChanged(GameStore& store, const RaceBook& book);  // from book.RaceDay

// Lines [1..5] of tvresult.rc<race>.
RaceLines ReadRaceResult(GameStore& store, int race);
void WriteRaceResult(GameStore& store, int race, const RaceLines& lines);

// The entry whose key matches; when none does, the last entry read (the
// 120th of a whole file).
FinishSeedEntry FindFinishSeed(GameStore& store, int32_t key);
RouteStepRecord ReadRouteStep(GameStore& store, int n);

// The standings of active players by purse and open bets (the others are
// blank entries worth 0), from a read of the file, or from whole records
// already read (the sign-in's).
void BuildStandingsAtSignIn(GameStore& store, PlayerBook& players);
void BuildStandingsAtSignIn(PlayerBook& players, std::string_view records);
// The standings as players.StandingsDue says, made now from the player file
// if they are still to be made: at sign-in (the active players by purse and
// open bets), or after this visit's race day (everyone by purse and the
// bets placed since, which is the purse the race day paid).
void EnsureStandings(GameStore& store, PlayerBook& players);
// Where a page of the standings read from the file ended: its last entry.
struct StandingsPlace {
  bool started = false;  // false: before the first entry
  int32_t worth = 0;
  int64_t record = 0;  // from 1
};
// The next `count` entries of the standings after `after` (moved on to the
// last of them), read from the player file as players.StandingsDue says
// (not kTable) in one pass of chunks: memory for a page, not for every
// player. Sets players.ActiveCount from the same pass.
std::vector<StandingEntry> ReadStandingsPage(GameStore& store, PlayerBook& players,
                                             StandingsPlace& after, size_t count);
// Every player by purse, the active ones counted.
void BuildStandingsAfterRaceDay(PlayerBook& players, const std::vector<PlayerRecord>& records);
void BuildStandingsAfterRaceDay(PlayerBook& players, std::string_view records);
// Only the first `first` entries of that table (the active ones counted
// all the same).
void BuildStandingsAfterRaceDay(PlayerBook& players, std::string_view records, size_t first);
// Descending worth, ties in record order (stable).
void SortStandings(std::vector<StandingEntry>& s);

}  // namespace tv
