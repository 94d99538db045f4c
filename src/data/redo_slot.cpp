#include "data/redo_slot.h"

#include <algorithm>
#include <stdexcept>

#include "base/bytes.h"
#include "base/errors.h"
#include "base/formats.h"
#include "base/money_date.h"

namespace tv {

static_assert(kRedoRecordSize == PlayerRecordSize);

namespace {

// "TVREDO02" ("TVSPENT2" once its record went in), offset (8), length (4),
// device (8), inode (8), the file's length before the write (8), the
// length of the bytes around the place (4), those bytes, the record, then
// the FNV-1a checksum of everything before it, read with the first magic
// (8), which a torn or stray slot fails; all little-endian.
constexpr std::string_view kRedoMagic = "TVREDO02";
constexpr std::string_view kSpentMagic = "TVSPENT2";
constexpr size_t kRedoHead = 8 + 8 + 4 + 8 + 8 + 8 + 4;
constexpr size_t kRedoSum = 8;
constexpr size_t kPriorLimit = 2 * kRedoRecordSize;
constexpr size_t kSlotLimit = kRedoHead + kPriorLimit + kRedoRecordLimit + kRedoSum;

// The earlier layout: "TVREDO01", offset, length, device, inode, the
// record, the checksum; it named the file but not its contents.
constexpr std::string_view kLegacyMagic = "TVREDO01";
constexpr size_t kLegacyHead = 8 + 8 + 4 + 8 + 8;

// Where the bytes a slot keeps of the file start: one record before its place.
int64_t PriorStart(int64_t offset) { return std::max<int64_t>(0, offset - kRedoRecordSize); }

uint64_t SlotSum(std::string_view body) {
  return Fnv1a64(body.substr(kRedoMagic.size()), Fnv1a64(kRedoMagic));
}

std::optional<PendingRecord> DecodeLegacySlot(std::string_view slot, FileIdentity* id) {
  if (slot.size() < kLegacyHead + kRedoSum || slot.substr(0, kLegacyMagic.size()) != kLegacyMagic)
    return {};
  const uint64_t len = GetLe(slot, 16, 4);
  if (len > kRedoRecordLimit || slot.size() < kLegacyHead + len + kRedoSum) return {};
  if (GetLe(slot, kLegacyHead + len, 8) != Fnv1a64(slot.substr(0, kLegacyHead + len))) return {};
  const auto offset = static_cast<int64_t>(GetLe(slot, 8, 8));
  if (offset < 0) return {};
  *id = FileIdentity{GetLe(slot, 20, 8), GetLe(slot, 28, 8)};
  return PendingRecord{offset, std::string(slot.substr(kLegacyHead, len))};
}

}  // namespace

RedoBasis RedoBasisOf(FileSystem& files, const std::string& path, int64_t offset) {
  RedoBasis basis;
  basis.id = files.Identity(path);
  basis.length = files.Length(path);
  const int64_t from = PriorStart(offset);
  basis.prior = files.ReadAt(path, from, static_cast<size_t>(offset - from + kRedoRecordSize));
  return basis;
}

std::string EncodeRedoSlot(int64_t offset, std::string_view data, const RedoBasis& basis) {
  std::string out(kRedoMagic);
  AppendLe(out, static_cast<uint64_t>(offset), 8);
  AppendLe(out, data.size(), 4);
  AppendLe(out, basis.id.device, 8);
  AppendLe(out, basis.id.inode, 8);
  AppendLe(out, static_cast<uint64_t>(basis.length), 8);
  AppendLe(out, basis.prior.size(), 4);
  out.append(basis.prior);
  out.append(data);
  AppendLe(out, SlotSum(out), 8);
  return out;
}

std::optional<PendingRecord> DecodeRedoSlot(std::string_view slot, RedoBasis* basis, bool* spent) {
  if (slot.size() < kRedoHead + kRedoSum) return {};
  const std::string_view magic = slot.substr(0, kRedoMagic.size());
  if (magic != kRedoMagic && magic != kSpentMagic) return {};
  const uint64_t len = GetLe(slot, 16, 4);
  const uint64_t prior = GetLe(slot, 44, 4);
  // Bytes past the slot (a longer one written before) do not count.
  if (len > kRedoRecordLimit || prior > kPriorLimit ||
      slot.size() < kRedoHead + prior + len + kRedoSum)
    return {};
  const size_t body = kRedoHead + prior + len;
  if (GetLe(slot, body, 8) != SlotSum(slot.substr(0, body))) return {};
  const auto offset = static_cast<int64_t>(GetLe(slot, 8, 8));
  const auto length = static_cast<int64_t>(GetLe(slot, 36, 8));
  if (offset < 0 || length < 0) return {};
  if (basis) {
    basis->id = FileIdentity{GetLe(slot, 20, 8), GetLe(slot, 28, 8)};
    basis->length = length;
    basis->prior = std::string(slot.substr(kRedoHead, prior));
  }
  if (spent) *spent = magic == kSpentMagic;
  return PendingRecord{offset, std::string(slot.substr(kRedoHead + prior, len))};
}

std::string SpentRedoSlot(std::string_view slot) {
  return std::string(kSpentMagic) + std::string(slot.substr(kSpentMagic.size()));
}

namespace {

// A slot as found: nothing there (or a spent one), one to set aside (not
// a regular file, larger than a slot can be, unreadable, of the earlier
// layout with its record not in the file), one to drop (torn, stray, for
// another file or other contents, or naming a place that is no record of
// the file), or a whole one of the file as it is now.
enum class Found { kNone, kSetAside, kDrop, kWhole };

struct SlotLook {
  Found found = Found::kNone;
  std::string why;  // for the note
  PendingRecord record;
  bool in_file = false;  // a whole slot whose record the file holds already
};

SlotLook Drop(std::string why = {}) {
  SlotLook look;
  look.found = Found::kDrop;
  look.why = std::move(why);
  return look;
}

SlotLook SetAsideFor(std::string why) {
  SlotLook look;
  look.found = Found::kSetAside;
  look.why = std::move(why);
  return look;
}

// True when byte `at` of the file may stand where the slot's record goes:
// its new byte, the old one (inside the file as it was), or a zero that an
// extended file showed before its bytes were written.
bool MayStand(char now, char wanted, const std::string& old, size_t old_at) {
  if (now == wanted) return true;
  return old_at < old.size() ? now == old[old_at] : now == '\0';
}

// Whether the file is still what the slot was written against, with the
// slot's record not written, written, or written in part (then `in_file`
// says whether it is there whole).
bool MatchesBasis(FileSystem& files, const std::string& path, const PendingRecord& rec,
                  const RedoBasis& basis, bool* in_file) {
  const int64_t size = static_cast<int64_t>(rec.data.size());
  const int64_t grown = std::max(basis.length, rec.offset + size);
  const int64_t length = files.Length(path);
  if (length < basis.length || length > grown) return false;
  const int64_t from = PriorStart(rec.offset);
  const auto before = static_cast<size_t>(rec.offset - from);
  if (basis.prior.size() != static_cast<size_t>(std::min(basis.length, rec.offset + size) - from))
    return false;
  const std::string now =
      files.ReadAt(path, from, static_cast<size_t>(std::min(length, rec.offset + size) - from));
  if (now.compare(0, before, basis.prior, 0, before) != 0) return false;
  for (size_t i = before; i < now.size(); ++i)
    if (!MayStand(now[i], rec.data[i - before], basis.prior, i)) return false;
  *in_file = now.size() - before == rec.data.size() &&
             now.compare(before, std::string::npos, rec.data) == 0;
  return true;
}

// A slot of the earlier layout names the file but not its contents, so it
// never goes in: harmless when the file holds its record, set aside for
// the sysop when it does not.
SlotLook LookAtLegacySlot(FileSystem& files, const std::string& path, std::string_view bytes) {
  FileIdentity id;
  const std::optional<PendingRecord> rec = DecodeLegacySlot(bytes, &id);
  if (!rec || !files.Exists(path) || !(files.Identity(path) == id)) return Drop();
  if (files.ReadAt(path, rec->offset, rec->data.size()) == rec->data) return Drop();
  return SetAsideFor("written by an earlier version, for a record " + path +
                     " does not hold; not applied, as it cannot tell a restored file");
}

SlotLook LookAtSlotBytes(FileSystem& files, const std::string& path, std::string_view bytes) {
  if (bytes.substr(0, kLegacyMagic.size()) == kLegacyMagic)
    return LookAtLegacySlot(files, path, bytes);
  RedoBasis basis;
  bool spent = false;
  std::optional<PendingRecord> rec = DecodeRedoSlot(bytes, &basis, &spent);
  if (rec && spent) return {};
  if (!rec || !files.Exists(path) || !(files.Identity(path) == basis.id)) return Drop();
  const auto size = static_cast<int64_t>(rec->data.size());
  // A record boundary inside the file or the one record past its end.
  if (size != kRedoRecordSize || rec->offset % size != 0 || rec->offset > basis.length)
    return Drop("a record of " + std::to_string(size) + " bytes at offset " +
                std::to_string(rec->offset) + " of " + path + ", which is no place for one");
  SlotLook look;
  if (!MatchesBasis(files, path, *rec, basis, &look.in_file))
    return Drop("a record for other contents of " + path +
                " than it holds now (a file restored from a backup?); not applied");
  look.found = Found::kWhole;
  look.record = std::move(*rec);
  return look;
}

SlotLook LookAtSlot(FileSystem& files, const std::string& path, const std::string& redo) {
  if (files.IsLink(redo)) return Drop("a link");
  if (!files.Exists(redo)) return {};
  std::string bytes;
  try {
    bytes = files.ReadAll(redo, kSlotLimit);
  } catch (const GameError& e) {
    // Not a regular file, or larger than a slot: no slot at all. Any other
    // failure is the disk's, and is the trap's to decide.
    if (e.number() != err::kPathWithoutFilename && e.number() != err::kOutOfMemory) throw;
    return SetAsideFor(ErrorText(e.number()) + " error #" + NumberText(e.number()));
  }
  return LookAtSlotBytes(files, path, bytes);
}

// Moves a slot that cannot be read or written out of the way, so that the
// callers play on; the sysop finds it beside the game's files.
void SetAside(FileSystem& files, const std::string& redo, const std::string& why,
              const RedoNote& note) {
  const std::string aside = redo + ".bad";
  files.Rename(redo, aside);
  if (note) note("Redo slot set aside: " + redo + " (" + why + ") is now " + aside);
}

// The slot's record is on the disk: the slot is marked so that nothing,
// not even the same bytes restored from a backup, takes it again.
void MarkSpent(FileSystem& files, const std::string& redo) {
  files.WriteAtUnsynced(redo, 0, kSpentMagic);
}

// Marks a slot found whole spent; one this user may not write (refused
// twice: not a passing failure), or no file at all, is set aside instead,
// so that it cannot go in later either.
void Spend(FileSystem& files, const std::string& redo, const RedoNote& note) {
  for (int tries = 1;; ++tries) {
    try {
      MarkSpent(files, redo);
      return;
    } catch (const GameError& e) {
      const bool refused = e.number() == err::kPermissionDenied;
      if (!refused && e.number() != err::kPathWithoutFilename) throw;
      if (refused && tries < 2) continue;
      SetAside(files, redo, ErrorText(e.number()) + " error #" + NumberText(e.number()), note);
      return;
    }
  }
}

}  // namespace

std::optional<PendingRecord> PendingRedo(FileSystem& files, const std::string& path,
                                         const std::string& redo) {
  SlotLook look = LookAtSlot(files, path, redo);
  if (look.found != Found::kWhole || look.in_file) return {};
  return std::move(look.record);
}

namespace {

void Touch(const RedoTouch& touch, const std::string& file) {
  if (touch) touch(file);
}

}  // namespace

bool RecoverRecord(FileSystem& files, const std::string& path, const std::string& redo,
                   const RedoNote& note, const RedoTouch& touch) {
  Touch(touch, redo);
  SlotLook look = LookAtSlot(files, path, redo);
  switch (look.found) {
    case Found::kNone:
      return false;
    case Found::kSetAside:
      SetAside(files, redo, look.why, note);
      return false;
    case Found::kDrop:
      // Torn (the record itself was never touched), left for a file that
      // is gone, or naming no record of the file: nothing to redo.
      if (!look.why.empty() && note) note("Redo slot dropped: " + redo + " held " + look.why);
      files.Remove(redo);
      return false;
    case Found::kWhole:
      break;
  }
  const PendingRecord& rec = look.record;
  Touch(touch, path);
  if (!look.in_file) files.WriteAt(path, rec.offset, rec.data);
  Touch(touch, redo);
  Spend(files, redo, note);
  Touch(touch, path);
  return !look.in_file;
}

void WriteRecord(FileSystem& files, const std::string& path, const std::string& redo,
                 int64_t offset, std::string_view data, const RedoNote& note,
                 const RedoTouch& touch) {
  if (data.size() != kRedoRecordSize) throw std::logic_error("a redo slot takes one record");
  // The slot may still hold a record a crash left half written: it goes in
  // first, as its slot is about to be reused.
  RecoverRecord(files, path, redo, note, touch);
  Touch(touch, path);
  // The slot names the file, so a new one must exist first (empty: no
  // records is a whole file).
  if (!files.Exists(path)) files.WriteAt(path, 0, {});
  const std::string slot = EncodeRedoSlot(offset, data, RedoBasisOf(files, path, offset));
  Touch(touch, redo);
  for (int tries = 1;; ++tries) {
    try {
      files.WriteAt(redo, 0, slot);
      break;
    } catch (const GameError& e) {
      // A directory or FIFO at the slot's name, or a file this user may
      // not write (refused twice: not a passing failure): set aside, and
      // the slot made anew.
      const bool not_a_file = e.number() == err::kPathWithoutFilename;
      const bool refused = e.number() == err::kPermissionDenied && tries >= 2;
      if (tries > 2 || files.IsLink(redo) || !(not_a_file || refused)) {
        if (e.number() != err::kPermissionDenied || tries >= 2) throw;
        continue;
      }
      SetAside(files, redo, ErrorText(e.number()) + " error #" + NumberText(e.number()), note);
    }
  }
  Touch(touch, path);
  files.WriteAt(path, offset, data);
  Touch(touch, redo);
  MarkSpent(files, redo);
  Touch(touch, path);
}

void DropRedo(FileSystem& files, const std::string& redo) {
  // Its directory need not be synced: a slot that outlives a crash names
  // the file that was replaced, and is then removed as stale.
  if (files.IsLink(redo) || files.Exists(redo)) files.Remove(redo, false);
}

}  // namespace tv
