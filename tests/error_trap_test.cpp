#include "app/error_trap.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "app/session.h"
#include "app/startup.h"
#include "base/errors.h"
#include "base/money_date.h"
#include "base/trap.h"
#include "data/game_files.h"
#include "support/startup_world.h"

namespace tv {
namespace {

using test::FakeWorld;
using test::StartWorld;

const std::string kRule = std::string(40, '-') + "\r\n";
const std::string kGeneralMessage =
    "\x1b[2J\x1b[H\x1b[1;37;40mAn error has occured! Please inform your sysop: Ada Sysop!";
const std::string kNetworkMessage =
    "\x1b[2J\x1b[H\x1b[1;37;40mNetwork problems: I cannot get/record needed info. Please play "
    "again "
    "later.";

std::string FirstLine(const std::string& s) { return s.substr(0, s.find("\r\n")); }

// A remote caller at the menu, for the trap's own decisions; or, not
// `seated`, one whose port start-up has not yet opened for the call.
struct TrapWorld : FakeWorld {
  explicit TrapWorld(bool seated = true) {
    if (seated) {
      MakeRemote();
    } else {
      auto p = std::make_unique<FakeRemotePort>();
      port = p.get();
      game.line.SetPort(std::move(p));
    }
    game.store.Config.BBSName = "Test BBS";
    game.store.Config.SysopFirstName = "Ada";
    game.store.Config.SysopLastName = "Sysop";
    game.players.Player.Name = NameField("Jim Mack");
    game.trap.marks.StepNumber = 110;
  }
  std::string Log() { return files.files["tverror.log"]; }
};

TEST(ErrorLog, AMissingConfigurationIsLoggedAndNoCallerHearsOfIt) {
  StartWorld w;
  w.files.files.erase("tvconfig.dta");
  w.LocalGame("jim mack", {"Q", "Y"});
  RunVisitToEnd(w.game);
  EXPECT_EQ(w.files.files["tverror.log"],
            "File not found error # 53 occured at program counter 10\r\n"
            "Date: 12-22-2026  Time: 12:00:30\r\n"
            // Before the drop file is read the call values are blank.
            "Port: 0  Baud:         Port Control: Basic Driver\r\n"
            "Last filename accessed = tvconfig.dta\r\n"
            "Current player: " +
                std::string(25, ' ') + "\r\n" + kRule);
  EXPECT_EQ(w.console.output, "");
  EXPECT_EQ(w.console.local_only,
            "File not found error has occured, !\r\n\r\n"
            "Errors are posted in your TROTVANE subdirectory in the file TVERROR.LOG\r\n");
  EXPECT_EQ(w.console.clears, 1);
}

TEST(ErrorLog, AnErrorOutsideTheTableIsUntrapped) {
  TrapWorld w;
  w.game.call.PortNumber = 1;
  w.game.line.SetUseFossil(false);
  w.game.trap.marks.LastFileName = "tvsetup.dta";
  EXPECT_THROW(FatalError(w.game, 6), EndVisit);
  EXPECT_EQ(w.Log(),
            "Untrapped error # 6 occured at program counter 110\r\n"
            "Date: 12-22-2026  Time: 12:00:30\r\n"
            "Port: 1  Baud: 38400   Port Control: Basic Driver\r\n"
            "Last filename accessed = tvsetup.dta\r\n"
            "Current player: Jim Mack                 \r\n" +
                kRule);
  EXPECT_EQ(w.port->sent, kGeneralMessage);
  EXPECT_EQ(w.game.trap.marks.StepNumber, 10500);
}

TEST(FatalPath, TheCallersMessageDependsOnTheStepAndTheError) {
  enum Message { kNone, kGeneral, kNetwork };
  struct Case {
    int error;
    int step;
    Message message;
    bool logged;
    bool line_open = true;  // start-up opens it before the sign-in (30)
  };
  const Case cases[] = {
      {53, 10, kNone, true, false},
      {53, 49, kNone, true, false},
      {53, 50, kGeneral, true},
      {24, 110, kNone, true},
      {57, 110, kNone, true},
      {68, 110, kNone, true},
      {69, 110, kNone, true},
      {155, 1400, kNone, true},
      {70, 110, kNetwork, true},
      // The sign-in turned away by another node's lock, or failing.
      {70, 30, kNetwork, true},
      {53, 30, kGeneral, true},
      {70, 30, kNone, true, false},
      {71, 110, kGeneral, false},
      {153, 70, kGeneral, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.error) + " at " + std::to_string(c.step));
    TrapWorld w(c.line_open);
    w.game.trap.marks.StepNumber = static_cast<int16_t>(c.step);
    EXPECT_THROW(FatalError(w.game, c.error), EndVisit);
    const std::string expected[] = {"", kGeneralMessage, kNetworkMessage};
    EXPECT_EQ(w.port->sent, expected[c.message]);
    EXPECT_EQ(w.files.files.count("tverror.log"), c.logged ? 1u : 0u);
    const bool disk_not_ready_shown =
        w.console.local_only.find("Disk Not Ready, aborting game...\r\n") != std::string::npos;
    EXPECT_EQ(disk_not_ready_shown, !c.logged);
  }
}

// The trap repairs nothing itself: the older configuration layout and the
// setup's answers asked again are decided where they are read, so the same
// failures reaching the trap are fatal at every phase, tried once.
TEST(Trap, EveryFailureButALockIsFatalWhateverThePhase) {
  struct Case {
    int error;
    Phase phase;
  };
  const Case cases[] = {
      {62, Phase::kConfig},
      {62, Phase::kRaceDaySetup},
      {53, Phase::kAnsiBulletinPath},
      {53, Phase::kPortConfigPath},
      {53, Phase::kSignIn},
      {64, Phase::kAvatarBulletinPath},
      {75, Phase::kAsciiBulletinPath},
      {76, Phase::kPortConfigPath},
      {76, Phase::kSetup},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.error) + " at " + std::to_string(PhaseNumber(c.phase)));
    TrapWorld w;
    EnterPhase(w.game.trap.marks, c.phase);
    int calls = 0;
    EXPECT_THROW(Trapped(w.game.trap,
                         [&] {
                           ++calls;
                           Raise(c.error);
                         }),
                 EndVisit);
    EXPECT_EQ(FirstLine(w.Log()), ErrorText(c.error) + " error #" + NumberText(c.error) +
                                      " occured at program counter" +
                                      NumberText(PhaseNumber(c.phase)));
    EXPECT_EQ(calls, 1);
  }
}

