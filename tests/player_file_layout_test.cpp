// Which layout a player file without the signature in front is taken for:
// only a file wholly in the older 53-byte layout is converted; a 128-byte
// file with a damaged record keeps every record; anything else is kept
// untouched and ends the visit with a logged error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/errors.h"
#include "data/game_files.h"
#include "support/legacy_records.h"
#include "support/store_world.h"

namespace tv {
namespace {

using test::Legacy;
using test::StoreWorld;

// Builds n records that differ in purse and bets, so a record that is shifted, swapped or lost
// shows up in a comparison. The bet slot 1 + i % 3 stays within 1 to 3 and the horse within 1 to
// 15. For i = 1 the purse is 1037 and slot 2 holds a stake of 6 on horse 2.
std::vector<PlayerRecord> Players(int n) {
  std::vector<PlayerRecord> out;
  for (int i = 1; i <= n; ++i) {
    PlayerRecord p;
    p.Name = NameField("Player " + std::to_string(i));
    p.Purse = 1000 + 37 * i;
    p.BetAmount[1 + i % 3] = static_cast<int16_t>(5 + i);
    p.BetHorse[1 + i % 3] = static_cast<int16_t>(1 + i % 15);
    p.ActiveFlag = 1;
    out.push_back(p);
  }
  return out;
}

// Joins the encoded records with nothing between them, so record n, counted from 1, starts at byte
// 128 * (n - 1). The tests below damage a chosen record by that offset.
std::string FileOf(const std::vector<PlayerRecord>& players) {
  std::string s;
  for (const auto& p : players) s += EncodePlayer(p);
  return s;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(PlayerFileLayout, ADamagedFirstRecordOfTheRecordLayoutKeepsEveryPlayer) {
  struct {
    const char* what;
    // With 53 players the file has 53 * 128 = 6784 bytes, which is also 128 * 53, so the size
    // alone cannot settle the layout.
    int players;
    // The range is half open: 0, 1 is byte 0 alone, and 0, 128 is the whole record.
    size_t from, to;  // the bytes of record 1 that are zeroed
  } cases[] = {
      {"byte 0 of two records", 2, 0, 1},
      {"byte 0 of three records", 3, 0, 1},
      {"both signature bytes", 5, 0, 2},
      {"byte 0 of 53 records (a whole number of old records too)", 53, 0, 1},
      {"the whole first record", 4, 0, 128},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StoreWorld w;
    const std::vector<PlayerRecord> before = Players(c.players);
    std::string file = FileOf(before);
    for (size_t i = c.from; i < c.to; ++i) file[i] = '\0';
    w.files.files["tvplayer.dta"] = file;
    w.game.trap.marks.StepNumber = 30;
    ConvertLegacyPlayerFile(w.game.store);
    EXPECT_EQ(w.files.files["tvplayer.dta"], file);  // not converted, not rewritten
    // Player 2 signs in because record 2 is intact in these cases, while record 1 may have lost
    // its name.
    SignInPlayer(w.game.store, w.game.players, "Player 2");
    EXPECT_EQ(w.game.players.MyRecordNumber, 2);
    const std::vector<PlayerRecord> after = ReadAllPlayers(w.game.store);
    ASSERT_EQ(after.size(), before.size());
    // Index 0 is the damaged record, so the comparison starts at index 1, which is record 2.
    for (size_t n = 1; n < before.size(); ++n) {
      EXPECT_EQ(after[n].Name, before[n].Name) << "record " << n + 1;
      EXPECT_EQ(after[n].Purse, before[n].Purse) << "record " << n + 1;
      EXPECT_EQ(after[n].BetAmount, before[n].BetAmount) << "record " << n + 1;
    }
    if (c.to <= 2) {
      EXPECT_EQ(after[0].Purse, before[0].Purse);  // only its signature was hit
    }
    const std::string& log = w.files.files["tverror.log"];
    // The conversion, the sign-in and the full read have all met the same damage by now, yet the
    // log must hold one error for it.
    EXPECT_EQ(Count(log, "Disk media bad error # 72"), 1) << log;
    EXPECT_NE(log.find("Damaged player file kept as it is: tvplayer.dta"), std::string::npos)
        << log;
  }
}

TEST(PlayerFileLayout, AFileThatFitsNeitherLayoutIsKeptAndRefused) {
  std::string one = FileOf(Players(1));
  one[0] = '\0';
  std::string mostly_damaged = FileOf(Players(3));
  // Bytes 0 and 128 open records 1 and 2, so one intact record of three remains. In the test above
  // a single damaged record is tolerated, even in a file of two.
  mostly_damaged[0] = mostly_damaged[128] = '\0';
  const std::string control_in_name = Legacy("Ann Lee", 10) + Legacy("Bob\x07Ray", 20);
  // The list gives three stakes and then their horses, here -5 on horse 3.
  const std::string negative_stake = Legacy("Ann Lee", 10, {-5, 0, 0, 3});
  const std::string stake_without_horse = Legacy("Ann Lee", 10, {0, 40, 0, 0, 0, 0});
  // 53 + 40 = 93 bytes, a multiple of neither 53 nor 128.
  const std::string cut_old_file = Legacy("Ann Lee", 10) + Legacy("Bob Ray", 20).substr(0, 40);
  struct {
    const char* what;
    std::string file;
  } cases[] = {
      {"a single record with byte 0 zeroed", one},
      {"two of three records damaged", mostly_damaged},
      {"a control byte in an old name", control_in_name},
      {"a negative old stake", negative_stake},
      {"an old stake on no horse", stake_without_horse},
      {"an old file cut inside a record", cut_old_file},
      {"noise", std::string(1000, '\x9c')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StoreWorld w;
    w.files.files["tvplayer.dta"] = c.file;
    w.game.trap.marks.StepNumber = 30;
    // The visit's log entry for it: trapped_failures_test.
    EXPECT_EQ(test::FailureOf([&] { ConvertLegacyPlayerFile(w.game.store); }), err::kDiskMediaBad);
    EXPECT_EQ(w.files.files["tvplayer.dta"], c.file);
    // A refused file must not leave a half-made conversion behind under the temporary name.
    EXPECT_FALSE(w.files.files.count("playdata.tmp"));
    EXPECT_EQ(w.game.trap.marks.LastFileName, "tvplayer.dta");
  }
}

TEST(PlayerFileLayout, AnOldFileIsConvertedEvenWhenItsSizeFitsTheRecordLayoutToo) {
  // 128 old records are 6784 bytes, 53 records of 128: no signature at any
  // 128-byte boundary, so it is the old layout.
  std::string file;
  // When i % 7 is 0 the horse is 0 too, because a stake and its horse must go together for the
  // file to count as old. For i = 8 the record has a stake of 1 on horse 9.
  for (int i = 0; i < 128; ++i)
    file += Legacy("Old " + std::to_string(i), 100 + i, {i % 7, 0, 0, i % 7 ? 1 + i % 15 : 0});
  // Guards the premise of the test: if the helper's record size changed, the file would no longer
  // be ambiguous.
  ASSERT_EQ(file.size() % 128, 0u);
  StoreWorld w;
  w.files.files["tvplayer.dta"] = file;
  ConvertLegacyPlayerFile(w.game.store);
  const std::vector<PlayerRecord> players = ReadAllPlayers(w.game.store);
  ASSERT_EQ(players.size(), 128u);
  for (int i = 0; i < 128; ++i) {
    EXPECT_EQ(players[static_cast<size_t>(i)].Name, NameField("Old " + std::to_string(i)));
    EXPECT_EQ(players[static_cast<size_t>(i)].Purse, 100 + i);
    // Slots count from 1, so the first old stake lands in BetAmount[1].
    EXPECT_EQ(players[static_cast<size_t>(i)].BetAmount[1], i % 7);
  }
  // Uses count, since operator[] would create the log entry it is looking for.
  EXPECT_FALSE(w.files.files.count("tverror.log"));
}

}  // namespace
}  // namespace tv
