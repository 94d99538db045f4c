// File services for the game: whole-file and record access, atomic
// replacement, and the game's one lock file shared by all nodes. Every host
// failure is raised as the game's error number (base/errors.h).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace tv {

enum class LockMode { kShared, kExclusive };

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Whole file; 53 when missing, 76 when a directory of the path is missing,
  // 75 when the path is a directory, 64 for an empty or malformed name.
  virtual std::string ReadAll(const std::string& path) = 0;
  // Up to `len` bytes from `offset` (fewer at the end of the file).
  virtual std::string ReadAt(const std::string& path, int64_t offset, size_t len) = 0;
  // Writes in place, creating the file when missing (a record write).
  virtual void WriteAt(const std::string& path, int64_t offset, std::string_view data) = 0;
  // Replaces the whole file: temporary file in the same directory, fsync,
  // rename over, directory sync. A crash leaves the old or the new file.
  virtual void WriteWhole(const std::string& path, std::string_view data) = 0;
  // Appends, creating the file when missing.
  virtual void Append(const std::string& path, std::string_view data) = 0;
  virtual int64_t Length(const std::string& path) = 0;
  virtual bool Exists(const std::string& path) = 0;
  // Opens the path for reading and closes it again: raises what ReadAll would.
  virtual void Probe(const std::string& path) = 0;
  // 53 when missing.
  virtual void Remove(const std::string& path) = 0;
  // Renames, replacing `to` when it exists.
  virtual void Rename(const std::string& from, const std::string& to) = 0;
  // Removes temporary files that a crash left behind (call under the lock).
  virtual void RemoveStaleTemps() = 0;

  // The game lock (`trotvane.lck`). Nested use inside a held lock does not
  // take it again; shared inside exclusive is fine, exclusive inside shared
  // is a programming error. Never blocks: another node's lock is error 70.
  void Lock(LockMode mode);
  void Unlock();
  int lock_depth() const { return lock_depth_; }
  LockMode lock_mode() const { return lock_mode_; }

 protected:
  virtual void AcquireLock(LockMode mode) = 0;  // raises 70 when held elsewhere
  virtual void ReleaseLock() = 0;

 private:
  int lock_depth_ = 0;
  LockMode lock_mode_ = LockMode::kShared;
};

// Holds the game lock for a scope.
class LockGuard {
 public:
  LockGuard(FileSystem& fs, LockMode mode) : fs_(fs) { fs_.Lock(mode); }
  ~LockGuard() { fs_.Unlock(); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

 private:
  FileSystem& fs_;
};

// The host's files, relative paths taken from the working directory.
class PosixFileSystem : public FileSystem {
 public:
  // `lock_path` is the game's lock file, opened once on first use.
  explicit PosixFileSystem(std::string lock_path = "trotvane.lck");
  ~PosixFileSystem() override;

  std::string ReadAll(const std::string& path) override;
  std::string ReadAt(const std::string& path, int64_t offset, size_t len) override;
  void WriteAt(const std::string& path, int64_t offset, std::string_view data) override;
  void WriteWhole(const std::string& path, std::string_view data) override;
  void Append(const std::string& path, std::string_view data) override;
  int64_t Length(const std::string& path) override;
  bool Exists(const std::string& path) override;
  void Probe(const std::string& path) override;
  void Remove(const std::string& path) override;
  void Rename(const std::string& from, const std::string& to) override;
  void RemoveStaleTemps() override;

 protected:
  void AcquireLock(LockMode mode) override;
  void ReleaseLock() override;

 private:
  std::string lock_path_;
  int lock_fd_ = -1;
};

// Maps an errno value from the host to the game's error number.
// `opening_for_read` tells a missing file (53) from a missing directory (76).
int ErrorNumberFromErrno(int error, const std::string& path, bool opening_for_read);

}  // namespace tv
