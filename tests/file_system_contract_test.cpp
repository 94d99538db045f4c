// The file systems' one contract: the same cases run against the host's
// files (in a temporary directory) and the fake, so that the fake every
// other test stands on behaves as the host does. The fault injection runs
// over both as well.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/errors.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_files.h"
#include "fakes/faulty_files.h"
#include "platform/files.h"
#include "support/failure.h"

namespace tv {
namespace {

namespace stdfs = std::filesystem;

const std::string kMissing = "<missing>";

// A file system under test, and the hands of another program on its
// directory: files, directories, links and FIFOs made behind its back, and
// another node holding the lock.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual FileSystem& files() = 0;
  virtual void Put(const std::string& name, const std::string& data) = 0;
  virtual std::string Get(const std::string& name) = 0;  // kMissing when there is none
  virtual void MakeDir(const std::string& name) = 0;
  virtual void MakeLink(const std::string& name, const std::string& target) = 0;
  virtual void MakeFifo(const std::string& name) = 0;
  virtual void HoldLockElsewhere(bool held) = 0;
};

class HostBackend : public Backend {
 public:
  HostBackend() {
    old_cwd_ = stdfs::current_path();
    char tmpl[] = "/tmp/tv_contract_XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp");
    dir_ = tmpl;
    stdfs::current_path(dir_);
    files_ = std::make_unique<PosixFileSystem>();
    files_->set_lock_wait(clock_);
  }
  ~HostBackend() override {
    HoldLockElsewhere(false);
    files_.reset();
    stdfs::current_path(old_cwd_);
    std::error_code ec;
    stdfs::remove_all(dir_, ec);
  }
  FileSystem& files() override { return *files_; }
  void Put(const std::string& name, const std::string& data) override {
    std::ofstream(name, std::ios::binary | std::ios::trunc) << data;
  }
  std::string Get(const std::string& name) override {
    std::ifstream in(name, std::ios::binary);
    if (!in) return kMissing;
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void MakeDir(const std::string& name) override { stdfs::create_directory(name); }
  void MakeLink(const std::string& name, const std::string& target) override {
    ASSERT_EQ(::symlink(target.c_str(), name.c_str()), 0);
  }
  void MakeFifo(const std::string& name) override { ASSERT_EQ(::mkfifo(name.c_str(), 0644), 0); }
  void HoldLockElsewhere(bool held) override {
    if (held && other_ < 0) {
      other_ = ::open("trotvane.lck", O_RDWR | O_CREAT | O_CLOEXEC, 0644);
      ASSERT_EQ(::flock(other_, LOCK_EX | LOCK_NB), 0);
    } else if (!held && other_ >= 0) {
      ::close(other_);
      other_ = -1;
    }
  }

 private:
  stdfs::path old_cwd_, dir_;
  FakeClock clock_;  // the lock's waits cost no real time
  std::unique_ptr<PosixFileSystem> files_;
  int other_ = -1;
};

class FakeBackend : public Backend {
 public:
  FakeBackend() { files_.lock_wait_clock = &clock_; }
  FileSystem& files() override { return files_; }
  void Put(const std::string& name, const std::string& data) override { files_.files[name] = data; }
  std::string Get(const std::string& name) override {
    const auto it = files_.files.find(name);
    return it == files_.files.end() ? kMissing : it->second;
  }
  void MakeDir(const std::string& name) override { files_.dirs.insert(name); }
  void MakeLink(const std::string& name, const std::string& target) override {
    files_.links[name] = target;
  }
  void MakeFifo(const std::string& name) override { files_.special.insert(name); }
  void HoldLockElsewhere(bool held) override { files_.lock_held_elsewhere = held; }

 private:
  FakeClock clock_;
  FakeFileSystem files_;
};

using test::FailureOf;

class FileSystemContract : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "host")
      backend_ = std::make_unique<HostBackend>();
    else
      backend_ = std::make_unique<FakeBackend>();
  }
  Backend& b() { return *backend_; }
  FileSystem& fs() { return backend_->files(); }

 private:
  std::unique_ptr<Backend> backend_;
};

