// PosixFileSystem against real files in a temporary game directory.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/errors.h"
#include "data/game_files.h"
#include "data/game_lock.h"
#include "fakes/fake_clock.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "support/failure.h"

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
    // Lock waits run on a fake clock: a held lock costs no real second.
    files_.set_lock_wait(wait_clock_);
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

  static std::string Slurp(const std::string& name) {
    std::string out;
    FILE* f = std::fopen(name.c_str(), "rb");
    if (!f) return "<missing>";
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    std::fclose(f);
    return out;
  }

  static struct stat LStat(const std::string& name) {
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0) st.st_mode = 0;
    return st;
  }

  // A special file that is not a FIFO: a device node (1,7: what /dev/full
  // is) when the tests may make one, a socket otherwise.
  static void MakeSpecial(const std::string& name) {
    if (::mknod(name.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0) return;
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, name.c_str(), sizeof a.sun_path - 1);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::close(s);
  }

  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  // Runs `body` in a child process (as an unprivileged user when the tests
  // run as root, so that permissions apply) and returns its exit status.
  static int InChild(const std::function<int()>& body, bool drop_root) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (drop_root && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
        ::_exit(99);
      ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
  }

  fs::path old_cwd_;
  std::string dir_;
  PosixFileSystem files_;
  GameLock lock_{files_};  // the game's hold on the lock file, nested uses counted
  FakeClock wait_clock_;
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
      {"record write in missing dir", [&] { files_.WriteAt("nodir/x.dta", 0, "a"); },
       err::kPathNotFound},
      {"rewrite in missing dir", [&] { files_.WriteWhole("nodir/x.dta", "a"); },
       err::kPathNotFound},
      {"append in missing dir", [&] { files_.Append("nodir/x.log", "a"); }, err::kPathNotFound},
      {"read a directory", [&] { files_.ReadAll("sub"); }, err::kPathWithoutFilename},
      {"probe a directory", [&] { files_.Probe("sub"); }, err::kPathWithoutFilename},
      {"length of a directory", [&] { files_.Length("sub"); }, err::kPathWithoutFilename},
      {"rewrite a directory", [&] { files_.WriteWhole("sub", "a"); }, err::kPathWithoutFilename},
      {"record write to a directory", [&] { files_.WriteAt("sub", 0, "a"); },
       err::kPathWithoutFilename},
      {"empty name", [&] { files_.ReadAll(""); }, err::kBadFileName},
      {"NUL in name", [&] { files_.ReadAll(std::string("a\0b", 3)); }, err::kBadFileName},
      {"name too long", [&] { files_.ReadAll(too_long); }, err::kBadFileName},
  };
  for (const auto& c : cases) EXPECT_EQ(test::FailureOf(c.op), c.want) << c.what;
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
        return test::FailureOf([&] { f.ReadAll("locked.dta"); });
      },
      true);
  EXPECT_EQ(read_status, err::kPermissionDenied);
  const int write_status = InChild(
      [&] {
        PosixFileSystem f;
        return test::FailureOf([&] { f.WriteWhole("ro/new.dta", "x"); });
      },
      true);
  EXPECT_EQ(write_status, err::kPermissionDenied);
}

