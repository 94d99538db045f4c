// Start-up: everything from the command line to the first drawing of the
// main menu, one numbered step after another, and main's body around it.
#include "control/startup.h"

#include <algorithm>
#include <new>
#include <numeric>
#include <stdexcept>

#include "control/caller_io.h"
#include "control/error_trap.h"
#include "base/errors.h"
#include "control/game.h"
#include "control/main_menu.h"
#include "data/game_files.h"
#include "door/dropfiles.h"
#include "door/port.h"
#include "door/terminal.h"
#include "platform/descriptors.h"
#include "platform/linux_console.h"
#include "platform/signals.h"
#include "base/money_date.h"
#include "raceday/raceday.h"

namespace tv {

namespace {

constexpr int kMinimumHorses = 15;  // three races of five
constexpr int kStakeBelow = 50;
constexpr int kStake = 500;
// A failure that is not one of the game's own numbers (a library fault):
// logged as untrapped.
constexpr int kInternalError = 51;

std::string UpperCase(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string SkipLeadingBlanks(const std::string& s) {
  const auto first = s.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : s.substr(first);
}

// The keys, looked for in the file name, that make the tail a drop-file
// path (the readers decide which one runs; this only tells a game run from
// the usage text).
bool NamesDropFile(const std::string& upper_tail) {
  static const char* const kKeys[] = {"PCBOARD.SYS", "DOOR.SYS", "DOOR32.SYS", ".DEF",
                                      ".BBS",        ".DAT",     "DROPFILE"};
  const size_t slash = upper_tail.find_last_of('/');
  const std::string name = slash == std::string::npos ? upper_tail : upper_tail.substr(slash + 1);
  return std::any_of(std::begin(kKeys), std::end(kKeys),
                     [&](const char* key) { return name.find(key) != std::string::npos; });
}

bool IsUsageTail(const std::string& upper_tail) {
  return upper_tail != "SETUP" && upper_tail != "LOCAL" && !NamesDropFile(upper_tail);
}

std::string UpperTail(const std::vector<std::string>& args) {
  return UpperCase(SkipLeadingBlanks(CommandTail(args)));
}

[[noreturn]] void ShowUsage(Game& g) {
  g.console.Clear();
  g.console.Write(
      "\r\n"
      "Syntax: TROTVANE LOCAL\r\n"
      "    or: TROTVANE SETUP\r\n"
      "    or: TROTVANE pathname\\dropfile.nam\r\n"
      "\r\n"
      "   where dropfile.nam = CALLINFO.BBS, DOOR.SYS, DORINFOx.DEF,\r\n"
      "                        DROPFILE.xxx, LASTUSxx.DAT, PCBOARD.SYS\r\n"
      "                        or RBSINFOx.DEF  (x, xx & xxx = node number)\r\n"
      "\r\n");
  throw EndVisit{};
}

// Step 0: the clock's minute, the lane colours and the horse count.
void PrepareBasics(Game& g) {
  g.StepNumber = 0;
  g.MinuteMarker = g.clock.TimeText().substr(3, 2);
  g.GateColour = {0, 4, 2, 6, 1, 5};
  CountHorses(g);
}

// Every run on the same date starts the generator from the same seed.
void SeedGenerator(Game& g) {
  const int32_t day = DayNumber(g.clock.DateText());
  g.SeedIndex = 1 + day % 15;
  g.Rng.Seed(static_cast<uint32_t>(day));
}

bool ConfigMissing(Game& g) {
  bool missing = false;
  OpenFileStep(g, "tvconfig.dta");
  Trapped(g, [&] {
    LockGuard lock(g.files, LockMode::kShared);
    missing = !g.files.Exists("tvconfig.dta");
  });
  return missing;
}

// Steps 10 and 15. The sysop's very first SETUP finds no configuration yet:
// it starts from the defaults and writes the file itself.
void LoadConfiguration(Game& g) {
  g.StepNumber = 10;
  if (!(UpperTail(g.Args) == "SETUP" && ConfigMissing(g))) LoadConfig(g);
  g.StepNumber = 15;
}

// Step 20: who the caller is.
void IdentifyCaller(Game& g) {
  g.StepNumber = 20;
  g.CommandTailAsTyped = SkipLeadingBlanks(CommandTail(g.Args));
  g.CommandTail = UpperCase(g.CommandTailAsTyped);
  g.DropFilePath = g.CommandTailAsTyped;
  g.LastFileName = g.CommandTailAsTyped;
  const bool matched = ReadDropFiles(g);
  if (g.CommandTail == "SETUP") SysopSetup(g);
  if (g.CommandTail == "LOCAL") {
    g.console.Clear();
    LocalLogin(g, 10, 0, 30);
  } else if (!matched) {
    ShowUsage(g);
  }
}

// Step 30.
void SignIn(Game& g) {
  g.StepNumber = 30;
  ConvertLegacyPlayerFile(g);
  SignInPlayer(g, g.CallerName);
  g.Standings.resize(static_cast<size_t>(std::max(g.PlayerCount, 0)));
}

// Step 40.
void OpenCallerLine(Game& g) {
  g.StepNumber = 40;
  std::string dir = g.Config.PortConfigDir;
  // The setup stores the directory with its separator; a hand-edited one
  // may lack it.
  if (!dir.empty() && dir.back() != '/') dir += '/';
  const std::string path = dir + "doorctrl.ini";
  OpenFileStep(g, path);
  OpenPort(g, path);
}

void StartupMarks(Game& g) {
  static constexpr int kMarks[8][2] = {{22, 6}, {19, 14}, {16, 14}, {14, 7},
                                       {10, 6}, {7, 14},  {4, 14},  {1, 7}};
  for (const auto& m : kMarks) {
    Send(g, ColorCode(g, 1, 6, 0, 0) + CursorCode(g, m[0], m[1]) + "_" +
                CursorCode(g, m[0] + 1, m[1] - 1) + "( )");
  }
}

// Step 60.
void ShowLogo(Game& g) {
  g.StepNumber = 60;
  PrepareControlTexts(g);
  const std::string logo = ScreenFileName(g, "tvlogo");
  g.LastFileName = logo;
  ShowFile(g, logo);
  Send(g, ColorCode(g, 0, 2, 0, 0) + CursorCode(g, 15, 53) + "- ver 1.50");
  ShowStatusLine(g);
  StartupMarks(g);
}

// Step 70.
void CheckHorsesAndWait(Game& g) {
  g.StepNumber = 70;
  g.RaceCount = RaceCountConst;
  if (g.HorseCount < kMinimumHorses) Raise(err::kNotEnoughHorses);
  PauseSeconds(g.clock, 4);
  Send(g, CursorCode(g, 18, 22) + g.ClearEol + CursorCode(g, 19, 22) + g.ClearEol +
              CursorCode(g, 20, 22) + g.ClearEol);
  Send(g, ColorCode(g, 1, 7, 0, 0) + CursorCode(g, 22, 41) + "Press a key...");
  GetKey(g, false);
  Send(g, CursorCode(g, 22, 41) + g.ClearEol);
}

int TodayNumber(Game& g) {
  const std::string date = g.clock.DateText();  // MM-DD-YYYY
  return std::stoi(date.substr(0, 2)) * 100 + std::stoi(date.substr(3, 2));
}

// After a race day the caller's record has changed on disk: take it again,
// and stake a player the race day left broke.
void ReloadPlayerAfterRaceDay(Game& g) {
  OpenFileStep(g, "tvplayer.dta");
  Trapped(g, [&] {
    // One exclusive hold, so no other node's change between the read and
    // the write is lost.
    LockGuard lock(g.files, LockMode::kExclusive);
    g.Player = ReadPlayer(g, g.MyRecordNumber);
    if (g.Player.Purse < kStakeBelow) {
      g.Player.Purse = kStake;
      WritePlayer(g, g.MyRecordNumber, g.Player);
    }
  });
}

// Step 100.
void DecideRaceDay(Game& g) {
  g.StepNumber = 100;
  g.TodayMMDD = TodayNumber(g);
  if (IsRaceDayDue(g.Config.Days(), g.TodayMMDD, g.RaceDay.NextRaceDay)) {
    RunRaceDay(g);
    g.StepNumber = 100;
    ReloadPlayerAfterRaceDay(g);
  } else {
    BuildStandingsAtSignIn(g);
  }
  g.StepNumber = 100;
  RankHorses(g);
}

}  // namespace

// Step 50: only when the drop file left the terminal mode open.
void AskTerminalMode(Game& g) {
  g.StepNumber = 50;
  if (g.TerminalMode != 0) return;
  const std::string& n = g.CrLf;
  Send(g, n + n + n + "This game requires that your communications program" + n +
              "be set to either ANSI or AVATAR terminal mode." + n);
  Send(g, "Choose an option based on your computer's settings:" + n + n);
  Send(g, "<A>nsi" + n + "a<V>atar" + n + "<Q>uit" + n);
  for (;;) {
    GetKey(g, false);
    if (g.KeyIn == "A") {
      g.TerminalMode = 1;
      return;
    }
    if (g.KeyIn == "V") {
      g.TerminalMode = 2;
      return;
    }
    if (g.KeyIn == "Q") ConfirmQuit(g);
  }
}

void RankHorses(Game& g) {
  const int n = g.HorseCount;
  g.WinRatio.assign(static_cast<size_t>(n) + 1, 0.0f);
  g.RankTag.assign(static_cast<size_t>(n) + 1, 0);
  std::vector<int> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), 1);
  auto raced = [&](int i) { return g.Horses[static_cast<size_t>(i)].Races > 0; };
  auto ratio = [&](int i) {
    const HorseRecord& h = g.Horses[static_cast<size_t>(i)];
    return h.Races > 0 ? static_cast<float>(h.Wins) / static_cast<float>(h.Races) : 0.0f;
  };
  // A horse that has not raced has no ratio: it ranks after every horse
  // that has. Equal ratios keep the horses' own order.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    if (raced(a) != raced(b)) return raced(a);
    return ratio(a) > ratio(b);
  });
  for (int k = 1; k <= n; ++k) {
    const int horse = order[static_cast<size_t>(k) - 1];
    g.RankTag[static_cast<size_t>(k)] = horse;
    g.WinRatio[static_cast<size_t>(k)] = ratio(horse);
  }
}

