// Records written in place through a redo slot: on the host's files (the
// slot's bytes, the record alone written, a crash at each step taken in at
// the next start) and through the game's player file on the fakes (one
// record per bet, readers that never see half a record, rewrites that take
// the slot in and drop it, power cuts that lose a bet unless both writes
// are synced).
#include "data/redo_slot.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/errors.h"
#include "data/game_files.h"
#include "platform/files.h"
#include "support/store_world.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

std::string Record(char fill) { return std::string(128, fill); }

class RedoSlot : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = fs::current_path();
    char tmpl[] = "/tmp/tv_redo_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(old_cwd_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  static void Put(const std::string& name, const std::string& data) {
    std::ofstream(name, std::ios::binary | std::ios::trunc) << data;
  }
  static std::string Get(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static ino_t Inode(const std::string& name) {
    struct stat st {};
    EXPECT_EQ(::stat(name.c_str(), &st), 0);
    return st.st_ino;
  }

  PosixFileSystem files_;
  fs::path old_cwd_, dir_;
};

TEST_F(RedoSlot, ARecordWriteChangesThatRecordInPlaceAfterItsSlot) {
  Put("f.dta", Record('a') + Record('b') + Record('c'));
  const ino_t inode = Inode("f.dta");
  WriteRecord(files_, "f.dta", "f.rdo", 128, Record('B'));
  EXPECT_EQ(Get("f.dta"), Record('a') + Record('B') + Record('c'));
  EXPECT_EQ(Inode("f.dta"), inode) << "written in place, not replaced";
  // The slot says where, what, for which file and over which bytes, and
  // is spent once the record is in.
  RedoBasis basis;
  bool spent = false;
  const std::optional<PendingRecord> slot = DecodeRedoSlot(Get("f.rdo"), &basis, &spent);
  ASSERT_TRUE(slot.has_value());
  EXPECT_EQ(slot->offset, 128);
  EXPECT_EQ(slot->data, Record('B'));
  EXPECT_EQ(basis.id, files_.Identity("f.dta"));
  EXPECT_EQ(basis.length, 384);
  EXPECT_EQ(basis.prior, Record('a') + Record('b'));
  EXPECT_TRUE(spent);
  // A new record at the end is a record write too.
  WriteRecord(files_, "f.dta", "f.rdo", 384, Record('d'));
  EXPECT_EQ(Get("f.dta"), Record('a') + Record('B') + Record('c') + Record('d'));
  // The slot file is made like every other: 0666 less the umask, and never
  // through a link planted at its name.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(::stat("f.rdo", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
  fs::remove("f.rdo");
  Put("elsewhere", "keep");
  fs::create_symlink("elsewhere", "f.rdo");
  // Nothing a link points to is read as a slot or written: the link goes
  // as a stray slot would, and the record write makes its own.
  EXPECT_FALSE(PendingRedo(files_, "f.dta", "f.rdo").has_value());
  WriteRecord(files_, "f.dta", "f.rdo", 0, Record('x'));
  EXPECT_EQ(Get("elsewhere"), "keep");
  EXPECT_FALSE(fs::is_symlink("f.rdo"));
  EXPECT_EQ(Get("f.dta").substr(0, 128), Record('x'));
}

TEST_F(RedoSlot, AnySingleDamagedByteMakesTheSlotTorn) {
  const RedoBasis basis{FileIdentity{7, 9}, 384, Record('p') + Record('q')};
  const std::string pending = EncodeRedoSlot(256, Record('r'), basis);
  for (const std::string& slot : {pending, SpentRedoSlot(pending)}) {
    RedoBasis got;
    bool spent = false;
    ASSERT_TRUE(DecodeRedoSlot(slot, &got, &spent).has_value());
    EXPECT_EQ(got, basis);
    EXPECT_EQ(spent, slot != pending);
    for (size_t at = 0; at < slot.size(); ++at) {
      std::string bad = slot;
      bad[at] = static_cast<char>(bad[at] ^ 0x20);
      EXPECT_FALSE(DecodeRedoSlot(bad, nullptr).has_value()) << "byte " << at;
    }
    for (size_t cut = 0; cut < slot.size(); ++cut)
      EXPECT_FALSE(DecodeRedoSlot(slot.substr(0, cut), nullptr).has_value()) << "cut at " << cut;
    // A longer slot written before leaves bytes past this one: they do not count.
    EXPECT_TRUE(DecodeRedoSlot(slot + "old tail", nullptr).has_value());
  }
}

