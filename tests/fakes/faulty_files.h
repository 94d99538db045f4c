// Fault injection over any file system (the fake or the host's): linked into
// tests only. Every operation goes to the wrapped file system after `fault`
// has seen its name ("read", "readat", "writeat", "writewhole",
// "writelink", "append", "length", "identity", "exists", "probe", "ownership",
// "maywrite", "remove", "rename", "lock", "list", "mkdir", "writesecret", "create") and path;
// `fault` may raise a GameError, and the operation then never reaches the files. A record write
// through a redo slot (data/redo_slot.h) is made of these (the slot's "writeat" first, then the
// record's), so faults reach every step of it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace tv {

class FaultyFileSystem : public FileSystem {
 public:
  explicit FaultyFileSystem(FileSystem& inner) : inner_(inner) {}

  std::function<void(const std::string& op, const std::string& path)> fault;
  int operations = 0;  // operations performed, for countdown faults
  // A short write, as a full disk gives it: when 0 or more (set by `fault`,
  // for instance), the next WriteAt or Append writes only that many of its
  // bytes and raises 61. A whole-file rewrite never leaves part of a file:
  // it raises 61 and changes nothing.
  long short_write = -1;

  using FileSystem::ReadAll;
  std::string ReadAll(const std::string& path, size_t max_bytes) override;
  std::string ReadAt(const std::string& path, int64_t offset, size_t len) override;
  void WriteAt(const std::string& path, int64_t offset, std::string_view data) override;
  void WriteAtUnsynced(const std::string& path, int64_t offset, std::string_view data) override;
  FileIdentity Identity(const std::string& path) override;
  FileVersion Version(const std::string& path) override;
  bool IsLink(const std::string& path) override { return inner_.IsLink(path); }
  void WriteWhole(const std::string& path, std::string_view data) override;
  void WriteWholeThroughLink(const std::string& path, std::string_view data) override;
  void Append(const std::string& path, std::string_view data) override;
  int64_t Length(const std::string& path) override;
  bool Exists(const std::string& path) override;
  void Probe(const std::string& path) override;
  FileOwnership Ownership(const std::string& path) override;
  bool MayWrite(const std::string& path) override;
  void Remove(const std::string& path, bool sync_directory = true) override;
  void Rename(const std::string& from, const std::string& to) override;
  void RemoveStaleTemps() override { inner_.RemoveStaleTemps(); }
  std::vector<std::string> ListFiles(const std::string& dir) override {
    Check("list", dir);
    return inner_.ListFiles(dir);
  }
  void MakeDirectory(const std::string& path) override {
    Check("mkdir", path);
    inner_.MakeDirectory(path);
  }
  void WriteSecret(const std::string& path, std::string_view data) override {
    Check("writesecret", path);
    inner_.WriteSecret(path, data);
  }
  bool CreateExclusive(const std::string& path) override {
    Check("create", path);
    return inner_.CreateExclusive(path);
  }
  bool AcquireLock(LockMode mode) override;
  void ReleaseLock() override {
    inner_.ReleaseLock();
    lock_held_ = false;
  }
  // The game lock is held through this file system now.
  bool lock_held() const { return lock_held_; }

 private:
  void Check(const std::string& op, const std::string& path);
  bool TakeShortWrite(std::string_view& data);  // cuts `data` when one is due

  FileSystem& inner_;
  bool lock_held_ = false;
};

}  // namespace tv
