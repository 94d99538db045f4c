// The sysop's setup on the local console: the game's settings, then (after
// a warning) a fresh contest: the first race day, empty results, bulletins
// without scores and no player file. Ends in the port-configuration dialog.
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/trap.h"
#include "data/game_files.h"
#include "data/game_store.h"
#include "data/player_book.h"
#include "data/race_book.h"
#include "data/race_dates.h"
#include "data/web_files.h"
#include "door/caller_line.h"
#include "door/port.h"
#include "door/setup_answers.h"
#include "platform/console.h"
#include "platform/files.h"
#include "raceday/prepare_race_day.h"
#include "raceday/race_day_work.h"
#include "raceday/raceday.h"
#include "raceday/web_pages.h"

namespace tv {

namespace {

// The bulletins the setup writes, as words: "A, B and C"; every one that
// has a path, the AVATAR one too.
std::string BulletinList(const GameConfig& c) {
  std::vector<std::string> paths;
  for (const std::string* p : {&c.AnsiBulletinPath, &c.AvatarBulletinPath, &c.AsciiBulletinPath})
    if (!p->empty()) paths.push_back(*p);
  if (paths.empty()) return "no bulletins (none has a path)";
  std::string words = paths.front();
  for (size_t i = 1; i < paths.size(); ++i)
    words += (i + 1 == paths.size() ? " and " : ", ") + paths[i];
  return words;
}

// The drawing's stages and the next race day, in the console's plain grey.
constexpr int kLocalGrey = 7;

std::string Ask(CallerLine& line, SetupAnswers& answers, const char* name,
                const std::string& prompt, const std::string& current) {
  return AskSetupItem(line, answers, name, prompt, current);
}

// What a path answer may be refused for that the sysop can put right: a
// malformed name, a directory where a file belongs, a missing directory.
bool CanBeAnsweredAgain(int number) {
  return number == err::kBadFileName || number == err::kPathWithoutFilename ||
         number == err::kPathNotFound;
}

// The answer must name a file in a directory that exists; a file that does
// not exist yet is fine. A refused answer is named on the local screen, and
// the question is asked again (an answers file ends the setup instead).
bool PathAccepted(CallerLine& line, GameStore& store, SetupAnswers& answers, const char* name,
                  Phase question, const std::string& path, const std::string& value) {
  if (path.empty()) return true;
  PhaseScope asking(store.trap.marks, question);
  int refused = 0;
  store.WithFile(path, [&] {
    refused = 0;
    try {
      store.files.Probe(path);
    } catch (const GameError& e) {
      if (e.number() == err::kFileNotFound) return;
      if (!CanBeAnsweredAgain(e.number())) throw;
      refused = e.number();
    }
  });
  if (refused == 0) return true;
  answers.Refused(name, value, refused);
  SayLocally(line, "\r\n" + ErrorText(refused) + ", please retry.\r\n\r\n", kLocalWhite);
  return false;
}

void AskPath(CallerLine& line, GameStore& store, SetupAnswers& answers, const char* name,
             Phase question, const std::string& prompt, std::string& setting) {
  for (;;) {
    const std::string value = Ask(line, answers, name, prompt, setting);
    if (PathAccepted(line, store, answers, name, question, value, value)) {
      setting = value;
      return;
    }
  }
}

void AskPortConfigDir(CallerLine& line, GameStore& store, SetupAnswers& answers) {
  for (;;) {
    std::string dir = Ask(line, answers, "doorctrl_dir",
                          "Enter the full path (PATH ONLY) to your DOORCTRL.INI file.\r\n"
                          "(for example /bbs/doors/trotvane/; empty: the game directory)",
                          store.Config.PortConfigDir);
    const std::string answer = dir;
    // Empty stays empty: the game directory (a "/" alone would be the root).
    if (!dir.empty() && dir.back() != '/') dir += '/';
    if (PathAccepted(line, store, answers, "doorctrl_dir", Phase::kPortConfigPath,
                     dir + "doorctrl.ini", answer)) {
      store.Config.PortConfigDir = dir;
      return;
    }
  }
}

void AskDays(CallerLine& line, GameStore& store, SetupAnswers& answers) {
  for (;;) {
    const std::string answer =
        Ask(line, answers, "days_between_races",
            "Enter the number of days between races. (1,2 or 3)", store.Config.DaysBetweenRaces);
    if (answer.size() == 1 && answer[0] >= '1' && answer[0] <= '3') {
      store.Config.DaysBetweenRaces = answer;
      return;
    }
    answers.Refused("days_between_races", answer, err::kIllegalFunctionCall);
  }
}

// Where the web pages go: a directory that exists, or "-" for none (an
// empty answer keeps the current one). tvweb.ini is written only when the
// answer changes it, so a setup that leaves it alone adds no file.
void AskWebDir(CallerLine& line, GameStore& store, SetupAnswers& answers) {
  const WebSettings before = LoadWebSettings(store);
  for (;;) {
    std::string dir = Ask(line, answers, "web_dir",
                          "Enter the directory for the web pages.\r\n"
                          "(for example /var/www/html/trotvane; - for no web pages)",
                          before.Dir);
    const std::string answer = dir;
    if (dir == "-") dir.clear();
    const std::string page =
        dir.empty() || dir.back() == '/' ? dir + "index.html" : dir + "/index.html";
    if (dir.empty() ||
        PathAccepted(line, store, answers, "web_dir", Phase::kWebDirPath, page, answer)) {
      if (dir != before.Dir) SaveWebSettings(store, WebSettings{dir});
      return;
    }
  }
}

bool ConfirmInitialisation(CallerLine& line, GameStore& store, SetupAnswers& answers) {
  answers.Say(line, "\r\n", kLocalWhite);
  answers.Say(line, "WARNING! The next step will initialize all races and clear\r\n", kLocalWhite);
  answers.Say(line, "all current player information and bets for this month!\r\n", kLocalWhite);
  answers.Say(line, "\r\n", kLocalGreen);
  answers.Say(line, "If this is the first time you've run the 'SETUP' option, \r\n", kLocalGreen);
  answers.Say(line, "then you MUST continue with the following initialization. \r\n", kLocalGreen);
  answers.Say(line, "Do you wish to continue? (y/N) \r\n", kLocalGreen);
  for (;;) {
    const std::string KeyIn = answers.Key(line, "new_contest");
    EnterPhase(store.trap.marks, Phase::kSetup);
    if (KeyIn == "Y") return true;
    if (KeyIn == "N" || KeyIn == "\r") return false;
  }
}

void RemoveIfPresent(GameStore& store, const std::string& path) {
  store.WithFile(path, [&] {
    if (store.files.Exists(path)) store.files.Remove(path);
  });
}

void InitialiseGame(CallerLine& line, GameStore& store, RaceBook& book, PlayerBook& players) {
  SayLocally(line, "\r\n", kLocalYellow);
  SayLocally(line, "Setting up for next race day. Please wait...\r\n", kLocalYellow);
  CountHorses(store, book);
  if (book.HorseCount < 15) Raise(err::kNotEnoughHorses);
  LoadHorsesAndJockeys(store, book);
  book.RaceDay.LeaderName =
      TrimRight(store.Config.SysopFirstName) + " " + TrimRight(store.Config.SysopLastName);
  book.RaceDay.LeaderPurseText = "$ 5000";

  ExclusiveGameLock lock(store, "tvsetup.dta");
  PrepareRaceDay(store, book, [&](std::string_view stage) {
    line.console().WriteColored(std::string(stage) + "\r\n", kLocalGrey, 0);
  });
  for (int r = 1; r <= RaceCountConst; ++r) WriteRaceResult(store, r, {});
  SayLocally(line, "Initializing " + BulletinList(store.Config) + "\r\n", kLocalYellow);
  players.PlayerCount = 0;
  players.Standings.clear();
  players.StandingsDue = StandingsSource::kTable;
  players.ActiveCount = 0;
  WriteBulletins(store, book, players);
  // The fresh contest on the web pages too: no players, no race run, and
  // the old month's purse race forgotten.
  ForgetWebMonth(store);
  WriteWebPages(store, book, book.RaceDay, {}, {}, book.RaceDay.LeaderName,
                book.RaceDay.LeaderPurseText, "");
  RemoveIfPresent(store, kPlayerFile);
  SaveRaceDates(store, AfterNewContest(LoadRaceDates(store), store.clock.DateText()));
  // A race day journal left from the old contest must not be taken up.
  RemoveIfPresent(store, "tvrace.jnl");
}

}  // namespace

std::string AskSetupItem(CallerLine& line, SetupAnswers& answers, const char* name,
                         const std::string& prompt, const std::string& current) {
  answers.Say(line, prompt + "\r\n", kLocalGreen);
  answers.Say(line, "Default = [", kLocalGreen);
  answers.Say(line, current, kLocalWhite);
  answers.Say(line, "] -> ", kLocalGreen);
  answers.Say(line, "", kLocalYellow);
  const std::string answer = answers.Item(line, name);
  return answer.empty() ? current : answer;
}

void SysopSetup(CallerLine& line, GameStore& store, RaceBook& book, PlayerBook& players,
                SetupAnswers& answers, const MoreSetupQuestions* more) {
  EnterPhase(store.trap.marks, Phase::kSetup);
  line.console().Clear();
  answers.Say(line, "Trotvane Setup\r\n\r\n", kLocalYellow);
  GameConfig& c = store.Config;
  c.BBSName = Ask(line, answers, "bbs_name", "Enter the name of your BBS.", c.BBSName);
  c.SysopFirstName =
      Ask(line, answers, "sysop_first_name", "Enter the sysop's first name.", c.SysopFirstName);
  c.SysopLastName =
      Ask(line, answers, "sysop_last_name", "Enter the sysop's last name.", c.SysopLastName);
  // The questions are the game's own; a line under each shows a Linux path.
  AskPath(line, store, answers, "ansi_bulletin", Phase::kAnsiBulletinPath,
          "Enter the full path & file name for ANSI high scores.\r\n"
          "(for example /bbs/text/tvtop15.ans; empty: no such bulletin)",
          c.AnsiBulletinPath);
  AskPath(line, store, answers, "avatar_bulletin", Phase::kAvatarBulletinPath,
          "Enter the full path & file name for AVATAR high scores.\r\n"
          "(for example /bbs/text/tvtop15.avt; empty: no such bulletin)",
          c.AvatarBulletinPath);
  AskPath(line, store, answers, "ascii_bulletin", Phase::kAsciiBulletinPath,
          "Enter the full path & file name for ASCII high scores.\r\n"
          "(for example /bbs/text/tvtop15.asc; empty: no such bulletin)",
          c.AsciiBulletinPath);
  AskPortConfigDir(line, store, answers);
  AskDays(line, store, answers);
  if (more != nullptr) more->ask(line, store, answers);
  AskWebDir(line, store, answers);
  SaveConfig(store);
  if (more != nullptr) more->save(line, store);

  book.TodayMMDD = store.clock.TodayMMDD();
  if (ConfirmInitialisation(line, store, answers)) {
    InitialiseGame(line, store, book, players);
  } else {
    bool have_setup = false;
    store.WithFile("tvsetup.dta", [&] { have_setup = store.files.Exists("tvsetup.dta"); });
    if (have_setup) LoadRaceDaySetup(store, book);  // the race day stays as it was
  }
  if (book.RaceDay.NextRaceDay > 0) {
    SayLocally(line, "\r\n", kLocalWhite);
    line.console().WriteColored(
        "Next race day: " + NextRaceDayWords(book.RaceDay.NextRaceDay) + "\r\n", kLocalGrey, 0);
  }
  CreateDoorCtrl(line, store, answers);
}

void SysopSetup(CallerLine& line, GameStore& store, RaceBook& book, PlayerBook& players) {
  ConsoleAnswers console;
  SysopSetup(line, store, book, players, console);
}

}  // namespace tv
