#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "base/errors.h"
#include "platform/clock.h"
#include "platform/signals.h"

namespace tv {

namespace {

// At most this many symlinks are followed for one path (the kernel's own
// limit), so a loop of links ends.
constexpr int kMaxLinks = 40;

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

// A directory, FIFO, device or socket where the game wants a file.
[[noreturn]] void RaiseNotRegular(mode_t mode, const std::string& path) {
  const char* what = S_ISDIR(mode)    ? "a directory"
                     : S_ISFIFO(mode) ? "a FIFO"
                     : S_ISCHR(mode)  ? "a character device"
                     : S_ISBLK(mode)  ? "a block device"
                     : S_ISSOCK(mode) ? "a socket"
                                      : "not a regular file";
  Raise(err::kPathWithoutFilename, path + " is " + what);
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
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes and reports a failure to flush (NFS, full disk).
  void CloseChecked(const std::string& path) {
    if (::close(release()) != 0) RaiseErrno(errno, path, false);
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

// open(2) above descriptor 2, retried on EINTR; -1 with errno on failure.
int RawOpen(const std::string& path, int flags, mode_t mode = 0666) {
  for (;;) {
    const int fd = AboveStdio(::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode));
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

// A descriptor opened with O_NONBLOCK (so that a FIFO or device swapped in
// between the look and the open cannot hang it) is checked to be a regular
// file and made blocking again.
struct stat RequireRegular(int fd, const std::string& path, bool for_read) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) RaiseErrno(errno, path, for_read);
  if (!S_ISREG(st.st_mode)) RaiseNotRegular(st.st_mode, path);
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0 && (fl & O_NONBLOCK)) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return st;
}

// A file to read: symlinks are followed (a sysop may link a drop file), but
// only a regular file is opened; a special file is refused from its stat,
// before an open could block on it or wake a device.
int OpenForRead(const std::string& path, struct stat* st = nullptr) {
  CheckName(path);
  struct stat pre {};
  if (::stat(path.c_str(), &pre) == 0 && !S_ISREG(pre.st_mode)) RaiseNotRegular(pre.st_mode, path);
  Fd fd(RawOpen(path, O_RDONLY | O_NONBLOCK));
  if (fd.get() < 0) RaiseErrno(errno, path, true);
  const struct stat got = RequireRegular(fd.get(), path, true);
  if (st) *st = got;
  return fd.release();
}

// The game directory (the working directory: the game's own files have no
// directory in their names) shared by a group, setgid or group-writable:
// what the game makes or rewrites there is the group's to read and write
// too, whatever this node's umask, or one node's file would lock another
// user's nodes out.
void ShareWithGroup(int fd, const std::string& path) {
  if (path.find('/') != std::string::npos) return;
  struct stat dir {};
  if (::stat(".", &dir) != 0 || !(dir.st_mode & (S_ISGID | S_IWGRP))) return;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return;
  // The directory's group where this user may give it; the file keeps its
  // own otherwise.
  if (st.st_gid != dir.st_gid && ::fchown(fd, static_cast<uid_t>(-1), dir.st_gid) != 0) {
    // Not a group of this user's.
  }
  const mode_t mode = st.st_mode & 0777;
  if ((mode | S_IRGRP | S_IWGRP) != mode && ::fchmod(fd, mode | S_IRGRP | S_IWGRP) != 0) {
    // Not this user's file: left as it is.
  }
}

// A file to write in place (a record write, an append, the lock file): a
// symlink at the name is never followed (70) and a special file never
// opened (75). A missing file is created with O_EXCL, so nothing planted
// meanwhile is taken over. `flags` holds the access mode and O_APPEND.
int OpenForWrite(const std::string& path, int flags, bool* created = nullptr) {
  CheckName(path);
  if (created) *created = false;
  for (int tries = 0;; ++tries) {
    struct stat pre {};
    if (::lstat(path.c_str(), &pre) == 0) {
      if (S_ISLNK(pre.st_mode))
        Raise(err::kPermissionDenied, path + " is a symbolic link: not written through");
      if (!S_ISREG(pre.st_mode)) RaiseNotRegular(pre.st_mode, path);
    }
    int fd = RawOpen(path, flags | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0 && errno == ENOENT) {
      fd = RawOpen(path, flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK, 0666);
      if (fd >= 0) ShareWithGroup(fd, path);
      if (fd >= 0 && created) *created = true;
    }
    if (fd < 0) {
      // Created or removed by someone else between the two opens.
      if ((errno == EEXIST || errno == ENOENT) && tries < 3) continue;
      if (errno == ELOOP)
        Raise(err::kPermissionDenied, path + " is a symbolic link: not written through");
      RaiseErrno(errno, path, false);
    }
    Fd guard(fd);
    RequireRegular(fd, path, false);
    return guard.release();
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
  const int fd = RawOpen(DirOf(path), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;  // best effort: some file systems refuse directory opens
  ::fsync(fd);
  ::close(fd);
}

// Random bits from the kernel, for names nobody can guess and for jitter.
uint64_t RandomBits() {
  uint64_t v = 0;
  if (::getrandom(&v, sizeof v, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof v)) return v;
  // Without entropy yet (early boot): still unlikely to repeat; O_EXCL
  // keeps a guessed name harmless anyway.
  static uint64_t counter = 0;
  struct timespec ts {};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  v = (static_cast<uint64_t>(ts.tv_nsec) << 20) ^ static_cast<uint64_t>(ts.tv_sec) ^
      (static_cast<uint64_t>(::getpid()) << 40) ^ (++counter * 0x9e3779b97f4a7c15ULL);
  return v;
}

// ".tvtmp.<name>.<16 hex digits>" beside `path`; the marker lets the next
// start find what a crash left behind.
std::string TempNameFor(const std::string& path) {
  const auto slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  // Cut so that the name stays within NAME_MAX with the marker and suffix.
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.size() > 200) base.resize(200);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string suffix(16, '0');
  uint64_t bits = RandomBits();
  for (char& c : suffix) {
    c = kHex[bits & 15];
    bits >>= 4;
  }
  return dir + std::string(kTempPrefix) + base + "." + suffix;
}

// The temporary file of a whole-file replacement of `path`, which must not
// name a directory or special file; a symlink there is replaced. It is
// created with O_EXCL and O_NOFOLLOW under a name nobody can plant
// beforehand, with the old file's mode, owner and group (as far as this
// process may give them), or 0666 less the umask for a new file.
struct Replacement {
  std::string path;
  std::string temp;
  int fd = -1;
};

Replacement OpenReplacement(const std::string& path, bool secret = false) {
  struct stat old {};
  bool keep = false;
  if (::lstat(path.c_str(), &old) == 0) {
    if (S_ISREG(old.st_mode))
      keep = true;
    else if (!S_ISLNK(old.st_mode))
      RaiseNotRegular(old.st_mode, path);
  } else if (errno != ENOENT) {
    RaiseErrno(errno, path, false);
  }
  if (secret) keep = false;  // a secret never takes the old file's mode
  const mode_t mode = secret ? 0600 : keep ? (old.st_mode & 0777) : 0666;
  Replacement r{path, {}, -1};
  for (int tries = 0; r.fd < 0; ++tries) {
    r.temp = TempNameFor(path);
    r.fd = RawOpen(r.temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
    if (r.fd < 0 && (errno != EEXIST || tries >= 5)) RaiseErrno(errno, r.temp, false);
  }
  try {
    if (keep) {
      // Root keeps the owner too; anyone else keeps the group where it is
      // one of theirs. The umask at creation is then undone, as the old
      // file had those bits.
      if (::fchown(r.fd, old.st_uid, old.st_gid) != 0 &&
          ::fchown(r.fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
        // Not a group of this user's: the new file has this user's group.
      }
      if (::fchmod(r.fd, mode) != 0) RaiseErrno(errno, r.temp, false);
    }
    if (!secret) ShareWithGroup(r.fd, path);
  } catch (...) {
    ::close(r.fd);
    ::unlink(r.temp.c_str());
    throw;
  }
  return r;
}

// Synced and renamed over the file; on a failure the temporary file goes.
void FinishReplacement(Replacement& r) {
  Fd fd(r.fd);
  r.fd = -1;
  try {
    if (::fsync(fd.get()) != 0) RaiseErrno(errno, r.temp, false);
    fd.CloseChecked(r.temp);
  } catch (...) {
    ::unlink(r.temp.c_str());
    throw;
  }
  if (::rename(r.temp.c_str(), r.path.c_str()) != 0) {
    const int e = errno;
    ::unlink(r.temp.c_str());
    RaiseErrno(e, r.path, false);
  }
  SyncDir(r.path);
}

void ReplaceWhole(const std::string& path, std::string_view data, bool secret = false) {
  Replacement r = OpenReplacement(path, secret);
  try {
    WriteFully(r.fd, data, r.temp);
  } catch (...) {
    ::close(r.fd);
    ::unlink(r.temp.c_str());
    throw;
  }
  FinishReplacement(r);
}

// The host's replacement in pieces: each written to the temporary file at
// once, so that nothing the size of the file is held.
class PosixWholeWriter : public WholeFileWriter {
 public:
  explicit PosixWholeWriter(const std::string& path) : r_(OpenReplacement(path)) {}
  ~PosixWholeWriter() override {
    if (r_.fd < 0) return;
    ::close(r_.fd);
    ::unlink(r_.temp.c_str());
  }
  PosixWholeWriter(const PosixWholeWriter&) = delete;
  PosixWholeWriter& operator=(const PosixWholeWriter&) = delete;

  void Write(std::string_view data) override {
    if (r_.fd < 0)
      Raise(err::kIllegalFunctionCall, r_.path + ": written after its replacement ended");
    WriteFully(r_.fd, data, r_.temp);
  }
  void Commit() override {
    if (r_.fd < 0) Raise(err::kIllegalFunctionCall, r_.path + ": replaced twice");
    FinishReplacement(r_);
  }

 private:
  Replacement r_;
};

// The target of a chain of symlinks from `path`: the first name that is not
// a link (or does not exist yet). Refuses a link that the kernel's
// protected_symlinks rule would not let this process follow, since reading
// links by hand bypasses it: in a sticky world-writable directory only a
// link of this user or of the directory's owner is followed.
std::string FollowLinks(const std::string& path) {
  std::string at = path;
  for (int links = 0;; ++links) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0) {
      if (errno == ENOENT) return at;
      RaiseErrno(errno, at, false);
    }
    if (!S_ISLNK(st.st_mode)) return at;
    if (links >= kMaxLinks) RaiseErrno(ELOOP, path, true);
    struct stat dir {};
    if (::stat(DirOf(at).c_str(), &dir) == 0 && (dir.st_mode & S_ISVTX) &&
        (dir.st_mode & S_IWOTH) && st.st_uid != ::geteuid() && st.st_uid != dir.st_uid)
      Raise(err::kPermissionDenied, at + ": link of another user in a shared directory");
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n = 0;
    for (;;) {
      n = ::readlink(at.c_str(), target.data(), target.size());
      if (n < 0) RaiseErrno(errno, at, false);
      if (static_cast<size_t>(n) < target.size()) break;
      target.resize(target.size() * 2);  // grew since the lstat
    }
    target.resize(static_cast<size_t>(n));
    if (target.empty()) Raise(err::kBadFileName, at + ": empty link");
    at = target[0] == '/' ? target : DirOf(at) + "/" + target;
  }
}

}  // namespace

int ErrorNumberFromErrno(int e, const std::string& path, bool opening_for_read) {
  switch (e) {
    case ENOENT:
      if (!IsDir(DirOf(path))) return err::kPathNotFound;
      return opening_for_read ? err::kFileNotFound : err::kPathNotFound;
    case ENOTDIR:
      return err::kPathNotFound;
    case ELOOP:
      // A loop of links while finding a file; a link where a file is
      // written is refused.
      return opening_for_read ? err::kPathNotFound : err::kPermissionDenied;
    case EISDIR:
    case ENXIO:  // a FIFO without a reader, a device without its hardware
      return err::kPathWithoutFilename;
    case ENAMETOOLONG:
    case EINVAL:
      return err::kBadFileName;
    case EACCES:
    case EPERM:
    case EROFS:
    case EWOULDBLOCK:
      return err::kPermissionDenied;
    case EXDEV:
      return err::kRenameAcrossDisks;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:  // past the file-size limit (SIGXFSZ is ignored)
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

std::string PosixFileSystem::ReadAll(const std::string& path, size_t max_bytes) {
  struct stat st {};
  Fd fd(OpenForRead(path, &st));
  const auto too_big = [&] {
    Raise(err::kOutOfMemory, path + " holds more than " + std::to_string(max_bytes) + " bytes");
  };
  if (st.st_size > 0 && static_cast<uint64_t>(st.st_size) > max_bytes) too_big();
  // Read straight into the result, in as few calls as the kernel allows: a
  // player file is read whole at every sign-in.
  std::string out;
  out.resize(static_cast<size_t>(st.st_size > 0 ? st.st_size : 0));
  size_t done = 0;
  char more[65536];  // what a file that grew since the stat holds beyond it
  for (;;) {
    const bool into_out = done < out.size();
    // One byte past the cap tells a file that grew beyond it.
    const size_t room = max_bytes - std::min(max_bytes, out.size());
    const ssize_t n = into_out ? ::read(fd.get(), out.data() + done, out.size() - done)
                               : ::read(fd.get(), more, std::min(sizeof more, room + 1));
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseErrno(errno, path, true);
    }
    if (n == 0) break;
    if (into_out) {
      done += static_cast<size_t>(n);
    } else {
      out.append(more, static_cast<size_t>(n));
      done = out.size();
      if (out.size() > max_bytes) too_big();
    }
  }
  out.resize(done);
  return out;
}

std::string PosixFileSystem::ReadAt(const std::string& path, int64_t offset, size_t len) {
  Fd fd(OpenForRead(path));
  return ReadFromFd(fd.get(), offset, len, path);
}

void PosixFileSystem::WriteAt(const std::string& path, int64_t offset, std::string_view data) {
  bool created = false;
  Fd fd(OpenForWrite(path, O_WRONLY, &created));
  PWriteFully(fd.get(), offset, data, path);
  if (::fdatasync(fd.get()) != 0) RaiseErrno(errno, path, false);
  fd.CloseChecked(path);
  // A new file's name must last as well as its bytes.
  if (created) SyncDir(path);
}

void PosixFileSystem::WriteAtUnsynced(const std::string& path, int64_t offset,
                                      std::string_view data) {
  bool created = false;
  Fd fd(OpenForWrite(path, O_WRONLY, &created));
  PWriteFully(fd.get(), offset, data, path);
  fd.CloseChecked(path);
  if (created) SyncDir(path);
}

bool PosixFileSystem::IsLink(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

FileIdentity PosixFileSystem::Identity(const std::string& path) {
  CheckName(path);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) RaiseErrno(errno, path, true);
  if (!S_ISREG(st.st_mode)) RaiseNotRegular(st.st_mode, path);
  return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

FileVersion PosixFileSystem::Version(const std::string& path) {
  CheckName(path);
  struct statx st {};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_TYPE | STATX_INO | STATX_BTIME, &st) != 0)
    RaiseErrno(errno, path, true);
  if (!S_ISREG(st.stx_mode)) RaiseNotRegular(st.stx_mode, path);
  FileVersion v;
  v.id = FileIdentity{makedev(st.stx_dev_major, st.stx_dev_minor), st.stx_ino};
  if ((st.stx_mask & STATX_BTIME) != 0)
    v.born = static_cast<int64_t>(st.stx_btime.tv_sec) * 1000000000 + st.stx_btime.tv_nsec;
  return v;
}

void PosixFileSystem::WriteWhole(const std::string& path, std::string_view data) {
  CheckName(path);
  ReplaceWhole(path, data);
}

namespace {

// The pieces gathered, written whole by the file system's own WriteWhole.
class GatheringWholeWriter : public WholeFileWriter {
 public:
  GatheringWholeWriter(FileSystem& files, std::string path)
      : files_(files), path_(std::move(path)) {}
  void Write(std::string_view data) override { data_.append(data); }
  void Commit() override { files_.WriteWhole(path_, data_); }