// The owner, group and mode are the host's, a directory's setgid bit
// included; whether a path may be written is the host's answer for this
// user, a directory needing search as well as write, and nothing is written.
TEST_F(PosixFiles, OwnershipAndWritePermissionAreTheHosts) {
  Put("tvplayer.dta", "x");
  ::chmod("tvplayer.dta", 0640);
  fs::create_directory("web");
  ASSERT_EQ(::chmod("web", 02770), 0);
  const FileOwnership f = files_.Ownership("tvplayer.dta");
  EXPECT_EQ(f.owner, ::geteuid());
  EXPECT_EQ(f.group, ::getegid());
  EXPECT_EQ(f.mode, 0640u);
  EXPECT_EQ(f.owner_name, ::getpwuid(::geteuid())->pw_name);
  EXPECT_EQ(files_.Ownership("web").mode, 02770u);
  EXPECT_EQ(test::FailureOf([&] { files_.Ownership("gone.dta"); }), err::kFileNotFound);
  EXPECT_EQ(test::FailureOf([&] { files_.Ownership("gone/x.dta"); }), err::kPathNotFound);

  if (::geteuid() != 0) GTEST_SKIP() << "needs root to ask as another user";
  ::chmod(dir_.c_str(), 0755);
  Put("open.dta", "x");
  ::chmod("open.dta", 0666);
  fs::create_directory("pub");
  ::chmod("pub", 0777);
  fs::create_directory("nosearch");
  ::chmod("nosearch", 0772);  // others may write but not search: no file goes in
  const std::pair<const char*, bool> cases[] = {
      {"tvplayer.dta", false}, {"open.dta", true}, {"web", false},      {"pub", true},
      {"nosearch", false},     {".", false},       {"gone.dta", false},
  };
  const auto before = Names();
  for (const auto& [path, may] : cases)
    EXPECT_EQ(InChild([&] { return PosixFileSystem().MayWrite(path) ? 1 : 0; }, true), may ? 1 : 0)
        << path;
  EXPECT_TRUE(files_.MayWrite("tvplayer.dta"));
  EXPECT_EQ(Names(), before);
}

TEST(ErrorNumberFromErrno, HostErrorsWithoutAnEasyRealCase) {
  struct {
    int e;
    int want;
  } cases[] = {{EACCES, 70}, {EPERM, 70},   {EROFS, 70},        {EWOULDBLOCK, 70}, {ENOSPC, 61},
               {EDQUOT, 61}, {EMFILE, 67},  {ENFILE, 67},       {EIO, 57},         {ENOMEM, 7},
               {EISDIR, 75}, {ENOTDIR, 76}, {ENAMETOOLONG, 64}, {EXDEV, 74}};
  for (const auto& c : cases) EXPECT_EQ(ErrorNumberFromErrno(c.e, "x.dta", true), c.want) << c.e;
}

TEST_F(PosixFiles, LockHeldByAnotherOpenFileIsPermissionDenied) {
  const int other = ::open("trotvane.lck", O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(test::FailureOf([&] { lock_.Lock(LockMode::kShared); }), err::kPermissionDenied);
  EXPECT_EQ(test::FailureOf([&] { lock_.Lock(LockMode::kExclusive); }), err::kPermissionDenied);
  EXPECT_EQ(lock_.depth(), 0);

  // Another node reading: readers share, a writer waits.
  ASSERT_EQ(::flock(other, LOCK_SH | LOCK_NB), 0);
  EXPECT_EQ(test::FailureOf([&] { LockGuard l(lock_, LockMode::kShared); }), 0);
  EXPECT_EQ(test::FailureOf([&] { LockGuard l(lock_, LockMode::kExclusive); }),
            err::kPermissionDenied);

  ::flock(other, LOCK_UN);
  {
    LockGuard l(lock_, LockMode::kExclusive);
    LockGuard nested(lock_, LockMode::kShared);  // nested use does not lock again
    EXPECT_EQ(lock_.depth(), 2);
    EXPECT_NE(::flock(other, LOCK_SH | LOCK_NB), 0);
  }
  EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);  // released
  ::close(other);
}

// A sign-in while another node holds the real lock waits it out under the
// visit's trap: trapped_failures_test.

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
  Put(".tvtmp.tvhorses.dta.0f3a9c81d2e4b756", "half");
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
          if (!f.AcquireLock(LockMode::kExclusive)) return 4;  // the lock file stays open
          if (f.ReadAll("tvhorses.dta").empty()) return 2;
          f.WriteWhole("tvsetup.dta", "x");
          f.WriteAt("tvplayer.dta", 0, "y");
          f.RemoveStaleTemps();
        } catch (const GameError&) {
          return 3;
        }
        for (int fd = 0; fd <= 2; ++fd)
          if (::fcntl(fd, F_GETFD) != -1) return 10 + fd;
        f.ReleaseLock();
        return 0;
      },
      false);
  EXPECT_EQ(status, 0);
}

