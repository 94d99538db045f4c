// Start-up: everything from the command line to the first drawing of the
// main menu, one numbered step after another, and main's body around it.
#include "app/startup.h"

#include <algorithm>
#include <new>
#include <numeric>
#include <optional>
#include <stdexcept>

#include "app/error_trap.h"
#include "app/main_menu.h"
#include "app/run_mode.h"
#include "app/session.h"
#include "app/startup_steps.h"
#include "base/errors.h"
#include "base/money_date.h"
#include "base/text.h"
#include "base/version.h"
#include "data/game_files.h"
#include "door/caller_line.h"
#include "door/caller_screen.h"
#include "door/dropfiles.h"
#include "door/port.h"
#include "door/port_config.h"
#include "door/setup_answers.h"
#include "door/terminal.h"
#include "door/terminal_probe.h"
#include "league/league_file.h"
#include "league/league_setup.h"
#include "platform/descriptors.h"
#include "platform/entropy.h"
#include "platform/environment.h"
#include "platform/linux_console.h"
#include "platform/signals.h"
#include "platform/working_dir.h"
#include "raceday/clock_check.h"
#include "raceday/race_rules.h"
#include "raceday/raceday.h"

namespace tv {

namespace {

// A failure that is not one of the game's own numbers (a library fault):
// logged as untrapped.
constexpr int kInternalError = 51;

// The sysop setup: asked at the console, or with `--answers=FILE` taking
// every answer from the file (for scripts), checked before anything is
// written.
// The league's questions come with `SETUP LEAGUE` at the console, and
// with an answers file that names a league.
[[noreturn]] void RunSetup(Session& s) {
  const std::string file = AnswersFileName(s.mode.args);
  LeagueSetup league;
  const MoreSetupQuestions more = LeagueSetupQuestions(league);
  if (file.empty()) {
    ConsoleAnswers console;
    const bool asks_league = Upper(TrimBlanks(s.mode.tail)) == "SETUP LEAGUE";
    SysopSetup(s.line, s.store, s.book, s.players, console, asks_league ? &more : nullptr);
  }
  EnterPhase(s.trap.marks, Phase::kSetup);
  s.trap.marks.LastFileName = file;
  std::string text;
  s.store.WithFile(file, [&] { text = s.store.files.ReadAll(file); });
  FileAnswers answers(s.store, file, text, WriteStandardError);
  SysopSetup(s.line, s.store, s.book, s.players, answers, &more);
}

// Step 20: who the caller is.
void IdentifyCaller(Session& s) {
  EnterPhase(s.trap.marks, Phase::kIdentify);
  ReadSwitches(s.mode.args, s.call);
  if (s.call.RawCp437Console) s.console.SetRawCp437(true);
  s.trap.marks.LastFileName = s.mode.tail;
  if (s.mode.kind == RunKind::kDropFile) ReadDropFiles(s.call, s.store, s.mode.tail);
  // The BBS's newest drop file goes over an older one it wrote beside it.
  if (!s.mode.bbsdev_path.empty() && s.mode.bbsdev_path != TrimRight(s.mode.tail)) {
    s.trap.marks.LastFileName = s.mode.bbsdev_path;
    ReadBbsdevDrp(s.call, s.store, s.mode.bbsdev_path);
  }
  if (s.mode.kind == RunKind::kSetup) RunSetup(s);
  if (s.mode.kind == RunKind::kLocal) {
    s.line.console().Clear();
    LocalLogin(s.call, s.line, 10, 0, 30);
  }
}

// Step 30. On a node whose clock the game's dates refuse the caller only
// looks, and the log hears why. A league board's race days are the
// league's: its own clock runs none.
void SignIn(Session& s) {
  EnterPhase(s.trap.marks, Phase::kSignIn);
  ConvertLegacyPlayerFile(s.store);
  if (!InLeague(s.store)) {
    const ClockJudgement clock = JudgeThisClock(s.store);
    s.ReadOnly = clock.Refused();
    if (s.ReadOnly) {
      NoteRefusedClock(s.store, clock);
      LookUpPlayer(s.store, s.players, s.call.CallerName);
      return;
    }
  }
  SignInPlayer(s.store, s.players, s.call.CallerName);
}

// From here the line speaks for the call: its mode, minutes and status;
// and what the drop file and the switches left open, the terminal may tell.
void AttachLine(Session& s) {
  Attach(s.line, s.call);
  if (ProbeWanted(s.call)) ProbeTerminal(s.line, s.call);
}

// Step 40.
void OpenCallerLine(Session& s) {
  EnterPhase(s.trap.marks, Phase::kOpenLine);
  const std::string path = DoorCtrlPath(s.store.Config);
  OpenFileStep(s.trap, path);
  OpenPort(s.call, s.line, s.store, path);
  AttachLine(s);
}

// Step 40 before steps 0 to 15, from tvconfig.dta and doorctrl.ini read
// without the game lock: a caller who comes while another process holds
// the lock exclusively (a backup) sees the busy line while he waits, and
// the reason when he is turned away. The steps read tvconfig.dta again
// under the lock, and the game goes by that read; the unlocked ones only
// open the line. False, with nothing opened, when they do not read whole.
bool OpenCallerLineFirst(Session& s) {
  EnterPhase(s.trap.marks, Phase::kOpenLine);
  const std::string path = DoorCtrlPath(s.store.Config);
  OpenFileStep(s.trap, path);
  const std::optional<PortSettings> settings = ReadPortSettingsUnlocked(s.call, s.store, path);
  if (!settings) return false;
  OpenPort(s.call, s.line, s.store, path, *settings);
  AttachLine(s);
  return true;
}

void StartupMarks(Session& s) {
  static constexpr int kMarks[8][2] = {{22, 6}, {19, 14}, {16, 14}, {14, 7},
                                       {10, 6}, {7, 14},  {4, 14},  {1, 7}};
  CallerScreen out(s.line);
  for (const auto& m : kMarks)
    out.Bright(pc::kYellow).At(m[0], m[1]).Text("_").At(m[0] + 1, m[1] - 1).Text("( )").Flush();
}

// Step 60.
void ShowLogo(Session& s) {
  EnterPhase(s.trap.marks, Phase::kLogo);
  PrepareControlTexts(s.line);
  // The mode is known now: every mode but ANSI speaks AVATAR.
  if (s.call.Utf8 && s.line.port()) s.line.port()->SetUtf8Output(!s.line.terminal().SpeaksAnsi());
  const std::string logo = ScreenFileName(s.line, "tvlogo");
  s.trap.marks.LastFileName = logo;
  ShowFile(s.line, s.store, logo);
  CallerScreen(s.line)
      .Color(0, pc::kGreen, pc::kBlack, 0)
      .At(15, 53)
      .Text(std::string("- ver ") + kVersion)
      .Flush();
  ShowStatusLine(s.line);
  StartupMarks(s);
}

// A new caller the full player file has no room for: told so, then back
// to the board (the file and everyone in it as they were).
void TurnAwayWhenFull(Session& s) {
  if (!s.players.GameFull) return;
  CallerScreen out(s.line);
  out.Bright(pc::kWhite).At(18, 22).Text("Sorry, the game is full: it takes no new players.");
  out.At(19, 22).Text("Please ask the sysop about it.").Flush();
  out.At(22, 41).Text("Press a key...").Flush();
  GetKey(s.line, false);
  ReturnToBoard(s);
}

// Step 70.
void CheckHorsesAndWait(Session& s) {
  EnterPhase(s.trap.marks, Phase::kHorseCheck);
  s.book.RaceCount = RaceCountConst;
  if (s.book.HorseCount < kMinimumHorses) Raise(err::kNotEnoughHorses);
  PauseSeconds(s.store.clock, 4);
  CallerScreen out(s.line);
  for (int row : {18, 19, 20}) out.At(row, 22).ClearToRowEnd();
  out.Flush();
  out.Bright(pc::kWhite).At(22, 41).Text("Press a key...").Flush();
  GetKey(s.line, false);
  out.At(22, 41).ClearToRowEnd().Flush();
}

// After a race day the caller's record has changed on disk: take it again,
// and stake a player the race day left broke.
void ReloadPlayerAfterRaceDay(Session& s) {
  // One exclusive hold, so no other node's change between the read and
  // the write is lost.
  s.store.WithLock(kPlayerFile, LockMode::kExclusive, [&] {
    s.players.Player = ReadPlayer(s.store, s.players.MyRecordNumber);
    if (s.players.Player.Purse < kStakeBelow) {
      s.players.Player.Purse = kStake;
      WritePlayer(s.store, s.players.MyRecordNumber, s.players.Player);
    }
  });
}

// Step 100.
void DecideRaceDay(Session& s) {
  EnterPhase(s.trap.marks, Phase::kRaceDay);
  s.book.TodayMMDD = s.store.clock.TodayMMDD();
  // The standings are made when a screen shows them, from the file as it
  // is then (stakes refunded, a race day run since).
  // A league board's race days are the league's: run by its LEAGUE run
  // when the coordinator's results come, never drawn or run here.
  const bool own_race_days = !InLeague(s.store) && !s.ReadOnly;
  if (own_race_days && RedrawUnrunnableRaceDay(s.store, s.book)) RefreshPlayer(s.store, s.players);
  const int next = s.book.RaceDay.NextRaceDay;
  if (own_race_days && TimeRaceDay(JudgeThisClock(s.store, next), s.book.TodayMMDD, next).due) {
    CallerScreen(s.line)
        .Bright(pc::kWhite)
        .At(22, 30)
        .Text("Please wait while the race results")
        .At(23, 31)
        .Text("are down-linked via satellite...")
        .Flush();
    // A screen reader hears why the caller waits.
    s.line.FinishScreen();
    RunRaceDay(s.call, s.store, s.book, s.players);
    EnterPhase(s.trap.marks, Phase::kRaceDay);
    ReloadPlayerAfterRaceDay(s);
  }
  EnterPhase(s.trap.marks, Phase::kRaceDay);
  RankHorses(s.book);
}

bool ConfigMissing(Session& s) {
  bool missing = false;
  s.store.WithLock("tvconfig.dta", LockMode::kShared,
                   [&] { missing = !s.store.files.Exists("tvconfig.dta"); });
  return missing;
}

}  // namespace

// Step 0: the clock's minute, the lane colours and the horse count.
void PrepareBasics(Session& s) {
  EnterPhase(s.trap.marks, Phase::kBasics);
  s.line.StartMinuteCount();
  s.book.GateColour = {0, 4, 2, 6, 1, 5};
  CountHorses(s.store, s.book);
}

// The draws of race days, weather, gates and finishing orders start from
// the operating system's entropy, so no two installations, and nobody who
// knows the date, can tell the results in advance. The race viewer's seed
// index stays the day's: it only replays results already drawn.
void SeedGenerator(Session& s) {
  const int32_t day = DayNumber(s.store.clock.DateText());
  s.book.SeedIndex = 1 + day % 15;
  s.book.Rng.Seed(s.seed_source());
}

// Steps 10 and 15. The sysop's very first SETUP finds no configuration yet:
// it starts from the defaults and writes the file itself.
void LoadConfiguration(Session& s) {
  EnterPhase(s.trap.marks, Phase::kConfig);
  if (!(s.mode.kind == RunKind::kSetup && ConfigMissing(s))) LoadConfig(s.store);
  EnterPhase(s.trap.marks, Phase::kConfigRead);
}

// Step 50: only when the drop file left the terminal mode open.
void AskTerminalMode(Session& s) {
  EnterPhase(s.trap.marks, Phase::kTerminalMode);
  if (s.line.TerminalMode() != TerminalKind::kNotChosen) return;
  CallerScreen out(s.line);
  out.LineEnd().LineEnd().LineEnd().Text("This game requires that your communications program");
  out.LineEnd().Text("be set to either ANSI or AVATAR terminal mode.").LineEnd().Flush();
  out.Text("Choose an option based on your computer's settings:").LineEnd().LineEnd().Flush();
  out.Text("<A>nsi").LineEnd().Text("a<V>atar").LineEnd().Text("<Q>uit").LineEnd().Flush();
  for (;;) {
    const std::string KeyIn = GetKey(s.line, false);
    if (KeyIn == "A") {
      s.line.SetTerminalMode(TerminalKind::kAnsi);
      return;
    }
    if (KeyIn == "V") {
      s.line.SetTerminalMode(TerminalKind::kAvatar);
      return;
    }
    if (KeyIn == "Q") ConfirmQuit(s);
  }
}

void RunCallerVisit(Session& s) {
  // The line as early as it can open: a caller whose start waits for
  // another process's lock sees the busy line, and one turned away the
  // reason. The sysop's setup starts without a configuration.
  const bool caller_first = s.mode.kind != RunKind::kSetup && LoadConfigUnlocked(s.store);
  if (caller_first) IdentifyCaller(s);
  const bool line_open = caller_first && OpenCallerLineFirst(s);
  PrepareBasics(s);
  SeedGenerator(s);
  LoadConfiguration(s);
  if (!caller_first) IdentifyCaller(s);
  // Else before the sign-in, which may wait for another node.
  if (!line_open) OpenCallerLine(s);
  SignIn(s);
  AskTerminalMode(s);
  ShowLogo(s);
  TurnAwayWhenFull(s);
  CheckHorsesAndWait(s);
  EnterPhase(s.trap.marks, Phase::kRaceDaySetup);
  LoadRaceDaySetup(s.store, s.book);
  EnterPhase(s.trap.marks, Phase::kHorsesAndJockeys);
  LoadHorsesAndJockeys(s.store, s.book);
  DecideRaceDay(s);
  s.FirstMenuVisit = 1;
  EnterPhase(s.trap.marks, Phase::kMenu);
  MainMenu(s);
}

void ReturnToBoard(Session& s) {
  CallerLine& line = s.line;
  const GameConfig& config = s.store.Config;
  // A sign-in another node's lock put off is written first, the caller
  // told while it waits; a BBS ending the door does not wait for it.
  if (!EndedByBbs()) FinishSignIn(s.store, s.players);
  CallerScreen out(line);
  out.ClearScreen().Bright(pc::kGreen).At(5, 1).Text("Thanks for playing ");
  out.Bright(pc::kYellow).Text("Trotvane, ").Bright(pc::kWhite);
  out.Text(TrimRight(s.call.CallerFirstName)).Bright(pc::kGreen).Text("!").Flush();
  out.At(6, 1).Flush();
  out.Bright(pc::kGreen).Text("This game was brought to you by ").Bright(pc::kYellow);
  out.Text(TrimRight(config.SysopFirstName) + " " + TrimRight(config.SysopLastName));
  out.Bright(pc::kGreen).Text(" and ").Bright(pc::kYellow).Text(TrimRight(config.BBSName));
  out.Bright(pc::kGreen).Text("!").Flush();
  out.At(7, 1).Text("Returning you back to the board, please wait...");
  out.Color(0, pc::kWhite, pc::kBlack, 0).LineEnd().Flush();
  throw EndVisit{};
}

void ClosingSteps(Session& s) {
  // A screen reader hears the farewell before the pause.
  s.line.FinishScreen();
  // The pause lets a remote caller read the farewell; a BBS ending the door
  // wants the node back at once, and a caller who hung up reads nothing.
  const bool caller_there = !s.line.port() || s.line.port()->LineUp();
  if (!s.line.IsLocal() && !EndedByBbs() && caller_there) PauseSeconds(s.store.clock, 2);
  EnterPhase(s.trap.marks, Phase::kClosing);
  if (s.line.port()) s.line.port()->Close();
  s.console.Restore();
}

void RunVisit(Session& s) {
  try {
    RunTheMode(s);
  } catch (const EndWithFarewell&) {
    ReturnToBoard(s);
  }
}

namespace {

void StopAfterTrapFailure(Session& s, int number) {
  s.line.console().Report("Error " + std::to_string(number) +
                          " while handling an error; stopping.\r\n");
  s.line.console().Restore();
}

// A sign-in write put off by another node's lock, made as the visit ends
// without a farewell (a hang-up): false when the trap failed itself and the
// process must stop.
bool WriteWaitingSignIn(Session& s) {
  if (s.trap.InTrap || !s.players.SignInWaiting || EndedByBbs()) return true;
  try {
    FinishSignIn(s.store, s.players);
  } catch (const EndVisit&) {
  } catch (const AbortProcess& a) {
    StopAfterTrapFailure(s, a.number);
    return false;
  }
  return true;
}

// The fatal path; false when it failed itself and the process must stop.
bool RunFatalPath(Session& s, int number) {
  try {
    FatalError(s, number);
  } catch (const EndVisit&) {
    return true;
  } catch (const AbortProcess& a) {
    StopAfterTrapFailure(s, a.number);
  }
  return false;
}

}  // namespace

void RunVisitToEnd(Session& s) {
  int failure = 0;
  try {
    RunVisit(s);
  } catch (const EndVisit&) {
    if (!WriteWaitingSignIn(s)) return;
  } catch (const GameError& e) {
    failure = e.number();
  } catch (const AbortProcess& a) {
    StopAfterTrapFailure(s, a.number);
    return;
  } catch (const std::bad_alloc&) {
    failure = err::kOutOfMemory;
  } catch (const std::length_error&) {
    failure = 14;  // out of string space
  } catch (const std::exception&) {
    failure = kInternalError;
  }
  if (failure != 0 && !RunFatalPath(s, failure)) return;
  try {
    ClosingSteps(s);
  } catch (const GameError&) {
    // The visit is over either way; only the terminal must be put back.
    s.line.console().Restore();
  }
}

namespace {

// Started outside a game directory: no lock file is made there, and the
// sysop hears what was looked for and what to do. The log entry is written
// when the directory takes it (a BBS starting the door in the wrong place
// leaves its trace there); else it goes to the system log.
bool NoGameHere(Session& s) {
  bool here = true;
  try {
    here = s.store.files.Exists("tvconfig.dta");
  } catch (const GameError&) {
  }
  if (here) return false;
  const std::string dir = WorkingDirectory();
  s.trap.marks.LastFileName = "tvconfig.dta";
  EnterPhase(s.trap.marks, Phase::kConfig);
  const std::string entry = ErrorLogEntry(s, err::kFileNotFound, s.trap.marks.StepNumber);
  bool logged = true;
  try {
    s.store.files.Append("tverror.log", entry);
  } catch (const GameError&) {
    logged = false;
    ReportUnlogged(PlainLines(entry));
  }
  s.ExitStatus = kExitNoGame;
  const std::string where =
      logged ? "; logged in " + LogPath() : "; the entry could not be written to " + LogPath();
  if (!s.mode.ForSysop()) {
    s.console.Report("Trotvane: no game in " + dir + " (there is no tvconfig.dta" + where +
                     ").\r\n"
                     "Start the door in its game directory. To make one: install the game\r\n"
                     "there (cmake --install build --prefix DIR), then run bin/trotvane SETUP\r\n"
                     "in DIR once.\r\n");
  } else {
    WriteStandardError("Trotvane: no game in " + dir + " (there is no tvconfig.dta" + where +
                       ").\n"
                       "Start it in its game directory. To make one: install the game there\n"
                       "(cmake --install build --prefix DIR), then run bin/trotvane SETUP in DIR "
                       "once.\n");
  }
  s.console.Restore();
  return true;
}

// Temporary files a crash left behind; another node at work keeps its own.
// Held by another process: the next start cleans up, and the next wait
// (once the caller's line is open) tells the caller.
void RemoveStaleTemps(Session& s) {
  try {
    TryLockGuard held(s.store.lock, LockMode::kExclusive);
    if (held.held()) s.store.files.RemoveStaleTemps();
  } catch (const GameError&) {
    // The lock file or a temporary file would not do: the next start tries.
  }
}

}  // namespace

int ProgramMain(int argc, char** argv) {
  int status = 0;
  EnsureStandardDescriptors();
  InstallSignalHandlers();
  try {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + std::max(argc, 0));
    RunMode mode = ParseRunMode(std::move(args), EnvironmentValue("BBSDEV_DRP"));
    SetStandardErrorForSysop(mode.NoVisit());
    SystemClock clock;
    PosixFileSystem files;
    // Lock waits on the game's clock: queued output leaves while one waits.
    files.set_lock_wait(clock);
    // Without a controlling terminal, SETUP, LOCAL and the usage text use
    // standard input and output; a call from the BBS never does. The
    // sysop's commands write plain lines to standard output, for a pipe.
    std::unique_ptr<Console> console =
        mode.IsSysopCommand() ? OpenPlainOutput() : OpenLocalConsole(clock, !mode.FromBbs());
    Session s(Platform{clock, *console, files});
    s.mode = std::move(mode);
    if (s.mode.kind == RunKind::kSetup || s.mode.kind == RunKind::kRaceDay || s.mode.League())
      console->SetPlainLineEnds(true);
    if (s.mode.NeedsGame() && NoGameHere(s)) return s.mode.ForSysop() ? s.ExitStatus : 0;
    // A command that only reads leaves the directory as it is.
    if (s.mode.UsesGame() && (!s.mode.IsSysopCommand() || s.mode.kind == RunKind::kRepair))
      RemoveStaleTemps(s);
    RunVisitToEnd(s);
    console->Restore();
    // A caller's visit always ends normally: the BBS takes the caller back.
    if (s.mode.ForSysop()) status = s.ExitStatus;
  } catch (...) {
    if (StandardErrorForSysop()) status = kExitNotLogged;
  }
  return status;
}

}  // namespace tv
