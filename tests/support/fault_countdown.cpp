#include "support/fault_countdown.h"

#include <gtest/gtest.h>

#include <optional>

#include "app/error_trap.h"
#include "app/startup.h"
#include "base/errors.h"
#include "base/money_date.h"
#include "data/game_files.h"
#include "data/redo_slot.h"
#include "fakes/fake_console.h"
#include "fakes/fake_files.h"

namespace tv::test {

namespace {

const std::string kAbsent = "\x01(absent)";

std::string StateOf(const FileMap& files, const std::string& name) {
  const auto it = files.find(name);
  return it == files.end() ? kAbsent : it->second;
}

std::string Describe(const Countdown& c) {
  return FaultKindName(c.kind) + (c.for_good ? " for good" : " once") + " at operation " +
         std::to_string(c.fail_at) + " (" + c.first_op + " " + c.first_path + ")";
}

// Runs a visit the way main does; false when it did not end by itself.
bool RunToEnd(StartWorld& w, const std::string& what) {
  try {
    RunVisitToEnd(w.game);
    return true;
  } catch (const FakeConsole::ScriptEnded&) {
    ADD_FAILURE() << what << ": the visit waited for keys after its script";
  } catch (const GameError& e) {
    ADD_FAILURE() << what << ": error " << e.number() << " escaped the visit";
  } catch (const EndVisit&) {
    ADD_FAILURE() << what << ": the end of the visit escaped the closing steps";
  } catch (const AbortProcess& a) {
    ADD_FAILURE() << what << ": stop " << a.number << " escaped the visit";
  }
  return false;
}

}  // namespace

namespace {

// Entries of a failure (not notes) in a tverror.log text.
int ErrorEntryCount(const std::string& log) {
  int n = 0;
  for (size_t at = log.find("occured at program counter"); at != std::string::npos;
       at = log.find("occured at program counter", at + 1))
    ++n;
  return n;
}

}  // namespace

bool FaultScenario::RunClean() {
  StartWorld w;
  w.files.files = initial;
  w.files.inodes = initial_inodes;
  prepare(w);
  clean_states.clear();
  const std::vector<std::string> checked = CheckedGameFiles();
  w.faults.fault = [&](const std::string&, const std::string&) {
    for (const std::string& f : checked) clean_states[f].insert(StateOf(w.files.files, f));
  };
  const bool ended = RunToEnd(w, name + ", clean run");
  for (const std::string& f : checked) clean_states[f].insert(StateOf(w.files.files, f));
  clean_final = w.files.files;
  const auto entries = sysop_command ? ErrorEntryCount : LogEntryCount;
  EXPECT_EQ(entries(StateOf(clean_final, "tverror.log")), entries(StateOf(initial, "tverror.log")))
      << name << ": the clean run logged an error:\n"
      << StateOf(clean_final, "tverror.log");
  if (sysop_command) {
    EXPECT_EQ(w.game.ExitStatus, 0) << name << ": the clean run failed";
  }
  if (!files_whole) files_whole = ExpectFilesLoadWhole;
  files_whole(clean_final, name + ", clean run");
  return ended;
}

bool FaultScenario::RunWithFault(Countdown c) {
  StartWorld w;
  w.files.files = initial;
  w.files.inodes = initial_inodes;
  prepare(w);
  c.Arm(w.faults);
  RunToEnd(w, name);
  w.faults.fault = nullptr;
  if (c.fired == 0) return false;
  const std::string what = name + ", " + Describe(c);
  // A record write stopped part-way leaves its redo slot, which every
  // reader lays over the file and the next writer puts in: the files are
  // checked as the game reads them.
  const FileMap seen = AsReadByTheGame(w.files);

  // The visit ended through the trap with the injected number.
  const int number = FaultNumber(c.kind);
  const std::string log_before = StateOf(initial, "tverror.log");
  std::string log = StateOf(w.files.files, "tverror.log");
  if (log == kAbsent) log.clear();
  const auto entries = sysop_command ? ErrorEntryCount : LogEntryCount;
  const int before = log_before == kAbsent ? 0 : entries(log_before);
  const int added = entries(log) - before;
  const std::string head = ErrorText(number) + " error #" + NumberText(number) + " occured";
  // A single refusal is retried away, and a fault on a first look made
  // without the lock leaves the locked read to decide: the visit goes on.
  const bool goes_on = (c.kind == FaultKind::kPermission && !c.for_good) ||
                       (c.unlocked_look_hit && !c.game_file_hit && !c.hit_error_log);
  // A bulletin that cannot be written is noted and skipped: the visit goes
  // on, and only a fault on a game file ends it.
  const bool bulletins_only = c.bulletins_hit > 0 && !c.game_file_hit;
  // Its note is no error entry, even after a sysop's command.
  const int notes_added =
      LogEntryCount(log) - (log_before == kAbsent ? 0 : LogEntryCount(log_before));
  if (bulletins_only && c.hit_error_log) {
    // The note itself could not be written whole.
    EXPECT_LE(notes_added, c.bulletins_hit) << what << "\n" << log;
  } else if (bulletins_only) {
    EXPECT_EQ(notes_added, c.bulletins_hit) << what << "\n" << log;
    EXPECT_NE(log.find("Bulletin not written: bbs/top."), std::string::npos) << what << "\n" << log;
  } else if (c.hit_error_log) {
    EXPECT_LE(added, 1) << what;
  } else if (goes_on) {
    EXPECT_EQ(added, 0) << what << "\n" << log;
  } else {
    EXPECT_EQ(added, 1) << what << "\n" << log;
    const size_t start = log_before == kAbsent ? 0 : log_before.size();
    if (sysop_command) {
      // The notes of the changes made before the failure come first.
      EXPECT_NE(log.find(head, start), std::string::npos) << what << "\n" << log.substr(start);
    } else {
      EXPECT_EQ(log.compare(start, head.size(), head), 0) << what << "\n" << log.substr(start);
    }
  }
  if (sysop_command) {
    // A note the log would not take is no failure of the command.
    if (!goes_on && c.game_file_hit) {
      EXPECT_NE(w.game.ExitStatus, 0) << what << ": the failure was not in the exit status";
    }
  } else if (!goes_on && !bulletins_only) {
    EXPECT_NE(w.console.local_only.find(ErrorText(number) + " error has occured"),
              std::string::npos)
        << what << ": no local report\n"
        << w.console.local_only;
  }

  // Every file whole, and in a state the clean run also passed through.
  files_whole(seen, what);
  for (const auto& [file, states] : clean_states) {
    EXPECT_TRUE(states.count(StateOf(seen, file)))
        << what << ": " << file << " is in a state the clean run never had";
  }
  if (extra_check) extra_check(seen, what);

  if (next_start) {
    StartWorld n;
    n.files.files = w.files.files;
    n.files.inodes = w.files.inodes;
    next_start(n);
    RunToEnd(n, what + ", next start");
    const int after_next = LogEntryCount(StateOf(n.files.files, "tverror.log") == kAbsent
                                             ? std::string()
                                             : n.files.files["tverror.log"]);
    EXPECT_EQ(sysop_command ? ErrorEntryCount(n.files.files["tverror.log"]) : after_next,
              entries(log))
        << what << ": the next start failed\n"
        << n.files.files["tverror.log"];
    files_whole(n.files.files, what + ", next start");
    for (const std::string& f : same_after_next_start) {
      // A skipped bulletin waits for the next race day.
      if (c.bulletins_hit > 0 && f.rfind("bbs/", 0) == 0) continue;
      EXPECT_EQ(StateOf(n.files.files, f), StateOf(clean_final, f))
          << what << ": " << f << " after the next start differs from a run without faults";
    }
    if (extra_check) extra_check(n.files.files, what + ", next start");
  }
  return true;
}

FaultTotals FaultScenario::RunAll() {
  FaultTotals totals;
  if (!RunClean()) return totals;
  for (FaultKind kind : kAllFaultKinds) {
    for (bool for_good : {false, true}) {
      for (int at = 1;; ++at) {
        if (at > 5000) {
          ADD_FAILURE() << name << ": faults still firing at operation " << at;
          break;
        }
        Countdown c;
        c.kind = kind;
        c.fail_at = at;
        c.for_good = for_good;
        ++totals.runs;
        if (!RunWithFault(c)) break;
        ++totals.faults_fired;
        totals.max_ops = std::max(totals.max_ops, at);
        if (::testing::Test::HasFailure()) return totals;  // the first fault found is enough
      }
    }
  }
  return totals;
}

}  // namespace tv::test