TEST_F(PosixFiles, RewritesTakeUnguessableTemporaryNamesAndWriteThroughNoPlantedLink) {
  Put("victim", "only root may change this");
  ::chmod("victim", 0600);
  Put("tvsetup.dta", "old");
  // Links planted at the names a rewrite could be expected to take.
  for (const std::string& n :
       {".tvtmp.tvsetup.dta." + std::to_string(::getpid()), std::string(".tvtmp.tvsetup.dta")})
    ASSERT_EQ(::symlink("victim", n.c_str()), 0);
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, dir_.c_str(), IN_CREATE), 0);
  files_.WriteWhole("tvsetup.dta", "new one");
  files_.WriteWhole("tvsetup.dta", "newer one");
  std::vector<std::string> created;
  alignas(inotify_event) char buf[4096];
  for (ssize_t n; (n = ::read(watch, buf, sizeof buf)) > 0;) {
    for (char* at = buf; at < buf + n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(at);
      created.emplace_back(e->name);
      at += sizeof(inotify_event) + e->len;
    }
  }
  ::close(watch);
  ASSERT_EQ(created.size(), 2u);
  EXPECT_NE(created[0], created[1]);
  for (const std::string& name : created) {
    ASSERT_EQ(name.rfind(".tvtmp.tvsetup.dta.", 0), 0u) << name;
    const std::string suffix = name.substr(std::strlen(".tvtmp.tvsetup.dta."));
    EXPECT_EQ(suffix.size(), 16u) << name;
    EXPECT_EQ(suffix.find_first_not_of("0123456789abcdef"), std::string::npos) << name;
  }
  EXPECT_EQ(Slurp("tvsetup.dta"), "newer one");

  // A game file that is itself a link is replaced, not written through;
  // a record write, an append and the lock file refuse a link, dangling
  // or not, and create nothing through it.
  ASSERT_EQ(::symlink("victim", "tvhorses.dta"), 0);
  files_.WriteWhole("tvhorses.dta", "horses");
  EXPECT_TRUE(S_ISREG(LStat("tvhorses.dta").st_mode));
  ASSERT_EQ(::symlink("victim", "tverror.log"), 0);
  ASSERT_EQ(::symlink("made-through-a-link", "tvplayer.dta"), 0);
  ASSERT_EQ(::symlink("made-through-a-link", "trotvane.lck"), 0);
  EXPECT_EQ(test::FailureOf([&] { files_.Append("tverror.log", "entry"); }),
            err::kPermissionDenied);
  EXPECT_EQ(test::FailureOf([&] { files_.WriteAt("tvplayer.dta", 0, "rec"); }),
            err::kPermissionDenied);
  EXPECT_EQ(test::FailureOf([&] { lock_.Lock(LockMode::kExclusive); }), err::kPermissionDenied);
  EXPECT_EQ(Slurp("victim"), "only root may change this");
  EXPECT_FALSE(fs::exists("made-through-a-link"));
}

TEST_F(PosixFiles, NewFilesFollowTheUmaskAndARewriteKeepsTheOldMode) {
  struct {
    mode_t umask;
    mode_t want;
  } cases[] = {{022, 0644}, {002, 0664}, {077, 0600}, {0, 0666}};
  for (const auto& c : cases) {
    const std::string tag = std::to_string(c.umask);
    const mode_t was = ::umask(c.umask);
    files_.WriteWhole("whole." + tag, "x");
    files_.WriteWholeThroughLink("bulletin." + tag, "x");
    files_.WriteAt("record." + tag, 0, "x");
    files_.Append("log." + tag, "x");
    {
      PosixFileSystem f("lock." + tag);
      EXPECT_TRUE(f.AcquireLock(LockMode::kShared));
      f.ReleaseLock();
    }
    ::umask(was);
    for (const char* kind : {"whole.", "bulletin.", "record.", "log.", "lock."})
      EXPECT_EQ(LStat(kind + tag).st_mode & 07777, c.want) << kind << tag;
  }
  // The old mode is kept under any umask, wider or narrower.
  struct {
    mode_t old_mode;
    mode_t umask;
  } kept[] = {{0640, 022}, {0664, 077}, {0600, 0}, {0444, 022}};
  for (const auto& k : kept) {
    Put("tvplayer.dta", "old");
    ::chmod("tvplayer.dta", k.old_mode);
    const mode_t was = ::umask(k.umask);
    files_.WriteWhole("tvplayer.dta", "new");
    ::umask(was);
    EXPECT_EQ(LStat("tvplayer.dta").st_mode & 07777, k.old_mode) << std::oct << k.old_mode;
    EXPECT_EQ(Slurp("tvplayer.dta"), "new");
  }
}

