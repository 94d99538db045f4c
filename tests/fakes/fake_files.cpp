/*
 * Keeps a file tree in maps and answers file calls from them. Most calls pass the name through
 * Check, and those that follow links then go through Resolve before touching the bytes. Writes end
 * in Touched, which records a checksum and, for a new or rewritten file, a fresh inode; Identity
 * compares that checksum later to notice bytes a test changed directly. Unsynced writes leave the
 * earlier contents in on_disk_, from which PowerCut restores them.
 */
#include "fakes/fake_files.h"

#include <algorithm>

#include "base/bytes.h"
#include "base/errors.h"
#include "platform/clock.h"

namespace tv {

// ---- FakeFileSystem.

bool FakeFileSystem::DirExists(const std::string& dir) const {
  if (dir.empty() || dir == "." || dir == "/") return true;
  if (dirs.count(dir)) return true;
  // The slash keeps a file "ab/x" from implying a directory "a".
  const std::string prefix = dir + "/";
  for (const auto& [name, _] : files)
    if (name.compare(0, prefix.size(), prefix) == 0) return true;
  return false;
}

void FakeFileSystem::Check(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) Raise(err::kBadFileName);
  const auto slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash);
  if (!DirExists(dir)) Raise(err::kPathNotFound, path);
  if (dirs.count(path)) Raise(err::kPathWithoutFilename, path);
}

// Must run after the bytes are stored, since the checksum is taken from files[path]. An inode of 0
// means the entry was just made by the lookup.
void FakeFileSystem::Touched(const std::string& path, bool new_inode) {
  Node& n = inodes[path];
  if (new_inode || n.inode == 0) {
    // Never reused here (a host may reuse a freed inode; the game must not
    // depend on either).
    for (const auto& [_, other] : inodes) last_inode_ = std::max(last_inode_, other.inode);
    n.inode = ++last_inode_;
    n.born = ++births_;
  }
  n.sum = Fnv1a64(files[path]);
}

FileIdentity FakeFileSystem::Identity(const std::string& path) {
  Check(path);
  const std::string at = Resolve(path);
  CheckReadable(at);
  const auto it = inodes.find(at);
  // Never seen, or its bytes replaced by a test: a file of its own.
  if (it == inodes.end() || it->second.sum != Fnv1a64(files[at])) Touched(at, true);
  return FileIdentity{1, inodes[at].inode};
}

FileVersion FakeFileSystem::Version(const std::string& path) {
  const FileIdentity id = Identity(path);
  // Identity has to run first: it may register the file or give it a new birth count, which is
  // read here.
  return FileVersion{id, inodes[Resolve(path)].born};
}

std::string FakeFileSystem::Resolve(const std::string& path) const {
  std::string at = path;
  for (int n = 0; links.count(at); ++n) {
    // Forty links in a row still resolve; a longer chain, or a loop, raises.
    if (n >= 40) Raise(err::kPathNotFound, path + ": too many links");
    at = links.at(at);
  }
  return at;
}

void FakeFileSystem::CheckReadable(const std::string& path) {
  if (special.count(path) || dirs.count(path)) Raise(err::kPathWithoutFilename, path);
  if (!files.count(path)) Raise(err::kFileNotFound, path);
}

// A write in place only to a regular file of that name.
void FakeFileSystem::CheckWritable(const std::string& path) {
  if (links.count(path)) Raise(err::kPermissionDenied, path + " is a symbolic link");
  if (special.count(path)) Raise(err::kPathWithoutFilename, path);
}

std::string FakeFileSystem::ReadAll(const std::string& path, size_t max_bytes) {
  Check(path);
  const std::string at = Resolve(path);
  CheckReadable(at);
  if (files[at].size() > max_bytes) Raise(err::kOutOfMemory, path + " is over the read limit");
  // Kept under the name the caller used, not under the link's target.
  size_t& largest = largest_read[path];
  largest = std::max(largest, files[at].size());
  return files[at];
}

std::string FakeFileSystem::ReadAt(const std::string& path, int64_t offset, size_t len) {
  Check(path);
  const std::string at = Resolve(path);
  CheckReadable(at);
  const std::string& f = files[at];
  if (offset >= static_cast<int64_t>(f.size())) return {};
  // The read is cut at the end of the file: offset 8 and length 4 in a 10-byte file give 2 bytes.
  std::string out = f.substr(static_cast<size_t>(offset), len);
  size_t& largest = largest_read[path];
  largest = std::max(largest, out.size());
  return out;
}

