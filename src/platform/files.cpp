#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "base/errors.h"

namespace tv {

// ---- Lock nesting, shared by every implementation.

void FileSystem::Lock(LockMode mode) {
  if (lock_depth_ > 0) {
    if (mode == LockMode::kExclusive && lock_mode_ == LockMode::kShared)
      throw std::logic_error("exclusive game lock requested inside a shared one");
    ++lock_depth_;
    return;
  }
  AcquireLock(mode);
  lock_mode_ = mode;
  lock_depth_ = 1;
}

void FileSystem::Unlock() {
  if (lock_depth_ <= 0) throw std::logic_error("game lock released but not held");
  if (--lock_depth_ == 0) ReleaseLock();
}

// ---- Error mapping.

namespace {

std::string DirOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool IsDir(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void CheckName(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) Raise(err::kBadFileName, "bad name");
}

[[noreturn]] void RaiseErrno(int e, const std::string& path, bool opening_for_read) {
  Raise(ErrorNumberFromErrno(e, path, opening_for_read), path + ": " + std::strerror(e));
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes and reports a failure to flush (NFS, full disk).
  void CloseChecked(const std::string& path) {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) RaiseErrno(errno, path, false);
  }

 private:
  int fd_;
};

// Descriptors 0 to 2 may be the caller's line: a game file must never sit
// on one of them, even when one happens to be closed, or a stray write to
// the line would land in the file (and a write to the file on the line).
int AboveStdio(int fd) {
  if (fd < 0 || fd > 2) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  const int e = errno;
  ::close(fd);
  if (moved < 0) errno = e;
  return moved;
}

int OpenOrRaise(const std::string& path, int flags, bool for_read) {
  CheckName(path);
  for (;;) {
    const int fd = AboveStdio(::open(path.c_str(), flags | O_CLOEXEC, 0644));
    if (fd >= 0) return fd;
    if (errno == EINTR) continue;
    RaiseErrno(errno, path, for_read);
  }
}

void WriteFully(int fd, std::string_view data, const std::string& path) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseErrno(errno, path, false);
    }
    if (n == 0) Raise(err::kDiskFull, path + ": short write");
    done += static_cast<size_t>(n);
  }
}

void PWriteFully(int fd, int64_t offset, std::string_view data, const std::string& path) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::pwrite(fd, data.data() + done, data.size() - done,
                               static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseErrno(errno, path, false);
    }
    if (n == 0) Raise(err::kDiskFull, path + ": short write");
    done += static_cast<size_t>(n);
  }
}