TEST_F(PosixFiles, ARewriteKeepsOwnerAndGroupAsFarAsTheUserMay) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of other users";
  // Root keeps both.
  Put("tvplayer.dta", "old");
  ASSERT_EQ(::chown("tvplayer.dta", 4242, 4343), 0);
  files_.WriteWhole("tvplayer.dta", "new");
  EXPECT_EQ(LStat("tvplayer.dta").st_uid, 4242u);
  EXPECT_EQ(LStat("tvplayer.dta").st_gid, 4343u);
  // A node running as a member of the file's group keeps the group; one of
  // another group still writes the file, which then has its own group.
  ::chmod(dir_.c_str(), 0777);
  Put("shared.dta", "old");
  ASSERT_EQ(::chown("shared.dta", 4242, 100), 0);
  ::chmod("shared.dta", 0664);
  Put("foreign.dta", "old");
  ASSERT_EQ(::chown("foreign.dta", 4242, 4343), 0);
  ::chmod("foreign.dta", 0666);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const gid_t groups[] = {100};
    if (::setgroups(1, groups) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(99);
    PosixFileSystem f;
    ::_exit(test::FailureOf([&] {
      f.WriteWhole("shared.dta", "new");
      f.WriteWhole("foreign.dta", "new");
    }));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(LStat("shared.dta").st_gid, 100u);
  EXPECT_EQ(LStat("shared.dta").st_mode & 07777, 0664u);
  EXPECT_EQ(LStat("foreign.dta").st_gid, 65534u);
  EXPECT_EQ(LStat("foreign.dta").st_mode & 07777, 0666u);
  EXPECT_EQ(Slurp("foreign.dta"), "new");
}

// Two users of one group share a game directory: whatever either node's
// umask, every file one of them makes or rewrites there the other may
// write, so neither locks the other's nodes out.
TEST_F(PosixFiles, AGroupSharedDirectoryKeepsEveryFileWritableForTheGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  constexpr gid_t kGroup = 65534;
  ASSERT_EQ(::chown(dir_.c_str(), 0, kGroup), 0);
  ASSERT_EQ(::chmod(dir_.c_str(), 02775), 0);
  const auto as_user = [](uid_t uid, mode_t umask,
                          const std::function<int(PosixFileSystem&)>& body) {
    return InChild(
        [&] {
          if (::setgroups(0, nullptr) != 0 || ::setgid(kGroup) != 0 || ::setuid(uid) != 0)
            return 99;
          ::umask(umask);
          PosixFileSystem f;
          FakeClock c;
          f.set_lock_wait(c);
          try {
            return body(f);
          } catch (const GameError& e) {
            return e.number();
          }
        },
        false);
  };
  const auto every_file = [](PosixFileSystem& f) {
    f.WriteWhole("tvsetup.dta", "setup");
    f.WriteAt("tvplayer.dta", 0, "record");
    f.Append("tverror.log", "note");
    if (!f.AcquireLock(LockMode::kExclusive)) return 1;
    f.ReleaseLock();
    return 0;
  };
  // One user with umask 022 makes the files, the other (022 as well) writes
  // and rewrites them, and the first writes again.
  ASSERT_EQ(as_user(1, 022, every_file), 0);
  for (const char* name : {"tvsetup.dta", "tvplayer.dta", "tverror.log", "trotvane.lck"}) {
    const struct stat st = LStat(name);
    EXPECT_EQ(st.st_mode & 0660, 0660u) << name;
    EXPECT_EQ(st.st_gid, kGroup) << name;
  }
  EXPECT_EQ(as_user(65534, 022, every_file), 0);
  EXPECT_EQ(as_user(65534, 022,
                    [](PosixFileSystem& f) {
                      f.WriteWhole("tvplayer.dta", "rewritten");
                      return 0;
                    }),
            0);
  EXPECT_EQ(as_user(1, 077, every_file), 0);
  EXPECT_EQ(LStat("tvplayer.dta").st_mode & 0660, 0660u);
  EXPECT_EQ(Slurp("tvplayer.dta"), "recordten");
}

