/*
 * Covers the player file from the bytes of one record up to sign-in, conversion of old files and
 * the standings. Records are 128 bytes, laid end to end and numbered from 1, and most tests build
 * such a file from Player and FileOf. Sign-in searches under a shared lock and writes under an
 * exclusive one, so several tests let another node act between the two, or keep the exclusive lock
 * away so that the write waits. FinishSignIn or the next write of a game file then makes up the
 * waiting write. Standings are built from the same records, with different rules at sign-in and
 * after a race day.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "data/game_files.h"
#include "support/legacy_records.h"
#include "support/store_world.h"

namespace tv {
namespace {

using test::Le16;
using test::Legacy;
using test::StoreWorld;

// Fills bet slots 1 to 3 and leaves the others at their defaults. The active flag is 0 unless
// asked for, so a test can see whether a sign-in set it.
PlayerRecord Player(const std::string& name, int32_t purse, int b1 = 0, int b2 = 0, int b3 = 0,
                    int active = 0) {
  PlayerRecord r;
  r.Name = NameField(name);
  r.Purse = purse;
  r.BetAmount[1] = static_cast<int16_t>(b1);
  r.BetAmount[2] = static_cast<int16_t>(b2);
  r.BetAmount[3] = static_cast<int16_t>(b3);
  r.ActiveFlag = static_cast<uint8_t>(active);
  return r;
}

// Nothing stands between the records, so record n starts at byte (n - 1) * 128.
std::string FileOf(const std::vector<PlayerRecord>& players) {
  std::string s;
  for (const auto& p : players) s += EncodePlayer(p);
  return s;
}

TEST(PlayerRecordLayout, FieldsAtTheirOffsetsLittleEndian) {
  PlayerRecord r = Player("Jim Mack", 0x01020304);
  // Index 0 of the four bet arrays has no place in the file. Slots 1 to 5 are stored, so it has to
  // be 0 here for the arrays to compare equal after decoding.
  r.BetAmount = {0, -2, 3, 4, 5, 6};
  r.BetHorse = {0, 11, 12, 13, 0, 0};
  r.LastBetAmount = {0, 300, 0, 0, 0, 0};
  r.LastBetHorse = {0, 0, 0, 19, 0, 0};
  r.ActiveFlag = 1;
  const std::string b = EncodePlayer(r);
  ASSERT_EQ(b.size(), 128u);
  // The bytes 240 and 253 at the front mark the new layout; the conversion looks for them to tell
  // whether a file has been done.
  EXPECT_EQ(b.substr(0, 2), "\xf0\xfd");
  EXPECT_EQ(b.substr(2, 25), "Jim Mack                 ");
  EXPECT_EQ(b.substr(27, 4), "\x04\x03\x02\x01");
  EXPECT_EQ(b.substr(31, 10), Le16(-2) + Le16(3) + Le16(4) + Le16(5) + Le16(6));
  EXPECT_EQ(b.substr(41, 6), Le16(11) + Le16(12) + Le16(13));
  EXPECT_EQ(b.substr(51, 2), Le16(300));
  // The last-bet horses start at byte 61 with slot 1, so slot 3 is at 61 + 2 * 2 = 65.
  EXPECT_EQ(b.substr(65, 2), Le16(19));
  EXPECT_EQ(b[71], '\x01');
  EXPECT_EQ(b.substr(72), std::string(56, ' '));

  const PlayerRecord back = DecodePlayer(b);
  EXPECT_EQ(back.Name, r.Name);
  EXPECT_EQ(back.Purse, r.Purse);
  EXPECT_EQ(back.BetAmount, r.BetAmount);
  EXPECT_EQ(back.BetHorse, r.BetHorse);
  EXPECT_EQ(back.LastBetAmount, r.LastBetAmount);
  EXPECT_EQ(back.LastBetHorse, r.LastBetHorse);
  EXPECT_EQ(back.ActiveFlag, 1);
}

TEST(PlayerRecordLayout, TheMoneyFieldsAloneAreReadAndWrittenInPlace) {
  PlayerRecord r = Player("Jim Mack", 700, 5, 6, 7, 1);
  r.Reserved = std::string(56, 'r');
  // The record sits at offset 2 with strange bytes on both sides, so a wrong offset or a write
  // past either end shows.
  std::string b = "xx" + EncodePlayer(r) + "yy";
  PlayerRecord money;
  DecodeMoneyInto(std::string_view(b).substr(2, 128), money);
  EXPECT_EQ(money.Purse, 700);
  EXPECT_EQ(money.BetAmount, r.BetAmount);
  money.Purse = -3;
  money.BetAmount = {0, 0, 0, 0, 0, 0};
  money.LastBetAmount = {0, 5, 6, 7, 0, 0};
  money.LastBetHorse = {0, 1, 2, 3, 4, 5};
  // The name and the flag differ from the stored record on purpose: the money-only write must
  // leave both out.
  money.Name = "not written";
  money.ActiveFlag = 9;
  const std::string before = b;
  EncodeMoneyAt(b, 2, money);
  // Bytes 27 to 70 of the record (purse, bets, last bets), nothing else.
  for (size_t i = 0; i < b.size(); ++i)
    if (i < 2 + 27 || i >= 2 + 71) {
      // In the buffer the written span is bytes 29 to 72; the bytes around it must be as they
      // were, the filler included.
      EXPECT_EQ(b[i], before[i]) << i;
    }
  const PlayerRecord back = DecodePlayer(std::string_view(b).substr(2, 128));
  EXPECT_EQ(back.Purse, -3);
  EXPECT_EQ(back.LastBetHorse, money.LastBetHorse);
  EXPECT_EQ(back.Name, r.Name);
  EXPECT_EQ(back.Reserved, r.Reserved);
}

// The fingerprint a race day journals tells its payouts (which move the
// bets into the last-bet fields) and a changed name from what sign-ins and
// bets change (the purse, the bets, the active flag), in both kinds, down
// to the last byte of each field it takes; a record more or less changes it
// too.
TEST(LastBetFingerprint, ChangesWithTheNamesAndLastBetsOnly) {
  // Has current bets as well as last bets, so that a change to either kind starts from a record in
  // real use.
  PlayerRecord base = Player("Ann Bettor", 700, 10, 0, 5, 1);
  base.BetHorse[1] = 3;
  base.LastBetAmount[2] = 40;
  base.LastBetHorse[2] = 8;
  struct Case {
    const char* what;
    std::function<void(PlayerRecord&)> change;
    bool seen;
  };
  const Case cases[] = {
      {"a purse", [](PlayerRecord& p) { p.Purse += 1; }, false},
      {"a bet", [](PlayerRecord& p) { p.BetAmount[2] = 9; }, false},
      {"an active flag", [](PlayerRecord& p) { p.ActiveFlag = 0; }, false},
      {"the reserved bytes", [](PlayerRecord& p) { p.Reserved[0] = 'x'; }, false},
      {"the name's first byte", [](PlayerRecord& p) { p.Name[0] = 'B'; }, true},
      {"the name's last byte", [](PlayerRecord& p) { p.Name[24] = 'z'; }, true},
      {"a last bet", [](PlayerRecord& p) { p.LastBetAmount[1] = 1; }, true},
      {"the last horse of the last field", [](PlayerRecord& p) { p.LastBetHorse[5] = 1; }, true},
  };
  for (const PrintKind kind : {PrintKind::kBytes, PrintKind::kWords}) {
    // Feeds encoded records one at a time, as the fingerprint works on file bytes and not on the
    // struct.
    const auto print = [&](const std::vector<PlayerRecord>& records) {
      LastBetFingerprint f(kind);
      for (const PlayerRecord& r : records) f.Add(EncodePlayer(r));
      return f.Value();
    };
    const PlayerRecord other = Player("Jim Mack", 500);
    const uint64_t was = print({other, base});
    for (const Case& c : cases) {
      PlayerRecord changed = base;
      c.change(changed);
      // Compares two yes-or-no answers: the fingerprint must differ when the change should be
      // seen, and must stay equal when it should not.
      EXPECT_EQ(print({other, changed}) != was, c.seen)
          << c.what << ", kind " << static_cast<int>(kind);
    }
    EXPECT_NE(print({other, base, base}), was) << "a record more";
    // This record has no last bets, yet adding it must still give a value other than that of no
    // records at all.
    EXPECT_NE(print({other}), print({})) << "a blank-named record";
  }
  // The byte-wise kind is LastBetPrint's.
  std::string both = EncodePlayer(base) + EncodePlayer(Player("Jim Mack", 500));
  // The same two records added singly must agree with one call over both, so values made either
  // way can be compared.
  LastBetFingerprint bytes(PrintKind::kBytes);
  bytes.Add(std::string_view(both).substr(0, 128));
  bytes.Add(std::string_view(both).substr(128, 128));
  EXPECT_EQ(bytes.Value(), LastBetPrint(both, 2));
}

TEST(NameField, CutsOrFillsTo25) {
  // Short names get blanks on the right, long ones lose their tail, and the field is 25 bytes in
  // both cases.
  EXPECT_EQ(NameField("Ann"), "Ann" + std::string(22, ' '));
  EXPECT_EQ(NameField(std::string(30, 'x')), std::string(25, 'x'));
  EXPECT_EQ(TrimRight("Ann   "), "Ann");
  EXPECT_EQ(TrimRight("   "), "");
}

TEST(ConvertLegacyPlayerFile, OldRecordsBecomeNewLayoutOnceOnly) {
  StoreWorld w;
  // The twelve numbers are three bets, their three horses, three last bets and their three horses.
  // In the new layout each group of three goes to slots 1 to 3, and slots 4 and 5 become 0.
  w.files.files["tvplayer.dta"] =
      Legacy("Ann Lee", 1234, {10, 20, 30, 1, 2, 3, 40, 50, 60, 4, 5, 6}) +
      Legacy("Bob Ray", -7, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  ConvertLegacyPlayerFile(w.game.store);
  const std::string once = w.files.files["tvplayer.dta"];
  ASSERT_EQ(once.size(), 256u);
  const PlayerRecord a = DecodePlayer(once.substr(0, 128));
  EXPECT_EQ(a.Signature, (std::array<uint8_t, 2>{240, 253}));
  EXPECT_EQ(a.Name, NameField("Ann Lee"));
  EXPECT_EQ(a.Purse, 1234);
  EXPECT_EQ(a.BetAmount, (std::array<int16_t, 6>{0, 10, 20, 30, 0, 0}));
  EXPECT_EQ(a.BetHorse, (std::array<int16_t, 6>{0, 1, 2, 3, 0, 0}));
  EXPECT_EQ(a.LastBetAmount, (std::array<int16_t, 6>{0, 40, 50, 60, 0, 0}));
  EXPECT_EQ(a.LastBetHorse, (std::array<int16_t, 6>{0, 4, 5, 6, 0, 0}));
  EXPECT_EQ(a.ActiveFlag, 0);
  EXPECT_EQ(a.Reserved, std::string(56, ' '));
  EXPECT_EQ(DecodePlayer(once.substr(128)).Purse, -7);
  EXPECT_FALSE(w.files.files.count("playdata.tmp"));

  // A second start-up finds the signature and writes nothing.
  int writes = 0;
  // Counts whole-file and in-place writes alike, so a second run that rewrote the same bytes would
  // still be caught.
  w.faults.fault = [&](const std::string& op, const std::string&) {
    if (op == "writewhole" || op == "writeat") ++writes;
  };
  ConvertLegacyPlayerFile(w.game.store);
  EXPECT_EQ(writes, 0);
  EXPECT_EQ(w.files.files["tvplayer.dta"], once);
}

TEST(ConvertLegacyPlayerFile, FailedRewriteLeavesTheOldFileWhole) {
  StoreWorld w;
  const std::string old = Legacy("Ann Lee", 1234, {});
  w.files.files["tvplayer.dta"] = old;
  // Fails all three operations that could replace the file, so the outcome does not depend on
  // which of them the conversion tries first.
  w.faults.fault = [](const std::string& op, const std::string&) {
    if (op == "writewhole" || op == "remove" || op == "rename") Raise(err::kDiskFull);
  };
  w.game.trap.marks.StepNumber = 30;
  // The visit's log entry for it: trapped_failures_test.
  EXPECT_EQ(test::FailureOf([&] { ConvertLegacyPlayerFile(w.game.store); }), err::kDiskFull);
  EXPECT_EQ(w.files.files["tvplayer.dta"], old);
  // The failure must not leave a half-made work file behind for a later start-up to find.
  EXPECT_FALSE(w.files.files.count("playdata.tmp"));
}

TEST(ConvertLegacyPlayerFile, MissingOrEmptyFileBecomesEmptyThenCallerIsRecordOne) {
  for (const bool missing : {true, false}) {
    StoreWorld w;
    if (!missing) w.files.files["tvplayer.dta"] = "";
    // After this the file exists with no bytes, whichever way it began. The sign-in that follows
    // can append its record at the very start.
    ConvertLegacyPlayerFile(w.game.store);
    ASSERT_TRUE(w.files.files.count("tvplayer.dta")) << missing;
    EXPECT_EQ(w.files.files["tvplayer.dta"], "");
    SignInPlayer(w.game.store, w.game.players, "Jim Mack");
    EXPECT_EQ(w.game.players.MyRecordNumber, 1);
    EXPECT_EQ(w.game.players.PlayerCount, 1);
    EXPECT_EQ(w.files.files["tvplayer.dta"].size(), 128u);
  }
}

TEST(SignInPlayer, StakesBrokePlayersOnly) {
  // The stake depends on the purse and the three bets together: under 50 the purse is set to 500.
  // A purse of 9 with 40 in bets makes 49 and is staked, while 10 with 40 makes 50 and stays at
  // 10. The bets themselves are kept.
  struct {
    int purse, b1, b2, b3, want;
  } cases[] = {
      {49, 0, 0, 0, 500}, {50, 0, 0, 0, 50},    {9, 10, 20, 10, 500},  {10, 10, 20, 10, 10},
      {0, 0, 0, 0, 500},  {-100, 0, 0, 0, 500}, {3000, 0, 0, 0, 3000},
  };
  for (const auto& c : cases) {
    StoreWorld w;
    w.files.files["tvplayer.dta"] =
        FileOf({Player("Ann Lee", 900), Player("Jim Mack", c.purse, c.b1, c.b2, c.b3)});
    SignInPlayer(w.game.store, w.game.players, "Jim Mack                 ");
    EXPECT_EQ(w.game.players.MyRecordNumber, 2);
    EXPECT_EQ(w.game.players.PlayerCount, 2);
    EXPECT_EQ(w.game.players.Player.Purse, c.want) << c.purse << "+" << c.b1 + c.b2 + c.b3;
    EXPECT_EQ(w.game.players.Player.BetAmount[1], c.b1);
    const PlayerRecord stored = ReadPlayer(w.game.store, 2);
    EXPECT_EQ(stored.Purse, c.want);
    EXPECT_EQ(stored.ActiveFlag, 1);
    EXPECT_EQ(ReadPlayer(w.game.store, 1).ActiveFlag, 0);  // the other record untouched
  }
}

TEST(SignInPlayer, NamesMatchExactlyAfterTrailingBlanks) {
  StoreWorld w;
  w.files.files["tvplayer.dta"] = FileOf({Player("Jim Mack", 700)});
  // Shares all its letters with the stored name and is still another player, so it gets a record
  // of its own and the opening purse.
  SignInPlayer(w.game.store, w.game.players, "jim mack");  // letter case counts: a new player
  EXPECT_EQ(w.game.players.MyRecordNumber, 2);
  EXPECT_EQ(w.game.players.Player.Purse, 500);
  EXPECT_EQ(w.game.players.Player.Name, NameField("jim mack"));
  EXPECT_EQ(w.game.players.Player.BetAmount, (std::array<int16_t, 6>{}));
  EXPECT_EQ(w.game.players.Player.Reserved, std::string(56, ' '));
  SignInPlayer(w.game.store, w.game.players, "Jim Mack   ");
  EXPECT_EQ(w.game.players.MyRecordNumber, 1);
  EXPECT_EQ(w.game.players.Player.Purse, 700);
  EXPECT_EQ(w.game.players.PlayerCount, 2);
  // Signing the first name in again must reuse record 1; the count stays at the two records there
  // were.
  EXPECT_EQ(CountPlayers(w.game.store), 2);
}

TEST(SignInPlayer, SearchesUnderTheSharedLockAndWritesUnderOneExclusiveHold) {
  // Other nodes go on while the file is searched; the exclusive hold reads
  // at most the caller's own record and, for the redo slot it writes it
  // through, what the record goes over (it and the record before, one read).
  for (const std::string caller : {"Jim Mack", "Ann Lee"}) {
    SCOPED_TRACE(caller);
    StoreWorld w;
    w.files.files["tvplayer.dta"] = FileOf({Player("Ann Lee", 900), Player("Bob Ray", 700)});
    std::vector<std::pair<std::string, int>> seen;  // operation, path, mode; locks taken so far
    w.faults.fault = [&](const std::string& op, const std::string& path) {
      // Leaves out the lock file's own operations and whatever happens without a hold, so the list
      // has just the work on game files under the lock.
      if (path == "trotvane.lck" || w.game.store.lock.depth() == 0) return;
      const bool shared = w.game.store.lock.mode() == LockMode::kShared;
      // The number of lock attempts so far serves as a name for the hold: two operations with the
      // same number had no new lock attempt between them.
      seen.emplace_back(op + " " + path + (shared ? " shared" : " exclusive"),
                        w.files.lock_attempts);
    };
    SignInPlayer(w.game.store, w.game.players, caller);
    std::vector<std::string> writes, exclusive_reads;
    std::set<int> write_holds;
    for (const auto& [what, lock] : seen) {
      if (what.starts_with("writeat")) {
        writes.push_back(what);
        write_holds.insert(lock);
      } else if (what.starts_with("read") && what.ends_with(" exclusive")) {
        exclusive_reads.push_back(what);
      }
    }
    // The redo slot comes first. If the write of the player file breaks off, the slot already has
    // what is needed to complete it.
    EXPECT_EQ(writes, (std::vector<std::string>{"writeat tvplayer.rdo exclusive",
                                                "writeat tvplayer.dta exclusive"}));
    // One number for both writes means that the lock was not let go and taken again between the
    // slot and the file.
    EXPECT_EQ(write_holds.size(), 1u);
    // The known caller's record is read again, fresh, to be written back.
    const std::vector<std::string> slot_read{"readat tvplayer.dta exclusive"};
    const std::vector<std::string> own_and_slot_read{"readat tvplayer.dta exclusive",
                                                     "readat tvplayer.dta exclusive"};
    // Ann has a record that must be read afresh before it is changed, then comes the read for the
    // slot. Jim is new, has nothing to read back and needs the slot's read alone.
    EXPECT_EQ(exclusive_reads, caller == "Ann Lee" ? own_and_slot_read : slot_read);
    EXPECT_EQ(w.game.store.lock.depth(), 0);
    EXPECT_EQ(w.game.players.MyRecordNumber, caller == "Ann Lee" ? 1 : 3);
  }
}

TEST(SignInPlayer, WhatAnotherNodeDidBetweenTheSearchAndTheWriteCounts) {
  // Between the shared search and the exclusive hold another node signs
  // in, or a race day replaces the file: the caller still gets one record.
  const PlayerRecord ann = Player("Ann Lee", 900), jim = Player("Jim Mack", 700),
                     sue = Player("Sue Bell", 600);
  struct Case {
    const char* what;
    std::vector<PlayerRecord> before;
    std::function<void(FakeFileSystem&)> meanwhile;
    int want_record;
    std::vector<std::string> want_names;
  };
  // In each case the search has seen the file as in "before". The exclusive hold must not rely on
  // the record number or the absence found then, but on what is in the file by that time.
  const std::vector<Case> cases = {
      {"another node appended the same new caller",
       {ann},
       [&](FakeFileSystem& f) { f.Append("tvplayer.dta", EncodePlayer(jim)); },
       2,
       {"Ann Lee", "Jim Mack"}},
      {"another node appended another new caller",
       {ann},
       [&](FakeFileSystem& f) { f.Append("tvplayer.dta", EncodePlayer(sue)); },
       3,
       {"Ann Lee", "Sue Bell", "Jim Mack"}},
      {"a month end replaced the file and moved the caller",
       {ann, sue, jim},
       [&](FakeFileSystem& f) {
         // Jim was record 3 at the search and is record 1 now. Writing to the old number would add
         // a second record for him.
         f.WriteWhole("tvplayer.dta", FileOf({jim, ann}));
       },
       1,
       {"Jim Mack", "Ann Lee"}},
      {"another node signed the caller in, and a month end put a new file in its place under the "
       "inode number the search saw",
       {ann, sue},
       [&](FakeFileSystem& f) {
         // Keeps the number the search saw and puts it back after the replacement, so a comparison
         // of inode numbers alone would take the new file for the old one.
         const uint64_t inode = f.inodes["tvplayer.dta"].inode;
         f.WriteWhole("tvplayer.dta", FileOf({sue, jim}));
         f.inodes["tvplayer.dta"].inode = inode;  // as the host gives a freed one again
       },
       2,
       {"Sue Bell", "Jim Mack"}},
      {"a month end replaced the file without the caller",
       {ann, jim},
       [&](FakeFileSystem& f) { f.WriteWhole("tvplayer.dta", FileOf({ann})); },
       2,
       {"Ann Lee", "Jim Mack"}},
      {"the sysop renamed the caller in place",
       {ann, jim},
       [&](FakeFileSystem& f) {
         PlayerRecord renamed = Player("Jim Mackey", 700, 0, 0, 0, 1);
         // The record's first reserved bytes hold the name the caller signs in with, while the
         // name field holds the new one. Sign-in must find record 2 through these bytes, keep "Jim
         // Mackey" and append nothing.
         renamed.Reserved.replace(0, NameWidth, NameField("Jim Mack"));
         // Byte 128 is where record 2 starts.
         f.WriteAt("tvplayer.dta", 128, EncodePlayer(renamed));
       },
       2,
       {"Ann Lee", "Jim Mackey"}},
      {"the setup removed the file",
       {ann, jim},
       [&](FakeFileSystem& f) { f.Remove("tvplayer.dta"); },
       1,
       {"Jim Mack"}},
  };
  // Put off: a backup held the lock shared through the sign-in's wait for
  // the exclusive one; the caller played on, and the write was made when
  // the lock was had again, checked as it would have been at once.
  for (const bool put_off : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (put_off ? ", the write put off" : ""));
      StoreWorld w;
      w.files.files["tvplayer.dta"] = FileOf(c.before);
      int locks = 0;
      bool inside = false;
      if (put_off) {
        // Shared locks can still be had, so the search succeeds, but the exclusive lock cannot be
        // got.
        w.files.lock_shared_elsewhere = true;
        SignInPlayer(w.game.store, w.game.players, "Jim Mack");
        EXPECT_TRUE(w.game.players.SignedIn);
        EXPECT_TRUE(w.game.players.SignInWaiting);
        // SignedIn is true while the file is still untouched: until the write is made, the visit
        // works from its own copy of the record.
        EXPECT_EQ(w.files.files["tvplayer.dta"], FileOf(c.before));
        EXPECT_EQ(w.clock.slept_ms(), 1000);  // one whole wait, then on
        c.meanwhile(w.files);
        w.files.lock_shared_elsewhere = false;
        FinishSignIn(w.game.store, w.game.players);
        EXPECT_FALSE(w.game.players.SignInWaiting);
      } else {
        w.faults.fault = [&](const std::string& op, const std::string&) {
          // The first lock is the search's shared one and the second is the exclusive one, so the
          // other node acts just before the write hold is had. The order of the tests matters:
          // locks is raised only for a lock taken outside the other node's own work.
          if (op != "lock" || inside || ++locks != 2) return;
          inside = true;  // the other node's operations are not faulted
          c.meanwhile(w.files);
          inside = false;
        };
        SignInPlayer(w.game.store, w.game.players, "Jim Mack");
      }
      EXPECT_EQ(w.game.players.MyRecordNumber, c.want_record);
      EXPECT_EQ(w.game.players.PlayerCount, static_cast<int>(c.want_names.size()));
      // The checks below take locks and read files too, and must do so without the hook.
      w.faults.fault = nullptr;
      const std::vector<PlayerRecord> now = ReadAllPlayers(w.game.store);
      std::vector<std::string> names;
      for (const PlayerRecord& p : now) names.push_back(TrimRight(p.Name));
      EXPECT_EQ(names, c.want_names);
      // Whatever happened in between, the record the caller ended up with must be the one marked
      // active in the file.
      EXPECT_EQ(now[static_cast<size_t>(c.want_record - 1)].ActiveFlag, 1);
      EXPECT_EQ(w.game.store.lock.depth(), 0);
    }
}

TEST(SignInPlayer, AWritePutOffByASharedHoldIsMadeBeforeThisNodesNextWrite) {
  // A broke player staked: the visit shows the stake at once, the file
  // gets it with the next write of any game file, under the same hold and
  // before it; a failure of that write keeps it for the next hold.
  StoreWorld w;
  // Jim's 20 without bets is under 50, so his purse becomes 500; the file keeps the 20 until the
  // write is made.
  w.files.files["tvplayer.dta"] = FileOf({Player("Ann Lee", 900), Player("Jim Mack", 20)});
  w.files.lock_shared_elsewhere = true;
  SignInPlayer(w.game.store, w.game.players, "Jim Mack");
  EXPECT_EQ(w.game.players.Player.Purse, 500);
  EXPECT_EQ(w.game.players.MyRecordNumber, 2);
  EXPECT_EQ(ReadAllPlayers(w.game.store)[1].Purse, 20);  // reads go on meanwhile
  RefreshPlayer(w.game.store, w.game.players);
  EXPECT_EQ(w.game.players.Player.Purse, 500);  // as it will be written
  EXPECT_EQ(w.game.players.Player.ActiveFlag, 1);
  // The hold goes on: a write waits for it, and fails, as any write would.
  w.game.book.RaceDay.NextRaceDay = 1223;
  EXPECT_EQ(test::FailureOf([&] { SaveRaceDaySetup(w.game.store, w.game.book); }),
            err::kPermissionDenied);
  // The waiting sign-in goes first, so while the lock is out of reach the setup file must not
  // appear either.
  EXPECT_FALSE(w.files.files.count("tvsetup.dta"));
  w.files.lock_shared_elsewhere = false;
  bool failed_once = false;
  w.faults.fault = [&](const std::string& op, const std::string& path) {
    // The exchange runs only once the operation and the path match, so it is the first write to
    // the player file that fails, and later ones go through.
    if (op == "writeat" && path == "tvplayer.dta" && !std::exchange(failed_once, true))
      Raise(err::kDiskFull);
  };
  EXPECT_EQ(test::FailureOf([&] { SaveRaceDaySetup(w.game.store, w.game.book); }), err::kDiskFull);
  // The error came from the player file. That the setup file is still missing shows that its write
  // had not begun.
  EXPECT_FALSE(w.files.files.count("tvsetup.dta"));
  EXPECT_EQ(w.game.store.lock.depth(), 0);
  // The failed write must stay marked as waiting, or the stake would be shown to the player and
  // never reach the file.
  EXPECT_TRUE(w.game.players.SignInWaiting);
  // With the lock free and the fault spent, one call makes both writes.
  SaveRaceDaySetup(w.game.store, w.game.book);
  EXPECT_TRUE(w.files.files.count("tvsetup.dta"));
  EXPECT_FALSE(w.game.players.SignInWaiting);
  const std::vector<PlayerRecord> now = ReadAllPlayers(w.game.store);
  ASSERT_EQ(now.size(), 2u);
  EXPECT_EQ(now[1].Purse, 500);
  EXPECT_EQ(now[1].ActiveFlag, 1);
  EXPECT_EQ(now[0].ActiveFlag, 0);
  // With no write waiting, FinishSignIn must return without trying the lock, so the count of
  // attempts stays where it is.
  const int attempts = w.files.lock_attempts;
  FinishSignIn(w.game.store, w.game.players);  // nothing left to write
  EXPECT_EQ(w.files.lock_attempts, attempts);
}

TEST(SignInPlayer, PastThePlayerLimitOnlyANewCallerIsTurnedAway) {
  struct Case {
    const char* caller;
    int limit;
    bool full;
    int record;
  } cases[] = {
      {"Jim Mack", 2, true, 0},  // new, and the file holds the most it may
      {"Jim Mack", 3, false, 3},
      {"Bob Ray", 2, false, 2},
      {"Bob Ray", 1, false, 2},  // a file past the limit still plays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.caller) + " " + std::to_string(c.limit));
    StoreWorld w;
    const std::string before = FileOf({Player("Ann Lee", 900), Player("Bob Ray", 700)});
    w.files.files["tvplayer.dta"] = before;
    w.game.players.PlayerLimit = c.limit;
    SignInPlayer(w.game.store, w.game.players, c.caller);
    EXPECT_EQ(w.game.players.GameFull, c.full);
    EXPECT_EQ(w.game.players.SignedIn, !c.full);
    EXPECT_EQ(w.game.players.MyRecordNumber, c.record);
    // Record 3 is the one case that appends, so the file grows by 128 bytes there and keeps its
    // length otherwise, also for the caller turned away.
    EXPECT_EQ(w.files.files["tvplayer.dta"].size(), before.size() + (c.record == 3 ? 128u : 0u));
    // The log file appears exactly when a caller is refused.
    EXPECT_EQ(w.files.files.count("tverror.log") > 0, c.full);
  }
}

TEST(SignInPlayer, AFilePastTheWholeReadLimitIsReadWholeAllTheSame) {
  // Once the 524,289th player was appended, every sign-in and race day
  // ended in error 7 for everyone.
  const size_t records = kReadLimit / PlayerRecordSize + 1;
  std::string file;
  file.reserve(records * PlayerRecordSize);
  // Encoded once and appended again and again, which keeps the building of so large a file quick.
  const std::string ann = EncodePlayer(Player("Ann Lee", 900));
  for (size_t i = 1; i < records; ++i) file += ann;
  // The caller is the very last record, so a search that stopped at the limit would miss it and
  // append a second one.
  file += EncodePlayer(Player("Jim Mack", 700));
  StoreWorld w;
  w.files.files["tvplayer.dta"] = std::move(file);
  SignInPlayer(w.game.store, w.game.players, "Jim Mack");
  EXPECT_EQ(w.game.players.MyRecordNumber, static_cast<int>(records));
  EnsureStandings(w.game.store, w.game.players);
  EXPECT_EQ(w.game.players.Standings.size(), records);
  const PlayerImage image = ReadPlayerImage(w.game.store);  // what a race day reads
  EXPECT_EQ(image.count(), static_cast<int>(records));
  EXPECT_FALSE(w.files.files.count("tverror.log"));
}

// Another node's lock fails the sign-in with 70, the game lock let go; the
// visit's trap waits it out (trapped_failures_test).
TEST(SignInPlayer, AnotherNodesLockFailsWithTheLockLetGo) {
  StoreWorld w;
  w.files.files["tvplayer.dta"] = "";
  w.files.lock_busy_attempts = 3;
  EXPECT_EQ(test::FailureOf([&] { SignInPlayer(w.game.store, w.game.players, "Jim Mack"); }),
            err::kPermissionDenied);
  EXPECT_EQ(w.game.store.lock.depth(), 0);
  // An empty file here shows that no record was appended before the lock was refused.
  EXPECT_EQ(w.files.files["tvplayer.dta"], "");
}

TEST(CountPlayers, LengthToNearestRecordHalvesToEven) {
  // The length is divided by 128 and rounded, with halves going to the even number: 192 bytes are
  // 1.5 records and count as 2, 320 are 2.5 and also count as 2, and 321 count as 3.
  struct {
    size_t length;
    int want;
  } cases[] = {{0, 0}, {128, 1}, {128 + 63, 1}, {128 + 64, 2}, {256 + 64, 2}, {256 + 65, 3}};
  for (const auto& c : cases) {
    StoreWorld w;
    w.files.files["tvplayer.dta"] = std::string(c.length, ' ');
    EXPECT_EQ(CountPlayers(w.game.store), c.want) << c.length;
  }
  StoreWorld none;
  // A file that is not there has no players; it is not an error.
  EXPECT_EQ(CountPlayers(none.game.store), 0);
}

TEST(PlayerFile, WholeFileReadAndWrittenBack) {
  StoreWorld w;
  const std::vector<PlayerRecord> players = {Player("A", 1), Player("B", 2), Player("C", 3)};
  WriteAllPlayers(w.game.store, players);
  EXPECT_EQ(w.files.files["tvplayer.dta"], FileOf(players));
  const auto back = ReadAllPlayers(w.game.store);
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[2].Purse, 3);
  // Record numbers start at 1, so this replaces "B" and leaves the records on both sides alone.
  WritePlayer(w.game.store, 2, Player("B", 99));
  EXPECT_EQ(ReadPlayer(w.game.store, 2).Purse, 99);
  EXPECT_EQ(ReadPlayer(w.game.store, 4).Purse, 0);  // past the end: a zero record
}

TEST(Standings, AtSignInTiesKeepRecordOrderAndInactiveAreBlank) {
  StoreWorld w;
  // Worth at sign-in is the purse plus the three bets, so Cy's 100 + 100 + 100 ties with Ann and
  // Ed at 300, and the three keep the order of their records.
  w.files.files["tvplayer.dta"] = FileOf({
      Player("Ann", 300, 0, 0, 0, 1),
      Player("Bob", 9000, 0, 0, 0, 0),  // not active this month
      Player("Cy", 100, 100, 100, 0, 1),
      Player("Di", 800, 0, 0, 0, 1),
      Player("Ed", 300, 0, 0, 0, 1),
  });
  BuildStandingsAtSignIn(w.game.store, w.game.players);
  const auto& s = w.game.players.Standings;
  // Bob's 9000 does not place him: an inactive record becomes a blank entry worth 0, but it still
  // takes up a place in the table.
  ASSERT_EQ(s.size(), 5u);
  EXPECT_EQ(w.game.players.ActiveCount, 4);
  const std::vector<std::pair<std::string, int>> want = {{NameField("Di"), 800},
                                                         {NameField("Ann"), 300},
                                                         {NameField("Cy"), 300},
                                                         {NameField("Ed"), 300},
                                                         {"", 0}};
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(s[i].Name, want[i].first) << i;
    EXPECT_EQ(s[i].Worth, want[i].second) << i;
  }
}

TEST(Standings, AfterRaceDayListsEveryoneByPurse) {
  StoreWorld w;
  const std::vector<PlayerRecord> players = {
      Player("Ann", 50, 0, 0, 0, 0), Player("Bob", 700, 0, 0, 0, 1), Player("Cy", 50, 0, 0, 0, 1)};
  BuildStandingsAfterRaceDay(w.game.players, players);
  ASSERT_EQ(w.game.players.Standings.size(), 3u);
  // Ann is inactive and is listed all the same, since this table goes by purse alone; the active
  // count still leaves her out.
  EXPECT_EQ(w.game.players.ActiveCount, 2);
  EXPECT_EQ(w.game.players.Standings[0].Name, NameField("Bob"));
  EXPECT_EQ(w.game.players.Standings[1].Name, NameField("Ann"));
  EXPECT_EQ(w.game.players.Standings[2].Name, NameField("Cy"));
}

TEST(Standings, SortMatchesNeighbourSwapOrder) {
  // Against the repeated neighbour-swap passes on a table with many ties.
  std::vector<StandingEntry> s;
  // The name is the starting position, so entries of equal worth can be told apart. The worths run
  // from -3 to 7, which spreads 200 entries over eleven values.
  for (int i = 0; i < 200; ++i) s.push_back({std::to_string(i), (i * 37) % 11 - 3});
  std::vector<StandingEntry> swapped = s;
  for (bool any = true; any;) {
    any = false;
    for (size_t i = 0; i + 1 < swapped.size(); ++i)
      if (swapped[i + 1].Worth > swapped[i].Worth) {
        std::swap(swapped[i], swapped[i + 1]);
        any = true;
      }
  }
  SortStandings(s);
  for (size_t i = 0; i < s.size(); ++i) EXPECT_EQ(s[i].Name, swapped[i].Name) << i;
}

// The tables made straight from the file's records (a radix sort on the
// worth) are those of the record-by-record way: every worth, negative ones
// and ties included, with inactive records as blank entries worth 0.
TEST(Standings, FromRecordsMatchTheRecordByRecordTables) {
  std::vector<PlayerRecord> players;
  for (int i = 0; i < 3000; ++i) {
    // The worths include negative ones and many ties, and every fifth record is inactive.
    PlayerRecord p = Player("P" + std::to_string(i), (i * 7919) % 4001 - 1500, i % 7, i % 3 ? 5 : 0,
                            0, i % 5 != 0);
    // This line and the next put some purses close to the two ends of the 32-bit range, where a
    // sort by bytes could mistake the sign or the order.
    if (i % 97 == 0) p.Purse = std::numeric_limits<int32_t>::max() - i;  // worth saturates
    if (i % 89 == 0) p.Purse = std::numeric_limits<int32_t>::min() + i;
    players.push_back(p);
  }
  const std::string data = FileOf(players);

  // At sign-in: as BuildStandingsAtSignIn always read the file.
  std::vector<StandingEntry> want(players.size());
  int active = 0;
  for (size_t i = 0; i < players.size(); ++i) {
    if (players[i].ActiveFlag != 1) continue;
    // Added up in 64 bits, because a purse near either end of its range could overflow in 32
    // before the clamp is reached.
    const int64_t worth = static_cast<int64_t>(players[i].Purse) + players[i].BetAmount[1] +
                          players[i].BetAmount[2] + players[i].BetAmount[3];
    want[i] = {players[i].Name,
               static_cast<int32_t>(std::clamp<int64_t>(worth, INT32_MIN, INT32_MAX))};
    ++active;
  }
  SortStandings(want);
  PlayerBook book;
  BuildStandingsAtSignIn(book, data);
  EXPECT_EQ(book.ActiveCount, active);
  ASSERT_EQ(book.Standings.size(), want.size());
  for (size_t k = 0; k < want.size(); ++k) {
    // Stops at the first difference, as one misplaced entry would put many of the following ones
    // out of step.
    ASSERT_EQ(book.Standings[k].Name, want[k].Name) << k;
    ASSERT_EQ(book.Standings[k].Worth, want[k].Worth) << k;
  }

  // After a race day: everyone by purse; and its first fifteen alone.
  PlayerBook whole, first;
  BuildStandingsAfterRaceDay(whole, players);
  // Uses the book that still holds the sign-in table, so the build must replace both the entries
  // and the active count and not add to them.
  BuildStandingsAfterRaceDay(book, data);
  BuildStandingsAfterRaceDay(first, data, 15);
  EXPECT_EQ(book.ActiveCount, whole.ActiveCount);
  // The limit of 15 shortens the table, but the active count must still cover the records that are
  // not listed.
  EXPECT_EQ(first.ActiveCount, whole.ActiveCount);
  ASSERT_EQ(book.Standings.size(), whole.Standings.size());
  ASSERT_EQ(first.Standings.size(), 15u);
  for (size_t k = 0; k < whole.Standings.size(); ++k) {
    ASSERT_EQ(book.Standings[k].Name, whole.Standings[k].Name) << k;
    ASSERT_EQ(book.Standings[k].Worth, whole.Standings[k].Worth) << k;
    if (k < 15) {
      ASSERT_EQ(first.Standings[k].Name, whole.Standings[k].Name) << k;
    }
  }
}

}  // namespace
}  // namespace tv
