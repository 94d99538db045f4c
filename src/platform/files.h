// The operating system's file operations, as the game uses them: whole-file
// and in-place access, atomic replacement, and the one lock file shared by
// all nodes. Nothing more: what the game builds on them (the lock's nesting,
// the player file's redo slot) is in data/. Every host failure is raised as
// the game's error number (base/errors.h).
//
// Nothing here writes through a symlink planted at a game file's name or
// opens a special file for the game: a file is created with O_EXCL and
// O_NOFOLLOW, a rewrite goes through a temporary file of unpredictable name,
// and only regular files are read or written (a FIFO, device, socket or
// directory is error 75 at once). Only WriteWholeThroughLink follows a link,
// for the paths a sysop points elsewhere on purpose.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tv {

class Clock;

enum class LockMode { kShared, kExclusive };

// What one read may load at most: far above any real file of its kind, so
// that a damaged or hostile file ends in error 7 instead of taking the
// machine's memory. The default covers the player file at 500,000 players.
inline constexpr size_t kReadLimit = size_t{64} << 20;
inline constexpr size_t kDropFileReadLimit = size_t{1} << 20;

// How long one acquisition of the game lock waits for another node, in
// short polls with random jitter, before it gives error 70.
inline constexpr int64_t kLockWaitMs = 1000;

// Which file a name stands for: the host's device and inode. A file
// written in place keeps it; one replaced by a rename gets another.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// A file as the one made at its name: its identity and when it was made
// (the host's birth time in nanoseconds; 0 where the file system keeps
// none). A host may give a new file the inode number of one removed, and
// then only the birth tells them apart.
struct FileVersion {
  FileIdentity id;
  int64_t born = 0;
  bool operator==(const FileVersion&) const = default;
};

// A whole-file replacement written piece by piece, for a file too large to
// hold at once: the pieces go to the temporary file as they come, and
// Commit puts it in place as WriteWhole does (fsync, rename over, directory
// sync). Let go without a Commit (a failure part-way), it leaves the old
// file as it was and its temporary file gone.
class WholeFileWriter {
 public:
  virtual ~WholeFileWriter() = default;
  virtual void Write(std::string_view data) = 0;
  virtual void Commit() = 0;
};

// Who owns a file and what its permission bits allow, as the host's stat
// gives them (links followed).
struct FileOwnership {
  uint32_t owner = 0;
  uint32_t group = 0;
  uint32_t mode = 0;       // the permission bits with setuid, setgid and sticky (07777)
  std::string owner_name;  // the user's and the group's names, or their
  std::string group_name;  // numbers where the host has none
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Whole file; 53 when missing, 76 when a directory of the path is missing,
  // 75 when the path is not a regular file (a directory, FIFO, device),
  // 64 for an empty or malformed name, 7 when it holds more than
  // `max_bytes`. Symlinks are followed.
  virtual std::string ReadAll(const std::string& path, size_t max_bytes) = 0;
  std::string ReadAll(const std::string& path) { return ReadAll(path, kReadLimit); }
  // Up to `len` bytes from `offset` (fewer at the end of the file).
  virtual std::string ReadAt(const std::string& path, int64_t offset, size_t len) = 0;
  // Writes in place with pwrite and one fdatasync, creating the file when
  // missing (then the directory is synced too).
  virtual void WriteAt(const std::string& path, int64_t offset, std::string_view data) = 0;
  // Writes in place with pwrite and no sync: for bytes whose loss at a
  // power cut costs nothing (a mark that a redo slot is spent).
  virtual void WriteAtUnsynced(const std::string& path, int64_t offset, std::string_view data) = 0;
  // The file's identity; 53 when missing.
  virtual FileIdentity Identity(const std::string& path) = 0;
  // The file's identity and birth; 53 when missing.
  virtual FileVersion Version(const std::string& path) = 0;
  // True when the name is a symbolic link (not followed).
  virtual bool IsLink(const std::string& path) = 0;

  // Replaces the whole file: temporary file in the same directory, fsync,
  // rename over, directory sync. A crash leaves the old or the new file.
  // The new file keeps the old one's mode (and owner and group where the
  // process may set them); a new one gets 0666 less the umask. A symlink at
  // the name is replaced, not followed (the game's own files).
  virtual void WriteWhole(const std::string& path, std::string_view data) = 0;
  // WriteWhole in pieces (the same file, the same safety). Here the pieces
  // are gathered and written whole at the Commit; the host's files stream
  // them.
  virtual std::unique_ptr<WholeFileWriter> BeginWhole(const std::string& path);
  // WriteWhole for a path the sysop chose (a bulletin): a symlink there is
  // followed (links to links too, at most 40) and its target replaced in
  // the target's directory, the link and the target's mode kept. A path
  // that names a directory, FIFO, device or socket is refused with 75
  // without being opened; a link planted in a sticky world-writable
  // directory by another user is refused with 70 (as the kernel would).
  virtual void WriteWholeThroughLink(const std::string& path, std::string_view data) = 0;
  // Appends, creating the file when missing. Only a regular file is
  // appended to: a symlink at the name is 70, a special file 75.
  virtual void Append(const std::string& path, std::string_view data) = 0;
  virtual int64_t Length(const std::string& path) = 0;
  virtual bool Exists(const std::string& path) = 0;
  // Opens the path for reading and closes it again: raises what ReadAll would.
  virtual void Probe(const std::string& path) = 0;
  // The path's owner, group and mode (a directory's too); 53 when missing,
  // 76 when a directory of the path is missing.
  virtual FileOwnership Ownership(const std::string& path) = 0;
  // Whether this process may write the file, or create and replace files in
  // the directory, as the host's permission check answers (nothing is
  // written); false when the path is missing.
  virtual bool MayWrite(const std::string& path) = 0;
  // 53 when missing. The directory is synced unless told otherwise.
  virtual void Remove(const std::string& path, bool sync_directory = true) = 0;
  // Renames, replacing `to` when it exists.
  virtual void Rename(const std::string& from, const std::string& to) = 0;
  // Removes temporary files that a crash left behind (call under the lock).
  virtual void RemoveStaleTemps() = 0;