// What a crash leaves at each step of a record write, or a restore from a
// backup over it, and what the next start (under the exclusive lock) makes
// of it.
TEST_F(RedoSlot, TheNextStartAppliesAWholeSlotOverWhatItWasWrittenAgainstOnly) {
  const std::string before = Record('a') + Record('b') + Record('c');
  const std::string after = Record('a') + Record('N') + Record('c');
  struct Case {
    const char* what;
    std::function<void()> crash;  // the state the crash (or the sysop) left
    std::string file_after;
    bool wrote;
    bool slot_stays;
    bool noted;
  };
  // Written against `before`, as a node writes it.
  const auto slot_for_file = [&] {
    return EncodeRedoSlot(128, Record('N'), RedoBasisOf(files_, "f.dta", 128));
  };
  // cp writes into the file that is there: same inode, other bytes.
  const auto restore = [&](const std::string& backup) {
    Put("f.rdo", slot_for_file());
    Put("f.dta", backup);
  };
  const std::string other = Record('a') + Record('z') + Record('c');
  const std::string longer = before + Record('d');
  const std::string moved = Record('q') + Record('b') + Record('c');
  const Case cases[] = {
      {"slot synced, record not written", [&] { Put("f.rdo", slot_for_file()); }, after, true, true,
       false},
      {"slot synced, record half written",
       [&] {
         Put("f.rdo", slot_for_file());
         std::string half = before;
         half.replace(128, 37, std::string(37, 'N'));
         Put("f.dta", half);
       },
       after, true, true, false},
      {"record written, slot left",
       [&] {
         Put("f.rdo", slot_for_file());
         Put("f.dta", after);
       },
       after, false, true, false},
      {"slot torn", [&] { Put("f.rdo", slot_for_file().substr(0, 60)); }, before, false, false,
       false},
      {"slot of a file since replaced whole",
       [&] {
         Put("f.rdo", slot_for_file());
         files_.WriteWhole("f.dta", before);
       },
       before, false, false, false},
      // The same bytes restored after the record went in: a spent slot
      // never goes in again.
      {"spent slot, the old bytes restored",
       [&] {
         Put("f.rdo", SpentRedoSlot(slot_for_file()));
         Put("f.dta", after);
         Put("f.dta", before);
       },
       before, false, true, false},
      {"restored by cp, another record at the slot's place", [&] { restore(other); }, other, false,
       false, true},
      {"restored by cp, a longer file", [&] { restore(longer); }, longer, false, false, true},
      {"restored by cp, the record before changed", [&] { restore(moved); }, moved, false, false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put("f.dta", before);
    fs::remove("f.rdo");
    c.crash();
    std::vector<std::string> notes;
    const RedoNote note = [&](const std::string& n) { notes.push_back(n); };
    EXPECT_EQ(RecoverRecord(files_, "f.dta", "f.rdo", note), c.wrote);
    EXPECT_EQ(Get("f.dta"), c.file_after);
    EXPECT_EQ(fs::exists("f.rdo"), c.slot_stays);
    ASSERT_EQ(notes.size(), c.noted ? 1u : 0u);
    if (c.noted) {
      EXPECT_NE(notes[0].find("f.rdo"), std::string::npos) << notes[0];
    }
    EXPECT_FALSE(RecoverRecord(files_, "f.dta", "f.rdo")) << "a second start has nothing to do";
    EXPECT_FALSE(PendingRedo(files_, "f.dta", "f.rdo").has_value());
  }
  // The file itself gone (the setup starts afresh): the slot goes too.
  Put("f.rdo", slot_for_file());
  fs::remove("f.dta");
  EXPECT_FALSE(RecoverRecord(files_, "f.dta", "f.rdo"));
  EXPECT_FALSE(fs::exists("f.rdo"));
  EXPECT_FALSE(fs::exists("f.dta"));
}

// A new record at the end, cut short by a full disk or shown as zeros by a
// crash, is made whole; a restored file of the same length but other
// records is not appended to.
TEST_F(RedoSlot, AnAppendCutShortIsMadeWholeFromItsSlotOverTheSameFileOnly) {
  const std::string two = Record('a') + Record('b');
  struct Case {
    const char* what;
    std::string left;
    std::string file_after;
  };
  const Case cases[] = {
      {"cut after 37 bytes", two + std::string(37, 'n'), two + Record('n')},
      {"grown, not yet written", two + std::string(128, '\0'), two + Record('n')},
      {"not begun", two, two + Record('n')},
      {"restored: the record before is another", Record('a') + Record('x'),
       Record('a') + Record('x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put("f.dta", two);
    Put("f.rdo", EncodeRedoSlot(256, Record('n'), RedoBasisOf(files_, "f.dta", 256)));
    Put("f.dta", c.left);
    const bool goes_in = c.file_after != c.left;
    const std::optional<PendingRecord> pending = PendingRedo(files_, "f.dta", "f.rdo");
    EXPECT_EQ(pending.has_value(), goes_in);
    if (pending) {
      EXPECT_EQ(pending->data, Record('n'));
    }
    EXPECT_EQ(RecoverRecord(files_, "f.dta", "f.rdo"), goes_in);
    EXPECT_EQ(Get("f.dta"), c.file_after);
  }
}

// A slot left by the earlier layout (an upgrade over a crash, or over a
// restore) never goes in: it names the file but not what it held, so a
// restored file could take it.
TEST_F(RedoSlot, ASlotOfTheEarlierLayoutIsNeverApplied) {
  // The earlier layout: magic, offset, length, device, inode, the record
  // and the checksum of all before it.
  const auto legacy_slot = [&](int64_t offset, const std::string& data) {
    const FileIdentity id = files_.Identity("f.dta");
    std::string out = "TVREDO01";
    AppendLe(out, static_cast<uint64_t>(offset), 8);
    AppendLe(out, data.size(), 4);
    AppendLe(out, id.device, 8);
    AppendLe(out, id.inode, 8);
    out += data;
    AppendLe(out, Fnv1a64(out), 8);
    return out;
  };
  const std::string file = Record('a') + Record('b');
  for (const bool in_file : {true, false}) {
    SCOPED_TRACE(in_file ? "its record in the file" : "its record not in the file");
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    Put("f.dta", file);
    Put("f.rdo", legacy_slot(128, in_file ? Record('b') : Record('B')));
    std::vector<std::string> notes;
    const RedoNote note = [&](const std::string& n) { notes.push_back(n); };
    EXPECT_FALSE(PendingRedo(files_, "f.dta", "f.rdo").has_value());
    EXPECT_FALSE(RecoverRecord(files_, "f.dta", "f.rdo", note));
    EXPECT_EQ(Get("f.dta"), file);
    EXPECT_FALSE(fs::exists("f.rdo"));
    EXPECT_EQ(fs::exists("f.rdo.bad"), !in_file);
    ASSERT_EQ(notes.size(), in_file ? 0u : 1u);
    if (!in_file) {
      EXPECT_NE(notes[0].find("f.rdo"), std::string::npos) << notes[0];
    }
    // The next write makes a slot of the new layout.
    WriteRecord(files_, "f.dta", "f.rdo", 0, Record('A'));
    EXPECT_EQ(Get("f.dta"), Record('A') + Record('b'));
  }
}

// A slot the sysop's hands or a damaged disk left where the game keeps its
// own: callers sign in and bet, the other records stay as they were, the
// slot is dropped or set aside, and the log names it.
TEST_F(RedoSlot, ASlotThatIsNoRecordOrNoFileNeverLocksCallersOut) {
  PlayerRecord ann, bob;
  ann.Name = NameField("Ann Lee");
  ann.Purse = 900;
  bob.Name = NameField("Bob Ray");
  bob.Purse = 700;
  const std::string file = EncodePlayer(ann) + EncodePlayer(bob);
  const auto slot_at = [&](int64_t offset) {
    return EncodeRedoSlot(offset, Record('g'), RedoBasisOf(files_, "tvplayer.dta", offset));
  };
  struct Case {
    const char* what;
    std::function<void()> make;
    bool other_user;  // a slot this user may not write: run as another
  };
  const Case cases[] = {
      {"a slot at offset 64", [&] { Put("tvplayer.rdo", slot_at(64)); }, false},
      {"a slot at 1 GB", [&] { Put("tvplayer.rdo", slot_at(int64_t{1} << 30)); }, false},
      {"a FIFO", [] { ASSERT_EQ(::mkfifo("tvplayer.rdo", 0666), 0); }, false},
      {"a directory", [] { fs::create_directory("tvplayer.rdo"); }, false},
      {"larger than a slot can be", [] { Put("tvplayer.rdo", std::string(1 << 20, 'x')); }, false},
      {"read-only",
       [&] {
         Put("tvplayer.rdo",
             EncodeRedoSlot(0, file.substr(0, 128), RedoBasisOf(files_, "tvplayer.dta", 0)));
         ::chmod("tvplayer.rdo", 0444);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    Put("tvplayer.dta", file);
    ::chmod("tvplayer.dta", 0666);
    ::chmod(dir_.c_str(), 0777);
    c.make();
    // Bob signs in and stakes 50 on race 2; 0 when all went as it should.
    const auto visit = [] {
      FakeClock clock;
      PosixFileSystem files;
      files.set_lock_wait(clock);
      test::StoreParts g(files, clock);
      try {
        SignInPlayer(g.store, g.players, "Bob Ray");
        PlayerRecord p = g.players.Player;
        p.Purse -= 50;
        p.BetAmount[1] = 50;
        p.BetHorse[1] = 7;
        WritePlayer(g.store, g.players.MyRecordNumber, p);
      } catch (...) {
        return 1;
      }
      return g.players.MyRecordNumber == 2 ? 0 : 2;
    };
    if (c.other_user && ::geteuid() == 0) {
      const pid_t pid = ::fork();
      if (pid == 0) ::_exit(::setgid(65534) == 0 && ::setuid(65534) == 0 ? visit() : 99);
      int status = 0;
      ::waitpid(pid, &status, 0);
      ASSERT_TRUE(WIFEXITED(status));
      ASSERT_EQ(WEXITSTATUS(status), 0);
    } else {
      ASSERT_EQ(visit(), 0);
    }
    PlayerRecord bet = bob;
    bet.Purse = 650;
    bet.ActiveFlag = 1;
    bet.BetAmount[1] = 50;
    bet.BetHorse[1] = 7;
    EXPECT_EQ(Get("tvplayer.dta"), EncodePlayer(ann) + EncodePlayer(bet));
    EXPECT_TRUE(fs::is_regular_file("tvplayer.rdo"));
    const std::string log = Get("tverror.log");
    EXPECT_NE(log.find("tvplayer.rdo"), std::string::npos) << log;
    EXPECT_EQ(log.find("error #"), log.rfind("error #")) << "one note: " << log;
  }
}

// ---- Through the game's player file, on the fakes.

using test::StoreWorld;

PlayerRecord Player(const std::string& name, int32_t purse) {
  PlayerRecord p;
  p.Name = NameField(name);
  p.Purse = purse;
  p.ActiveFlag = 1;
  return p;
}

std::string FileOf(const std::vector<PlayerRecord>& players) {
  std::string s;
  for (const PlayerRecord& p : players) s += EncodePlayer(p);
  return s;
}

TEST(PlayerRecordWrites, ABetOrASignInWritesItsRecordAloneAndNeverTheWholeFile) {
  StoreWorld w;
  w.files.files["tvplayer.dta"] =
      FileOf({Player("Ann Lee", 900), Player("Jim Mack", 300), Player("Cy Long", 50)});
  const FileIdentity before = w.files.Identity("tvplayer.dta");
  std::vector<std::string> writes;
  w.faults.fault = [&](const std::string& op, const std::string& path) {
    if (op == "writeat" || op == "writewhole" || op == "append") writes.push_back(op + " " + path);
  };
  SignInPlayer(w.game.store, w.game.players, "Jim Mack");
  PlayerRecord bet = ReadPlayer(w.game.store, 2);
  bet.Purse -= 100;
  bet.BetAmount[1] = 100;
  bet.BetHorse[1] = 4;
  WritePlayer(w.game.store, 2, bet);
  SignInPlayer(w.game.store, w.game.players, "Zed New");
  EXPECT_EQ(writes, (std::vector<std::string>{"writeat tvplayer.rdo", "writeat tvplayer.dta",
                                              "writeat tvplayer.rdo", "writeat tvplayer.dta",
                                              "writeat tvplayer.rdo", "writeat tvplayer.dta"}));
  EXPECT_EQ(w.files.Identity("tvplayer.dta"), before);
  const std::vector<PlayerRecord> now = ReadAllPlayers(w.game.store);
  ASSERT_EQ(now.size(), 4u);
  EXPECT_EQ(now[1].Purse, 200);
  EXPECT_EQ(now[1].BetAmount[1], 100);
  EXPECT_EQ(now[3].Name, NameField("Zed New"));
  EXPECT_EQ(now[3].Purse, 500);
  EXPECT_EQ(now[0].Purse, 900);
}

// A record write that a full disk or an I/O error stopped part-way: every
// reader sees the record whole (the new one), and the next exclusive
// operation puts it into the file.
TEST(PlayerRecordWrites, ARecordWriteStoppedPartWayIsNeverSeenHalfDone) {
  for (const bool torn : {true, false}) {
    SCOPED_TRACE(torn ? "record half written" : "record not written");
    StoreWorld w;
    w.game.trap.marks.StepNumber = 30;
    w.files.files["tvplayer.dta"] = FileOf({Player("Ann Lee", 900), Player("Jim Mack", 300)});
    PlayerRecord bet = ReadPlayer(w.game.store, 2);
    bet.Purse = 250;
    bet.BetAmount[2] = 50;
    bet.BetHorse[2] = 8;
    w.faults.fault = [&](const std::string& op, const std::string& path) {
      if (op != "writeat" || path != "tvplayer.dta") return;
      if (torn)
        w.faults.short_write = 40;
      else
        Raise(err::kDeviceIO, "injected");
    };
    EXPECT_EQ(test::FailureOf([&] { WritePlayer(w.game.store, 2, bet); }),
              torn ? err::kDiskFull : err::kDeviceIO);
    w.faults.fault = nullptr;
    EXPECT_NE(w.files.files["tvplayer.dta"].substr(128), EncodePlayer(bet))
        << "the fault changed nothing";
    EXPECT_EQ(EncodePlayer(ReadPlayer(w.game.store, 2)), EncodePlayer(bet));
    EXPECT_EQ(EncodePlayer(ReadAllPlayers(w.game.store)[1]), EncodePlayer(bet));
    BuildStandingsAtSignIn(w.game.store, w.game.players);
    EXPECT_EQ(w.game.players.Standings[1].Worth, 300);  // 250 and the bet
    SignInPlayer(w.game.store, w.game.players, "Ann Lee");
    EXPECT_EQ(w.files.files["tvplayer.dta"].substr(128), EncodePlayer(bet));
  }
}

// A record write that ends the visit leaves the trap the name of the file
// that failed, which its log entry gives: the slot's own, or the player
// file's.
TEST(PlayerRecordWrites, AFailedWriteNamesTheFileThatFailed) {
  struct Case {
    const char* op;
    const char* file;
  };
  const Case cases[] = {
      {"writeat", "tvplayer.rdo"},
      {"writeat", "tvplayer.dta"},
      {"writeunsynced", "tvplayer.rdo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " " + c.file);
    StoreWorld w;
    w.game.trap.marks.StepNumber = 30;
    w.files.files["tvplayer.dta"] = FileOf({Player("Ann Lee", 900), Player("Jim Mack", 300)});
    PlayerRecord bet = ReadPlayer(w.game.store, 2);
    bet.Purse = 250;
    w.faults.fault = [&](const std::string& op, const std::string& path) {
      if (op == c.op && path == c.file) Raise(err::kDeviceIO, "injected");
    };
    EXPECT_THROW(WritePlayer(w.game.store, 2, bet), GameError);
    EXPECT_EQ(w.game.trap.marks.LastFileName, c.file);
  }
}

TEST(PlayerRecordWrites, AWholeRewriteTakesTheSlotInAndRemovesIt) {
  StoreWorld w;
  w.game.trap.marks.StepNumber = 30;
  w.files.files["tvplayer.dta"] = FileOf({Player("Ann Lee", 900), Player("Jim Mack", 300)});
  PlayerRecord bet = ReadPlayer(w.game.store, 2);
  bet.Purse = 1;
  w.faults.fault = [&](const std::string& op, const std::string& path) {
    if (op == "writeat" && path == "tvplayer.dta") Raise(err::kDeviceIO, "injected");
  };
  EXPECT_EQ(test::FailureOf([&] { WritePlayer(w.game.store, 2, bet); }), err::kDeviceIO);
  w.faults.fault = nullptr;
  ASSERT_TRUE(w.files.files.count("tvplayer.rdo"));
  // A race day or a month end works on the file with the record in.
  const PlayerImage image = ReadPlayerImage(w.game.store);
  EXPECT_EQ(image.record(2), EncodePlayer(bet));
  WritePlayerImage(w.game.store, image);
  EXPECT_FALSE(w.files.files.count("tvplayer.rdo"));
  EXPECT_EQ(w.files.files["tvplayer.dta"].substr(128), EncodePlayer(bet));
}

// ---- Power cuts, on the fakes: each of a record write's two syncs is needed.

// Jim Mack, who signed in before (his record is in the slot), signs in and
// stakes 100 of his 300 on race 2; then Ann Lee signs in. The power goes at
// every file operation in turn, with the syncs of the files in `unsynced`
// skipped; when `torn`, a write it stops has its first 40 bytes on the
// disk (a record's purse and first stake, not the horse). The next sign-in
// must find Jim's record whole, either without the bet and its stake or
// with both, and with them once the bet was taken. Empty when every cut
// (and the run left whole) passes, else the first that lost or broke it.
std::string FirstBetLostToAPowerCut(const std::set<std::string>& unsynced, bool torn) {
  for (int cut = 1;; ++cut) {
    StoreWorld w;
    w.game.trap.marks.StepNumber = 30;
    w.files.files["tvplayer.dta"] = FileOf({Player("Ann Lee", 900), Player("Jim Mack", 300)});
    SignInPlayer(w.game.store, w.game.players, "Jim Mack");
    w.files.WriteBack();  // that visit was long ago
    w.files.unsynced = unsynced;
    w.faults.operations = 0;
    std::string at;
    w.faults.fault = [&](const std::string& op, const std::string& path) {
      // The log's line of the failure is no part of the bet.
      if (w.faults.operations < cut || op == "append") return;
      if (at.empty()) at = op + " " + path;
      if (torn && op == "writeat" && w.faults.operations == cut) {
        w.faults.short_write = 40;  // then 61 ends the visit: the power is gone
        return;
      }
      Raise(err::kDeviceIO, "the power is gone");
    };
    bool taken = false;
    try {
      SignInPlayer(w.game.store, w.game.players, "Jim Mack");
      PlayerRecord bet = w.game.players.Player;
      bet.Purse -= 100;
      bet.BetAmount[1] = 100;
      bet.BetHorse[1] = 4;
      WritePlayer(w.game.store, w.game.players.MyRecordNumber, bet);
      taken = true;
      SignInPlayer(w.game.store, w.game.players, "Ann Lee");
    } catch (...) {
    }
    w.files.PowerCut();
    w.files.unsynced.clear();
    test::StoreParts next{w.files, w.clock};
    SignInPlayer(next.store, next.players, "Ann Lee");
    const PlayerRecord jim = ReadPlayer(next.store, 2);
    const bool with_bet = jim.BetAmount[1] == 100 && jim.BetHorse[1] == 4 && jim.Purse == 200;
    const bool without = jim.BetAmount[1] == 0 && jim.Purse == 300;
    if (jim.Name != NameField("Jim Mack") || !(with_bet || (without && !taken)) ||
        w.files.files["tvplayer.dta"].size() != 2 * PlayerRecordSize)
      return (at.empty() ? "a cut after the run"
                         : std::string(torn ? "a torn" : "a") + " cut at " + at) +
             (taken ? " after the bet was taken" : "") + ": Jim has " + std::to_string(jim.Purse) +
             " and " + std::to_string(jim.BetAmount[1]) + " on race 2";
    if (at.empty()) return "";  // the run ended before this cut: every cut passed
  }
}

TEST(PowerCuts, ABetSurvivesEveryCutOnlyWithBothSyncs) {
  struct Case {
    const char* what;
    std::set<std::string> unsynced;
    bool safe;
  };
  const Case cases[] = {
      {"slot and record synced", {}, true},
      // The new slot is lost, so a record the cut left half written has
      // nothing to complete it (the spent slot before never goes in).
      {"the slot's sync skipped", {"tvplayer.rdo"}, false},
      // Ann's slot replaces Jim's while his record is not yet on the disk.
      {"the record's sync skipped", {"tvplayer.dta"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string lost = FirstBetLostToAPowerCut(c.unsynced, false);
    const std::string torn = FirstBetLostToAPowerCut(c.unsynced, true);
    EXPECT_EQ(lost.empty() && torn.empty(), c.safe) << lost << "; " << torn;
  }
}

}  // namespace
}  // namespace tv