void RunVisit(Game& g) {
  // The usage text needs nothing from the game directory.
  if (IsUsageTail(UpperTail(g.Args))) ShowUsage(g);
  PrepareBasics(g);
  SeedGenerator(g);
  LoadConfiguration(g);
  IdentifyCaller(g);
  SignIn(g);
  OpenCallerLine(g);
  AskTerminalMode(g);
  ShowLogo(g);
  CheckHorsesAndWait(g);
  g.StepNumber = 80;
  LoadRaceDaySetup(g);
  g.StepNumber = 90;
  LoadHorsesAndJockeys(g);
  DecideRaceDay(g);
  g.FirstMenuVisit = 1;
  g.StepNumber = 110;
  MainMenu(g);
}

namespace {

void StopAfterTrapFailure(Game& g, int number) {
  g.console.Report("Error " + std::to_string(number) + " while handling an error; stopping.\r\n");
  g.console.Restore();
}

// The fatal path; false when it failed itself and the process must stop.
bool RunFatalPath(Game& g, int number) {
  try {
    FatalError(g, number);
  } catch (const EndVisit&) {
    return true;
  } catch (const AbortProcess& a) {
    StopAfterTrapFailure(g, a.number);
  }
  return false;
}

}  // namespace

void RunVisitToEnd(Game& g) {
  int failure = 0;
  try {
    RunVisit(g);
  } catch (const EndVisit&) {
  } catch (const GameError& e) {
    failure = e.number();
  } catch (const AbortProcess& a) {
    StopAfterTrapFailure(g, a.number);
    return;
  } catch (const std::bad_alloc&) {
    failure = err::kOutOfMemory;
  } catch (const std::length_error&) {
    failure = 14;  // out of string space
  } catch (const std::exception&) {
    failure = kInternalError;
  }
  if (failure != 0 && !RunFatalPath(g, failure)) return;
  try {
    ClosingSteps(g);
  } catch (const GameError&) {
    // The visit is over either way; only the terminal must be put back.
    g.console.Restore();
  }
}

namespace {

// Temporary files a crash left behind; another node at work keeps its own.
void RemoveStaleTemps(Game& g) {
  try {
    LockGuard lock(g.files, LockMode::kExclusive);
    g.files.RemoveStaleTemps();
  } catch (const GameError&) {
    // Held by another node: the next start cleans up.
  }
}

}  // namespace

int ProgramMain(int argc, char** argv) {
  EnsureStandardDescriptors();
  InstallSignalHandlers();
  try {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + std::max(argc, 0));
    const std::string tail = UpperTail(args);
    SystemClock clock;
    PosixFileSystem files;
    // Without a controlling terminal, SETUP, LOCAL and the usage text use
    // standard input and output; a call from the BBS never does.
    std::unique_ptr<Console> console = OpenLocalConsole(clock, !NamesDropFile(tail));
    Game g(Platform{clock, *console, files});
    g.Args = args;
    if (!IsUsageTail(tail)) RemoveStaleTemps(g);
    RunVisitToEnd(g);
    console->Restore();
  } catch (...) {
    // Every way out is a normal exit: the BBS takes the caller back.
  }
  return 0;
}

}  // namespace tv
