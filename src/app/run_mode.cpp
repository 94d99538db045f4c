// The run modes in one table: a new command is one row here (and its name
// in RunKind).
#include "app/run_mode.h"

#include <algorithm>
#include <stdexcept>

#include "app/session.h"
#include "app/startup.h"
#include "app/startup_steps.h"
#include "app/sysop_tools.h"
#include "base/errors.h"
#include "base/text.h"
#include "door/dropfiles.h"

namespace tv {

namespace {

struct ModeRow {
  RunKind kind;
  const char* word;   // the whole tail that chooses it; nullptr: no word
  bool needs_game;    // false: runs where there is no game yet
  const char* usage;  // its lines in the usage text, or nullptr
  void (*run)(Session&);
  bool takes_words = false;  // the word may lead the tail (its own words follow)
};

[[noreturn]] void ShowUsage(Session& s) {
  s.line.console().Clear();
  s.line.console().Write(UsageText());
  throw EndVisit{};
}

constexpr ModeRow kModes[] = {
    {RunKind::kUsage, nullptr, false, nullptr, ShowUsage},
    // The sysop's first setup is what makes the game directory.
    {RunKind::kSetup, "SETUP", false,
     "    or: TROTVANE SETUP --answers=FILE   (the setup's answers from FILE)\r\n", RunCallerVisit},
    // The setup with the league's questions (docs/league.md).
    {RunKind::kSetup, "SETUP LEAGUE", false, nullptr, RunCallerVisit},
    {RunKind::kLocal, "LOCAL", true, nullptr, RunCallerVisit},
    {RunKind::kRaceDay, "RACEDAY", true,
     "    or: TROTVANE RACEDAY   (runs a race day that is due, without a caller)\r\n",
     RunRaceDayEvent},
    {RunKind::kCheck, "CHECK", true,
     "    or: TROTVANE CHECK     (checks every game file; --json)\r\n", RunCheckCommand},
    {RunKind::kRepair, "REPAIR", true,
     "    or: TROTVANE REPAIR    (mends what CHECK finds; --backup DIR, --drop N)\r\n",
     RunRepairCommand},
    {RunKind::kPlayers, "PLAYERS", true,
     "    or: TROTVANE PLAYERS   (list, find, show, rename, delete, purse; --json)\r\n",
     RunPlayersCommand, true},
    {RunKind::kStatus, "STATUS", true,
     "    or: TROTVANE STATUS    (the next race day, the bets, the players; --json)\r\n",
     RunStatusCommand},
    // The league's commands are for boards in a league (docs/league.md):
    // the usage text stays that of a board on its own.
    {RunKind::kLeague, "LEAGUE", true, nullptr, RunLeagueEvent},
    {RunKind::kLeagueStatus, "LEAGUE STATUS", true, nullptr, RunLeagueStatus},
    {RunKind::kLeagueKeys, "LEAGUE KEYGEN", true, nullptr, RunLeagueKeys},
    {RunKind::kLeagueDrop, "LEAGUE DROP", true, nullptr, RunLeagueDrop, true},
    // A clock the game's dates refuse (docs/errors.md): seen, and confirmed.
    {RunKind::kClock, "CLOCK", true, nullptr, RunClockCommand},
    {RunKind::kClockConfirm, "CLOCK CONFIRM", true, nullptr, RunClockConfirm},
    {RunKind::kDropFile, nullptr, true, nullptr, RunCallerVisit},
};

// The tail starts with the row's word, and its own words follow.
bool LeadsTail(const std::string& upper, const char* word) {
  return upper.rfind(std::string(word) + " ", 0) == 0;
}

const ModeRow& RowOf(RunKind kind) {
  const auto* row = std::find_if(std::begin(kModes), std::end(kModes),
                                 [&](const ModeRow& r) { return r.kind == kind; });
  if (row == std::end(kModes)) throw std::logic_error("a run mode without its row");
  return *row;
}

}  // namespace

bool RunMode::NeedsGame() const { return RowOf(kind).needs_game; }

bool RunMode::Scripted() const { return kind == RunKind::kSetup && !AnswersFileName(args).empty(); }

std::string AnswersFileName(const std::vector<std::string>& args) {
  std::string file;
  for (const std::string& a : args)
    if (a.rfind("--answers=", 0) == 0) file = a.substr(10);
  return file;
}

RunMode ParseRunMode(std::vector<std::string> args, const std::string& bbsdev_path) {
  RunMode mode;
  mode.args = std::move(args);
  mode.tail = SkipLeadingBlanks(CommandTail(mode.args));
  const std::string upper = Upper(mode.tail);
  for (const ModeRow& r : kModes)
    if (r.word != nullptr && (upper == r.word || (r.takes_words && LeadsTail(upper, r.word))))
      mode.kind = r.kind;
  if (mode.kind == RunKind::kUsage && NamesDropFile(mode.tail)) mode.kind = RunKind::kDropFile;
  const bool bare = TrimBlanks(mode.tail).empty();
  if (!bbsdev_path.empty() && (mode.kind == RunKind::kDropFile || bare)) {
    mode.kind = RunKind::kDropFile;
    mode.bbsdev_path = bbsdev_path;
  }
  return mode;
}

void RunTheMode(Session& s) {
  RowOf(s.mode.kind).run(s);
  // Every runner ends the visit itself.
  throw EndVisit{};
}

std::string UsageText() {
  std::string text =
      "\r\n"
      "Syntax: TROTVANE LOCAL\r\n"
      "    or: TROTVANE SETUP\r\n"
      "    or: TROTVANE /path/to/dropfile.nam\r\n"
      "\r\n"
      "   where dropfile.nam = CALLINFO.BBS, DOOR.SYS, DOOR32.SYS, DORINFOx.DEF,\r\n"
      "                        DROPFILE.xxx, LASTUSxx.DAT, PCBOARD.SYS\r\n"
      "                        or RBSINFOx.DEF  (x, xx & xxx = node number)\r\n"
      "\r\n";
  for (const ModeRow& r : kModes)
    if (r.usage != nullptr) text += r.usage;
  text +=
      "\r\n"
      "   switches after the drop file:\r\n"
      "      --utf8          the caller's screens in UTF-8 instead of CP437\r\n"
      "      --cp437         raw CP437 on the local console, whatever the locale\r\n"
      "      --idle=MINUTES  end the visit after MINUTES without a key (10; 0: never)\r\n"
      "\r\n";
  return text;
}

}  // namespace tv
