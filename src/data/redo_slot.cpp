#include "data/redo_slot.h"

#include <stdexcept>

#include "base/bytes.h"

namespace tv {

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

std::optional<PendingRecord> PendingRedo(FileSystem& files, const std::string& path,
                                         const std::string& redo) {
  if (files.IsLink(redo) || !files.Exists(redo)) return {};
  FileIdentity id;
  std::optional<PendingRecord> rec =
      DecodeRedoSlot(files.ReadAll(redo, kRedoHead + kRedoRecordLimit + kRedoSum), &id);
  if (!rec || !files.Exists(path) || !(files.Identity(path) == id)) return {};
  return rec;
}

bool RecoverRecord(FileSystem& files, const std::string& path, const std::string& redo) {
  if (!files.IsLink(redo) && !files.Exists(redo)) return false;
  std::optional<PendingRecord> rec = PendingRedo(files, path, redo);
  if (!rec) {
    // Torn (the record itself was never touched) or left for a file that
    // is gone: nothing to redo.
    files.Remove(redo);
    return false;
  }
  if (files.ReadAt(path, rec->offset, rec->data.size()) == rec->data) return false;
  files.WriteAt(path, rec->offset, rec->data);
  return true;
}

void WriteRecord(FileSystem& files, const std::string& path, const std::string& redo,
                 int64_t offset, std::string_view data) {
  if (data.size() > kRedoRecordLimit) throw std::logic_error("record too large for a redo slot");
  // The slot may still hold a record a crash left half written: it goes in
  // first, as its slot is about to be reused.
  RecoverRecord(files, path, redo);
  // The slot names the file, so a new one must exist first (empty: no
  // records is a whole file).
  if (!files.Exists(path)) files.WriteAt(path, 0, {});
  files.WriteAt(redo, 0, EncodeRedoSlot(offset, data, files.Identity(path)));
  files.WriteAt(path, offset, data);
}

void DropRedo(FileSystem& files, const std::string& redo) {
  // Its directory need not be synced: a slot that outlives a crash names
  // the file that was replaced, and is then removed as stale.
  if (files.IsLink(redo) || files.Exists(redo)) files.Remove(redo, false);
}

}  // namespace tv
