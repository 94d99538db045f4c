// PosixFileSystem against real files in a temporary game directory.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

#include "base/errors.h"
#include "app/session.h"
#include "data/game_files.h"
#include "platform/files.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_console.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

class PosixFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = fs::current_path();
    char tmpl[] = "/tmp/tv_files_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(old_cwd_);
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
  }

  static void Put(const std::string& name, const std::string& data) {
    FILE* f = std::fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
  }

  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  // The error number an operation raises, 0 when it succeeds.
  static int NumberOf(const std::function<void()>& op) {
    try {
      op();
    } catch (const GameError& e) {
      return e.number();
    }
    return 0;
  }

  // Runs `body` in a child process (as an unprivileged user when the tests
  // run as root, so that permissions apply) and returns its exit status.
  static int InChild(const std::function<int()>& body, bool drop_root) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (drop_root && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(99);
      ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
  }

  fs::path old_cwd_;
  std::string dir_;
  PosixFileSystem files_;
};

TEST_F(PosixFiles, HostFailuresBecomeGameErrorNumbers) {
  Put("plain.txt", "x");
  fs::create_directory("sub");
  const std::string too_long(300, 'n');
  struct {
    const char* what;
    std::function<void()> op;
    int want;
  } cases[] = {
      {"read missing file", [&] { files_.ReadAll("missing.dta"); }, err::kFileNotFound},
      {"length of missing file", [&] { files_.Length("missing.dta"); }, err::kFileNotFound},
      {"probe missing file", [&] { files_.Probe("missing.dta"); }, err::kFileNotFound},
      {"remove missing file", [&] { files_.Remove("missing.dta"); }, err::kFileNotFound},
      {"read in missing dir", [&] { files_.ReadAll("nodir/x.dta"); }, err::kPathNotFound},
      {"read below a file", [&] { files_.ReadAll("plain.txt/x.dta"); }, err::kPathNotFound},
      {"record write in missing dir", [&] { files_.WriteAt("nodir/x.dta", 0, "a"); }, err::kPathNotFound},
      {"rewrite in missing dir", [&] { files_.WriteWhole("nodir/x.dta", "a"); }, err::kPathNotFound},
      {"append in missing dir", [&] { files_.Append("nodir/x.log", "a"); }, err::kPathNotFound},
      {"read a directory", [&] { files_.ReadAll("sub"); }, err::kPathWithoutFilename},
      {"probe a directory", [&] { files_.Probe("sub"); }, err::kPathWithoutFilename},
      {"length of a directory", [&] { files_.Length("sub"); }, err::kPathWithoutFilename},
      {"rewrite a directory", [&] { files_.WriteWhole("sub", "a"); }, err::kPathWithoutFilename},
      {"record write to a directory", [&] { files_.WriteAt("sub", 0, "a"); }, err::kPathWithoutFilename},
      {"empty name", [&] { files_.ReadAll(""); }, err::kBadFileName},
      {"NUL in name", [&] { files_.ReadAll(std::string("a\0b", 3)); }, err::kBadFileName},
      {"name too long", [&] { files_.ReadAll(too_long); }, err::kBadFileName},
      {"no space left", [&] { files_.Append("/dev/full", "abc"); }, err::kDiskFull},
  };
  for (const auto& c : cases) EXPECT_EQ(NumberOf(c.op), c.want) << c.what;
  EXPECT_FALSE(files_.Exists("sub"));
  EXPECT_FALSE(files_.Exists(""));
  EXPECT_TRUE(files_.Exists("plain.txt"));
}

TEST_F(PosixFiles, NoPermissionIsPermissionDenied) {
  Put("locked.dta", "secret");
  ::chmod("locked.dta", 0);
  fs::create_directory("ro");
  ::chmod("ro", 0555);
  ::chmod(dir_.c_str(), 0755);
  const int read_status = InChild(
      [&] {
        PosixFileSystem f;
        return NumberOf([&] { f.ReadAll("locked.dta"); });
      },
      true);
  EXPECT_EQ(read_status, err::kPermissionDenied);
  const int write_status = InChild(
      [&] {
        PosixFileSystem f;
        return NumberOf([&] { f.WriteWhole("ro/new.dta", "x"); });
      },
      true);
  EXPECT_EQ(write_status, err::kPermissionDenied);
}

TEST(ErrorNumberFromErrno, HostErrorsWithoutAnEasyRealCase) {
  struct {
    int e;
    int want;
  } cases[] = {{EACCES, 70}, {EPERM, 70}, {EROFS, 70}, {EWOULDBLOCK, 70}, {ENOSPC, 61},
               {EDQUOT, 61}, {EMFILE, 67}, {ENFILE, 67}, {EIO, 57},       {ENOMEM, 7},
               {EISDIR, 75}, {ENOTDIR, 76}, {ENAMETOOLONG, 64}};
  for (const auto& c : cases) EXPECT_EQ(ErrorNumberFromErrno(c.e, "x.dta", true), c.want) << c.e;
}