TEST_P(FileSystemContract, FailuresAreTheGamesErrorNumbers) {
  b().Put("file", "abcdef");
  b().MakeDir("dir");
  b().MakeFifo("fifo");
  b().MakeLink("link", "file");
  struct Case {
    const char* what;
    std::function<void(FileSystem&)> op;
    int want;
  };
  const Case cases[] = {
      {"read a missing file", [](FileSystem& f) { f.ReadAll("missing"); }, err::kFileNotFound},
      {"read in a missing directory", [](FileSystem& f) { f.ReadAll("nodir/x"); },
       err::kPathNotFound},
      {"read a directory", [](FileSystem& f) { f.ReadAll("dir"); }, err::kPathWithoutFilename},
      {"read a FIFO", [](FileSystem& f) { f.ReadAll("fifo"); }, err::kPathWithoutFilename},
      {"read an empty name", [](FileSystem& f) { f.ReadAll(""); }, err::kBadFileName},
      {"read past the limit", [](FileSystem& f) { f.ReadAll("file", 5); }, err::kOutOfMemory},
      {"read within the limit", [](FileSystem& f) { f.ReadAll("file", 6); }, 0},
      {"read part of a missing file", [](FileSystem& f) { f.ReadAt("missing", 0, 4); },
       err::kFileNotFound},
      {"probe a missing file", [](FileSystem& f) { f.Probe("missing"); }, err::kFileNotFound},
      {"probe in a missing directory", [](FileSystem& f) { f.Probe("nodir/x"); },
       err::kPathNotFound},
      {"probe a directory", [](FileSystem& f) { f.Probe("dir"); }, err::kPathWithoutFilename},
      {"probe through a link", [](FileSystem& f) { f.Probe("link"); }, 0},
      {"length of a missing file", [](FileSystem& f) { f.Length("missing"); }, err::kFileNotFound},
      {"identity of a missing file", [](FileSystem& f) { f.Identity("missing"); },
       err::kFileNotFound},
      {"remove a missing file", [](FileSystem& f) { f.Remove("missing"); }, err::kFileNotFound},
      {"rename a missing file", [](FileSystem& f) { f.Rename("missing", "to"); },
       err::kFileNotFound},
      {"write in a missing directory", [](FileSystem& f) { f.WriteAt("nodir/x", 0, "x"); },
       err::kPathNotFound},
      {"write into a FIFO", [](FileSystem& f) { f.WriteAt("fifo", 0, "x"); },
       err::kPathWithoutFilename},
      {"write through a link", [](FileSystem& f) { f.WriteAt("link", 0, "x"); },
       err::kPermissionDenied},
      {"append through a link", [](FileSystem& f) { f.Append("link", "x"); },
       err::kPermissionDenied},
      {"append to a FIFO", [](FileSystem& f) { f.Append("fifo", "x"); }, err::kPathWithoutFilename},
      {"rewrite a FIFO", [](FileSystem& f) { f.WriteWhole("fifo", "x"); },
       err::kPathWithoutFilename},
      {"rewrite a directory", [](FileSystem& f) { f.WriteWhole("dir", "x"); },
       err::kPathWithoutFilename},
      {"rewrite a directory through links",
       [](FileSystem& f) { f.WriteWholeThroughLink("dir", "x"); }, err::kPathWithoutFilename},
      {"owner of a missing file", [](FileSystem& f) { f.Ownership("missing"); },
       err::kFileNotFound},
      {"owner in a missing directory", [](FileSystem& f) { f.Ownership("nodir/x"); },
       err::kPathNotFound},
      {"owner of an empty name", [](FileSystem& f) { f.Ownership(""); }, err::kBadFileName},
      {"owner of a directory", [](FileSystem& f) { f.Ownership("dir"); }, 0},
      {"owner of the current directory", [](FileSystem& f) { f.Ownership("."); }, 0},
      {"owner through a link", [](FileSystem& f) { f.Ownership("link"); }, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(FailureOf([&] { c.op(fs()); }), c.want) << c.what;
  // None of them changed what was there.
  EXPECT_EQ(b().Get("file"), "abcdef");
  EXPECT_EQ(b().Get("missing"), kMissing);
  EXPECT_EQ(b().Get("to"), kMissing);
}

TEST_P(FileSystemContract, WritesInPlaceKeepTheFileAndRewritesMakeANewOne) {
  fs().WriteAt("rec", 0, "aaaa");
  EXPECT_TRUE(fs().Exists("rec"));
  const FileIdentity first = fs().Identity("rec");
  fs().WriteAt("rec", 2, "BB");
  fs().WriteAt("rec", 6, "cc");  // past the end: the gap reads as zero bytes
  fs().Append("rec", "dd");
  EXPECT_EQ(b().Get("rec"), std::string("aaBB\0\0ccdd", 10));
  EXPECT_EQ(fs().Length("rec"), 10);
  EXPECT_EQ(fs().ReadAt("rec", 2, 4), std::string("BB\0\0", 4));
  EXPECT_EQ(fs().ReadAt("rec", 8, 10), "dd");  // fewer at the end
  EXPECT_EQ(fs().ReadAt("rec", 20, 4), "");
  EXPECT_TRUE(fs().Identity("rec") == first);

  fs().WriteWhole("rec", "new");
  EXPECT_EQ(fs().ReadAll("rec"), "new");
  EXPECT_FALSE(fs().Identity("rec") == first);

  // A rename carries the file, identity and all, over the old one.
  fs().Append("log", "x");
  const FileIdentity log = fs().Identity("log");
  fs().Rename("log", "rec");
  EXPECT_EQ(b().Get("rec"), "x");
  EXPECT_EQ(b().Get("log"), kMissing);
  EXPECT_TRUE(fs().Identity("rec") == log);

  fs().Remove("rec");
  EXPECT_FALSE(fs().Exists("rec"));
  EXPECT_FALSE(fs().Exists(""));
}

// A file made at a name is never the one made there before, though the host
// gives a new file the inode number of one it freed (ext4 does so at every
// other replacement); written in place it stays the one it is.
TEST_P(FileSystemContract, EachFileMadeAtANameIsAnotherVersion) {
  std::vector<FileVersion> made;
  for (int i = 0; i < 4; ++i) {
    fs().WriteWhole("again", std::to_string(i));
    made.push_back(fs().Version("again"));
  }
  fs().Remove("again");
  fs().WriteAt("again", 0, "new");
  made.push_back(fs().Version("again"));
  for (size_t i = 0; i < made.size(); ++i)
    for (size_t j = i + 1; j < made.size(); ++j) EXPECT_FALSE(made[i] == made[j]) << i << " " << j;
  fs().WriteAt("again", 1, "EW");
  fs().Append("again", "er");
  EXPECT_TRUE(fs().Version("again") == made.back());
  EXPECT_TRUE(fs().Version("again").id == fs().Identity("again"));
  EXPECT_EQ(FailureOf([&] { fs().Version("missing"); }), err::kFileNotFound);
}

// A replacement written in pieces is the whole-file rewrite: nothing of it
// is seen before its Commit, one let go uncommitted leaves the old file (and
// on the host no temporary file), and a link or special file at the name
// is treated as WriteWhole treats it.
TEST_P(FileSystemContract, AReplacementInPiecesIsInPlaceOnlyAtItsCommit) {
  b().Put("whole", "old");
  const FileIdentity before = fs().Identity("whole");
  {
    std::unique_ptr<WholeFileWriter> out = fs().BeginWhole("whole");
    out->Write("ab");
    out->Write("");
    out->Write("cd");
    EXPECT_EQ(b().Get("whole"), "old");
    EXPECT_TRUE(fs().Identity("whole") == before);
    out->Commit();
  }
  EXPECT_EQ(b().Get("whole"), "abcd");
  EXPECT_FALSE(fs().Identity("whole") == before);

  fs().BeginWhole("whole")->Write("dropped");  // let go without a Commit
  EXPECT_EQ(b().Get("whole"), "abcd");
  if (GetParam() == "host") {
    for (const auto& e : stdfs::directory_iterator("."))
      EXPECT_NE(e.path().filename().string().rfind(std::string(kTempPrefix), 0), 0u)
          << e.path() << " left behind";
  }

  b().Put("target", "kept");
  b().MakeLink("link", "target");
  std::unique_ptr<WholeFileWriter> over_link = fs().BeginWhole("link");
  over_link->Write("new");
  over_link->Commit();
  EXPECT_EQ(b().Get("target"), "kept");
  EXPECT_EQ(fs().ReadAll("link"), "new");
  EXPECT_FALSE(fs().IsLink("link"));

  b().MakeFifo("fifo");
  EXPECT_EQ(FailureOf([&] {
              std::unique_ptr<WholeFileWriter> out = fs().BeginWhole("fifo");
              out->Write("x");
              out->Commit();
            }),
            err::kPathWithoutFilename);
}

TEST_P(FileSystemContract, LinksAreFollowedToReadAndOnlyWhereTheSysopChoseToWrite) {
  b().Put("target", "old");
  b().MakeLink("link", "target");
  b().MakeLink("bulletin", "target");
  b().MakeDir("dir");
  EXPECT_TRUE(fs().IsLink("link"));
  EXPECT_FALSE(fs().IsLink("target"));
  EXPECT_FALSE(fs().Exists("dir"));
  EXPECT_EQ(fs().ReadAll("link"), "old");
  EXPECT_EQ(fs().Length("link"), 3);
  EXPECT_TRUE(fs().Identity("link") == fs().Identity("target"));

  // The sysop's path: the target is replaced and the link stays.
  fs().WriteWholeThroughLink("bulletin", "board");
  EXPECT_TRUE(fs().IsLink("bulletin"));
  EXPECT_EQ(b().Get("target"), "board");
  // A game file: the link is replaced by the file, the target untouched.
  fs().WriteWhole("link", "game");
  EXPECT_FALSE(fs().IsLink("link"));
  EXPECT_EQ(b().Get("link"), "game");
  EXPECT_EQ(b().Get("target"), "board");
  // A link, a FIFO and a directory move by name like a file.
  b().MakeFifo("fifo");
  fs().Rename("fifo", "fifo2");
  fs().Rename("dir", "dir2");
  fs().Rename("bulletin", "bulletin2");
  EXPECT_EQ(FailureOf([&] { fs().ReadAll("fifo2"); }), err::kPathWithoutFilename);
  EXPECT_EQ(FailureOf([&] { fs().ReadAll("dir2"); }), err::kPathWithoutFilename);
  EXPECT_EQ(FailureOf([&] { fs().ReadAll("fifo"); }), err::kFileNotFound);
  EXPECT_TRUE(fs().IsLink("bulletin2"));
  EXPECT_FALSE(fs().IsLink("bulletin"));
  fs().Rename("bulletin2", "bulletin");
  // Removing a link leaves what it pointed at.
  fs().Remove("bulletin");
  EXPECT_FALSE(fs().IsLink("bulletin"));
  EXPECT_EQ(b().Get("target"), "board");
}

// Whether a path may be written is asked, not tried: a missing one may not
// be, and nothing is made by the asking. A link answers for its target.
TEST_P(FileSystemContract, WritePermissionIsAskedWithoutWriting) {
  b().Put("file", "abcdef");
  b().MakeDir("dir");
  b().MakeLink("link", "file");
  b().MakeLink("dangling", "missing");
  const std::pair<const char*, bool> cases[] = {
      {"file", true},     {"dir", true},      {".", true},         {"link", true},
      {"missing", false}, {"nodir/x", false}, {"dangling", false}, {"", false},
  };
  for (const auto& [path, may] : cases) EXPECT_EQ(fs().MayWrite(path), may) << path;
  EXPECT_EQ(fs().Ownership("link").mode, fs().Ownership("file").mode);
  EXPECT_EQ(b().Get("missing"), kMissing);
  EXPECT_EQ(b().Get("file"), "abcdef");
}

TEST_P(FileSystemContract, TheLockIsTakenUnlessAnotherNodeHoldsIt) {
  for (LockMode mode : {LockMode::kShared, LockMode::kExclusive}) {
    ASSERT_TRUE(fs().AcquireLock(mode));
    fs().ReleaseLock();
  }
  b().HoldLockElsewhere(true);
  EXPECT_FALSE(fs().AcquireLock(LockMode::kExclusive));
  EXPECT_FALSE(fs().AcquireLock(LockMode::kShared));
  b().HoldLockElsewhere(false);
  EXPECT_TRUE(fs().AcquireLock(LockMode::kExclusive));
  fs().ReleaseLock();
}

TEST_P(FileSystemContract, InjectedFaultsStopTheOperationOrCutAWriteShort) {
  FaultyFileSystem faulty(fs());
  b().Put("rec", "aaaaaaaa");
  b().Put("whole", "kept");
  std::vector<std::string> seen;
  faulty.fault = [&](const std::string& op, const std::string& path) {
    seen.push_back(op + " " + path);
    if (path == "whole") Raise(err::kDeviceIO, "injected");
    if (op == "writeat") faulty.short_write = 3;
    if (op == "append") Raise(err::kDiskFull, "injected");
  };
  EXPECT_EQ(FailureOf([&] { faulty.WriteAt("rec", 0, "BBBBBB"); }), err::kDiskFull);
  EXPECT_EQ(b().Get("rec"), "BBBaaaaa");  // three bytes went in, then the disk was full
  EXPECT_EQ(FailureOf([&] { faulty.WriteWhole("whole", "new"); }), err::kDeviceIO);
  EXPECT_EQ(b().Get("whole"), "kept");
  EXPECT_EQ(FailureOf([&] { faulty.Append("log", "x"); }), err::kDiskFull);
  EXPECT_EQ(b().Get("log"), kMissing);
  // A whole-file rewrite cut short changes nothing.
  faulty.fault = [&](const std::string&, const std::string&) { faulty.short_write = 1; };
  EXPECT_EQ(FailureOf([&] { faulty.WriteWhole("rec", "new"); }), err::kDiskFull);
  EXPECT_EQ(b().Get("rec"), "BBBaaaaa");
  // Without a fault every operation reaches the files, and each is counted.
  faulty.fault = nullptr;
  faulty.WriteWhole("whole", "new");
  EXPECT_EQ(faulty.ReadAll("whole"), "new");
  EXPECT_EQ(seen, (std::vector<std::string>{"writeat rec", "writewhole whole", "append log"}));
  EXPECT_EQ(faulty.operations, 6);
}

INSTANTIATE_TEST_SUITE_P(HostAndFake, FileSystemContract, ::testing::Values("host", "fake"),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

}  // namespace
}  // namespace tv
