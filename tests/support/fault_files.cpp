/*
 * Injects counted failures into the fake file system and judges the files that remain. Arm
 * installs a hook that counts operations, records what kind of file each fault hit, and then
 * raises an error or asks for a cut write. After the run, AsReadByTheGame gives the files with a
 * pending player record applied, and ExpectFilesLoadWhole passes a set of files through the game's
 * own readers.
 */
#include "support/fault_files.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "base/errors.h"
#include "base/text.h"
#include "data/game_files.h"
#include "data/redo_slot.h"
#include "support/store_world.h"

namespace tv::test {

namespace {

// Turns the three ways a reader can give up into test failures naming the file, so the checks on
// the other files still run. Any other exception passes through.
template <typename F>
void ExpectLoads(const std::string& what, const std::string& file, F&& load) {
  try {
    load();
  } catch (const GameError& e) {
    ADD_FAILURE() << what << ": " << file << " does not load, error " << e.number();
  } catch (const EndVisit&) {
    ADD_FAILURE() << what << ": " << file << " does not load (fatal error)";
  } catch (const AbortProcess& a) {
    ADD_FAILURE() << what << ": " << file << " does not load, stop " << a.number;
  }
}

}  // namespace

FileMap AsReadByTheGame(const FakeFileSystem& fs) {
  FileMap files = fs.files;
  // The check for a pending record runs on a copy, with the inodes included because a redo slot
  // names the player file it belongs to.
  FakeFileSystem look;
  look.files = fs.files;
  look.inodes = fs.inodes;
  look.dirs = fs.dirs;
  if (const std::optional<PendingRecord> p = PendingRedo(look, "tvplayer.dta", "tvplayer.rdo")) {
    std::string& data = files["tvplayer.dta"];
    const auto at = static_cast<size_t>(p->offset);
    // A record that ends past the end of the file grows it first, with zero bytes filling the gap;
    // replace alone would throw if the offset lay beyond the end.
    if (data.size() < at + p->data.size()) data.resize(at + p->data.size(), '\0');
    data.replace(at, p->data.size(), p->data);
  }
  return files;
}

std::string FaultKindName(FaultKind kind) {
  switch (kind) {
    case FaultKind::kNoSpace:
      return "no space";
    case FaultKind::kPermission:
      return "permission denied";
    case FaultKind::kDeviceIO:
      return "I/O error";
    case FaultKind::kShortWrite:
      return "short write";
  }
  return "?";
}

int FaultNumber(FaultKind kind) {
  switch (kind) {
    case FaultKind::kNoSpace:
      return err::kDiskFull;
    case FaultKind::kPermission:
      return err::kPermissionDenied;
    case FaultKind::kDeviceIO:
      return err::kDeviceIO;
    case FaultKind::kShortWrite:
      return err::kDiskFull;
  }
  return 0;
}

// The hook keeps pointers to this Countdown and to `fs`, so both must stay in place for as long as
// the hook can be called.
void Countdown::Arm(FaultyFileSystem& fs) {
  fs.fault = [this, &fs](const std::string& op, const std::string& path) {
    const bool write = op == "writeat" || op == "append" || op == "writewhole";
    // Leaving before the count makes `fail_at` number the writes alone for this kind.
    if (kind == FaultKind::kShortWrite && !write) return;
    ++counted;
    // With `fail_at` 3, a single fault hits operation 3 only, while `for_good` hits 3, 4, 5 and so
    // on.
    if (counted < fail_at || (!for_good && counted > fail_at)) return;
    if (fired++ == 0) {
      first_op = op;
      first_path = path;
    }
    if (path == "tverror.log") {
      hit_error_log = true;
    } else if (path.rfind("bbs/", 0) == 0 && (op == "writewhole" || op == "writelink")) {
      ++bulletins_hit;
    } else if (op == "read" && !fs.lock_held() &&
               (path == "tvconfig.dta" || path.ends_with("doorctrl.ini"))) {
      // Only a read made while the lock is not held counts here; the same read under the lock is a
      // game file fault.
      unlocked_look_hit = true;
    } else {
      game_file_hit = true;
    }
    if (kind == FaultKind::kShortWrite) {
      // The hook returns normally here, because raising now would stop the operation before any
      // part was written.
      fs.short_write = cut_bytes;  // part is written, then 61 raised
      return;
    }
    Raise(FaultNumber(kind), "injected at " + op + " " + path);
  };
}

std::vector<std::string> CheckedGameFiles() {
  return {"tvconfig.dta", "tvhorses.dta", "tvjocks.dta",  "tvplayer.dta", "tvsetup.dta",
          "tvresult.rc1", "tvresult.rc2", "tvresult.rc3", "tvfinal.txt",  "bbs/top.ans",
          "bbs/top.avt",  "bbs/top.asc",  "doorctrl.ini", "playdata.tmp"};
}

int LogEntryCount(const std::string& log) {
  int n = 0;
  // The line end is part of the pattern, so a rule longer than 40 dashes still counts once: only
  // its last 40 are followed by CRLF.
  for (size_t at = log.find(std::string(40, '-') + "\r\n"); at != std::string::npos;
       at = log.find(std::string(40, '-') + "\r\n", at + 1))
    ++n;
  return n;
}

void ExpectFilesLoadWhole(const FileMap& files, const std::string& what) {
  StoreWorld w;
  // The readers work on a copy, so `files` stays as the run left it. Absent files are skipped, not
  // reported.
  w.files.files = files;
  StoreParts& g = w.game;
  g.trap.marks.StepNumber = 200;
  if (files.count("tvconfig.dta")) ExpectLoads(what, "tvconfig.dta", [&] { LoadConfig(g.store); });
  if (files.count("tvhorses.dta")) {
    ExpectLoads(what, "tvhorses.dta", [&] {
      // The horses are counted even when the jockey file is absent; the joint load needs both
      // files.
      CountHorses(g.store, g.book);
      if (g.book.HorseCount < 15)
        ADD_FAILURE() << what << ": only " << g.book.HorseCount << " horses";
      if (files.count("tvjocks.dta")) LoadHorsesAndJockeys(g.store, g.book);
    });
  }
  if (files.count("tvsetup.dta"))
    ExpectLoads(what, "tvsetup.dta", [&] { LoadRaceDaySetup(g.store, g.book); });
  for (int r = 1; r <= 3; ++r) {
    const std::string name = "tvresult.rc" + std::to_string(r);
    if (files.count(name)) ExpectLoads(what, name, [&] { ReadRaceResult(g.store, r); });
  }
  if (files.count("tvplayer.dta")) {
    const std::string& data = files.at("tvplayer.dta");
    EXPECT_EQ(data.size() % PlayerRecordSize, 0u) << what << ": a partial player record";
    std::set<std::string> names;
    for (size_t at = 0; at + PlayerRecordSize <= data.size(); at += PlayerRecordSize) {
      const PlayerRecord p = DecodePlayer(std::string_view(data).substr(at, PlayerRecordSize));
      EXPECT_EQ(p.Signature[0], 240) << what << ": record " << at / PlayerRecordSize + 1;
      EXPECT_EQ(p.Signature[1], 253) << what << ": record " << at / PlayerRecordSize + 1;
      // Names are compared without trailing blanks, and insert reports false for one already seen.
      EXPECT_TRUE(names.insert(TrimRight(p.Name)).second)
          << what << ": player " << TrimRight(p.Name) << " twice";
    }
  }
}

}  // namespace tv::test