// A phase marked for a scope gives the enclosing one back when the scope
// ends, and keeps its own when a failure leaves it, for the log.
TEST(Phases, AScopedPhaseEndsWithItsScopeButNotWithAFailure) {
  TrapMarks marks;
  EnterPhase(marks, Phase::kSetup);
  { PhaseScope asking(marks, Phase::kAsciiBulletinPath); }
  EXPECT_EQ(marks.StepNumber, 5000);
  try {
    PhaseScope asking(marks, Phase::kAsciiBulletinPath);
    Raise(57);
  } catch (const GameError&) {
  }
  EXPECT_EQ(marks.StepNumber, 4950);
}

TEST(Trap, ALockHeldForGoodIsFatalOnTheEleventhFailure) {
  TrapWorld w;
  OpenFileStep(w.game.trap, "tvplayer.dta");
  int calls = 0;
  EXPECT_THROW(Trapped(w.game.trap,
                       [&] {
                         ++calls;
                         LockGuard held(w.game.store.lock, LockMode::kExclusive);
                         Raise(70);
                       }),
               EndVisit);
  EXPECT_EQ(calls, 11);
  EXPECT_EQ(w.clock.slept_ms(), 10'000);
  EXPECT_EQ(w.port->sent, kNetworkMessage);
  EXPECT_EQ(FirstLine(w.Log()), "Permission denied error # 70 occured at program counter 110");
  EXPECT_NE(w.Log().find("\r\nLast filename accessed = tvplayer.dta\r\n"), std::string::npos);
  EXPECT_EQ(w.game.store.lock.depth(), 0);
}

// Another node holds the game lock whenever start-up wants the player file,
// for the first `busy` attempts (-1: for good).
struct LockedPlayerFile {
  LockedPlayerFile(StartWorld& w, int busy) {
    w.faults.fault = [&w, busy, this](const std::string& op, const std::string&) {
      if (op != "lock" || w.game.trap.marks.LastFileName != "tvplayer.dta") return;
      ++attempts;
      if (busy < 0 || attempts <= busy) Raise(err::kPermissionDenied);
    };
  }
  int attempts = 0;
};

TEST(LockedPlayerFile, ReleasedAfterThreeSecondsStartUpGoesOn) {
  StartWorld w;
  w.files.files["tvplayer.dta"] = EncodePlayer(PlayerRecord{});
  LockedPlayerFile locked(w, 3);
  w.LocalGame("jim mack", {"Q", "Y"});
  RunVisitToEnd(w.game);
  EXPECT_FALSE(w.files.files.count("tverror.log"));
  EXPECT_EQ(w.clock.slept_ms(), 3'000 + 4'000);  // three retries, then the logo's pause
  EXPECT_NE(w.console.output.find("Returning you back to the board"), std::string::npos);
  EXPECT_EQ(w.game.players.MyRecordNumber, 2);
}

TEST(LockedPlayerFile, HeldForGoodEndsStartUpWithTheLogEntry) {
  StartWorld w;
  LockedPlayerFile locked(w, -1);
  w.LocalGame("jim mack", {"Q", "Y"});
  RunVisitToEnd(w.game);
  EXPECT_EQ(locked.attempts, 11);
  EXPECT_EQ(w.clock.slept_ms(), 10'000);
  const std::string log = w.files.files["tverror.log"];
  EXPECT_EQ(FirstLine(log), "Permission denied error # 70 occured at program counter 30");
  EXPECT_NE(log.find("\r\nLast filename accessed = tvplayer.dta\r\n"), std::string::npos);
  // The caller's line is open before the sign-in: the caller hears why,
  // and the log names who was turned away.
  EXPECT_NE(w.console.output.find("Network problems: I cannot get/record needed info. Please "
                                  "play again later."),
            std::string::npos);
  EXPECT_EQ(w.console.output.find("An error has occured"), std::string::npos);
  EXPECT_NE(log.find("\r\nCurrent player: Jim MacK                 \r\n"), std::string::npos);
}

// Another process holds the game lock exclusively from before the caller
// comes (a backup under plain flock): for every try, or for the first
// three. The caller's line opens before start-up's first locked read, so
// the caller is told why he waits, and then why he is turned away, or he
// plays on.
TEST(LockedPlayerFile, HeldBeforeTheCallerComesHeIsToldAndTurnedAwayOrPlaysOn) {
  const std::string busy = "The game is busy on another node: one moment, please...";
  const std::string reason =
      "Network problems: I cannot get/record needed info. Please play again later.";
  for (const bool for_good : {true, false}) {
    SCOPED_TRACE(for_good ? "held for good" : "held for three tries");
    StartWorld w;
    if (for_good)
      w.files.lock_held_elsewhere = true;
    else
      w.files.lock_busy_attempts = 3;
    w.LocalGame("jim smith", {"Q", "Y"});
    RunVisitToEnd(w.game);
    const std::string& shown = w.console.output;
    const size_t login = shown.find("jim smith");
    ASSERT_NE(login, std::string::npos) << shown;
    const size_t told = shown.find(busy, login);
    ASSERT_NE(told, std::string::npos) << shown;
    const std::string log = w.files.files.count("tverror.log") ? w.files.files["tverror.log"] : "";
    if (for_good) {
      EXPECT_NE(shown.find(reason, told), std::string::npos) << shown;
      EXPECT_EQ(shown.find("LOGO"), std::string::npos);
      EXPECT_EQ(FirstLine(log), "Permission denied error # 70 occured at program counter 0");
      EXPECT_NE(log.find("\r\nLast filename accessed = tvhorses.dta\r\n"), std::string::npos);
      EXPECT_NE(log.find("\r\nCurrent player: Jim Smith                \r\n"), std::string::npos)
          << log;
      EXPECT_FALSE(w.files.files.count("tvplayer.dta"));
    } else {
      EXPECT_NE(shown.find("LOGO", told), std::string::npos);
      EXPECT_NE(shown.find("Thanks for playing", told), std::string::npos);
      EXPECT_EQ(shown.find(reason), std::string::npos);
      EXPECT_EQ(log, "");
      EXPECT_EQ(w.files.files["tvplayer.dta"].substr(2, 9), "Jim Smith");
    }
  }
}

TEST(Trap, AFailureWhileTheTrapRunsStopsAtOnce) {
  {
    // A log that cannot be written (full, a link, a special file) is no
    // failure of the trap: the entry goes to standard error and the visit
    // ends with its closing steps.
    StartWorld w;
    w.files.files.erase("tvconfig.dta");
    w.faults.fault = [](const std::string& op, const std::string&) {
      if (op == "append") Raise(err::kDiskFull);
    };
    w.LocalGame("jim mack", {});
    RunVisitToEnd(w.game);
    EXPECT_EQ(w.console.local_only.find("while handling an error"), std::string::npos);
    EXPECT_EQ(w.game.trap.marks.StepNumber, 150);
  }
  {
    // The caller's line is gone while the message is sent.
    TrapWorld w;
    w.port->carrier = false;
    try {
      FatalError(w.game, err::kFileNotFound);
      ADD_FAILURE() << "returned";
    } catch (const AbortProcess& a) {
      EXPECT_EQ(a.number, err::kCarrierLost);
    }
    EXPECT_FALSE(w.files.files.count("tverror.log"));
  }
}

TEST(Trap, FailuresOutsideTheGamesNumbersAreLoggedToo) {
  struct Case {
    bool out_of_memory;
    std::string line;
  };
  for (const Case& c : {Case{true, "Out of memory error # 7 occured at program counter 0"},
                        Case{false, "Untrapped error # 51 occured at program counter 0"}}) {
    StartWorld w;
    w.faults.fault = [&](const std::string& op, const std::string& path) {
      if (op != "read" || path != "tvhorses.dta") return;
      if (c.out_of_memory) throw std::bad_alloc();
      throw std::runtime_error("library fault");
    };
    w.LocalGame("jim mack", {});
    RunVisitToEnd(w.game);
    EXPECT_EQ(FirstLine(w.files.files["tverror.log"]), c.line);
    EXPECT_EQ(w.game.trap.marks.StepNumber, 150);  // the closing steps ran
  }
}

TEST(Setup, TheFirstSetupRunsWithoutAConfigurationFile) {
  StartWorld w;
  w.files.files.erase("tvconfig.dta");
  w.game.mode = ParseRunMode({"SETUP"});
  RunVisitToEnd(w.game);  // the setup dialog ends when its scripted input does
  EXPECT_NE(FirstLine(w.files.files["tverror.log"]),
            "File not found error # 53 occured at program counter 10");
  EXPECT_NE(w.console.local_only.find("Trotvane Setup"), std::string::npos);
}

}  // namespace
}  // namespace tv