void FakeFileSystem::WriteAt(const std::string& path, int64_t offset, std::string_view data) {
  WriteInPlace(path, offset, data, !unsynced.count(path));
}

void FakeFileSystem::WriteAtUnsynced(const std::string& path, int64_t offset,
                                     std::string_view data) {
  WriteInPlace(path, offset, data, false);
}

void FakeFileSystem::WriteInPlace(const std::string& path, int64_t offset, std::string_view data,
                                  bool synced) {
  Check(path);
  CheckWritable(path);
  // Asked before any files[path] below, because that lookup would create the entry.
  const bool created = !files.count(path);
  if (synced)
    on_disk_.erase(path);  // the sync takes the file's earlier writes too
  else if (!on_disk_.count(path))
    on_disk_[path] = created ? std::nullopt : std::optional<std::string>(files[path]);
  // Written in place: the file stays the one it was, unless a test
  // replaced it behind our back.
  const auto it = inodes.find(path);
  // Compared before the new bytes go in; afterwards the checksum would differ for an ordinary
  // write too.
  const bool replaced = it != inodes.end() && it->second.sum != Fnv1a64(files[path]);
  std::string& f = files[path];
  const size_t end = static_cast<size_t>(offset) + data.size();
  // A gap is filled with zeros: 2 bytes at offset 5 of a 3-byte file make it 7 long, with bytes 3
  // and 4 zero.
  if (f.size() < end) f.resize(end, '\0');
  f.replace(static_cast<size_t>(offset), data.size(), data);
  Touched(path, created || replaced);
}

void FakeFileSystem::WriteWhole(const std::string& path, std::string_view data) {
  Check(path);
  modes.erase(path);
  if (special.count(path)) Raise(err::kPathWithoutFilename, path);
  links.erase(path);  // a link at the name is replaced
  // The whole rewrite counts as on the disk, so a later PowerCut does not bring older bytes back.
  on_disk_.erase(path);
  files[path] = std::string(data);
  Touched(path, true);
}

std::vector<std::string> FakeFileSystem::ListFiles(const std::string& dir) {
  if (!DirExists(dir)) Raise(err::kPathNotFound, dir);
  const std::string prefix = dir.empty() ? "" : dir + "/";
  std::vector<std::string> names;
  for (const auto& [name, _] : files) {
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = name.substr(prefix.size());
    // A slash in the rest means the file lies in a subdirectory, so it is left out.
    if (!rest.empty() && rest.find('/') == std::string::npos && !special.count(name))
      names.push_back(rest);
  }
  return names;  // the map keeps them sorted
}

void FakeFileSystem::MakeDirectory(const std::string& path) {
  const auto slash = path.rfind('/');
  const std::string parent = slash == std::string::npos ? "" : path.substr(0, slash);
  if (path.empty() || !DirExists(parent)) Raise(err::kPathNotFound, path);
  if (files.count(path)) Raise(err::kPathWithoutFilename, path);
  dirs.insert(path);
}

void FakeFileSystem::WriteSecret(const std::string& path, std::string_view data) {
  WriteWhole(path, data);
  // Set after WriteWhole, which drops any mode the name had.
  modes[path] = 0600;
}

bool FakeFileSystem::CreateExclusive(const std::string& path) {
  Check(path);
  // A link takes the name even if its target does not exist. A directory does not get this far:
  // Check raises on it.
  if (files.count(path) || links.count(path) || special.count(path)) return false;
  files[path] = "";
  Touched(path, true);
  return true;
}

void FakeFileSystem::WriteWholeThroughLink(const std::string& path, std::string_view data) {
  Check(path);
  const std::string at = Resolve(path);
  // The resolved name is tested, but the error carries the name the caller gave.
  if (special.count(at) || dirs.count(at)) Raise(err::kPathWithoutFilename, path);
  files[at] = std::string(data);
  Touched(at, true);
}

void FakeFileSystem::Append(const std::string& path, std::string_view data) {
  Check(path);
  CheckWritable(path);
  const bool created = !files.count(path);
  files[path].append(data);
  Touched(path, created);
}