std::string ReadFromFd(int fd, int64_t offset, size_t len, const std::string& path) {
  std::string out;
  out.resize(len);
  size_t done = 0;
  while (done < len) {
    const ssize_t n = ::pread(fd, out.data() + done, len - done,
                              static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseErrno(errno, path, true);
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  out.resize(done);
  return out;
}

void SyncDir(const std::string& path) {
  const int raw = ::open(DirOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int fd = raw < 0 ? raw : AboveStdio(raw);
  if (fd < 0) return;  // best effort: some file systems refuse directory opens
  ::fsync(fd);
  ::close(fd);
}

constexpr const char* kTempMarker = ".tvtmp.";

}  // namespace

int ErrorNumberFromErrno(int e, const std::string& path, bool opening_for_read) {
  switch (e) {
    case ENOENT:
      if (!IsDir(DirOf(path))) return err::kPathNotFound;
      return opening_for_read ? err::kFileNotFound : err::kPathNotFound;
    case ENOTDIR:
      return err::kPathNotFound;
    case EISDIR:
      return err::kPathWithoutFilename;
    case ENAMETOOLONG:
    case EINVAL:
      return err::kBadFileName;
    case EACCES:
    case EPERM:
    case EROFS:
    case EWOULDBLOCK:
      return err::kPermissionDenied;
    case ENOSPC:
    case EDQUOT:
      return err::kDiskFull;
    case EMFILE:
    case ENFILE:
      return err::kTooManyFiles;
    case ENOMEM:
      return err::kOutOfMemory;
    default:
      return err::kDeviceIO;
  }
}

// ---- PosixFileSystem.

PosixFileSystem::PosixFileSystem(std::string lock_path) : lock_path_(std::move(lock_path)) {}

PosixFileSystem::~PosixFileSystem() {
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

std::string PosixFileSystem::ReadAll(const std::string& path) {
  Fd fd(OpenOrRaise(path, O_RDONLY, true));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) RaiseErrno(errno, path, true);
  if (S_ISDIR(st.st_mode)) Raise(err::kPathWithoutFilename, path);
  std::string out;
  char buf[65536];
  out.reserve(static_cast<size_t>(st.st_size));
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseErrno(errno == EISDIR ? EISDIR : errno, path, true);
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

std::string PosixFileSystem::ReadAt(const std::string& path, int64_t offset, size_t len) {
  Fd fd(OpenOrRaise(path, O_RDONLY, true));
  return ReadFromFd(fd.get(), offset, len, path);
}

void PosixFileSystem::WriteAt(const std::string& path, int64_t offset, std::string_view data) {
  Fd fd(OpenOrRaise(path, O_WRONLY | O_CREAT, false));
  PWriteFully(fd.get(), offset, data, path);
  if (::fdatasync(fd.get()) != 0) RaiseErrno(errno, path, false);
  fd.CloseChecked(path);
}

void PosixFileSystem::WriteWhole(const std::string& path, std::string_view data) {
  CheckName(path);
  if (IsDir(path)) Raise(err::kPathWithoutFilename, path);
  const auto slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string temp = dir + kTempMarker + base + "." + std::to_string(::getpid());
  {
    Fd fd(OpenOrRaise(temp, O_WRONLY | O_CREAT | O_TRUNC, false));
    try {
      WriteFully(fd.get(), data, temp);
      if (::fsync(fd.get()) != 0) RaiseErrno(errno, temp, false);
      fd.CloseChecked(temp);
    } catch (...) {
      ::unlink(temp.c_str());
      throw;
    }
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int e = errno;
    ::unlink(temp.c_str());
    RaiseErrno(e, path, false);
  }
  SyncDir(path);
}

void PosixFileSystem::Append(const std::string& path, std::string_view data) {
  Fd fd(OpenOrRaise(path, O_WRONLY | O_CREAT | O_APPEND, false));
  WriteFully(fd.get(), data, path);
  fd.CloseChecked(path);
}

int64_t PosixFileSystem::Length(const std::string& path) {
  CheckName(path);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) RaiseErrno(errno, path, true);
  if (S_ISDIR(st.st_mode)) Raise(err::kPathWithoutFilename, path);
  return static_cast<int64_t>(st.st_size);
}

bool PosixFileSystem::Exists(const std::string& path) {
  if (path.empty()) return false;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

void PosixFileSystem::Probe(const std::string& path) {
  Fd fd(OpenOrRaise(path, O_RDONLY, true));
  struct stat st {};
  if (::fstat(fd.get(), &st) == 0 && S_ISDIR(st.st_mode)) Raise(err::kPathWithoutFilename, path);
}

void PosixFileSystem::Remove(const std::string& path) {
  CheckName(path);
  if (::unlink(path.c_str()) != 0) RaiseErrno(errno, path, true);
  SyncDir(path);
}

void PosixFileSystem::Rename(const std::string& from, const std::string& to) {
  CheckName(from);
  CheckName(to);
  if (::rename(from.c_str(), to.c_str()) != 0) RaiseErrno(errno, from, true);
  SyncDir(to);
}

void PosixFileSystem::RemoveStaleTemps() {
  const int raw = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int fd = raw < 0 ? raw : AboveStdio(raw);
  if (fd < 0) return;
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return;
  }
  const size_t marker_len = std::strlen(kTempMarker);
  while (struct dirent* e = ::readdir(d)) {
    if (std::strncmp(e->d_name, kTempMarker, marker_len) == 0) ::unlink(e->d_name);
  }
  ::closedir(d);
}

void PosixFileSystem::AcquireLock(LockMode mode) {
  if (lock_fd_ < 0) lock_fd_ = OpenOrRaise(lock_path_, O_RDWR | O_CREAT, false);
  const int op = (mode == LockMode::kExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  while (::flock(lock_fd_, op) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) Raise(err::kPermissionDenied, lock_path_ + ": held by another node");
    RaiseErrno(errno, lock_path_, false);
  }
}

void PosixFileSystem::ReleaseLock() {
  if (lock_fd_ >= 0) ::flock(lock_fd_, LOCK_UN);
}

}  // namespace tv
