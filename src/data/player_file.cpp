// tvplayer.dta: the 128-byte player records, the older 53-byte layout and
// its conversion, signing the caller in, and the Standings table.
//
// A record that changes alone (a sign-in, a bet, a purse staked again, a
// new player) is written in place through the redo slot tvplayer.rdo
// (platform/files.h): only its 128 bytes, crash-safe. A change to every
// record (a race day, a month end, a conversion) replaces the file whole,
// after any record the slot still holds has gone in, and removes the slot.
// Readers under the shared lock lay a whole slot over what they read, so a
// record write that failed part-way is never seen half done.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <limits>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

#include "base/bytes.h"
#include "base/errors.h"
#include "base/money_date.h"
#include "base/trap.h"
#include "data/game_files.h"
#include "data/game_log.h"
#include "data/game_store.h"
#include "data/player_book.h"
#include "data/redo_slot.h"

namespace tv {

namespace {

constexpr const char* kConvertFile = "playdata.tmp";
constexpr const char* kRedoFile = kPlayerRedoFile;
constexpr uint8_t kSignature0 = 240;
constexpr uint8_t kSignature1 = 253;
constexpr int kNewPlayerPurse = 500;
// The player file is read whole with no cap of its own: its size is bounded
// by the number of players (kPlayerLimit), not by a read limit.
constexpr size_t kWholePlayerFile = std::numeric_limits<size_t>::max() / 2;

// Field offsets of the 128-byte record.
constexpr size_t kOffName = 2;
constexpr size_t kOffPurse = 27;
constexpr size_t kOffBetAmount = 31;
constexpr size_t kOffBetHorse = 41;
constexpr size_t kOffLastBetAmount = 51;
constexpr size_t kOffLastBetHorse = 61;
constexpr size_t kOffActive = 71;
constexpr size_t kOffReserved = 72;
constexpr size_t kReservedWidth = 56;

// Field offsets of the 53-byte record (three bet elements only).
constexpr size_t kLegName = 0;
constexpr size_t kLegPurse = 25;
constexpr size_t kLegBetAmount = 29;
constexpr size_t kLegBetHorse = 35;
constexpr size_t kLegLastBetAmount = 41;
constexpr size_t kLegLastBetHorse = 47;

uint8_t Byte(std::string_view b, size_t at) { return static_cast<uint8_t>(b[at]); }

// `N` bytes (up to eight) little-endian, in one load or store: a race day
// reads and writes the money fields of every record.
template <size_t N>
uint64_t LoadLe(const char* p) {
  uint64_t w = 0;
  std::memcpy(&w, p, N);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  return w;
}

template <size_t N>
void StoreLe(char* p, uint64_t w) {
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  std::memcpy(p, &w, N);
}

int16_t GetInt16(std::string_view b, size_t at) {
  return static_cast<int16_t>(static_cast<uint16_t>(LoadLe<2>(b.data() + at)));
}

int32_t GetInt32(std::string_view b, size_t at) {
  return static_cast<int32_t>(static_cast<uint32_t>(LoadLe<4>(b.data() + at)));
}

void PutInt16(std::string& b, size_t at, int16_t v) {
  StoreLe<2>(b.data() + at, static_cast<uint16_t>(v));
}

void PutInt32(std::string& b, size_t at, int32_t v) {
  StoreLe<4>(b.data() + at, static_cast<uint32_t>(v));
}

// A record count from a file length: to the nearest whole number, a half
// going to the even count (only a damaged file has a partial record).
int RecordCount(int64_t length, int size) {
  const int64_t whole = length / size;
  const int64_t rest = length % size;
  int64_t count = whole;
  if (rest * 2 > size || (rest * 2 == size && whole % 2 == 1)) ++count;
  return static_cast<int>(std::min<int64_t>(count, std::numeric_limits<int>::max()));
}

// Record n (from 1) of a file image; a record past the end, or the cut-off
// part of a partial last one, reads as zero bytes.
std::string RecordBytes(const std::string& data, int n, int size) {
  const size_t at = static_cast<size_t>(n - 1) * static_cast<size_t>(size);
  std::string out(static_cast<size_t>(size), '\0');
  if (at < data.size()) data.copy(out.data(), std::min<size_t>(size, data.size() - at), at);
  return out;
}

// Purse plus the open bets of races 1 to 3.
int64_t PurseAndBets(const PlayerRecord& r) {
  int64_t worth = r.Purse;
  for (int race = 1; race <= RaceCountConst; ++race) worth += r.BetAmount[race];
  return worth;
}

PlayerRecord FromLegacy(std::string_view b) {
  PlayerRecord r;
  r.Name = std::string(b.substr(kLegName, NameWidth));
  r.Purse = GetInt32(b, kLegPurse);
  for (int i = 1; i <= RaceCountConst; ++i) {
    const size_t off = static_cast<size_t>(2 * (i - 1));
    r.BetAmount[i] = GetInt16(b, kLegBetAmount + off);
    r.BetHorse[i] = GetInt16(b, kLegBetHorse + off);
    r.LastBetAmount[i] = GetInt16(b, kLegLastBetAmount + off);
    r.LastBetHorse[i] = GetInt16(b, kLegLastBetHorse + off);
  }
  r.ActiveFlag = 0;
  return r;
}

bool HasSignature(const std::string& head) {
  return head.size() >= 2 && Byte(head, 0) == kSignature0 && Byte(head, 1) == kSignature1;
}

// ---- Which layout a player file without a signature in front is in.

// Numbers (from 1) of the whole 128-byte records without the signature.
std::vector<int> RecordsWithoutSignature(std::string_view data) {
  std::vector<int> out;
  const size_t whole = data.size() / PlayerRecordSize;
  for (size_t i = 0; i < whole; ++i) {
    const size_t at = i * PlayerRecordSize;
    if (Byte(data, at) != kSignature0 || Byte(data, at + 1) != kSignature1)
      out.push_back(static_cast<int>(i + 1));
  }
  return out;
}

// The 128-byte layout with a damaged record or a few: at least half of its
// whole records carry the signature. A file of the older layout cannot
// look like that, as its records hold a name and small numbers where the
// signature would be.
bool FitsRecordLayout(std::string_view data, const std::vector<int>& unsigned_records) {
  const size_t whole = data.size() / PlayerRecordSize;
  return whole > 0 && unsigned_records.size() * 2 <= whole;
}

// A 53-byte record as the older program wrote it: a name of typed
// characters, and no negative stake, no negative horse, no stake without a
// horse. (Purses are not bounded: a negative one is a player in debt.)
bool LegacyRecordInRange(std::string_view b) {
  for (size_t i = 0; i < static_cast<size_t>(NameWidth); ++i)
    if (Byte(b, kLegName + i) < 32) return false;
  for (const auto& [amount_at, horse_at] :
       {std::pair{kLegBetAmount, kLegBetHorse}, std::pair{kLegLastBetAmount, kLegLastBetHorse}}) {
    for (size_t r = 0; r < RaceCountConst; ++r) {
      const int16_t amount = GetInt16(b, amount_at + 2 * r);
      const int16_t horse = GetInt16(b, horse_at + 2 * r);
      if (amount < 0 || horse < 0 || (amount > 0 && horse == 0)) return false;
    }
  }
  return true;
}

// The older layout: a whole number of 53-byte records, every one in range.
bool FitsLegacyLayout(std::string_view data) {
  if (data.size() % LegacyRecordSize != 0) return false;
  for (size_t at = 0; at < data.size(); at += LegacyRecordSize)
    if (!LegacyRecordInRange(data.substr(at, LegacyRecordSize))) return false;
  return true;
}

// A note for a damaged player file that the visit goes on with.
void LogDamagedPlayerFile(GameStore& store) {
  LogNotice(store, "Damaged player file kept as it is: " + std::string(kPlayerFile) +
                       " holds records without their signature (" + ErrorText(err::kDiskMediaBad) +
                       " error #" + NumberText(err::kDiskMediaBad) + "); the others play on");
}

// The file as it is on disk (no player file yet, as after the setup: no
// players).
std::string ReadPlayerFileRaw(GameStore& store) {
  if (!store.files.Exists(kPlayerFile)) return {};
  return store.files.ReadAll(kPlayerFile, kWholePlayerFile);
}

// A slot set aside or dropped is noted in the error log, naming the slot.
RedoNote SlotNotes(GameStore& store) {
  return [&store](const std::string& what) { LogNotice(store, what); };
}

// A failure of the slot's own file is logged naming it, not the player file.
RedoTouch SlotFiles(GameStore& store) {
  return [&store](const std::string& file) { store.trap.marks.LastFileName = file; };
}

// The record the slot still holds for the player file, if any; a failure
// to read the slot is logged naming it, not the player file it guards.
std::optional<PendingRecord> PendingSlot(GameStore& store) {
  store.trap.marks.LastFileName = kRedoFile;
  std::optional<PendingRecord> p = PendingRedo(store.files, kPlayerFile, kRedoFile);
  store.trap.marks.LastFileName = kPlayerFile;
  return p;
}

// A whole redo slot's record laid over `data`, the file image read from
// byte `base` on: what the file holds once the slot has gone in.
void LayPendingRecord(GameStore& store, std::string& data, int64_t base, bool whole_file) {
  const std::optional<PendingRecord> p = PendingSlot(store);
  if (!p || p->offset < base) return;
  const auto at = static_cast<size_t>(p->offset - base);
  if (!whole_file && at + p->data.size() > PlayerRecordSize) return;
  if (data.size() < at + p->data.size()) data.resize(at + p->data.size(), '\0');
  data.replace(at, p->data.size(), p->data);
}

// The file as every reader gets it: the redo slot laid over.
std::string ReadPlayerFileWhole(GameStore& store) {
  std::string data = ReadPlayerFileRaw(store);
  LayPendingRecord(store, data, 0, true);
  return data;
}

// Whole records only, as the game reads the file: a partial last record
// filled out with zero bytes when it is counted, dropped when it is not.
void MakeWholeRecords(std::string& data) {
  const int count = RecordCount(static_cast<int64_t>(data.size()), PlayerRecordSize);
  data.resize(static_cast<size_t>(count) * PlayerRecordSize, '\0');
}

int64_t RecordOffset(int n) { return static_cast<int64_t>(n - 1) * PlayerRecordSize; }

}  // namespace

int FindName(std::string_view data, const std::string& wanted) {
  if (wanted.size() > static_cast<size_t>(NameWidth)) return 0;  // a name field never holds it
  const std::string field = Fit(wanted, NameWidth);
  const size_t count = data.size() / PlayerRecordSize;
  for (size_t i = 0; i < count; ++i)
    if (data.compare(i * PlayerRecordSize + kOffName, NameWidth, field) == 0)
      return static_cast<int>(i + 1);
  return 0;
}

namespace {

// Worth at sign-in: the purse and the open bets of races 1 to 3.
int32_t SignInWorth(std::string_view rec) {
  int64_t worth = GetInt32(rec, kOffPurse);
  for (size_t r = 0; r < RaceCountConst; ++r) worth += GetInt16(rec, kOffBetAmount + 2 * r);
  return WithinPurseLimit(worth);
}

// A standings entry to be, one for each record in record order: its worth
// and whether it shows the record's name (a blank entry does not).
struct StandingKey {
  int32_t worth;
  bool named;
};

// Record numbers (from 0) by worth, high to low, ties in record order, as
// SortStandings would have them: a stable radix sort on the worth (sorting
// the entries themselves costs more than reading the file).
std::vector<uint32_t> ByWorth(const std::vector<StandingKey>& keys) {
  const size_t n = keys.size();
  std::vector<uint32_t> order(n), spare(n), key(n), spare_key(n);
  for (size_t i = 0; i < n; ++i) {
    order[i] = static_cast<uint32_t>(i);
    // High worth first: the order-keeping unsigned image, inverted.
    key[i] = ~(static_cast<uint32_t>(keys[i].worth) ^ 0x80000000u);
  }
  for (int shift = 0; shift < 32; shift += 8) {
    std::array<size_t, 257> count{};
    for (size_t i = 0; i < n; ++i) ++count[((key[i] >> shift) & 0xff) + 1];
    if (std::find(count.begin() + 1, count.end(), n) != count.end())
      continue;  // one digit: no change
    for (size_t d = 1; d < count.size(); ++d) count[d] += count[d - 1];
    for (size_t i = 0; i < n; ++i) {
      const size_t to = count[(key[i] >> shift) & 0xff]++;
      spare[to] = order[i];
      spare_key[to] = key[i];
    }
    order.swap(spare);
    key.swap(spare_key);
  }
  return order;
}

void FillStandings(PlayerBook& players, std::string_view data,
                   const std::vector<StandingKey>& keys) {
  const std::vector<uint32_t> order = ByWorth(keys);
  std::vector<uint32_t> rank(order.size());
  for (size_t k = 0; k < order.size(); ++k) rank[order[k]] = static_cast<uint32_t>(k);
  players.Standings.clear();
  players.Standings.resize(keys.size());
  // In record order: the file image is read front to back.
  for (size_t i = 0; i < keys.size(); ++i) {
    StandingEntry& e = players.Standings[rank[i]];
    if (keys[i].named) e.Name.assign(data.substr(i * PlayerRecordSize + kOffName, NameWidth));
    e.Worth = keys[i].worth;
  }
}

// The key of every whole record of `data`, with the active ones counted.
template <class KeyOf>
std::vector<StandingKey> CollectKeys(PlayerBook& players, std::string_view data, KeyOf key_of) {
  const size_t count = data.size() / PlayerRecordSize;
  std::vector<StandingKey> keys;
  keys.reserve(count);
  players.ActiveCount = 0;
  for (size_t i = 0; i < count; ++i) {
    const std::string_view rec = data.substr(i * PlayerRecordSize, PlayerRecordSize);
    const bool active = Byte(rec, kOffActive) == 1;
    keys.push_back(key_of(rec, active));
    if (active) ++players.ActiveCount;
  }
  return keys;
}

StandingKey PurseKey(std::string_view rec, bool) { return {GetInt32(rec, kOffPurse), true}; }

}  // namespace

std::string NameField(const std::string& name) { return Fit(name, NameWidth); }

std::string ExactNameField(const std::string& name) {
  return name.size() <= static_cast<size_t>(NameWidth) ? NameField(name) : std::string();
}

void AppendEncodedPlayer(std::string& out, const PlayerRecord& r) {
  const size_t at = out.size();
  out.resize(at + PlayerRecordSize, '\0');
  EncodePlayerAt(out, at, r);
}

void EncodePlayerAt(std::string& out, size_t at, const PlayerRecord& r) {
  // Written straight into `out`: a race day encodes every player in place.
  out[at] = static_cast<char>(r.Signature[0]);
  out[at + 1] = static_cast<char>(r.Signature[1]);
  const auto put_text = [&](size_t off, const std::string& text, size_t width) {
    const size_t n = std::min(text.size(), width);
    text.copy(out.data() + at + off, n);
    std::fill_n(out.data() + at + off + n, width - n, ' ');
  };
  put_text(kOffName, r.Name, NameWidth);
  EncodeMoneyAt(out, at, r);
  out[at + kOffActive] = static_cast<char>(r.ActiveFlag);
  put_text(kOffReserved, r.Reserved, kReservedWidth);
}

void EncodeNumbersAt(std::string& out, size_t at, const PlayerRecord& r) {
  out[at] = static_cast<char>(r.Signature[0]);
  out[at + 1] = static_cast<char>(r.Signature[1]);
  EncodeMoneyAt(out, at, r);
  out[at + kOffActive] = static_cast<char>(r.ActiveFlag);
}

std::string EncodePlayer(const PlayerRecord& r) {
  std::string b;
  AppendEncodedPlayer(b, r);
  return b;
}

PlayerRecord DecodePlayer(std::string_view bytes) {
  PlayerRecord r;
  DecodePlayerInto(bytes, r);
  return r;
}

void DecodePlayerInto(std::string_view bytes, PlayerRecord& r) {
  // Only a short (damaged) record needs a zero-filled copy.
  std::string padded;
  std::string_view b = bytes;
  if (bytes.size() < PlayerRecordSize) {
    padded = std::string(bytes);
    padded.resize(PlayerRecordSize, '\0');
    b = padded;
  }
  // The texts are assigned, not made anew: a race day decodes every
  // player into one record.
  r.Signature = {Byte(b, 0), Byte(b, 1)};
  r.Name.assign(b.substr(kOffName, NameWidth));
  DecodeMoneyInto(b, r);
  r.ActiveFlag = Byte(b, kOffActive);
  r.Reserved.assign(b.substr(kOffReserved, kReservedWidth));
}

void DecodeMoneyInto(std::string_view b, PlayerRecord& r) {
  r.Purse = GetInt32(b, kOffPurse);
  for (int i = 1; i <= 5; ++i) {
    const size_t off = static_cast<size_t>(2 * (i - 1));
    r.BetAmount[i] = GetInt16(b, kOffBetAmount + off);
    r.BetHorse[i] = GetInt16(b, kOffBetHorse + off);
    r.LastBetAmount[i] = GetInt16(b, kOffLastBetAmount + off);
    r.LastBetHorse[i] = GetInt16(b, kOffLastBetHorse + off);
  }
}

void EncodeMoneyAt(std::string& out, size_t at, const PlayerRecord& r) {
  PutInt32(out, at + kOffPurse, r.Purse);
  for (int i = 1; i <= 5; ++i) {
    const size_t off = at + static_cast<size_t>(2 * (i - 1));
    PutInt16(out, kOffBetAmount + off, r.BetAmount[i]);
    PutInt16(out, kOffBetHorse + off, r.BetHorse[i]);
    PutInt16(out, kOffLastBetAmount + off, r.LastBetAmount[i]);
    PutInt16(out, kOffLastBetHorse + off, r.LastBetHorse[i]);
  }
}

bool HasBetFields(std::string_view rec) {
  // Bet and last-bet amounts and horses of races 1 to 3.
  for (const size_t off : {kOffBetAmount, kOffBetHorse, kOffLastBetAmount, kOffLastBetHorse})
    for (size_t i = 0; i < 2 * RaceCountConst; ++i)
      if (rec[off + i] != 0) return true;
  return false;
}

bool BetOnLastRaceDay(std::string_view rec) {
  for (size_t i = 0; i < RaceCountConst; ++i)
    if (GetInt16(rec, kOffLastBetAmount + 2 * i) > 0) return true;
  return false;
}

namespace {

constexpr uint64_t kPrintMul1 = 0x87c37b91114253d5ULL;
constexpr uint64_t kPrintMul2 = 0x4cf5ad432745937fULL;

uint64_t PrintRound(uint64_t h, uint64_t w) {
  h ^= w * kPrintMul1;
  h = (h << 31) | (h >> 33);
  return h * kPrintMul2 + 0x52dce729;
}

// The field's bytes [At, End) of a record into `h`, eight at a time, the
// last word's bytes past the field as zero; unrolled, as the field's place
// is fixed.
template <size_t At, size_t End>
uint64_t PrintField(uint64_t h, const char* rec) {
  if constexpr (At >= End) {
    return h;
  } else {
    constexpr size_t kBytes = End - At < 8 ? End - At : 8;
    return PrintField<At + 8, End>(PrintRound(h, LoadLe<kBytes>(rec + At)), rec);
  }
}

// Every bit of the state reaches every bit of the value.
uint64_t PrintFinish(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  return h ^ (h >> 33);
}

}  // namespace

LastBetFingerprint::LastBetFingerprint(PrintKind kind)
    : kind_(kind), hash_(kind == PrintKind::kBytes ? kFnv1a64Start : 0) {}

void LastBetFingerprint::Add(std::string_view rec) {
  // The name field and the last-bet fields, and at the end the number of
  // records taken (a month end prints every player twice).
  ++records_;
  if (kind_ == PrintKind::kBytes) {
    hash_ = Fnv1a64(rec.substr(kOffName, NameWidth), hash_);
    hash_ = Fnv1a64(rec.substr(kOffLastBetAmount, kOffActive - kOffLastBetAmount), hash_);
    return;
  }
  const uint64_t h =
      PrintField<kOffName, kOffName + static_cast<size_t>(NameWidth)>(hash_, rec.data());
  hash_ = PrintField<kOffLastBetAmount, kOffActive>(h, rec.data());
}

uint64_t LastBetFingerprint::Value() const {
  if (kind_ == PrintKind::kWords) return PrintFinish(PrintRound(hash_, records_));
  std::string tail;
  AppendLe(tail, records_, 8);
  return Fnv1a64(tail, hash_);
}

uint64_t LastBetPrint(std::string_view records, size_t count,
                      const std::function<bool(std::string_view)>& counted) {
  LastBetFingerprint print;
  for (size_t i = 0; i < count && (i + 1) * PlayerRecordSize <= records.size(); ++i) {
    const std::string_view rec = records.substr(i * PlayerRecordSize, PlayerRecordSize);
    if (!counted || counted(rec)) print.Add(rec);
  }
  return print.Value();
}

std::string_view RecordName(std::string_view rec) { return rec.substr(kOffName, NameWidth); }
std::string_view RecordFormerName(std::string_view rec) {
  return rec.substr(kOffReserved, NameWidth);
}
void KeepFormerName(PlayerRecord& r, const std::string& name_field) {
  r.Reserved = NameField(name_field) + std::string(kReservedWidth - NameWidth, ' ');
}
int32_t RecordPurse(std::string_view rec) { return GetInt32(rec, kOffPurse); }
bool RecordActive(std::string_view rec) { return Byte(rec, kOffActive) == 1; }

// ---- Conversion of the older layout.

void ConvertLegacyPlayerFile(GameStore& store) {
  // The usual case, a file already in the 128-byte layout, needs only a
  // shared look at its first two bytes.
  bool converted = false;
  store.WithLock(kPlayerFile, LockMode::kShared, [&] {
    converted =
        store.files.Exists(kPlayerFile) && HasSignature(store.files.ReadAt(kPlayerFile, 0, 2));
  });
  if (converted) return;

  // The new file is built in memory and installed with one atomic
  // replacement, under the exclusive lock: a crash leaves the old file or
  // the whole new one, and a node that converted meanwhile is seen.
  // Only a file that is wholly in the older layout is converted. One in
  // the 128-byte layout whose first record is damaged is kept as it is: its
  // other records read whole, and the damaged one is left for the sysop
  // (logged). One that fits neither is kept untouched and ends the visit.
  bool damaged = false;
  store.WithLock(kConvertFile, LockMode::kExclusive, [&] {
    damaged = false;
    RecoverRecord(store.files, kPlayerFile, kRedoFile, SlotNotes(store), SlotFiles(store));
    const std::string old = ReadPlayerFileRaw(store);
    if (HasSignature(old.substr(0, 2))) return;
    if (FitsRecordLayout(old, RecordsWithoutSignature(old))) {
      damaged = true;
      return;
    }
    if (!FitsLegacyLayout(old)) {
      store.trap.marks.LastFileName = kPlayerFile;
      Raise(err::kDiskMediaBad,
            std::string(kPlayerFile) + " fits neither record layout: kept as it is");
    }
    const int count = static_cast<int>(old.size() / LegacyRecordSize);
    std::string out;
    out.reserve(static_cast<size_t>(count) * PlayerRecordSize);
    for (int i = 1; i <= count; ++i)
      out += EncodePlayer(FromLegacy(RecordBytes(old, i, LegacyRecordSize)));
    ReplacePlayerFile(store, out);
  });
  if (damaged) {
    OpenFileStep(store.trap, kPlayerFile);
    LogDamagedPlayerFile(store);
  }
}

// ---- Record access.

int CountPlayers(GameStore& store) {
  int count = 0;
  store.WithLock(kPlayerFile, LockMode::kShared, [&] {
    count = store.files.Exists(kPlayerFile)
                ? RecordCount(store.files.Length(kPlayerFile), PlayerRecordSize)
                : 0;
  });
  return count;
}

PlayerRecord ReadPlayer(GameStore& store, int n) {
  if (n < 1) Raise(err::kSubscriptOutOfRange, "player record " + std::to_string(n));
  PlayerRecord r;
  store.WithLock(kPlayerFile, LockMode::kShared, [&] {
    // A record past the end reads as zero bytes, as a record file gives it.
    std::string bytes = store.files.ReadAt(kPlayerFile, RecordOffset(n), PlayerRecordSize);
    LayPendingRecord(store, bytes, RecordOffset(n), false);
    r = DecodePlayer(bytes);
  });
  return r;
}

namespace {

// The record once held `field` (a name field that is not blank): the
// sysop renamed it or made it vacant.
bool FormerlyNamed(std::string_view former, const std::string& field) {
  return former == field && former.find_first_not_of(' ') != std::string_view::npos;
}

CallerOnFile FoundAs(const PlayerRecord& rec) {
  return TrimRight(rec.Name).empty() ? CallerOnFile::kRemoved : CallerOnFile::kFound;
}

// The first record (from 1) of the file that `matches`, decoded into
// `rec`; 0 when none does. `records` becomes the number the file holds.
int FindRecord(GameStore& store, const std::function<int(std::string_view chunk)>& matches,
               PlayerRecord& rec, int64_t& records) {
  const PlayerFileState state = PlayerFileNow(store);
  records = state.count;
  int found = 0;
  ForEachPlayerChunk(store, state, [&](std::string& chunk, int64_t first) {
    records = std::max(records, first + static_cast<int64_t>(chunk.size() / PlayerRecordSize) - 1);
    const int at = matches(chunk);
    if (at == 0) return false;
    found = static_cast<int>(first) + at - 1;
    DecodePlayerInto(std::string_view(chunk).substr(static_cast<size_t>(at - 1) * PlayerRecordSize,
                                                    PlayerRecordSize),
                     rec);
    return true;
  });
  return found;
}

// The record (from 1) of whole records whose former name is `field`.
int FindFormerName(std::string_view records, const std::string& field) {
  for (size_t at = 0; at + PlayerRecordSize <= records.size(); at += PlayerRecordSize)
    if (FormerlyNamed(RecordFormerName(records.substr(at, PlayerRecordSize)), field))
      return static_cast<int>(at / PlayerRecordSize) + 1;
  return 0;
}

}  // namespace

CallerOnFile LocateCaller(GameStore& store, PlayerBook& players, PlayerRecord& rec) {
  const std::string me = TrimRight(players.Player.Name);
  const std::string field = NameField(me);
  if (players.MyRecordNumber >= 1) {
    rec = ReadPlayer(store, players.MyRecordNumber);
    if (TrimRight(rec.Name) == me) return CallerOnFile::kFound;
    // Renamed or deleted in place.
    if (FormerlyNamed(std::string_view(rec.Reserved).substr(0, NameWidth), field))
      return FoundAs(rec);
  }
  // Moved by a month end elsewhere: the names compared in chunks, only the
  // record found decoded; then the names records had before the sysop
  // changed them (renamed, and moved since).
  int64_t records = 0;
  CallerOnFile how = CallerOnFile::kFound;
  int found = FindRecord(
      store, [&](std::string_view chunk) { return FindName(chunk, me); }, rec, records);
  if (found == 0) {
    found = FindRecord(
        store, [&](std::string_view chunk) { return FindFormerName(chunk, field); }, rec, records);
    if (found > 0) how = FoundAs(rec);
  }
  players.PlayerCount = std::max(players.PlayerCount, static_cast<int>(records));
  if (found > 0) {
    players.MyRecordNumber = found;
    return how;
  }
  players.MyRecordNumber = static_cast<int>(records) + 1;  // where it would go
  return CallerOnFile::kGone;
}

namespace {

// A broke player staked again, the record marked active: what a sign-in
// writes.
void MakeSignedIn(PlayerRecord& r) {
  if (PurseAndBets(r) < kStakeBelow) r.Purse = kNewPlayerPurse;
  r.ActiveFlag = 1;
}

}  // namespace

void RefreshPlayer(GameStore& store, PlayerBook& players) {
  if (!players.SignedIn) return;
  store.WithLock(kPlayerFile, LockMode::kShared, [&] {
    PlayerRecord rec;
    const int at = players.MyRecordNumber;
    switch (LocateCaller(store, players, rec)) {
      case CallerOnFile::kFound:
        // A sign-in still to be written shows as it will be written.
        if (players.SignInWaiting) MakeSignedIn(rec);
        players.Player = rec;
        break;
      case CallerOnFile::kRemoved:
        players.Removed = true;
        break;
      case CallerOnFile::kGone:
        // Dropped by a month end elsewhere: the record as the caller last
        // saw it stands until the next bet writes it back.
        players.MyRecordNumber = at;
        break;
    }
  });
}

void WritePlayer(GameStore& store, int n, const PlayerRecord& r) {
  if (n < 1) Raise(err::kSubscriptOutOfRange, "player record " + std::to_string(n));
  const std::string bytes = EncodePlayer(r);
  store.WithLock(kPlayerFile, LockMode::kExclusive, [&] {
    WriteRecord(store.files, kPlayerFile, kRedoFile, RecordOffset(n), bytes, SlotNotes(store),
                SlotFiles(store));
  });
}

void ReplacePlayerFile(GameStore& store, std::string_view data) {
  store.files.WriteWhole(kPlayerFile, data);
  // The slot named the file just replaced.
  DropRedo(store.files, kRedoFile);
}

PlayerImage ReadPlayerImage(GameStore& store) {
  PlayerImage image;
  store.WithLock(kPlayerFile, LockMode::kExclusive, [&] {
    RecoverRecord(store.files, kPlayerFile, kRedoFile, SlotNotes(store), SlotFiles(store));
    image.exists = store.files.Exists(kPlayerFile);
    image.data = image.exists ? store.files.ReadAll(kPlayerFile, kWholePlayerFile) : std::string();
    image.id = image.exists ? store.files.Identity(kPlayerFile) : FileIdentity{};
  });
  MakeWholeRecords(image.data);
  return image;
}

void WritePlayerImage(GameStore& store, const PlayerImage& image) {
  store.WithLock(kPlayerFile, LockMode::kExclusive, [&] { ReplacePlayerFile(store, image.data); });
}

std::vector<PlayerRecord> ReadAllPlayers(GameStore& store) {
  std::string data;
  store.WithLock(kPlayerFile, LockMode::kShared, [&] { data = ReadPlayerFileWhole(store); });
  const int count = RecordCount(static_cast<int64_t>(data.size()), PlayerRecordSize);
  std::vector<PlayerRecord> records;
  records.reserve(static_cast<size_t>(count));
  for (int n = 1; n <= count; ++n) {
    const size_t at = static_cast<size_t>(n - 1) * PlayerRecordSize;
    // Whole records are decoded in place; only a cut-off last one is copied.
    records.push_back(at + PlayerRecordSize <= data.size()
                          ? DecodePlayer(std::string_view(data).substr(at, PlayerRecordSize))
                          : DecodePlayer(RecordBytes(data, n, PlayerRecordSize)));
  }
  return records;
}

void WriteAllPlayers(GameStore& store, const std::vector<PlayerRecord>& records) {
  std::string out;
  out.reserve(records.size() * PlayerRecordSize);
  for (const PlayerRecord& r : records) AppendEncodedPlayer(out, r);
  store.WithLock(kPlayerFile, LockMode::kExclusive, [&] { ReplacePlayerFile(store, out); });
}

// ---- Signing in.

namespace {

// Records a chunked read takes at a time: the search's memory stays the
// same at any number of players.
constexpr int64_t kChunkRecords = kPlayerChunkRecords;

// Where a search of the player file ended: the record (from 1) holding the
// name or 0, and the file it searched (its birth too: a file put in its
// place may have been given its inode number).
struct NameSearch {
  int found = 0;
  bool exists = false;
  int64_t length = 0;
  FileVersion version;
};

// The whole records from record `from` (from 1) of a file of `length`
// bytes, in chunks: fn(chunk, its first record number), until it returns
// true. A whole redo slot is laid over (under the shared lock it may still
// be waiting to go in); one past the end is a new player's record, the
// last chunk. True when fn stopped it.
template <class Fn>
bool ForEachChunk(GameStore& store, int64_t from, int64_t length, Fn fn) {
  const std::optional<PendingRecord> p = PendingSlot(store);
  const int64_t count = length / PlayerRecordSize;
  for (int64_t first = from; first <= count; first += kChunkRecords) {
    const int64_t n = std::min(kChunkRecords, count - first + 1);
    const int64_t base = RecordOffset(static_cast<int>(first));
    std::string chunk =
        store.files.ReadAt(kPlayerFile, base, static_cast<size_t>(n) * PlayerRecordSize);
    chunk.resize(static_cast<size_t>(n) * PlayerRecordSize, '\0');
    if (p && p->offset >= base &&
        p->offset + static_cast<int64_t>(p->data.size()) <=
            base + static_cast<int64_t>(chunk.size()))
      chunk.replace(static_cast<size_t>(p->offset - base), p->data.size(), p->data);
    if (fn(chunk, first)) return true;
  }
  if (p && p->offset >= count * PlayerRecordSize && p->offset % PlayerRecordSize == 0 &&
      p->data.size() == PlayerRecordSize) {
    std::string last = p->data;
    return fn(last, p->offset / PlayerRecordSize + 1);
  }
  return false;
}

// The record (from 1) holding `wanted` among those from `from` on; 0 when
// none does. `bytes`, when given, takes the record found.
int SearchRecords(GameStore& store, const std::string& wanted, int64_t from, int64_t length,
                  std::string* bytes = nullptr) {
  int found = 0;
  ForEachChunk(store, from, length, [&](std::string_view chunk, int64_t first) {
    const int at = FindName(chunk, wanted);
    if (at == 0) return false;
    found = static_cast<int>(first) + at - 1;
    if (bytes)
      *bytes = chunk.substr(static_cast<size_t>(at - 1) * PlayerRecordSize, PlayerRecordSize);
    return true;
  });
  return found;
}

NameSearch SearchName(GameStore& store, const std::string& wanted,
                      std::string* found_bytes = nullptr) {
  NameSearch s;
  s.exists = store.files.Exists(kPlayerFile);
  if (!s.exists) return s;
  s.version = store.files.Version(kPlayerFile);
  s.length = store.files.Length(kPlayerFile);
  s.found = SearchRecords(store, wanted, 1, s.length, found_bytes);
  return s;
}

// The new record, or the caller's record as found, made ready to sign in:
// a broke player staked again, the record marked active.
PlayerRecord SignedInRecord(std::string_view found, const std::string& wanted) {
  PlayerRecord r;
  if (!found.empty()) {
    r = DecodePlayer(found);
  } else {
    r.Name = NameField(wanted);
    r.Purse = kNewPlayerPurse;
  }
  MakeSignedIn(r);
  return r;
}

// A damaged file (a partial last record) signs in on the whole image: the
// partial record becomes what the game reads it as (a whole record filled
// out with zero bytes when it is counted, nothing when it is not), and the
// file is replaced whole.
void SignInDamaged(GameStore& store, PlayerBook& players, const std::string& wanted, int limit) {
  std::string data = ReadPlayerFileRaw(store);
  MakeWholeRecords(data);
  const int count = static_cast<int>(data.size() / PlayerRecordSize);
  int found = FindName(data, wanted);
  if (found == 0 && count >= limit) {
    players.GameFull = true;
    return;
  }
  const PlayerRecord r =
      SignedInRecord(found > 0 ? std::string_view(data).substr(
                                     static_cast<size_t>(RecordOffset(found)), PlayerRecordSize)
                               : std::string_view(),
                     wanted);
  if (found == 0) found = count + 1;
  players.PlayerCount = std::max(count, found);
  data.resize(static_cast<size_t>(players.PlayerCount) * PlayerRecordSize, '\0');
  EncodePlayerAt(data, static_cast<size_t>(RecordOffset(found)), r);
  ReplacePlayerFile(store, data);
  players.Player = r;
  players.MyRecordNumber = found;
  players.SignedIn = true;
}

// The caller's record number under the exclusive hold (0: not in the
// file) and its bytes: the shared search `seen` taken up where the file is
// still the same, the whole file searched again where it is not.
int FindAgain(GameStore& store, const NameSearch& seen, const NameSearch& now,
              const std::string& wanted, const std::string& field, std::string& found_bytes,
              bool& sysop_changed) {
  const bool same_file = now.exists == seen.exists && now.version == seen.version;
  int found = -1;  // not known yet
  if (same_file && seen.found > 0) {
    found_bytes = store.files.ReadAt(kPlayerFile, RecordOffset(seen.found), PlayerRecordSize);
    const bool whole = found_bytes.size() == PlayerRecordSize;
    if (whole && RecordName(found_bytes) == field) return seen.found;
    // `sysop_changed`: renamed or deleted in place since, found_bytes as it is.
    sysop_changed = whole && FormerlyNamed(RecordFormerName(found_bytes), field);
    if (sysop_changed) return seen.found;
  } else if (same_file && now.length >= seen.length) {
    found = SearchRecords(store, wanted, seen.length / PlayerRecordSize + 1, now.length);
  }
  if (found < 0) found = now.exists ? SearchRecords(store, wanted, 1, now.length) : 0;
  if (found > 0)
    found_bytes = store.files.ReadAt(kPlayerFile, RecordOffset(found), PlayerRecordSize);
  return found;
}

}  // namespace

namespace {

void NoteGameFull(GameStore& store, int limit, const std::string& wanted) {
  LogNotice(store, "Player file full: " + std::string(kPlayerFile) + " holds " +
                       std::to_string(limit) + " players, the most it may; " + wanted +
                       ", a new caller, was turned away and everyone else plays on");
}

// What the shared search of a sign-in found, for its write.
struct SignInSearch {
  NameSearch seen;
  std::string wanted;  // the caller's name, trailing blanks removed
  std::string field;   // the name field that holds it exactly; "": none does
  int limit = kPlayerLimit;
};

// The sign-in's write, under the exclusive hold: it only checks what may
// have changed since the shared search and writes the record. Records in
// place keep their names and only a whole rewrite (a new file) moves them,
// so for the same file the search holds, up to the records appended since:
// two nodes signing in one new name still make one record. The same file is
// the same inode made at the same moment: after two replacements the host
// may have given the new file the inode number the search saw.
void WriteSignIn(GameStore& store, PlayerBook& players, const SignInSearch& q) {
  RecoverRecord(store.files, kPlayerFile, kRedoFile, SlotNotes(store), SlotFiles(store));
  NameSearch now;
  now.exists = store.files.Exists(kPlayerFile);
  now.length = now.exists ? store.files.Length(kPlayerFile) : 0;
  now.version = now.exists ? store.files.Version(kPlayerFile) : FileVersion{};
  players.GameFull = false;
  players.SignedIn = false;
  if (now.length % PlayerRecordSize != 0) {
    SignInDamaged(store, players, q.wanted, q.limit);
    return;
  }
  std::string found_bytes;
  bool sysop_changed = false;
  int found = FindAgain(store, q.seen, now, q.wanted, q.field, found_bytes, sysop_changed);
  const int count = static_cast<int>(now.length / PlayerRecordSize);
  // Renamed or deleted by the sysop since the search (a write put off by a
  // backup leaves the time for it): the record stays as the sysop made it,
  // and the visit goes on with it; no second record under the old name.
  if (sysop_changed) {
    players.Player = DecodePlayer(found_bytes);
    players.Removed = TrimRight(players.Player.Name).empty();
    players.MyRecordNumber = q.seen.found;
    players.PlayerCount = count;
    players.SignedIn = true;
    return;
  }
  if (found == 0 && count >= q.limit) {
    players.GameFull = true;
    return;
  }
  const PlayerRecord r =
      SignedInRecord(found > 0 ? std::string_view(found_bytes) : std::string_view(), q.wanted);
  if (found == 0) found = count + 1;
  WriteRecord(store.files, kPlayerFile, kRedoFile, RecordOffset(found), EncodePlayer(r),
              SlotNotes(store), SlotFiles(store));
  players.PlayerCount = std::max(count, found);
  players.Player = r;
  players.MyRecordNumber = found;
  players.SignedIn = true;
}

// Another node kept the exclusive lock through a whole wait (a backup
// holding it shared lets readers on): the caller plays on with the record
// as the search read it, and the write is made, checked as above, the next
// time this process writes the player file or any other game file.
void SignInLater(GameStore& store, PlayerBook& players, SignInSearch q,
                 const std::string& found_bytes) {
  const int count = static_cast<int>(q.seen.length / PlayerRecordSize);
  if (q.seen.found == 0 && count >= q.limit) {
    players.GameFull = true;
    return;
  }
  players.Player = SignedInRecord(found_bytes, q.wanted);
  players.MyRecordNumber = q.seen.found > 0 ? q.seen.found : count + 1;
  players.PlayerCount = count;
  players.SignedIn = true;
  players.SignInWaiting = true;
  store.lock.before_next_write = [&store, &players, q = std::move(q)] {
    // Named for the log as the player file's own write is.
    const std::string before = store.trap.marks.LastFileName;
    store.trap.marks.LastFileName = kPlayerFile;
    WriteSignIn(store, players, q);
    players.SignInWaiting = false;
    store.trap.marks.LastFileName = before;
    // Room taken meanwhile by other new players: signed in no more.
    if (players.GameFull) NoteGameFull(store, q.limit, q.wanted);
  };
}

}  // namespace

void SignInPlayer(GameStore& store, PlayerBook& players, const std::string& caller_name) {
  SignInSearch q;
  q.limit = players.PlayerLimit;
  q.wanted = TrimRight(caller_name);
  // "" when no field can hold the name: it is never found, and a new
  // record gets it cut to the field.
  q.field = ExactNameField(q.wanted);
  // The search, the long part, under the shared lock: other nodes sign in
  // and bet meanwhile.
  std::string found_bytes;
  store.WithLock(kPlayerFile, LockMode::kShared, [&] {
    found_bytes.clear();
    q.seen = SearchName(store, q.wanted, &found_bytes);
  });
  players.GameFull = false;
  bool written = false;
  store.WithFile(kPlayerFile, [&] {
    TryLockGuard held(store.lock, LockMode::kExclusive);
    written = held.held();
    if (written) WriteSignIn(store, players, q);
  });
  if (!written) SignInLater(store, players, q, found_bytes);
  if (players.GameFull) NoteGameFull(store, q.limit, q.wanted);
  // The standings wait for a screen that shows them.
  players.StandingsDue = StandingsSource::kAtSignIn;
  players.Standings.clear();
}

void LookUpPlayer(GameStore& store, PlayerBook& players, const std::string& caller_name) {
  const std::string wanted = TrimRight(caller_name);
  NameSearch seen;
  std::string bytes;
  store.WithLock(kPlayerFile, LockMode::kShared, [&] {
    seen = SearchName(store, wanted);
    bytes.clear();
    if (seen.found > 0)
      bytes = store.files.ReadAt(kPlayerFile, RecordOffset(seen.found), PlayerRecordSize);
  });
  const bool found = seen.found > 0 && bytes.size() == PlayerRecordSize;
  players.GameFull = false;
  // A caller the file does not hold looks on as a new player would begin.
  players.Player = found ? DecodePlayer(bytes) : SignedInRecord({}, wanted);
  players.MyRecordNumber = found ? seen.found : 0;
  players.PlayerCount = static_cast<int>(RecordCount(seen.length, PlayerRecordSize));
  players.SignedIn = found;
  players.StandingsDue = StandingsSource::kAtSignIn;
  players.Standings.clear();
}

void FinishSignIn(GameStore& store, const PlayerBook& players) {
  if (!players.SignInWaiting) return;
  // Taking the lock exclusively makes the write.
  store.WithLock(kPlayerFile, LockMode::kExclusive, [] {});
}

PlayerFileState PlayerFileNow(GameStore& store) {
  PlayerFileState s;
  s.exists = store.files.Exists(kPlayerFile);
  if (!s.exists) return s;
  s.id = store.files.Identity(kPlayerFile);
  s.count = RecordCount(store.files.Length(kPlayerFile), PlayerRecordSize);
  return s;
}

PlayerFileState SettlePlayerFile(GameStore& store) {
  RecoverRecord(store.files, kPlayerFile, kRedoFile, SlotNotes(store));
  return PlayerFileNow(store);
}

void ForEachPlayerChunk(GameStore& store, const PlayerFileState& state,
                        const std::function<bool(std::string& chunk, int64_t first)>& fn) {
  if (!state.exists) return;
  ForEachChunk(store, 1, state.count * PlayerRecordSize, fn);
}

PlayerFileRewrite::PlayerFileRewrite(GameStore& store)
    : store_(store), out_(store.files.BeginWhole(kPlayerFile)) {}

void PlayerFileRewrite::Write(std::string_view records) { out_->Write(records); }

void PlayerFileRewrite::Commit() {
  out_->Commit();
  DropRedo(store_.files, kRedoFile);
}

// ---- Standings.

void SortStandings(std::vector<StandingEntry>& s) {
  // The order of repeated neighbour swaps on strictly greater worth: high
  // to low, equal worths in record order.
  std::stable_sort(s.begin(), s.end(), [](const StandingEntry& a, const StandingEntry& b) {
    return a.Worth > b.Worth;
  });
}

void BuildStandingsAtSignIn(GameStore& store, PlayerBook& players) {
  std::string data;
  store.WithLock(kPlayerFile, LockMode::kShared, [&] { data = ReadPlayerFileWhole(store); });
  MakeWholeRecords(data);
  BuildStandingsAtSignIn(players, data);
  players.StandingsDue = StandingsSource::kTable;
}

void EnsureStandings(GameStore& store, PlayerBook& players) {
  if (players.StandingsDue == StandingsSource::kTable) return;
  if (players.StandingsDue == StandingsSource::kAtSignIn) {
    BuildStandingsAtSignIn(store, players);
  } else {
    std::string data;
    store.WithLock(kPlayerFile, LockMode::kShared, [&] { data = ReadPlayerFileWhole(store); });
    MakeWholeRecords(data);
    const std::vector<StandingKey> keys =
        CollectKeys(players, data, [](std::string_view rec, bool) {
          return StandingKey{SignInWorth(rec), true};
        });
    FillStandings(players, data, keys);
  }
  players.StandingsDue = StandingsSource::kTable;
}

namespace {

// The best `count` entries after a place already shown, in standings order
// (worth from high to low, ties in file order), with their names.
class StandingsPageCollector {
 public:
  StandingsPageCollector(const StandingsPlace& after, size_t count)
      : after_(after), count_(count) {}