void FakeFileSystem::PowerCut() {
  for (auto& [path, bytes] : on_disk_) {
    // No saved bytes means the file was created by an unsynced write, so it vanishes along with
    // its inode.
    if (!bytes) {
      files.erase(path);
      inodes.erase(path);
      continue;
    }
    files[path] = std::move(*bytes);
    // The checksum follows the restored bytes; otherwise Identity would take the file for a
    // replaced one and give it a new inode.
    inodes[path].sum = Fnv1a64(files[path]);
  }
  on_disk_.clear();
}

int64_t FakeFileSystem::Length(const std::string& path) {
  Check(path);
  const std::string at = Resolve(path);
  CheckReadable(at);
  return static_cast<int64_t>(files[at].size());
}

// False for a directory, and for a link whose target is missing.
bool FakeFileSystem::Exists(const std::string& path) {
  const std::string at = Resolve(path);
  return files.count(at) > 0 || special.count(at) > 0;
}

void FakeFileSystem::Probe(const std::string& path) {
  Check(path);
  CheckReadable(Resolve(path));
}

FileOwnership FakeFileSystem::Ownership(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) Raise(err::kBadFileName);
  // The current directory is the empty name to DirExists but "." in owners, hence the change here
  // and back at the lookup.
  const std::string at = path == "." ? "" : Resolve(path);
  const bool dir = DirExists(at) && files.count(at) == 0;
  if (!dir) {
    Check(at);
    if (!Exists(at)) Raise(err::kFileNotFound, path);
  }
  if (const auto o = owners.find(at.empty() ? "." : at); o != owners.end()) return o->second;
  return FileOwnership{1000, 1000, dir ? 0775U : 0664U, "bbs", "bbs"};
}

bool FakeFileSystem::MayWrite(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  const std::string at = path == "." ? "" : Resolve(path);
  // A missing name is not writable, even where its directory is.
  const bool there = (DirExists(at) && files.count(at) == 0) || Exists(at);
  return there && not_writable.count(at.empty() ? "." : at) == 0;
}

void FakeFileSystem::Remove(const std::string& path, bool) {
  Check(path);
  // A link is removed itself and its target stays, so this comes before CheckReadable, which looks
  // for a regular file.
  if (links.erase(path) > 0 || special.erase(path) > 0) return;
  CheckReadable(path);
  on_disk_.erase(path);
  files.erase(path);
  inodes.erase(path);
}

void FakeFileSystem::Rename(const std::string& from, const std::string& to) {
  // A directory, FIFO or link moves as the host moves it.
  if (dirs.erase(from) > 0) {
    dirs.insert(to);
    return;
  }
  Check(from);
  if (special.erase(from) > 0) {
    special.insert(to);
    return;
  }
  if (const auto link = links.find(from); link != links.end()) {
    links[to] = link->second;
    links.erase(from);
    return;
  }
  CheckReadable(from);
  // Saved copies under both names are dropped, so PowerCut neither revives the old name nor undoes
  // the move.
  on_disk_.erase(from);
  on_disk_.erase(to);
  std::string data = std::move(files[from]);
  files.erase(from);
  files[to] = std::move(data);
  const auto it = inodes.find(from);
  if (it != inodes.end()) {
    // The inode, birth count and checksum move with the bytes, so the file keeps its identity
    // under the new name.
    inodes[to] = it->second;
    inodes.erase(from);
  } else {
    // A file a test put straight into files has no inode yet and gets one now.
    Touched(to, true);
  }
}

bool FakeFileSystem::AcquireLock(LockMode mode) {
  ++lock_attempts;
  // The attempt is already counted: with lock_busy_attempts at 2, the first and second fail and
  // the third may succeed. A shared holder elsewhere blocks only exclusive requests.
  const bool taken = !lock_held_elsewhere && lock_attempts > lock_busy_attempts &&
                     !(lock_shared_elsewhere && mode == LockMode::kExclusive);
  // Only a failed attempt passes time, so a caller that retries until a deadline does reach it on
  // this clock.
  if (!taken && lock_wait_clock) lock_wait_clock->SleepMs(lock_wait_ms);
  return taken;
}

}  // namespace tv
