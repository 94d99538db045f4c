// Records written in place, crash-safe through a redo slot: the player
// file's way of changing one record without rewriting the file (call under
// the exclusive game lock).
//
// The slot, a small file of its own (`redo`), is written and synced first:
// where the record goes, its new bytes, what the file held there before
// (its length, the record and the one before it), the identity of `path`
// and a checksum. Only then is the record written into `path` with one
// pwrite and one fdatasync, and the slot marked spent (not synced: a spent
// slot lost at a power cut is one whose record is on the disk already). A
// crash or a failure part-way leaves either a torn slot (the record was
// not touched) or a whole one that RecoverRecord writes again; no reader
// is left a half record.
//
// A slot goes in only over what it was written against: the same file,
// the same length, the record before unchanged, and at the record's place
// its old bytes, its new ones or a mix the crash left. So a file restored
// from a backup (by cp, which keeps the inode, or any other means) never
// takes a slot meant for other contents, and a spent slot never goes in
// at all. Whatever replaces or removes `path` must still call DropRedo.
//
// Both syncs are needed, a bet's too. Without the slot's, a power cut may
// keep a half-written record and lose the slot that would complete it;
// without the record's, the next write's slot may replace this one before
// the record is on the disk. And a record written without a slot, though
// 128 bytes never cross a sector, is left half written by a full disk or
// an I/O error part-way, with nothing to complete it.
//
// A slot of the earlier layout (no old bytes, so nothing to tell a restored
// file by) is never applied: when its record is in the file it is removed,
// otherwise set aside and noted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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

// What a slot was written against: the file, its length, and its bytes
// from one record before the slot's place to one record after it (fewer at
// the start and the end of the file).
struct RedoBasis {
  FileIdentity id;
  int64_t length = 0;
  std::string prior;
  bool operator==(const RedoBasis&) const = default;
};

// The size of the largest record a slot's bytes are read for, and the size
// of the one record a slot takes: the player file's.
inline constexpr size_t kRedoRecordLimit = 1024;
inline constexpr int64_t kRedoRecordSize = 128;

// Told of a slot set aside or dropped for the sysop: one line for the log.
using RedoNote = std::function<void(const std::string&)>;
// Told of the file the next operations are on (the slot or the record's
// file), so that a failure is reported naming the file that failed.
using RedoTouch = std::function<void(const std::string&)>;

// Writes the record at `offset` of `path` through the slot `redo`. A slot
// that cannot be written (a directory, a FIFO, a read-only file at its
// name) is set aside, renamed to `redo` + ".bad", and made anew.
void WriteRecord(FileSystem& files, const std::string& path, const std::string& redo,
                 int64_t offset, std::string_view data, const RedoNote& note = {},
                 const RedoTouch& touch = {});
// Applies a whole slot that belongs to `path` as it is now, where the file
// does not hold its bytes yet (true when it wrote), and marks it spent. A
// torn slot, one left for a file since replaced or removed, one written
// against other contents (a restored file), one naming no record of the
// file (not a record boundary, or beyond the one record past the end), or
// a link planted at the slot's name (never followed) is removed; a slot
// that cannot be read (not a regular file, larger than a slot) or one of
// the earlier layout whose record the file does not hold is set aside.
// What is not the ordinary leftover of a crash is told to `note`.
bool RecoverRecord(FileSystem& files, const std::string& path, const std::string& redo,
                   const RedoNote& note = {}, const RedoTouch& touch = {});
// The slot's record when the slot is whole, not spent, belongs to `path` as
// it is now and names a record of it that the file does not hold yet: what
// a reader under the shared lock lays over what it read. Any other slot is
// left for the next writer to clear.
std::optional<PendingRecord> PendingRedo(FileSystem& files, const std::string& path,
                                         const std::string& redo);
// Removes the slot, if any (after `path` was replaced whole).
void DropRedo(FileSystem& files, const std::string& redo);

// What a record write at `offset` of `path` is written against now.
RedoBasis RedoBasisOf(FileSystem& files, const std::string& path, int64_t offset);
// A slot's bytes for a record written against `basis`, and back: nothing
// when the bytes are not one whole slot (torn, or not a slot). `spent`
// tells a slot whose record went in.
std::string EncodeRedoSlot(int64_t offset, std::string_view data, const RedoBasis& basis);
std::optional<PendingRecord> DecodeRedoSlot(std::string_view slot, RedoBasis* basis,
                                            bool* spent = nullptr);
// The slot as it is once its record went in (the bytes of the mark).
std::string SpentRedoSlot(std::string_view slot);

}  // namespace tv
