// Records written in place, crash-safe through a redo slot: the player
// file's way of changing one record without rewriting the file (call under
// the exclusive game lock).
//
// The slot, a small file of its own (`redo`), is written and synced first:
// where the record goes, its new bytes, the identity of `path` and a
// checksum. Only then is the record written into `path` with one pwrite and
// one fdatasync. A crash or a failure part-way leaves either a torn slot
// (the record was not touched) or a whole one that RecoverRecord writes
// again; no reader is left a half record. The slot stays after a write: it
// says what the file holds already, until the next record write replaces
// it. Whatever replaces or removes `path` must call DropRedo, since a slot
// only belongs to the file it names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace tv {

// A record as a redo slot holds it: where it goes and its new bytes.
struct PendingRecord {
  int64_t offset = 0;
  std::string data;
};

// The size of the largest record a redo slot takes.
inline constexpr size_t kRedoRecordLimit = 1024;

// Writes the record at `offset` of `path` through the slot `redo`.
void WriteRecord(FileSystem& files, const std::string& path, const std::string& redo,
                 int64_t offset, std::string_view data);
// Applies a whole slot that belongs to `path` as it is now, where the file
// does not hold its bytes yet (true when it wrote); a torn slot, one left
// for a file since replaced or removed, or a link planted at the slot's
// name (never followed) is removed.
bool RecoverRecord(FileSystem& files, const std::string& path, const std::string& redo);
// The slot's record when the slot is whole and belongs to `path` as it is
// now: what a reader under the shared lock lays over what it read.
std::optional<PendingRecord> PendingRedo(FileSystem& files, const std::string& path,
                                         const std::string& redo);
// Removes the slot, if any (after `path` was replaced whole).
void DropRedo(FileSystem& files, const std::string& redo);

// A slot's bytes for a record of the file whose identity is `id`, and back:
// nothing when the bytes are not one whole slot (torn, or not a slot).
std::string EncodeRedoSlot(int64_t offset, std::string_view data, const FileIdentity& id);
std::optional<PendingRecord> DecodeRedoSlot(std::string_view slot, FileIdentity* id);

}  // namespace tv