 private:
  FileSystem& files_;
  std::string path_;
  std::string data_;
};

}  // namespace

std::unique_ptr<WholeFileWriter> FileSystem::BeginWhole(const std::string& path) {
  return std::make_unique<GatheringWholeWriter>(*this, path);
}

std::unique_ptr<WholeFileWriter> PosixFileSystem::BeginWhole(const std::string& path) {
  CheckName(path);
  return std::make_unique<PosixWholeWriter>(path);
}

void PosixFileSystem::WriteWholeThroughLink(const std::string& path, std::string_view data) {
  CheckName(path);
  ReplaceWhole(FollowLinks(path), data);
}

void PosixFileSystem::Append(const std::string& path, std::string_view data) {
  Fd fd(OpenForWrite(path, O_WRONLY | O_APPEND));
  WriteFully(fd.get(), data, path);
  fd.CloseChecked(path);
}

int64_t PosixFileSystem::Length(const std::string& path) {
  CheckName(path);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) RaiseErrno(errno, path, true);
  if (!S_ISREG(st.st_mode)) RaiseNotRegular(st.st_mode, path);
  return static_cast<int64_t>(st.st_size);
}

bool PosixFileSystem::Exists(const std::string& path) {
  if (path.empty()) return false;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

void PosixFileSystem::Probe(const std::string& path) { Fd fd(OpenForRead(path)); }

namespace {

// The host's name of a user or a group, or its number where it has none.
std::string UserName(uid_t uid) {
  std::vector<char> buf(16384);
  struct passwd pw {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found) return found->pw_name;
  return std::to_string(uid);
}

std::string GroupName(gid_t gid) {
  std::vector<char> buf(16384);
  struct group gr {};
  struct group* found = nullptr;
  if (::getgrgid_r(gid, &gr, buf.data(), buf.size(), &found) == 0 && found) return found->gr_name;
  return std::to_string(gid);
}

}  // namespace

FileOwnership PosixFileSystem::Ownership(const std::string& path) {
  CheckName(path);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) RaiseErrno(errno, path, true);
  return FileOwnership{st.st_uid, st.st_gid, static_cast<uint32_t>(st.st_mode & 07777),
                       UserName(st.st_uid), GroupName(st.st_gid)};
}

bool PosixFileSystem::MayWrite(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  // A directory is written by creating files in it, which needs search too.
  const int how = IsDir(path) ? W_OK | X_OK : W_OK;
  return ::faccessat(AT_FDCWD, path.c_str(), how, AT_EACCESS) == 0;
}

void PosixFileSystem::Remove(const std::string& path, bool sync_directory) {
  CheckName(path);
  if (::unlink(path.c_str()) != 0) RaiseErrno(errno, path, true);
  if (sync_directory) SyncDir(path);
}

void PosixFileSystem::Rename(const std::string& from, const std::string& to) {
  CheckName(from);
  CheckName(to);
  if (::rename(from.c_str(), to.c_str()) != 0) RaiseErrno(errno, from, true);
  SyncDir(to);
}

void PosixFileSystem::RemoveStaleTemps() {
  const int fd = RawOpen(".", O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return;
  }
  while (struct dirent* e = ::readdir(d)) {
    if (std::string_view(e->d_name).substr(0, kTempPrefix.size()) == kTempPrefix)
      ::unlinkat(fd, e->d_name, 0);
  }
  ::closedir(d);
}

std::vector<std::string> PosixFileSystem::ListFiles(const std::string& dir) {
  const std::string where = dir.empty() ? "." : dir;
  DIR* d = ::opendir(where.c_str());
  if (d == nullptr) RaiseErrno(errno == ENOENT ? ENOTDIR : errno, where, false);
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    struct stat st {};
    if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      names.push_back(name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

void PosixFileSystem::MakeDirectory(const std::string& path) {
  CheckName(path);
  if (::mkdir(path.c_str(), 0700) == 0 || (errno == EEXIST && IsDir(path))) return;
  RaiseErrno(errno, path, false);
}

void PosixFileSystem::WriteSecret(const std::string& path, std::string_view data) {
  CheckName(path);
  ReplaceWhole(path, data, true);
}

bool PosixFileSystem::CreateExclusive(const std::string& path) {
  CheckName(path);
  const int fd = RawOpen(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    RaiseErrno(errno, path, false);
  }
  ::close(fd);
  return true;
}

void PosixFileSystem::OpenLockFile() {
  if (lock_fd_ >= 0) return;
  try {
    lock_fd_ = OpenForWrite(lock_path_, O_RDWR);
    lock_read_only_ = false;
  } catch (const GameError& e) {
    // Made by another user (0644, say): flock needs no write access, so a
    // read-only descriptor serves for both kinds of lock.
    if (e.number() != err::kPermissionDenied) throw;
    struct stat pre {};
    if (::lstat(lock_path_.c_str(), &pre) != 0 || !S_ISREG(pre.st_mode)) throw;
    Fd fd(RawOpen(lock_path_, O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
    if (fd.get() < 0) throw;
    RequireRegular(fd.get(), lock_path_, false);
    lock_fd_ = fd.release();
    lock_read_only_ = true;
  }
}

namespace {

// The turnstile: a write lock on the lock file's first byte (an open file
// description's own lock, fcntl, which flock never meets), held by the one
// node first in line for the game lock. Every node passes it before the
// game lock, so a node that has waited is never overtaken by a newcomer or
// by a run of other nodes' exclusive holds, and readers that come after a
// waiting writer line up behind it. True when this node holds it.
// The turnstile's byte, to be locked (F_WRLCK) or left (F_UNLCK).
struct flock TurnstileByte(short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;
  return fl;
}

bool TryTurnstile(int fd) {
  struct flock fl = TurnstileByte(F_WRLCK);
  for (;;) {
    if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return true;
    if (errno != EINTR) return false;
  }
}

void LeaveTurnstile(int fd) {
  struct flock fl = TurnstileByte(F_UNLCK);
  ::fcntl(fd, F_OFD_SETLK, &fl);
}

// One try at the game lock by a node in line: true when it is had (and the
// turnstile left), false while another node holds it; other failures raise.
bool TryGameLock(int fd, int op, bool read_only, const std::string& path) {
  for (;;) {
    if (::flock(fd, op) == 0) {
      if (!read_only) LeaveTurnstile(fd);
      return true;
    }
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return false;
    if (errno == EBADF && read_only)  // NFS: an exclusive flock needs write access
      Raise(err::kPermissionDenied, path +
                                        ": opened read-only, and this file system locks only a "
                                        "file this user may write; make it group-writable");
    if (!read_only) LeaveTurnstile(fd);
    RaiseErrno(errno, path, false);
  }
}

}  // namespace

bool PosixFileSystem::AcquireLock(LockMode mode) {
  OpenLockFile();
  static SystemClock host_clock;
  Clock& clock = wait_clock_ ? *wait_clock_ : host_clock;
  const int op = (mode == LockMode::kExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  const int64_t start = clock.MonotonicMs();
  // A descriptor opened read-only takes no write lock: such a node waits
  // without the turnstile, as every node did before it.
  bool in_line = lock_read_only_;
  for (;;) {
    if (!in_line) in_line = TryTurnstile(lock_fd_);
    if (in_line && TryGameLock(lock_fd_, op, lock_read_only_, lock_path_)) return true;
    // Short waits of random length, so that nodes that met at the lock do
    // not poll it again in step; the first in line polls more often, as
    // nobody else may take the lock meanwhile.
    const int64_t left = lock_wait_ms_ - (clock.MonotonicMs() - start);
    // The BBS ending the door does not wait for another node: the
    // operation is not made, and the visit ends at once.
    if (left <= 0 || EndedByBbs()) {
      if (in_line && !lock_read_only_) LeaveTurnstile(lock_fd_);
      return false;
    }
    const int64_t poll = in_line && !lock_read_only_ ? 1 + static_cast<int64_t>(RandomBits() % 5)
                                                     : 2 + static_cast<int64_t>(RandomBits() % 9);
    clock.SleepMs(std::min<int64_t>(left, poll));
  }
}

void PosixFileSystem::ReleaseLock() {
  if (lock_fd_ >= 0) ::flock(lock_fd_, LOCK_UN);
}

}  // namespace tv
