// The sysop's setup on the local console: the game's settings, then (after
// a warning) a fresh contest: the first race day, empty results, bulletins
// without scores and no player file. Ends in the port-configuration dialog.
#include <string>

#include "control/caller_io.h"
#include "control/error_trap.h"
#include "base/errors.h"
#include "control/game.h"
#include "data/game_files.h"
#include "door/port.h"
#include "platform/console.h"
#include "platform/files.h"
#include "raceday/race_day_work.h"
#include "raceday/raceday.h"

namespace tv {

namespace {

constexpr int kGreen = 10, kYellow = 14, kWhite = 15;
constexpr size_t kAnswerLength = 255;
// Marks the rest of the setup, so that no later failure is taken for one of
// the path questions.
constexpr int16_t kSetupStep = 5000;

void Say(Game& g, const std::string& text, int colour) { g.console.WriteColored(text, colour, 0); }

// One input item: leading blanks skipped; a quoted answer up to its closing
// quote, any other up to the first comma, trailing blanks dropped.
std::string InputItem(const std::string& line) {
  size_t pos = line.find_first_not_of(' ');
  if (pos == std::string::npos) return {};
  if (line[pos] == '"') {
    const size_t close = line.find('"', pos + 1);
    return line.substr(pos + 1, close == std::string::npos ? std::string::npos : close - pos - 1);
  }
  std::string item = line.substr(pos, line.find(',', pos) - pos);
  const size_t end = item.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : item.substr(0, end + 1);
}

// Shows the question with its default and reads the answer; empty keeps it.
std::string Ask(Game& g, const std::string& prompt, const std::string& current) {
  Say(g, prompt + "\r\n", kGreen);
  Say(g, "Default = [", kGreen);
  Say(g, current, kWhite);
  Say(g, "] -> ", kGreen);
  Say(g, "", kYellow);
  const std::string answer = InputItem(g.console.ReadLine(kAnswerLength));
  return answer.empty() ? current : answer;
}

// The answer must name a file in a directory that exists; a file that does
// not exist yet is fine. The trap prints what is wrong with it.
bool PathAccepted(Game& g, int16_t step, const std::string& path) {
  if (path.empty()) return true;
  g.StepNumber = step;
  OpenFileStep(g, path);
  const TrapOutcome outcome = Trapped(g, [&] { g.files.Probe(path); });
  g.StepNumber = kSetupStep;
  return outcome != TrapOutcome::kContinueAt;
}

void AskPath(Game& g, int16_t step, const std::string& prompt, std::string& setting) {
  for (;;) {
    const std::string value = Ask(g, prompt, setting);
    if (PathAccepted(g, step, value)) {
      setting = value;
      return;
    }
  }
}

void AskPortConfigDir(Game& g) {
  for (;;) {
    std::string dir = Ask(g, "Enter the full path (PATH ONLY) to your DOORCTRL.INI file.",
                          g.Config.PortConfigDir);
    // Empty stays empty: the game directory (a "/" alone would be the root).
    if (!dir.empty() && dir.back() != '/') dir += '/';
    if (PathAccepted(g, 4960, dir + "doorctrl.ini")) {
      g.Config.PortConfigDir = dir;
      return;
    }
  }
}

void AskDays(Game& g) {
  for (;;) {
    const std::string answer = Ask(g, "Enter the number of days between races. (1,2 or 3)",
                                   g.Config.DaysBetweenRaces);
    if (answer.size() == 1 && answer[0] >= '1' && answer[0] <= '3') {
      g.Config.DaysBetweenRaces = answer;
      return;
    }
  }
}

int TodayFromClock(Game& g) {
  const std::string date = g.clock.DateText();  // MM-DD-YYYY
  return std::stoi(date.substr(0, 2)) * 100 + std::stoi(date.substr(3, 2));
}

bool ConfirmInitialisation(Game& g) {
  Say(g, "\r\n", kWhite);
  Say(g, "WARNING! The next step will initialize all races and clear\r\n", kWhite);
  Say(g, "all current player information and bets for this month!\r\n", kWhite);
  Say(g, "\r\n", kGreen);
  Say(g, "If this is the first time you've run the 'SETUP' option, \r\n", kGreen);
  Say(g, "then you MUST continue with the following initialization. \r\n", kGreen);
  Say(g, "Do you wish to continue? (y/N) \r\n", kGreen);
  for (;;) {
    GetLocalKey(g);
    g.StepNumber = kSetupStep;
    if (g.KeyIn == "Y") return true;
    if (g.KeyIn == "N" || g.KeyIn == "\r") return false;
  }
}

void RemoveIfPresent(Game& g, const std::string& path) {
  OpenFileStep(g, path);
  Trapped(g, [&] {
    if (g.files.Exists(path)) g.files.Remove(path);
  });
}

void InitialiseGame(Game& g) {
  Say(g, "\r\n", kYellow);
  Say(g, "Setting up for next race day. Please wait...\r\n", kYellow);
  CountHorses(g);
  if (g.HorseCount < 15) Raise(err::kNotEnoughHorses);
  LoadHorsesAndJockeys(g);
  g.RaceDay.LeaderName = TrimRight(g.Config.SysopFirstName) + " " + TrimRight(g.Config.SysopLastName);
  g.RaceDay.LeaderPurseText = "$ 5000";

  ExclusiveGameLock lock(g, "tvsetup.dta");
  PrepareRaceDay(g);
  for (int r = 1; r <= RaceCountConst; ++r) WriteRaceResult(g, r, {});
  Say(g, "Initializing " + g.Config.AnsiBulletinPath + " and " + g.Config.AsciiBulletinPath + "\r\n",
      kYellow);
  g.PlayerCount = 0;
  g.Standings.clear();
  g.ActiveCount = 0;
  WriteBulletins(g);
  RemoveIfPresent(g, "tvplayer.dta");
  // A race day journal left from the old contest must not be taken up.
  RemoveIfPresent(g, "tvrace.jnl");
}

}  // namespace

void SysopSetup(Game& g) {
  g.StepNumber = kSetupStep;
  g.console.Clear();
  Say(g, "Trotvane Setup\r\n\r\n", kYellow);
  GameConfig& c = g.Config;
  c.BBSName = Ask(g, "Enter the name of your BBS.", c.BBSName);
  c.SysopFirstName = Ask(g, "Enter the sysop's first name.", c.SysopFirstName);
  c.SysopLastName = Ask(g, "Enter the sysop's last name.", c.SysopLastName);
  AskPath(g, 4900, "Enter the full path & file name for ANSI high scores.", c.AnsiBulletinPath);
  AskPath(g, 4910, "Enter the full path & file name for AVATAR high scores.", c.AvatarBulletinPath);
  AskPath(g, 4950, "Enter the full path & file name for ASCII high scores.", c.AsciiBulletinPath);
  AskPortConfigDir(g);
  AskDays(g);
  SaveConfig(g);

  g.TodayMMDD = TodayFromClock(g);
  if (ConfirmInitialisation(g)) {
    InitialiseGame(g);
  } else {
    bool have_setup = false;
    OpenFileStep(g, "tvsetup.dta");
    Trapped(g, [&] { have_setup = g.files.Exists("tvsetup.dta"); });
    if (have_setup) LoadRaceDaySetup(g);  // the race day stays as it was
  }
  if (g.RaceDay.NextRaceDay > 0) {
    Say(g, "\r\n", kWhite);
    NextRaceDayText(g);  // on the local screen in a setup run
  }
  CreateDoorCtrl(g);
}

}  // namespace tv