TEST_F(PosixFiles, SpecialFilesAreRefusedAtOnceAndNeverOpenedForWriting) {
  ASSERT_EQ(::mkfifo("door.fifo", 0666), 0);
  ASSERT_EQ(::symlink("door.fifo", "linked.fifo"), 0);
  ASSERT_EQ(::symlink("/dev/zero", "zero.sys"), 0);
  MakeSpecial("device");
  fs::create_directory("sub");
  // A reader kept on the FIFO: a write that went through would show there,
  // and an open for writing would not fail for want of a reader.
  const int reader = ::open("door.fifo", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  using Op = std::function<void(FileSystem&, const std::string&)>;
  const std::pair<const char*, Op> reads[] = {
      {"read", [](FileSystem& f, const std::string& p) { f.ReadAll(p, kDropFileReadLimit); }},
      {"read at", [](FileSystem& f, const std::string& p) { f.ReadAt(p, 0, 128); }},
      {"probe", [](FileSystem& f, const std::string& p) { f.Probe(p); }},
      {"length", [](FileSystem& f, const std::string& p) { f.Length(p); }},
  };
  const std::pair<const char*, Op> writes[] = {
      {"rewrite", [](FileSystem& f, const std::string& p) { f.WriteWhole(p, "x"); }},
      {"rewrite through link",
       [](FileSystem& f, const std::string& p) { f.WriteWholeThroughLink(p, "x"); }},
      {"record write", [](FileSystem& f, const std::string& p) { f.WriteAt(p, 0, "x"); }},
      {"append", [](FileSystem& f, const std::string& p) { f.Append(p, "x"); }},
  };
  // Each in a child with an alarm: an open that blocked on the FIFO would
  // otherwise hang the test instead of failing it.
  const auto number_in_child = [&](const Op& op, const std::string& path) {
    return InChild(
        [&] {
          ::alarm(5);
          PosixFileSystem f;
          return test::FailureOf([&] { op(f, path); });
        },
        false);
  };
  for (const auto& [what, op] : reads)
    for (const char* path : {"door.fifo", "linked.fifo", "zero.sys", "device", "sub"})
      EXPECT_EQ(number_in_child(op, path), err::kPathWithoutFilename) << what << " " << path;
  for (const auto& [what, op] : writes)
    for (const char* path : {"door.fifo", "device", "sub"})
      EXPECT_EQ(number_in_child(op, path), err::kPathWithoutFilename) << what << " " << path;
  for (const char* path : {"linked.fifo", "zero.sys"})
    EXPECT_EQ(number_in_child(writes[1].second, path), err::kPathWithoutFilename) << path;
  char got[8];
  EXPECT_EQ(::read(reader, got, sizeof got), 0);  // nothing was written to the FIFO
  ::close(reader);
  EXPECT_TRUE(S_ISFIFO(LStat("door.fifo").st_mode));
  EXPECT_FALSE(S_ISREG(LStat("device").st_mode));
  EXPECT_TRUE(S_ISDIR(LStat("sub").st_mode));
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"device", "door.fifo", "linked.fifo", "sub", "zero.sys"}));
}

