// Weak stand-ins for routines that are not written yet, so that the program
// links and runs while they are. A real definition elsewhere replaces each.
#include <stdexcept>

#include "control/errors.h"
#include "control/game.h"
#include "control/main_menu.h"
#include "control/startup.h"
#include "data/game_files.h"
#include "door/dropfiles.h"
#include "door/port.h"
#include "features/features.h"
#include "raceday/raceday.h"

// Each definition here gives the linker something to fall back on, and a strong definition with
// the same namespace, name and parameter types takes its place without a duplicate-symbol error. A
// different parameter type makes a separate overload and leaves the fallback in use. The bodies
// come in three kinds: work that the visit depends on throws through Missing, screens that can be
// skipped return at once, and a few small text helpers do a simple form of the job.
#define TV_WEAK __attribute__((weak))

namespace tv {

namespace {
[[noreturn]] void Missing(const char* what) { throw std::logic_error(std::string("not written yet: ") + what); }
}  // namespace

TV_WEAK int ProgramMain(int, char**) { return 0; }
TV_WEAK void RunVisit(Game&) { Missing("RunVisit"); }
TV_WEAK void MainMenu(Game&) { Missing("MainMenu"); }
TV_WEAK void ConfirmQuit(Game&) { Missing("ConfirmQuit"); }

// IdentifyCaller calls this before it looks at SETUP or LOCAL, so the throw ends those runs as
// well.
TV_WEAK bool ReadDropFiles(Game&) { Missing("ReadDropFiles"); }
TV_WEAK void ReadPcboardSys(Game&, const std::string&) { Missing("ReadPcboardSys"); }
TV_WEAK void ReadDoorSys(Game&, const std::string&) { Missing("ReadDoorSys"); }
TV_WEAK void ReadDorinfo(Game&, const std::string&) { Missing("ReadDorinfo"); }
TV_WEAK void ReadCallinfo(Game&, const std::string&) { Missing("ReadCallinfo"); }
TV_WEAK void ReadLastUser(Game&, const std::string&) { Missing("ReadLastUser"); }
TV_WEAK void ReadDropfileKeywords(Game&, const std::string&) { Missing("ReadDropfileKeywords"); }
TV_WEAK void ReadDoor32Sys(Game&, const std::string&) { Missing("ReadDoor32Sys"); }
TV_WEAK void LocalLogin(Game&, int, int, int) { Missing("LocalLogin"); }
TV_WEAK std::string NameCase(const std::string& n) { return n; }

TV_WEAK void OpenPort(Game&, const std::string&) {}
// EndVisit is the ordinary way out: RunVisitToEnd leaves failure at 0 and still runs the closing
// steps.
TV_WEAK void CreateDoorCtrl(Game&) { throw EndVisit{}; }

TV_WEAK void HorseReviews(Game&) {}
TV_WEAK void BettingWindow(Game&) {}
// MenuRoutines expects this flag from race_results, so even a body that draws nothing has to set
// it.
TV_WEAK void RaceResults(Game& g) { g.ScreenUntouched = true; }
TV_WEAK void BetStatistics(Game&) {}
TV_WEAK void ScoreSheet(Game&) {}
TV_WEAK void HorseRankings(Game&) {}
TV_WEAK void InstructionsViewer(Game&) {}
TV_WEAK void PlayerBox(Game&) {}
TV_WEAK int RaceSelector(Game&) { return 0; }

TV_WEAK void PrepareRaceDay(Game&) { Missing("PrepareRaceDay"); }
TV_WEAK int NextRaceDate(int, int, int) { Missing("NextRaceDate"); }
TV_WEAK std::array<int, 6> ComputeOdds(const std::array<int, 6>&) { Missing("ComputeOdds"); }
TV_WEAK void NextRaceDayText(Game&) {}
TV_WEAK void WeatherText(Game&) {}
TV_WEAK void RunRaceDay(Game&) { Missing("RunRaceDay"); }
TV_WEAK void WriteBulletins(Game&) { Missing("WriteBulletins"); }
TV_WEAK void MonthEndRollover(Game&) { Missing("MonthEndRollover"); }
TV_WEAK void SysopSetup(Game&) { Missing("SysopSetup"); }

// The constructor is inline in the header, so making a reader works; only reading from it throws.
TV_WEAK std::string ItemReader::Text() { Missing("ItemReader"); }
TV_WEAK int64_t ItemReader::Number() { Missing("ItemReader"); }
TV_WEAK bool ItemReader::AtEnd() { Missing("ItemReader"); }
TV_WEAK std::string QuotedItem(const std::string& t) { return "\"" + t + "\""; }
TV_WEAK std::string EncodePlayer(const PlayerRecord&) { Missing("EncodePlayer"); }
TV_WEAK PlayerRecord DecodePlayer(std::string_view) { Missing("DecodePlayer"); }
// One resize both cuts and fills: in a 25-character field a name of 30 loses its last five
// characters, and one of 4 gains 21 blanks.
TV_WEAK std::string NameField(const std::string& n) { std::string s = n; s.resize(NameWidth, ' '); return s; }
// For "AB" and two blanks, e is 1 and the first two characters are kept. Empty or all-blank text
// gives npos and so an empty string; tabs and zero bytes are not cut.
TV_WEAK std::string TrimRight(const std::string& s) { const auto e = s.find_last_not_of(' '); return e == std::string::npos ? std::string() : s.substr(0, e + 1); }
TV_WEAK void LoadConfig(Game&) { Missing("LoadConfig"); }
TV_WEAK void SaveConfig(Game&) { Missing("SaveConfig"); }
TV_WEAK void CountHorses(Game&) { Missing("CountHorses"); }
TV_WEAK void LoadHorsesAndJockeys(Game&) { Missing("LoadHorsesAndJockeys"); }
TV_WEAK void SaveHorses(Game&) { Missing("SaveHorses"); }
TV_WEAK void ConvertLegacyPlayerFile(Game&) { Missing("ConvertLegacyPlayerFile"); }
TV_WEAK void SignInPlayer(Game&, const std::string&) { Missing("SignInPlayer"); }
TV_WEAK PlayerRecord ReadPlayer(Game&, int) { Missing("ReadPlayer"); }
TV_WEAK void WritePlayer(Game&, int, const PlayerRecord&) { Missing("WritePlayer"); }
TV_WEAK int CountPlayers(Game&) { Missing("CountPlayers"); }
TV_WEAK std::vector<PlayerRecord> ReadAllPlayers(Game&) { Missing("ReadAllPlayers"); }
TV_WEAK void WriteAllPlayers(Game&, const std::vector<PlayerRecord>&) { Missing("WriteAllPlayers"); }
TV_WEAK void LoadRaceDaySetup(Game&) { Missing("LoadRaceDaySetup"); }
TV_WEAK void SaveRaceDaySetup(Game&) { Missing("SaveRaceDaySetup"); }
TV_WEAK std::array<RaceResultLine, 6> ReadRaceResult(Game&, int) { Missing("ReadRaceResult"); }
TV_WEAK void WriteRaceResult(Game&, int, const std::array<RaceResultLine, 6>&) { Missing("WriteRaceResult"); }
TV_WEAK FinishSeedEntry FindFinishSeed(Game&, int32_t) { Missing("FindFinishSeed"); }
TV_WEAK RouteStepRecord ReadRouteStep(Game&, int) { Missing("ReadRouteStep"); }
TV_WEAK void BuildStandingsAtSignIn(Game&) { Missing("BuildStandingsAtSignIn"); }
TV_WEAK void BuildStandingsAfterRaceDay(Game&, const std::vector<PlayerRecord>&) { Missing("BuildStandingsAfterRaceDay"); }
TV_WEAK void SortStandings(std::vector<StandingEntry>&) { Missing("SortStandings"); }

}  // namespace tv

#include "platform/linux_console.h"
namespace tv {
// The console gets the address of the caller's clock, not a copy. ProgramMain declares the clock
// before the console, so the clock is destroyed after it; keep that order.
TV_WEAK std::unique_ptr<Console> OpenLocalConsole(Clock& clock, bool) { return std::make_unique<FakeConsole>(&clock); }
TV_WEAK bool StdinIsControllingTerminal() { return false; }
}  // namespace tv