  void Offer(int32_t worth, int64_t record, std::string_view name) {
    if (ShownAlready(worth, record) || !Enters(worth, record)) return;
    auto at = std::find_if(best_.begin(), best_.end(), [&](const auto& e) {
      return worth > e.first || (worth == e.first && record < e.second);
    });
    const auto k = at - best_.begin();
    best_.insert(at, {worth, record});
    names_.insert(names_.begin() + k, std::string(name));
    if (best_.size() > count_) {
      best_.pop_back();
      names_.pop_back();
    }
  }

  void Clear() {
    best_.clear();
    names_.clear();
  }

  // The page, and the place it ends at for the next one.
  std::vector<StandingEntry> Page(StandingsPlace& after) const {
    std::vector<StandingEntry> page;
    for (size_t k = 0; k < best_.size(); ++k) page.push_back({names_[k], best_[k].first});
    if (!best_.empty()) after = StandingsPlace{true, best_.back().first, best_.back().second};
    return page;
  }

 private:
  bool ShownAlready(int32_t worth, int64_t record) const {
    return after_.started &&
           (worth > after_.worth || (worth == after_.worth && record <= after_.record));
  }
  bool Enters(int32_t worth, int64_t record) const {
    if (best_.size() < count_) return true;
    if (best_.empty()) return false;  // a page of none
    return worth > best_.back().first ||
           (worth == best_.back().first && record < best_.back().second);
  }

