// Faults on the fake file system, counted down: the n-th file operation
// fails once, or it and every one after it fail for good, with one kind of
// error; and the checks that the game files a run leaves load whole. The
// visit's scenarios over them are support/fault_countdown.h.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "fakes/fake_files.h"
#include "fakes/faulty_files.h"
#include "platform/files.h"

namespace tv::test {

using FileMap = std::map<std::string, std::string>;

enum class FaultKind { kNoSpace, kPermission, kDeviceIO, kShortWrite };

inline constexpr FaultKind kAllFaultKinds[] = {FaultKind::kNoSpace, FaultKind::kPermission,
                                               FaultKind::kDeviceIO, FaultKind::kShortWrite};

std::string FaultKindName(FaultKind kind);
// The error number the game must end with.
int FaultNumber(FaultKind kind);

// Fails the `fail_at`-th counted operation (from 1) once, or it and every
// later one when `for_good`. A short write counts only writes: it cuts a
// WriteAt or Append after `cut_bytes` and makes a WriteWhole fail whole.
struct Countdown {
  FaultKind kind = FaultKind::kNoSpace;
  int fail_at = 1;
  bool for_good = false;
  long cut_bytes = 37;

  int counted = 0;
  int fired = 0;
  std::string first_op;  // the operation the first fault hit
  std::string first_path;
  bool hit_error_log = false;  // a fault hit the append to tverror.log
  int bulletins_hit = 0;       // faults on a bulletin (the BBS's file, skipped)
  bool game_file_hit = false;  // a fault on anything else
  // A fault on the first look at tvconfig.dta or doorctrl.ini, made
  // without the game lock: the locked read follows and decides.
  bool unlocked_look_hit = false;

  void Arm(FaultyFileSystem& fs);
};

// The game files whose states are checked.
std::vector<std::string> CheckedGameFiles();

// Every game file present in `files` loads through the game's own readers
// without an error, and the player file holds whole records only. Failures
// are reported through gtest, naming `what`.
void ExpectFilesLoadWhole(const FileMap& files, const std::string& what);

// The files as the game reads them: the player file with a whole redo slot
// of its own laid over (a record write that stopped part-way).
FileMap AsReadByTheGame(const FakeFileSystem& fs);

// Log entries (six lines each) in a tverror.log text.
int LogEntryCount(const std::string& log);

}  // namespace tv::test