  // The names of the regular files in the directory `dir` ("" is the
  // current one), sorted; links, special files and directories are left
  // out. 76 when the directory is missing.
  virtual std::vector<std::string> ListFiles(const std::string& dir) = 0;
  // Makes the directory (mode 0700) when it is missing; its parent must
  // exist.
  virtual void MakeDirectory(const std::string& path) = 0;
  // WriteWhole for a secret: the file holds mode 0600 from its creation,
  // whatever the old one had.
  virtual void WriteSecret(const std::string& path, std::string_view data) = 0;
  // Creates an empty file, exclusively (a flag another program honours):
  // false when the name exists already.
  virtual bool CreateExclusive(const std::string& path) = 0;

  // The game's lock file (`trotvane.lck`) in `mode`, waiting a short while
  // for another node to let go (about a second on the host, in short polls
  // of random length): false when it still holds it then. Other failures
  // raise. Released by ReleaseLock; taking it again while held is the
  // caller's business (data/game_lock.h).
  virtual bool AcquireLock(LockMode mode) = 0;
  virtual void ReleaseLock() = 0;
};

// The host's files, relative paths taken from the working directory.
class PosixFileSystem : public FileSystem {
 public:
  // `lock_path` is the game's lock file, opened once on first use (read and
  // write, or read only when this user may not write it: flock takes both
  // kinds of lock on such a descriptor).
  explicit PosixFileSystem(std::string lock_path = "trotvane.lck");
  ~PosixFileSystem() override;

  using FileSystem::ReadAll;
  std::string ReadAll(const std::string& path, size_t max_bytes) override;
  std::string ReadAt(const std::string& path, int64_t offset, size_t len) override;
  void WriteAt(const std::string& path, int64_t offset, std::string_view data) override;
  void WriteAtUnsynced(const std::string& path, int64_t offset, std::string_view data) override;
  FileIdentity Identity(const std::string& path) override;
  FileVersion Version(const std::string& path) override;
  bool IsLink(const std::string& path) override;
  void WriteWhole(const std::string& path, std::string_view data) override;
  std::unique_ptr<WholeFileWriter> BeginWhole(const std::string& path) override;
  void WriteWholeThroughLink(const std::string& path, std::string_view data) override;
  void Append(const std::string& path, std::string_view data) override;
  int64_t Length(const std::string& path) override;
  bool Exists(const std::string& path) override;
  void Probe(const std::string& path) override;
  FileOwnership Ownership(const std::string& path) override;
  bool MayWrite(const std::string& path) override;
  void Remove(const std::string& path, bool sync_directory = true) override;
  void Rename(const std::string& from, const std::string& to) override;
  void RemoveStaleTemps() override;
  std::vector<std::string> ListFiles(const std::string& dir) override;
  void MakeDirectory(const std::string& path) override;
  void WriteSecret(const std::string& path, std::string_view data) override;
  bool CreateExclusive(const std::string& path) override;
  bool AcquireLock(LockMode mode) override;
  void ReleaseLock() override;

  // The clock the lock waits are timed and slept on (the host's by
  // default), and their length; for tests.
  void set_lock_wait(Clock& clock, int64_t wait_ms = kLockWaitMs) {
    wait_clock_ = &clock;
    lock_wait_ms_ = wait_ms;
  }
  bool lock_read_only() const { return lock_read_only_; }

 private:
  void OpenLockFile();

  std::string lock_path_;
  int lock_fd_ = -1;
  bool lock_read_only_ = false;
  Clock* wait_clock_ = nullptr;
  int64_t lock_wait_ms_ = kLockWaitMs;
};

// Maps an errno value from the host to the game's error number.
// `opening_for_read` tells a missing file (53) from a missing directory (76).
int ErrorNumberFromErrno(int error, const std::string& path, bool opening_for_read);

// The name prefix of the temporary files of whole-file rewrites.
inline constexpr std::string_view kTempPrefix = ".tvtmp.";

}  // namespace tv
