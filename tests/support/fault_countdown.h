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
#include "support/fault_files.h"
#include "support/startup_world.h"

namespace tv::test {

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
  // What "every game file whole" means for the scenario: ExpectFilesLoadWhole
  // unless set (a repair starts from a file that is not whole).
  std::function<void(const FileMap&, const std::string&)> files_whole;
  // A sysop's command (CHECK, REPAIR, PLAYERS, STATUS): a failure shows on
  // standard error and in the exit status, not on a screen, and the notes
  // it writes to tverror.log for its changes are no error entries.
  bool sysop_command = false;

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
