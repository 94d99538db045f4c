// What the command line asks the program to do, decided once, before
// anything else runs.
#pragma once

#include <string>
#include <vector>

namespace tv {

struct Session;

enum class RunKind {
  kUsage,         // the tail names nothing: the usage text
  kSetup,         // SETUP: the sysop's setup
  kLocal,         // LOCAL: a visit from the local keyboard
  kRaceDay,       // RACEDAY: the due race day without a caller
  kDropFile,      // a drop file's path: a caller sent by the BBS
  kCheck,         // CHECK: every game file checked against its format
  kRepair,        // REPAIR: what CHECK finds mended without guessing
  kPlayers,       // PLAYERS: the players listed, shown and changed
  kStatus,        // STATUS: the game's state at a glance
  kLeague,        // LEAGUE: the league's packets in and out, what is due run
  kLeagueStatus,  // LEAGUE STATUS: the league as this board sees it
  kLeagueKeys,    // LEAGUE KEYGEN: this board's key pair
  kLeagueDrop,    // LEAGUE DROP N: the coordinator drops board N from the league
  kClock,         // CLOCK: this node's date against the game's dates
  kClockConfirm,  // CLOCK CONFIRM: the sysop's word that this node's date is right
};

struct RunMode {
  RunKind kind = RunKind::kUsage;
  std::vector<std::string> args;  // argv[1..]; the switches are read from them
  std::string tail;               // the command tail as typed, leading blanks skipped
  std::string bbsdev_path;        // BBSDEV_DRP: a BBSDEV.DRP read over the tail's drop file

  // A call from the BBS: the local console never falls back to standard
  // input and output.
  bool FromBbs() const { return kind == RunKind::kDropFile; }
  // Outside a game directory the program says so and stops.
  bool NeedsGame() const;
  // Runs in the game directory, under its lock (everything but the usage).
  bool UsesGame() const { return kind != RunKind::kUsage; }
  // The sysop's commands on the game files: plain lines on standard
  // output, no screen (src/upkeep).
  bool IsSysopCommand() const {
    return kind == RunKind::kCheck || kind == RunKind::kRepair || kind == RunKind::kPlayers ||
           kind == RunKind::kStatus || kind == RunKind::kClock || kind == RunKind::kClockConfirm;
  }
  // Runs without a screen, its output plain lines for a log or a pipe.
  bool Unattended() const { return kind == RunKind::kRaceDay || IsSysopCommand() || League(); }
  // The sysop's maintenance runs (SETUP, RACEDAY, the commands): failures
  // show on standard error and in the exit status.
  bool ForSysop() const {
    return kind == RunKind::kSetup || kind == RunKind::kRaceDay || IsSysopCommand() || League();
  }
  // SETUP with its answers from a file (--answers=FILE): a script's run,
  // with no one at the local screen.
  bool Scripted() const;
  // The league's runs (LEAGUE and its words).
  bool League() const {
    return kind == RunKind::kLeague || kind == RunKind::kLeagueStatus ||
           kind == RunKind::kLeagueKeys || kind == RunKind::kLeagueDrop;
  }
  // No caller's visit: standard error is the sysop's (the maintenance runs
  // and the usage).
  bool NoVisit() const { return ForSysop() || kind == RunKind::kUsage; }
};

// The run mode of argv[1..]: a word of the mode table when the whole tail
// is that word (in any letter case), or begins with it for a command that
// takes words of its own (PLAYERS rename ...), else a drop file when the tail's file
// name holds a drop-file key or when the tail is empty and `bbsdev_path`
// (the BBSDEV_DRP variable) names a file, else the usage.
RunMode ParseRunMode(std::vector<std::string> args, const std::string& bbsdev_path = "");

// Runs s.mode to its end: throws EndVisit, or a GameError for the trap.
[[noreturn]] void RunTheMode(Session& s);

// The FILE of a --answers=FILE switch; empty when there is none.
std::string AnswersFileName(const std::vector<std::string>& args);

// The usage text, on the local screen only.
std::string UsageText();

}  // namespace tv