TEST_F(PosixFiles, LockHeldByAnotherOpenFileIsPermissionDenied) {
  const int other = ::open("trotvane.lck", O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(NumberOf([&] { files_.Lock(LockMode::kShared); }), err::kPermissionDenied);
  EXPECT_EQ(NumberOf([&] { files_.Lock(LockMode::kExclusive); }), err::kPermissionDenied);
  EXPECT_EQ(files_.lock_depth(), 0);

  // Another node reading: readers share, a writer waits.
  ASSERT_EQ(::flock(other, LOCK_SH | LOCK_NB), 0);
  EXPECT_EQ(NumberOf([&] { LockGuard l(files_, LockMode::kShared); }), 0);
  EXPECT_EQ(NumberOf([&] { LockGuard l(files_, LockMode::kExclusive); }), err::kPermissionDenied);

  ::flock(other, LOCK_UN);
  {
    LockGuard l(files_, LockMode::kExclusive);
    LockGuard nested(files_, LockMode::kShared);  // nested use does not lock again
    EXPECT_EQ(files_.lock_depth(), 2);
    EXPECT_NE(::flock(other, LOCK_SH | LOCK_NB), 0);
  }
  EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);  // released
  ::close(other);
}

TEST_F(PosixFiles, SignInWaitsUntilAnotherNodeReleasesTheLock) {
  const int other = ::open("trotvane.lck", O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  FakeClock clock;
  FakeConsole console(&clock);
  Session g(Platform{clock, console, files_});
  clock.on_sleep = [&](int64_t slept) {
    if (slept >= 3000) ::flock(other, LOCK_UN);
  };
  SignInPlayer(g.store, g.players, "Jim Mack");
  EXPECT_EQ(g.players.MyRecordNumber, 1);
  EXPECT_EQ(clock.slept_ms(), 3000);
  EXPECT_EQ(fs::file_size("tvplayer.dta"), 128u);
  ::close(other);
}

TEST_F(PosixFiles, WriteWholeReplacesAndLeavesNoTemporaryFile) {
  Put("tvsetup.dta", "old contents that are longer");
  files_.WriteWhole("tvsetup.dta", "new");
  EXPECT_EQ(files_.ReadAll("tvsetup.dta"), "new");
  files_.WriteWhole("fresh.dta", "");
  EXPECT_EQ(files_.Length("fresh.dta"), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"fresh.dta", "tvsetup.dta"}));
}

TEST_F(PosixFiles, RecordReadsAndWrites) {
  files_.WriteAt("rec.dta", 4, "cd");  // creates, the gap reads as zero bytes
  EXPECT_EQ(files_.ReadAll("rec.dta"), std::string("\0\0\0\0cd", 6));
  files_.WriteAt("rec.dta", 0, "ab");
  EXPECT_EQ(files_.ReadAt("rec.dta", 0, 3), std::string("ab\0", 3));
  EXPECT_EQ(files_.ReadAt("rec.dta", 5, 10), "d");  // fewer at the end
  EXPECT_EQ(files_.ReadAt("rec.dta", 50, 10), "");
  files_.Append("rec.dta", "ef");
  EXPECT_EQ(files_.Length("rec.dta"), 8);
  files_.Rename("rec.dta", "moved.dta");
  EXPECT_FALSE(files_.Exists("rec.dta"));
  files_.Remove("moved.dta");
  EXPECT_FALSE(files_.Exists("moved.dta"));
}

TEST_F(PosixFiles, StaleTemporaryFilesAreRemoved) {
  Put(".tvtmp.tvplayer.dta.4242", "half");
  Put(".tvtmp.tvsetup.dta.17", "half");
  Put("tvplayer.dta", "keep");
  Put("tvtmp.notours", "keep");
  files_.RemoveStaleTemps();
  EXPECT_EQ(Names(), (std::vector<std::string>{"tvplayer.dta", "tvtmp.notours"}));
}

TEST_F(PosixFiles, NoGameFileIsOpenedOnDescriptorsZeroToTwo) {
  Put("tvhorses.dta", "\"A\",50,0,0,0\r\n");
  const int status = InChild(
      [] {
        ::close(0);
        ::close(1);
        ::close(2);
        PosixFileSystem f;
        try {
          f.Lock(LockMode::kExclusive);  // the lock file stays open
          if (f.ReadAll("tvhorses.dta").empty()) return 2;
          f.WriteWhole("tvsetup.dta", "x");
          f.WriteAt("tvplayer.dta", 0, "y");
          f.RemoveStaleTemps();
        } catch (const GameError&) {
          return 3;
        }
        for (int fd = 0; fd <= 2; ++fd)
          if (::fcntl(fd, F_GETFD) != -1) return 10 + fd;
        f.Unlock();
        return 0;
      },
      false);
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace tv