TEST_F(PosixFiles, AReadIsCappedAtItsLimit) {
  Put("door.sys", std::string(1000, 'x'));
  EXPECT_EQ(files_.ReadAll("door.sys", 1000).size(), 1000u);
  EXPECT_EQ(test::FailureOf([&] { files_.ReadAll("door.sys", 999); }), err::kOutOfMemory);
  // A sparse file of 8 GB is refused from its size, not read.
  const int fd = ::open("tvplayer.dta", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, off_t{8} << 30), 0);
  ::close(fd);
  EXPECT_EQ(test::FailureOf([&] { files_.ReadAll("tvplayer.dta"); }), err::kOutOfMemory);
  EXPECT_EQ(files_.Length("tvplayer.dta"), int64_t{8} << 30);
}

TEST_F(PosixFiles, AWritePastTheFileSizeLimitIsDiskFullAndLeavesTheFileWhole) {
  const std::string old(3000, 'o');
  Put("tvplayer.dta", old);
  const auto under_limit = [&](bool handlers, const std::function<void(FileSystem&)>& op) {
    return InChild(
        [&] {
          if (handlers) InstallSignalHandlers();
          const rlimit limit{8192, 8192};
          if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 98;
          PosixFileSystem f;
          return test::FailureOf([&] { op(f); });
        },
        false);
  };
  const std::string big(20000, 'n');
  EXPECT_EQ(under_limit(true, [&](FileSystem& f) { f.WriteWhole("tvplayer.dta", big); }),
            err::kDiskFull);
  EXPECT_EQ(under_limit(true, [&](FileSystem& f) { f.WriteAt("record.dta", 0, big); }),
            err::kDiskFull);
  EXPECT_EQ(under_limit(true, [&](FileSystem& f) { f.Append("tverror.log", big); }),
            err::kDiskFull);
  // Without the handlers the default action of SIGXFSZ ends the process.
  EXPECT_EQ(under_limit(false, [&](FileSystem& f) { f.WriteWhole("tvsetup.dta", big); }), 100);
  EXPECT_EQ(Slurp("tvplayer.dta"), old);
  // The rewrite's temporary files are gone except the killed one's.
  int temps = 0;
  for (const std::string& n : Names()) temps += n.rfind(".tvtmp.", 0) == 0;
  EXPECT_EQ(temps, 1);
}

TEST_F(PosixFiles, ALockFileThisUserMayNotWriteServesBothKindsOfLock) {
  // Made by another user with 0644 (root, when the tests run as root and
  // the child below runs as nobody), or read-only for its owner otherwise.
  Put("trotvane.lck", "");
  ::chmod("trotvane.lck", ::geteuid() == 0 ? 0644 : 0444);
  ::chmod(dir_.c_str(), 0755);
  const int status = InChild(
      [] {
        PosixFileSystem f;
        GameLock lock(f);
        FakeClock c;
        f.set_lock_wait(c);
        if (test::FailureOf([&] { lock.Lock(LockMode::kExclusive); }) != 0) return 1;
        if (!f.lock_read_only()) return 2;
        const int other = ::open("trotvane.lck", O_RDONLY | O_CLOEXEC);
        if (other < 0) return 3;
        if (::flock(other, LOCK_SH | LOCK_NB) == 0) return 4;  // the exclusive lock holds
        lock.Unlock();
        if (::flock(other, LOCK_SH | LOCK_NB) != 0) return 5;
        if (test::FailureOf([&] { LockGuard l(lock, LockMode::kShared); }) != 0)
          return 6;  // readers share
        if (test::FailureOf([&] { LockGuard l(lock, LockMode::kExclusive); }) !=
            err::kPermissionDenied)
          return 7;
        ::close(other);
        return 0;
      },
      true);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(LStat("trotvane.lck").st_uid, ::geteuid());
}

