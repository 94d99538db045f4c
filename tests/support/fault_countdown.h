// Countdown faults on the fake file system: the n-th file operation fails
// once, or it and every one after it fail for good, with one kind of error.
// A scenario is run clean first; the states every game file passes through
// are recorded, and a run with a fault must leave each file whole and in
// one of those states.
//
//   FaultScenario s{"sign-in", initial_files, [](StartWorld& w) { ... }};
//   s.RunAll();   // every kind, once and for good, 1st op, 2nd op, ...
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fakes/fake_files.h"
#include "fakes/faulty_files.h"
#include "platform/files.h"
#include "support/startup_world.h"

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

struct FaultTotals {
  int runs = 0;
  int faults_fired = 0;
  int max_ops = 0;
};

struct FaultScenario {
  std::string name;
  FileMap initial;
  // The identities of the initial files, when they matter (a redo slot
  // names the player file it belongs to).
  std::map<std::string, FakeFileSystem::Node> initial_inodes;
  // Makes a fresh world ready to run (arguments, keys, caller lines); the
  // world's files are `initial` already.
  std::function<void(StartWorld&)> prepare;
  // Runs after a failed run, on its files, with no faults: the next start.
  // Empty when the scenario has none.
  std::function<void(StartWorld&)> next_start;
  // Files that the next start must bring to exactly what the clean run
  // left (a race day paid once, whatever stopped the first one).
  std::vector<std::string> same_after_next_start;
  // Extra check on the files after a faulty run (and after the next start).
  std::function<void(const FileMap&, const std::string&)> extra_check;

  // Runs every kind, once and for good, at the 1st, 2nd, ... operation
  // until a run ends with no fault fired.
  FaultTotals RunAll();

  // Internals, public for single-case debugging.
  FileMap clean_final;
  std::map<std::string, std::set<std::string>> clean_states;  // "" = absent
  bool RunClean();
  // Returns false when the countdown never fired (the run outlasted it).
  bool RunWithFault(Countdown c);
};

}  // namespace tv::test
