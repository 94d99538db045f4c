// Test double of the platform's files: linked into tests only.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace tv {

// In-memory files for tests. Directories exist when added (or implied by a
// file in them); the current directory "" always exists. Faults are
// injected by FaultyFileSystem (fakes/faulty_files.h), wrapped around this
// or the host's files.
// Identities as the host has them: a file keeps its inode while written in
// place or appended to, and a whole-file rewrite or a new file gets a new
// one. A file whose bytes a test replaced behind the fake's back counts as
// replaced too. Copy `inodes` with `files` to carry a game directory over.
// Symlinks and special files as the host has them: a name in `links` is a
// symlink to its value (reads and WriteWholeThroughLink follow it, WriteWhole
// replaces it, Append refuses it with 70); a name in `special` is a FIFO or
// device (75 for every read and write).
class FakeFileSystem : public FileSystem {
 public:
  std::map<std::string, std::string> files;
  std::set<std::string> dirs;
  std::map<std::string, std::string> links;
  std::set<std::string> special;
  // Inode of each file, when it was made (a count of the files made), and
  // a checksum of its bytes as the fake last left them (to see a file a
  // test replaced directly). The fake never reuses an inode number; a test
  // that sets one back plays a host that does.
  struct Node {
    uint64_t inode = 0;
    uint64_t sum = 0;
    int64_t born = 0;
  };
  std::map<std::string, Node> inodes;
  // The mode of each file written as a secret (WriteSecret); others have
  // none here.
  std::map<std::string, int> modes;
  // Owners and modes: a file or directory not named here is bbs:bbs, a
  // file 0664 and a directory 0775 (a game directory the group shares, as
  // its files are). A name in `not_writable` is one this process may not
  // write (MayWrite); "." is the current directory.
  std::map<std::string, FileOwnership> owners;
  std::set<std::string> not_writable;
  // Another node holding the lock: AcquireLock raises 70 while this is true,
  // or while `lock_busy_until_attempt` has not been reached.
  bool lock_held_elsewhere = false;
  // Another process holding it shared (a backup under flock -s): shared
  // attempts have it, exclusive ones wait and fail.
  bool lock_shared_elsewhere = false;
  int lock_attempts = 0;
  int lock_busy_attempts = 0;  // the first N attempts fail with 70
  // A busy attempt waits, as the real one polls for about a second, on
  // this clock when set.
  Clock* lock_wait_clock = nullptr;
  int64_t lock_wait_ms = 1000;
  // Power loss. A WriteAt to a name in `unsynced` skips its fdatasync:
  // readers see the bytes, the disk need not have them. PowerCut then does
  // the worst a disk may: every such write is lost, while the synced ones
  // made after it stay (the file keeps its identity). Every other write is
  // on the disk when it returns; WriteBack puts the rest there, as the
  // kernel does unasked within seconds.
  std::set<std::string> unsynced;
  void PowerCut();
  void WriteBack() { on_disk_.clear(); }

  // The most bytes one read (ReadAll or ReadAt) has taken of each file:
  // what a reader that goes in chunks holds at a time.
  std::map<std::string, size_t> largest_read;

  using FileSystem::ReadAll;
  std::string ReadAll(const std::string& path, size_t max_bytes) override;
  std::string ReadAt(const std::string& path, int64_t offset, size_t len) override;
  void WriteAt(const std::string& path, int64_t offset, std::string_view data) override;
  // Never synced: lost at a PowerCut unless a synced write to the file
  // came after it.
  void WriteAtUnsynced(const std::string& path, int64_t offset, std::string_view data) override;
  void WriteWhole(const std::string& path, std::string_view data) override;
  void WriteWholeThroughLink(const std::string& path, std::string_view data) override;
  void Append(const std::string& path, std::string_view data) override;
  int64_t Length(const std::string& path) override;
  bool Exists(const std::string& path) override;
  void Probe(const std::string& path) override;
  FileOwnership Ownership(const std::string& path) override;
  bool MayWrite(const std::string& path) override;
  FileIdentity Identity(const std::string& path) override;
  FileVersion Version(const std::string& path) override;
  bool IsLink(const std::string& path) override { return links.count(path) > 0; }
  void Remove(const std::string& path, bool sync_directory = true) override;
  void Rename(const std::string& from, const std::string& to) override;
  void RemoveStaleTemps() override {}
  std::vector<std::string> ListFiles(const std::string& dir) override;
  void MakeDirectory(const std::string& path) override;
  void WriteSecret(const std::string& path, std::string_view data) override;
  bool CreateExclusive(const std::string& path) override;
  bool AcquireLock(LockMode mode) override;
  void ReleaseLock() override {}

 private:
  void Check(const std::string& path);
  void CheckReadable(const std::string& path);
  void CheckWritable(const std::string& path);
  std::string Resolve(const std::string& path) const;  // links followed
  bool DirExists(const std::string& dir) const;
  void Touched(const std::string& path, bool new_inode);  // after a write
  uint64_t last_inode_ = 0;
  int64_t births_ = 0;
  // What the disk holds of each file with writes not yet synced (nothing:
  // the file is not on the disk at all).
  std::map<std::string, std::optional<std::string>> on_disk_;
  void WriteInPlace(const std::string& path, int64_t offset, std::string_view data, bool synced);
};

}  // namespace tv
