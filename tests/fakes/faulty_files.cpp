/*
 * Each operation here first passes Check, which counts it and lets the hook raise, and only then
 * goes to the wrapped file system. The hook runs before a write looks at the short-write limit, so
 * it can set a limit that cuts the very operation it was called for. A cut WriteAt or Append
 * stores the part that fits and then raises; a cut rewrite raises before touching the files.
 */
#include "fakes/faulty_files.h"

#include <algorithm>

#include "base/errors.h"

namespace tv {

void FaultyFileSystem::Check(const std::string& op, const std::string& path) {
  // Counted before the hook runs, so an operation the hook stops counts too, and the hook sees 1
  // during the first.
  ++operations;
  if (fault) fault(op, path);
}

// Works once per setting, as the limit goes back to -1. A limit of 3 turns "BBBBBB" into "BBB"; a
// limit of 8 leaves it whole but still returns true, so the caller raises all the same.
bool FaultyFileSystem::TakeShortWrite(std::string_view& data) {
  if (short_write < 0) return false;
  data = data.substr(0, std::min(data.size(), static_cast<size_t>(short_write)));
  short_write = -1;
  return true;
}

std::string FaultyFileSystem::ReadAll(const std::string& path, size_t max_bytes) {
  Check("read", path);
  return inner_.ReadAll(path, max_bytes);
}

std::string FaultyFileSystem::ReadAt(const std::string& path, int64_t offset, size_t len) {
  Check("readat", path);
  return inner_.ReadAt(path, offset, len);
}

void FaultyFileSystem::WriteAt(const std::string& path, int64_t offset, std::string_view data) {
  Check("writeat", path);
  const bool cut = TakeShortWrite(data);
  inner_.WriteAt(path, offset, data);
  if (cut) Raise(err::kDiskFull, path + ": short write");
}

// A pending short-write limit is not used up here; it waits for a later write that takes it.
void FaultyFileSystem::WriteAtUnsynced(const std::string& path, int64_t offset,
                                       std::string_view data) {
  Check("writeunsynced", path);
  inner_.WriteAtUnsynced(path, offset, data);
}

FileIdentity FaultyFileSystem::Identity(const std::string& path) {
  Check("identity", path);
  return inner_.Identity(path);
}

FileVersion FaultyFileSystem::Version(const std::string& path) {
  // Same name as in Identity, so a hook on "identity" catches both.
  Check("identity", path);
  return inner_.Version(path);
}

void FaultyFileSystem::WriteWhole(const std::string& path, std::string_view data) {
  Check("writewhole", path);
  if (TakeShortWrite(data)) Raise(err::kDiskFull, path + ": short write of the temporary file");
  inner_.WriteWhole(path, data);
}

void FaultyFileSystem::WriteWholeThroughLink(const std::string& path, std::string_view data) {
  Check("writelink", path);
  if (TakeShortWrite(data)) Raise(err::kDiskFull, path + ": short write of the temporary file");
  inner_.WriteWholeThroughLink(path, data);
}

void FaultyFileSystem::Append(const std::string& path, std::string_view data) {
  Check("append", path);
  const bool cut = TakeShortWrite(data);
  inner_.Append(path, data);
  if (cut) Raise(err::kDiskFull, path + ": short write");
}

int64_t FaultyFileSystem::Length(const std::string& path) {
  Check("length", path);
  return inner_.Length(path);
}

bool FaultyFileSystem::Exists(const std::string& path) {
  Check("exists", path);
  return inner_.Exists(path);
}

void FaultyFileSystem::Probe(const std::string& path) {
  Check("probe", path);
  inner_.Probe(path);
}

FileOwnership FaultyFileSystem::Ownership(const std::string& path) {
  Check("ownership", path);
  return inner_.Ownership(path);
}

bool FaultyFileSystem::MayWrite(const std::string& path) {
  Check("maywrite", path);
  return inner_.MayWrite(path);
}

void FaultyFileSystem::Remove(const std::string& path, bool sync_directory) {
  Check("remove", path);
  inner_.Remove(path, sync_directory);
}

void FaultyFileSystem::Rename(const std::string& from, const std::string& to) {
  // The hook is told the old name only.
  Check("rename", from);
  inner_.Rename(from, to);
}

bool FaultyFileSystem::AcquireLock(LockMode mode) {
  Check("lock", "trotvane.lck");
  // If this raises, the flag keeps its earlier value.
  lock_held_ = inner_.AcquireLock(mode);
  return lock_held_;
}

}  // namespace tv