  const StandingsPlace after_;
  const size_t count_;
  std::vector<std::pair<int32_t, int64_t>> best_;  // (worth, record)
  std::vector<std::string> names_;                 // of best_, in step
};

}  // namespace

std::vector<StandingEntry> ReadStandingsPage(GameStore& store, PlayerBook& players,
                                             StandingsPlace& after, size_t count) {
  const bool at_sign_in = players.StandingsDue == StandingsSource::kAtSignIn;
  StandingsPageCollector best(after, count);
  int active = 0;
  store.WithLock(kPlayerFile, LockMode::kShared, [&] {
    best.Clear();
    active = 0;
    if (!store.files.Exists(kPlayerFile)) return;
    // Whole records, as the game reads the file (a partial last one counts
    // as a record filled out with zero bytes when it is counted).
    const int64_t length = store.files.Length(kPlayerFile);
    const int64_t records = RecordCount(length, PlayerRecordSize);
    const int64_t bytes = records * PlayerRecordSize;
    ForEachChunk(store, 1, bytes, [&](std::string_view chunk, int64_t first) {
      for (size_t i = 0; i + PlayerRecordSize <= chunk.size(); i += PlayerRecordSize) {
        const std::string_view rec = chunk.substr(i, PlayerRecordSize);
        const bool is_active = Byte(rec, kOffActive) == 1;
        if (is_active) ++active;
        const bool named = !at_sign_in || is_active;
        best.Offer(named ? SignInWorth(rec) : 0, first + static_cast<int64_t>(i / PlayerRecordSize),
                   named ? RecordName(rec) : std::string_view());
      }
      return false;
    });
  });
  players.ActiveCount = active;
  return best.Page(after);
}

void BuildStandingsAtSignIn(PlayerBook& players, std::string_view data) {
  // Active players by purse and open bets; every other record is a blank
  // entry worth 0, sorted with them.
  const std::vector<StandingKey> keys =
      CollectKeys(players, data, [](std::string_view rec, bool active) {
        return StandingKey{active ? SignInWorth(rec) : 0, active};
      });
  FillStandings(players, data, keys);
}

void BuildStandingsAfterRaceDay(PlayerBook& players, std::string_view data, size_t first) {
  // Everyone, by purse; the active ones counted.
  const size_t count = data.size() / PlayerRecordSize;
  if (first >= count) {
    FillStandings(players, data, CollectKeys(players, data, PurseKey));
    return;
  }
  // The first few in one pass, kept in order as they come (worth high to
  // low, ties in record order): nothing the size of every player.
  std::vector<std::pair<int32_t, size_t>> best;  // worth, record (from 0)
  best.reserve(first + 1);
  players.ActiveCount = 0;
  for (size_t i = 0; i < count; ++i) {
    const std::string_view rec = data.substr(i * PlayerRecordSize, PlayerRecordSize);
    if (Byte(rec, kOffActive) == 1) ++players.ActiveCount;
    const int32_t worth = GetInt32(rec, kOffPurse);
    if (best.size() == first && worth <= best.back().first) continue;
    const auto at =
        std::find_if(best.begin(), best.end(), [&](const auto& e) { return worth > e.first; });
    best.insert(at, {worth, i});
    if (best.size() > first) best.pop_back();
  }
  players.Standings.clear();
  players.Standings.resize(best.size());
  for (size_t k = 0; k < best.size(); ++k) {
    players.Standings[k].Name.assign(
        data.substr(best[k].second * PlayerRecordSize + kOffName, NameWidth));
    players.Standings[k].Worth = best[k].first;
  }
}

void BuildStandingsAfterRaceDay(PlayerBook& players, std::string_view data) {
  BuildStandingsAfterRaceDay(players, data, data.size() / PlayerRecordSize);
}

void BuildStandingsAfterRaceDay(PlayerBook& players, const std::vector<PlayerRecord>& records) {
  players.Standings.clear();
  players.Standings.reserve(records.size());
  players.ActiveCount = 0;
  for (const PlayerRecord& r : records) {
    players.Standings.push_back(StandingEntry{r.Name, r.Purse});
    if (r.ActiveFlag == 1) ++players.ActiveCount;
  }
  SortStandings(players.Standings);
}

}  // namespace tv
