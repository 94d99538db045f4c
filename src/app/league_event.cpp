// The league's run modes: LEAGUE (for the BBS's nightly event or cron),
// LEAGUE STATUS, LEAGUE KEYGEN and LEAGUE DROP. Each prints plain lines for
// the sysop.
#include <charconv>

#include "app/error_trap.h"
#include "app/session.h"
#include "app/startup_steps.h"
#include "base/errors.h"
#include "base/text.h"
#include "data/game_files.h"
#include "league/league_file.h"
#include "league/league_run.h"
#include "platform/descriptors.h"
#include "raceday/prepare_race_day.h"
#include "raceday/raceday.h"
#include "upkeep/tool_result.h"

namespace tv {

void RunLeagueEvent(Session& s) {
  // A board dropped from its league races on its own: the nightly LEAGUE
  // line its sysop has in cron runs its race days as RACEDAY would.
  if (LeftLeague(s.store)) {
    s.line.StopLocalDisplay();
    s.console.Write("This board has left its league: its race days are its own.\r\n");
    RunRaceDayEvent(s);
  }
  PrepareUnwatchedRun(s);
  const LeagueRunReport r = RunLeague(s.call, s.store, s.book, s.players);
  for (const std::string& line : r.lines) s.console.Write(line + "\r\n");
  s.console.Write("League run: " + std::to_string(r.applied) + " applied, " +
                  std::to_string(r.duplicates) + " duplicates dropped, " +
                  std::to_string(r.refused) + " refused, " + std::to_string(r.held) + " held, " +
                  std::to_string(r.sent) + " sent, " + std::to_string(r.racedays) +
                  " race days run.\r\n");
  // Cron mails the sysop on a non-zero status.
  if (r.new_fault) s.ExitStatus = kExitLeagueFault;
  throw EndVisit{};
}

void RunLeagueStatus(Session& s) {
  s.line.StopLocalDisplay();
  if (LeftLeague(s.store)) {
    s.console.Write(std::string("This board has left its league (") + kLeftLeagueFile +
                    "): its race days are its own.\r\n");
    throw EndVisit{};
  }
  std::string text = LeagueStatusText(s.store);
  std::string out;
  for (const char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  s.console.Write(out);
  throw EndVisit{};
}

void RunLeagueKeys(Session& s) {
  s.line.StopLocalDisplay();
  bool made = false;
  const std::string key = MakeLeagueKeys(s.store, made);
  s.console.Write(
      std::string(made ? "New key pair made; the secret half is in "
                       : "This board has its key already, in ") +
      kLeagueKeyFile +
      ".\r\nIts public key, for the league file's entry of this board:\r\nkey = " + key + "\r\n");
  throw EndVisit{};
}

void RunLeagueDrop(Session& s) {
  s.line.StopLocalDisplay();
  const std::string word = TrimBlanks(s.mode.tail.substr(std::string("LEAGUE DROP").size()));
  int board = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), board);
  std::string why = "LEAGUE DROP takes a board's number";
  if (ec == std::errc() && end == word.data() + word.size()) why = DropLeagueBoard(s.store, board);
  if (!why.empty()) {
    WriteStandardError("Trotvane: " + why + "\n");
    s.ExitStatus = kExitRefused;
    throw EndVisit{};
  }
  s.console.Write("Board " + word +
                  " is dropped from the league: the next LEAGUE run tells the boards.\r\n");
  throw EndVisit{};
}

}  // namespace tv
