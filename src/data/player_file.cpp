// tvplayer.dta: the 128-byte player records, the older 53-byte layout and
// its conversion, signing the caller in, and the Standings table.
#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "base/trap.h"
#include "base/errors.h"
#include "base/money_date.h"
#include "data/game_store.h"
#include "data/player_book.h"
#include "data/game_files.h"
#include "data/game_log.h"

namespace tv {

namespace {

constexpr const char* kPlayerFile = "tvplayer.dta";
constexpr const char* kConvertFile = "playdata.tmp";
constexpr uint8_t kSignature0 = 240;
constexpr uint8_t kSignature1 = 253;
constexpr int kNewPlayerPurse = 500;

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

int16_t GetInt16(std::string_view b, size_t at) {
  return static_cast<int16_t>(static_cast<uint16_t>(Byte(b, at) | (Byte(b, at + 1) << 8)));
}

int32_t GetInt32(std::string_view b, size_t at) {
  const uint32_t u = static_cast<uint32_t>(Byte(b, at)) | (static_cast<uint32_t>(Byte(b, at + 1)) << 8) |
                     (static_cast<uint32_t>(Byte(b, at + 2)) << 16) |
                     (static_cast<uint32_t>(Byte(b, at + 3)) << 24);
  return static_cast<int32_t>(u);
}

void PutInt16(std::string& b, size_t at, int16_t v) {
  const auto u = static_cast<uint16_t>(v);
  b[at] = static_cast<char>(u & 0xff);
  b[at + 1] = static_cast<char>(u >> 8);
}

void PutInt32(std::string& b, size_t at, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((u >> (8 * i)) & 0xff);
}

std::string Fixed(const std::string& s, size_t width) {
  std::string out = s.substr(0, std::min(s.size(), width));
  out.resize(width, ' ');
  return out;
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

int32_t Saturate32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// Purse plus the open bets of races 1 to 3.
int64_t PurseAndBets(const PlayerRecord& r) {
  return static_cast<int64_t>(r.Purse) + r.BetAmount[1] + r.BetAmount[2] + r.BetAmount[3];
}

PlayerRecord FromLegacy(std::string_view b) {
  PlayerRecord r;
  r.Name = std::string(b.substr(kLegName, NameWidth));
  r.Purse = GetInt32(b, kLegPurse);
  for (int i = 1; i <= 3; ++i) {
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
    for (size_t r = 0; r < 3; ++r) {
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
                       " holds records without their signature (" +
                       ErrorText(err::kDiskMediaBad) + " error #" +
                       NumberText(err::kDiskMediaBad) + "); the others play on");
}

std::string ReadPlayerFileWhole(GameStore& store) {
  // No player file yet (setup deleted it): no players.
  if (!store.files.Exists(kPlayerFile)) return {};
  return store.files.ReadAll(kPlayerFile);
}

// Record n (from 1) changed in the file image `data`, and the file replaced
// whole. A write in place that fails part-way (a full disk) would leave a
// record half old and half new, a stake taken from the purse with no bet
// for it; a replacement leaves the old file or the new one. Called under
// the exclusive lock, with `data` read under the same hold.
// A damaged file's partial last record becomes what the game reads it as:
// a whole record filled out with zero bytes when it is counted, nothing
// when it is not, so the new file holds whole records only.
void ReplaceRecord(GameStore& store, std::string data, int n, const std::string& bytes) {
  const int count = RecordCount(static_cast<int64_t>(data.size()), PlayerRecordSize);
  data.resize(static_cast<size_t>(count) * PlayerRecordSize, '\0');
  const size_t at = static_cast<size_t>(n - 1) * PlayerRecordSize;
  if (data.size() < at + PlayerRecordSize) data.resize(at + PlayerRecordSize, '\0');
  data.replace(at, PlayerRecordSize, bytes);
  store.files.WriteWhole(kPlayerFile, data);
}

}  // namespace

std::string NameField(const std::string& name) { return Fixed(name, NameWidth); }

void AppendEncodedPlayer(std::string& out, const PlayerRecord& r) {
  // Written straight into `out`: a race day encodes every player.
  const size_t at = out.size();
  out.resize(at + PlayerRecordSize, '\0');
  out[at] = static_cast<char>(r.Signature[0]);
  out[at + 1] = static_cast<char>(r.Signature[1]);
  const auto put_text = [&](size_t off, const std::string& text, size_t width) {
    const size_t n = std::min(text.size(), width);
    text.copy(out.data() + at + off, n);
    std::fill_n(out.data() + at + off + n, width - n, ' ');
  };
  put_text(kOffName, r.Name, NameWidth);
  PutInt32(out, at + kOffPurse, r.Purse);
  for (int i = 1; i <= 5; ++i) {
    const size_t off = at + static_cast<size_t>(2 * (i - 1));
    PutInt16(out, kOffBetAmount + off, r.BetAmount[i]);
    PutInt16(out, kOffBetHorse + off, r.BetHorse[i]);
    PutInt16(out, kOffLastBetAmount + off, r.LastBetAmount[i]);
    PutInt16(out, kOffLastBetHorse + off, r.LastBetHorse[i]);
  }
  out[at + kOffActive] = static_cast<char>(r.ActiveFlag);
  put_text(kOffReserved, r.Reserved, kReservedWidth);
}

std::string EncodePlayer(const PlayerRecord& r) {
  std::string b;
  AppendEncodedPlayer(b, r);
  return b;
}

PlayerRecord DecodePlayer(std::string_view bytes) {
  // Only a short (damaged) record needs a zero-filled copy.
  std::string padded;
  std::string_view b = bytes;
  if (bytes.size() < PlayerRecordSize) {
    padded = std::string(bytes);
    padded.resize(PlayerRecordSize, '\0');
    b = padded;
  }
  PlayerRecord r;
  r.Signature = {Byte(b, 0), Byte(b, 1)};
  r.Name = std::string(b.substr(kOffName, NameWidth));
  r.Purse = GetInt32(b, kOffPurse);
  for (int i = 1; i <= 5; ++i) {
    const size_t off = static_cast<size_t>(2 * (i - 1));
    r.BetAmount[i] = GetInt16(b, kOffBetAmount + off);
    r.BetHorse[i] = GetInt16(b, kOffBetHorse + off);
    r.LastBetAmount[i] = GetInt16(b, kOffLastBetAmount + off);
    r.LastBetHorse[i] = GetInt16(b, kOffLastBetHorse + off);
  }
  r.ActiveFlag = Byte(b, kOffActive);
  r.Reserved = std::string(b.substr(kOffReserved, kReservedWidth));
  return r;
}

// ---- Conversion of the older layout.

void ConvertLegacyPlayerFile(GameStore& store) {
  // The usual case, a file already in the 128-byte layout, needs only a
  // shared look at its first two bytes.
  OpenFileStep(store.trap, kPlayerFile);
  bool converted = false;
  Trapped(store.trap, [&] {
    LockGuard lock(store.files, LockMode::kShared);
    converted = store.files.Exists(kPlayerFile) && HasSignature(store.files.ReadAt(kPlayerFile, 0, 2));
  });
  if (converted) return;

  // The new file is built in memory and installed with one atomic
  // replacement, under the exclusive lock: a crash leaves the old file or
  // the whole new one, and a node that converted meanwhile is seen.
  // Only a file that is wholly in the older layout is converted. One in
  // the 128-byte layout whose first record is damaged is kept as it is: its
  // other records read whole, and the damaged one is left for the sysop
  // (logged). One that fits neither is kept untouched and ends the visit.
  OpenFileStep(store.trap, kConvertFile);
  bool damaged = false;
  Trapped(store.trap, [&] {
    damaged = false;
    LockGuard lock(store.files, LockMode::kExclusive);
    const std::string old = ReadPlayerFileWhole(store);
    if (HasSignature(old.substr(0, 2))) return;
    if (FitsRecordLayout(old, RecordsWithoutSignature(old))) {
      damaged = true;
      return;
    }
    if (!FitsLegacyLayout(old)) {
      store.trap.marks.LastFileName = kPlayerFile;
      Raise(err::kDiskMediaBad, "tvplayer.dta fits neither record layout: kept as it is");
    }
    const int count = static_cast<int>(old.size() / LegacyRecordSize);
    std::string out;
    out.reserve(static_cast<size_t>(count) * PlayerRecordSize);
    for (int i = 1; i <= count; ++i)
      out += EncodePlayer(FromLegacy(RecordBytes(old, i, LegacyRecordSize)));
    store.files.WriteWhole(kPlayerFile, out);
  });
  if (damaged) {
    OpenFileStep(store.trap, kPlayerFile);
    LogDamagedPlayerFile(store);
  }
}

// ---- Record access.

int CountPlayers(GameStore& store) {
  OpenFileStep(store.trap, kPlayerFile);
  int count = 0;
  Trapped(store.trap, [&] {
    LockGuard lock(store.files, LockMode::kShared);
    count = store.files.Exists(kPlayerFile)
                ? RecordCount(store.files.Length(kPlayerFile), PlayerRecordSize)
                : 0;
  });
  return count;
}

PlayerRecord ReadPlayer(GameStore& store, int n) {
  if (n < 1) Raise(err::kSubscriptOutOfRange, "player record " + std::to_string(n));
  OpenFileStep(store.trap, kPlayerFile);
  PlayerRecord r;
  Trapped(store.trap, [&] {
    LockGuard lock(store.files, LockMode::kShared);
    // A record past the end reads as zero bytes, as a record file gives it.
    r = DecodePlayer(store.files.ReadAt(kPlayerFile, static_cast<int64_t>(n - 1) * PlayerRecordSize,
                                    PlayerRecordSize));
  });
  return r;
}

bool LocateCaller(GameStore& store, PlayerBook& players, PlayerRecord& rec) {
  const std::string me = TrimRight(players.Player.Name);
  if (players.MyRecordNumber >= 1) {
    rec = ReadPlayer(store, players.MyRecordNumber);
    if (TrimRight(rec.Name) == me) return true;
  }
  const std::vector<PlayerRecord> all = ReadAllPlayers(store);
  players.PlayerCount = std::max(players.PlayerCount, static_cast<int>(all.size()));
  for (size_t i = 0; i < all.size(); ++i) {
    if (TrimRight(all[i].Name) != me) continue;
    players.MyRecordNumber = static_cast<int>(i) + 1;
    rec = all[i];
    return true;
  }
  players.MyRecordNumber = static_cast<int>(all.size()) + 1;  // where it would go
  return false;
}

void RefreshPlayer(GameStore& store, PlayerBook& players) {
  if (!players.SignedIn) return;
  OpenFileStep(store.trap, kPlayerFile);
  Trapped(store.trap, [&] {
    LockGuard lock(store.files, LockMode::kShared);
    PlayerRecord rec;
    const int at = players.MyRecordNumber;
    // Dropped by a month end elsewhere: the record as the caller last saw
    // it stands until the next bet writes it back.
    if (LocateCaller(store, players, rec))
      players.Player = rec;
    else
      players.MyRecordNumber = at;
  });
}

void WritePlayer(GameStore& store, int n, const PlayerRecord& r) {
  if (n < 1) Raise(err::kSubscriptOutOfRange, "player record " + std::to_string(n));
  OpenFileStep(store.trap, kPlayerFile);
  const std::string bytes = EncodePlayer(r);
  Trapped(store.trap, [&] {
    LockGuard lock(store.files, LockMode::kExclusive);
    ReplaceRecord(store, ReadPlayerFileWhole(store), n, bytes);
  });
}

std::vector<PlayerRecord> ReadAllPlayers(GameStore& store) {
  OpenFileStep(store.trap, kPlayerFile);
  std::string data;
  Trapped(store.trap, [&] {
    LockGuard lock(store.files, LockMode::kShared);
    data = ReadPlayerFileWhole(store);
  });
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
  OpenFileStep(store.trap, kPlayerFile);
  std::string out;
  out.reserve(records.size() * PlayerRecordSize);
  for (const PlayerRecord& r : records) AppendEncodedPlayer(out, r);
  Trapped(store.trap, [&] {
    LockGuard lock(store.files, LockMode::kExclusive);
    store.files.WriteWhole(kPlayerFile, out);
  });
}

// ---- Signing in.

void SignInPlayer(GameStore& store, PlayerBook& players, const std::string& caller_name) {
  const std::string wanted = TrimRight(caller_name);
  OpenFileStep(store.trap, kPlayerFile);
  // One exclusive hold for read, decide and write: two nodes signing in two
  // new callers at once can never both take the same new record number.
  Trapped(store.trap, [&] {
    LockGuard lock(store.files, LockMode::kExclusive);
    const std::string data = ReadPlayerFileWhole(store);
    const int count = RecordCount(static_cast<int64_t>(data.size()), PlayerRecordSize);
    int found = 0;
    for (int n = 1; n <= count && found == 0; ++n) {
      const size_t at = static_cast<size_t>(n - 1) * PlayerRecordSize + kOffName;
      if (at >= data.size()) break;
      std::string name = data.substr(at, NameWidth);
      if (TrimRight(name) == wanted) found = n;
    }
    PlayerRecord r;
    if (found > 0) {
      r = DecodePlayer(RecordBytes(data, found, PlayerRecordSize));
      players.PlayerCount = count;
    } else {
      r = PlayerRecord{};
      r.Name = NameField(wanted);
      r.Purse = kNewPlayerPurse;
      found = count + 1;
      players.PlayerCount = count + 1;
    }
    // A broke player is staked again.
    if (PurseAndBets(r) < kStakeBelow) r.Purse = kNewPlayerPurse;
    r.ActiveFlag = 1;
    ReplaceRecord(store, data, found, EncodePlayer(r));
    players.Player = r;
    players.MyRecordNumber = found;
    players.SignedIn = true;
  });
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
  OpenFileStep(store.trap, kPlayerFile);
  std::string data;
  Trapped(store.trap, [&] {
    LockGuard lock(store.files, LockMode::kShared);
    data = ReadPlayerFileWhole(store);
  });
  const int count = RecordCount(static_cast<int64_t>(data.size()), PlayerRecordSize);
  players.Standings.assign(static_cast<size_t>(count), StandingEntry{});
  players.ActiveCount = 0;
  for (int n = 1; n <= count; ++n) {
    // Only the fields the table needs are taken from each record.
    const size_t at = static_cast<size_t>(n - 1) * PlayerRecordSize;
    std::string partial;  // a damaged last record, filled out with zero bytes
    std::string_view rec;
    if (at + PlayerRecordSize <= data.size()) {
      rec = std::string_view(data.data() + at, PlayerRecordSize);
    } else {
      partial = RecordBytes(data, n, PlayerRecordSize);
      rec = partial;
    }
    if (Byte(rec, kOffActive) != 1) continue;
    const int64_t worth = static_cast<int64_t>(GetInt32(rec, kOffPurse)) + GetInt16(rec, kOffBetAmount) +
                          GetInt16(rec, kOffBetAmount + 2) + GetInt16(rec, kOffBetAmount + 4);
    StandingEntry& e = players.Standings[static_cast<size_t>(n - 1)];
    e.Name = std::string(rec.substr(kOffName, NameWidth));
    e.Worth = Saturate32(worth);
    ++players.ActiveCount;
  }
  SortStandings(players.Standings);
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