TEST_F(PosixFiles, ANodeWaitingForTheLockIsOvertakenByNoOtherNode) {
  // Another node holds the lock; this one waits for a shared hold. Other
  // nodes (each its own open lock file, as another process has it) come
  // while it waits, also once the lock is free: none may take the lock
  // before it, or a run of their exclusive holds could shut it out.
  const int other = ::open("trotvane.lck", O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  struct Case {
    const char* what;
    LockMode newcomer;
  };
  for (const Case& c : {Case{"an exclusive newcomer", LockMode::kExclusive},
                        Case{"a shared newcomer", LockMode::kShared}}) {
    SCOPED_TRACE(c.what);
    FakeClock clock, newcomer_clock;
    files_.set_lock_wait(clock);
    PosixFileSystem newcomer_files;
    newcomer_files.set_lock_wait(newcomer_clock, 20);
    GameLock newcomer(newcomer_files);
    std::vector<int> refused;
    clock.on_sleep = [&](int64_t slept) {
      if (slept < 100 || !refused.empty()) return;
      ::flock(other, LOCK_UN);  // free now, but this node is first in line
      for (int i = 0; i < 3; ++i)
        refused.push_back(test::FailureOf([&] { LockGuard l(newcomer, c.newcomer); }));
    };
    EXPECT_EQ(test::FailureOf([&] { LockGuard l(lock_, LockMode::kShared); }), 0);
    EXPECT_EQ(refused, (std::vector<int>{err::kPermissionDenied, err::kPermissionDenied,
                                         err::kPermissionDenied}));
    EXPECT_LE(clock.slept_ms(), 105);  // and this node has it at its next poll
    // Once this node has had the lock, the line is free again.
    EXPECT_EQ(test::FailureOf([&] { LockGuard l(newcomer, c.newcomer); }), 0);
    files_.set_lock_wait(wait_clock_);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  }
  ::close(other);
}

TEST_F(PosixFiles, ALockHeldElsewhereIsWaitedForInShortPollsOfRandomLength) {
  const int other = ::open("trotvane.lck", O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  std::vector<int64_t> sleeps;
  int64_t last = 0;
  wait_clock_.on_sleep = [&](int64_t slept) {
    sleeps.push_back(slept - last);
    last = slept;
  };
  int told = 0;
  lock_.on_long_wait = [&] { ++told; };
  EXPECT_EQ(test::FailureOf([&] { lock_.Lock(LockMode::kExclusive); }), err::kPermissionDenied);
  EXPECT_EQ(wait_clock_.slept_ms(), kLockWaitMs);
  EXPECT_EQ(told, 1);
  EXPECT_TRUE(lock_.waiting_for_lock());
  // First in line (nobody else may take the lock meanwhile): polls of 1 to
  // 5 ms.
  ASSERT_GT(sleeps.size(), 150u);
  EXPECT_LE(*std::max_element(sleeps.begin(), sleeps.end()), 5);
  std::set<int64_t> lengths(sleeps.begin(), sleeps.end() - 1);  // the last is cut to the second
  EXPECT_GT(lengths.size(), 3u);
  EXPECT_GE(*lengths.begin(), 1);

  // Retried, the same wait is not told again; a release during a poll
  // gives the lock at the next one.
  EXPECT_EQ(test::FailureOf([&] { lock_.Lock(LockMode::kShared); }), err::kPermissionDenied);
  EXPECT_EQ(told, 1);
  wait_clock_.on_sleep = [&](int64_t slept) {
    if (slept >= 2300) ::flock(other, LOCK_UN);
  };
  EXPECT_EQ(test::FailureOf([&] { LockGuard l(lock_, LockMode::kShared); }), 0);
  EXPECT_FALSE(lock_.waiting_for_lock());
  EXPECT_GE(wait_clock_.slept_ms(), 2300);
  EXPECT_LE(wait_clock_.slept_ms(), 2305);
  // A new wait after the lock was had is told again.
  wait_clock_.on_sleep = nullptr;
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(test::FailureOf([&] { lock_.Lock(LockMode::kShared); }), err::kPermissionDenied);
  EXPECT_EQ(told, 2);
  ::close(other);
}

}  // namespace
}  // namespace tv
