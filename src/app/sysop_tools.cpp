/*
 * Turns a sysop's command line into one finished run with an exit status. Each command parses its
 * words, refuses a switch none of them takes, checks what arguments it needs, enters the sysop
 * phase and only then works on the store. Success and refusal leave the same way: a ToolResult
 * goes to Finish, which throws EndVisit, so no code after that call runs.
 */
#include "app/sysop_tools.h"

#include <charconv>
#include <string>
#include <vector>

#include "app/session.h"
#include "base/errors.h"
#include "platform/descriptors.h"
#include "upkeep/game_check.h"
#include "upkeep/game_status.h"
#include "upkeep/player_tools.h"
#include "upkeep/repair.h"

namespace tv {

namespace {

// The words after the command's own, and its switches.
struct ToolArgs {
  // For PLAYERS, words[0] is the action and the names or values follow it.
  std::vector<std::string> words;
  bool json = false;
  std::string backup_dir;
  std::vector<std::string> drops;
  std::string unknown;  // the first switch no command takes
};

// Nobody watches a screen: the lines go to standard output, a failure to
// standard error (the error trap's report for the sysop).
ToolArgs StartCommand(Session& s) {
  s.line.StopLocalDisplay();
  ToolArgs a;
  const std::vector<std::string>& args = s.mode.args;
  // args[0] is the command itself, so the scan starts at 1.
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& w = args[i];
    const auto value = [&](const std::string& name, std::string& into) {
      // The two-argument form takes the next argument as it stands and moves i past it, so
      // --backup --json makes --json the directory. A name that comes last has no value, fails
      // both forms and ends as an unknown switch.
      if (w == name && i + 1 < args.size()) {
        into = args[++i];
        return true;
      }
      if (w.rfind(name + "=", 0) == 0) {
        into = w.substr(name.size() + 1);
        return true;
      }
      return false;
    };
    std::string drop;
    if (w == "--json") {
      a.json = true;
    } else if (value("--backup", a.backup_dir)) {
    } else if (value("--drop", drop)) {
      a.drops.push_back(drop);
    } else if (w.rfind("--", 0) == 0 && a.unknown.empty()) {
      // Only the first unknown switch is kept. A later one falls into words, which are not read
      // then, because RefuseUnknown ends the run first.
      a.unknown = w;
    } else {
      a.words.push_back(w);
    }
  }
  return a;
}

// The status goes into the session before the throw, since EndVisit carries no data.
[[noreturn]] void Finish(Session& s, const ToolResult& r) {
  s.console.Write(r.out);
  if (!r.error.empty()) WriteStandardError(r.error);
  s.ExitStatus = r.status;
  throw EndVisit{};
}

[[noreturn]] void Refuse(Session& s, const std::string& why) {
  ToolResult r;
  r.Refuse(why);
  Finish(s, r);
}

void RefuseUnknown(Session& s, const ToolArgs& a, const char* command) {
  if (!a.unknown.empty())
    Refuse(s, std::string(command) + " takes no " + a.unknown + " (docs/tools.md)");
}

constexpr const char* kPlayersUsage =
    "PLAYERS list | find TEXT | show NAME | rename NAME NEW-NAME | delete NAME | "
    "purse NAME DOLLARS  (--json for list, find, show)";

// The PLAYERS word and the number of names it takes.
struct PlayersWord {
  const char* word;
  size_t names;
};
constexpr PlayersWord kPlayersWords[] = {{"list", 0},   {"find", 1},   {"show", 1},
                                         {"rename", 2}, {"delete", 1}, {"purse", 2}};

// Relies on RunPlayersCommand having matched the word and counted the names, so w[1] and w[2]
// exist where they are used and the last return can only mean purse. A new entry in kPlayersWords
// needs its own line above that return.
ToolResult RunPlayersWord(Session& s, const std::string& word, const ToolArgs& a) {
  GameStore& store = s.store;
  const auto& w = a.words;
  if (word == "list") return ListPlayers(store, a.json);
  if (word == "find") return FindPlayers(store, w[1], a.json);
  if (word == "show") return ShowPlayer(store, w[1], a.json);
  if (word == "rename") return RenamePlayer(store, w[1], w[2]);
  if (word == "delete") return DeletePlayer(store, w[1]);
  return SetPurse(store, w[1], w[2]);
}

}  // namespace

void RunCheckCommand(Session& s) {
  const ToolArgs a = StartCommand(s);
  RefuseUnknown(s, a, "CHECK");
  EnterPhase(s.trap.marks, Phase::kSysopCommand);
  Finish(s, CheckReport(ReadAndCheckGame(s.store), a.json));
}

void RunStatusCommand(Session& s) {
  const ToolArgs a = StartCommand(s);
  RefuseUnknown(s, a, "STATUS");
  EnterPhase(s.trap.marks, Phase::kSysopCommand);
  const GameSnapshot game = ReadAndCheckGame(s.store);
  Finish(s, StatusReport(game, s.store.clock.TodayMMDD(), a.json));
}

void RunPlayersCommand(Session& s) {
  const ToolArgs a = StartCommand(s);
  RefuseUnknown(s, a, "PLAYERS");
  const std::string word = a.words.empty() ? "list" : a.words[0];
  for (const PlayersWord& p : kPlayersWords) {
    if (word != p.word) continue;
    // The action counts as a word too: rename with 2 names needs 3 words. The second test lets a
    // bare PLAYERS through as list, where words is empty.
    if (a.words.size() != p.names + 1 && !(a.words.empty() && p.names == 0))
      Refuse(s, std::string("PLAYERS ") + p.word + " takes " + std::to_string(p.names) +
                    " names or values; " + kPlayersUsage);
    EnterPhase(s.trap.marks, Phase::kSysopCommand);
    Finish(s, RunPlayersWord(s, word, a));
  }
  Refuse(s, std::string("no PLAYERS ") + word + "; " + kPlayersUsage);
}

void RunRepairCommand(Session& s) {
  const ToolArgs a = StartCommand(s);
  RefuseUnknown(s, a, "REPAIR");
  if (!a.words.empty()) Refuse(s, "REPAIR takes only --backup DIR and --drop N");
  RepairRequest request;
  request.backup_dir = a.backup_dir;
  // The size test keeps a lone "/", while "/bak//" becomes "/bak".
  while (request.backup_dir.size() > 1 && request.backup_dir.back() == '/')
    request.backup_dir.pop_back();
  for (const std::string& d : a.drops) {
    int n = 0;
    const auto [end, ec] = std::from_chars(d.data(), d.data() + d.size(), n);
    // The whole text must be a number: "3x" stops early, an empty text or one too big for int sets
    // ec, and 0 is below the first record. The numbers are all checked before RepairGame starts.
    if (ec != std::errc{} || end != d.data() + d.size() || n < 1)
      Refuse(s, "--drop takes a record number (from 1): " + d);
    request.drop.push_back(n);
  }
  EnterPhase(s.trap.marks, Phase::kSysopCommand);
  Finish(s, RepairGame(s.store, request));
}

}  // namespace tv
