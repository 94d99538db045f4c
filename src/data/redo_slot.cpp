#include "data/redo_slot.h"

#include <stdexcept>

#include "base/bytes.h"
#include "base/errors.h"
#include "base/formats.h"
#include "base/money_date.h"

namespace tv {

static_assert(kRedoRecordSize == PlayerRecordSize);

namespace {

// "TVREDO01", offset (8), length (4), device (8), inode (8), the record,
// then the FNV-1a checksum of everything before it (8), which a torn or
// stray slot fails; all little-endian.
constexpr std::string_view kRedoMagic = "TVREDO01";
constexpr size_t kRedoHead = 8 + 8 + 4 + 8 + 8;
constexpr size_t kRedoSum = 8;

}  // namespace

std::string EncodeRedoSlot(int64_t offset, std::string_view data, const FileIdentity& id) {
  std::string out(kRedoMagic);
  AppendLe(out, static_cast<uint64_t>(offset), 8);
  AppendLe(out, data.size(), 4);
  AppendLe(out, id.device, 8);
  AppendLe(out, id.inode, 8);
  out.append(data);
  AppendLe(out, Fnv1a64(out), 8);
  return out;
}

std::optional<PendingRecord> DecodeRedoSlot(std::string_view slot, FileIdentity* id) {
  if (slot.size() < kRedoHead + kRedoSum || slot.substr(0, kRedoMagic.size()) != kRedoMagic)
    return {};
  const uint64_t len = GetLe(slot, 16, 4);
  // Bytes past the slot (a longer one written before) do not count.
  if (len > kRedoRecordLimit || slot.size() < kRedoHead + len + kRedoSum) return {};
  if (GetLe(slot, kRedoHead + len, 8) != Fnv1a64(slot.substr(0, kRedoHead + len))) return {};
  const auto offset = static_cast<int64_t>(GetLe(slot, 8, 8));
  if (offset < 0) return {};
  if (id) *id = FileIdentity{GetLe(slot, 20, 8), GetLe(slot, 28, 8)};
  return PendingRecord{offset, std::string(slot.substr(kRedoHead, len))};
}

namespace {

// A slot as found: nothing there, one to set aside (not a regular file,
// larger than a slot can be, unreadable), one to drop (torn, stray, for
// another file, or naming a place that is no record of the file), or a
// whole one of the file as it is now.
enum class Found { kNone, kSetAside, kDrop, kWhole };

struct SlotLook {
  Found found = Found::kNone;
  std::string why;  // for the note
  PendingRecord record;
};

SlotLook LookAtSlot(FileSystem& files, const std::string& path, const std::string& redo) {
  SlotLook look;
  if (files.IsLink(redo)) {
    look.found = Found::kDrop;
    look.why = "a link";
    return look;
  }
  if (!files.Exists(redo)) return look;
  std::string bytes;
  try {
    bytes = files.ReadAll(redo, kRedoHead + kRedoRecordLimit + kRedoSum);
  } catch (const GameError& e) {
    // Not a regular file, or larger than a slot: no slot at all. Any other
    // failure is the disk's, and is the trap's to decide.
    if (e.number() != err::kPathWithoutFilename && e.number() != err::kOutOfMemory) throw;
    look.found = Found::kSetAside;
    look.why = ErrorText(e.number()) + " error #" + NumberText(e.number());
    return look;
  }
  FileIdentity id;
  std::optional<PendingRecord> rec = DecodeRedoSlot(bytes, &id);
  look.found = Found::kDrop;
  if (!rec || !files.Exists(path) || !(files.Identity(path) == id)) return look;  // torn or stray
  const auto size = static_cast<int64_t>(rec->data.size());
  // A record boundary inside the file or the one record past its end.
  if (size != kRedoRecordSize || rec->offset % size != 0 || rec->offset > files.Length(path)) {
    look.why = "a record of " + std::to_string(size) + " bytes at offset " +
               std::to_string(rec->offset) + " of " + path + ", which is no place for one";
    return look;
  }
  look.found = Found::kWhole;
  look.record = std::move(*rec);
  return look;
}

// Moves a slot that cannot be read or written out of the way, so that the
// callers play on; the sysop finds it beside the game's files.
void SetAside(FileSystem& files, const std::string& redo, const std::string& why,
              const RedoNote& note) {
  const std::string aside = redo + ".bad";
  files.Rename(redo, aside);
  if (note) note("Redo slot set aside: " + redo + " (" + why + ") is now " + aside);
}

}  // namespace

std::optional<PendingRecord> PendingRedo(FileSystem& files, const std::string& path,
                                         const std::string& redo) {
  SlotLook look = LookAtSlot(files, path, redo);
  if (look.found != Found::kWhole) return {};
  return std::move(look.record);
}

bool RecoverRecord(FileSystem& files, const std::string& path, const std::string& redo,
                   const RedoNote& note) {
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
  if (files.ReadAt(path, rec.offset, rec.data.size()) == rec.data) return false;
  files.WriteAt(path, rec.offset, rec.data);
  return true;
}

void WriteRecord(FileSystem& files, const std::string& path, const std::string& redo,
                 int64_t offset, std::string_view data, const RedoNote& note) {
  if (data.size() != kRedoRecordSize) throw std::logic_error("a redo slot takes one record");
  // The slot may still hold a record a crash left half written: it goes in
  // first, as its slot is about to be reused.
  RecoverRecord(files, path, redo, note);
  // The slot names the file, so a new one must exist first (empty: no
  // records is a whole file).
  if (!files.Exists(path)) files.WriteAt(path, 0, {});
  const std::string slot = EncodeRedoSlot(offset, data, files.Identity(path));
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
  files.WriteAt(path, offset, data);
}

void DropRedo(FileSystem& files, const std::string& redo) {
  // Its directory need not be synced: a slot that outlives a crash names
  // the file that was replaced, and is then removed as stale.
  if (files.IsLink(redo) || files.Exists(redo)) files.Remove(redo, false);
}

}  // namespace tv
