// Race results: the caller picks a race of the last race day, watches it run
// on the track screen (ending in the stored order, through the seed kept for
// that order) and sees who won and what the bet paid. Nothing is written: the
// purses were paid when the race day was run.
#include <array>
#include <cstdint>
#include <string>

#include "control/caller_io.h"
#include "base/errors.h"
#include "control/game.h"
#include "data/game_files.h"
#include "door/terminal.h"
#include "features/features.h"
#include "features/race_animation.h"
#include "base/money_date.h"

namespace tv {

namespace {

// The race on show: its result lines, key and seeds.
struct LoadedRace {
  std::array<RaceResultLine, GateCount + 1> lines{};
  int32_t key = 0;
  FinishSeedEntry seeds;
  bool run = false;
};

std::string Black(const Game& g) { return ColorCode(g, 0, 0, 0, 0); }
std::string Gate(const Game& g, int gate, int bg) { return ColorCode(g, 1, g.GateColour[gate], bg, 0); }

const std::string& HorseName(const Game& g, int index) {
  static const std::string kNone;
  if (index == 0) return kNone;
  if (index < 0 || index >= static_cast<int>(g.Horses.size())) Raise(err::kSubscriptOutOfRange);
  return g.Horses[index].Name;
}

bool IsRaceKey(const std::string& key) { return key == "1" || key == "2" || key == "3"; }

LoadedRace LoadRace(Game& g, int race) {
  LoadedRace r;
  r.lines = ReadRaceResult(g, race);
  r.key = FinishKeyOf(r.lines);
  r.seeds = FindFinishSeed(g, r.key);
  r.run = r.lines[1].FinishHorse != 0;
  return r;
}

// The race choice, drawn as the other features draw it; the key is read here
// because the check marks go up before the wait.
void DrawRaceChoice(Game& g) {
  for (int r = 1; r <= RaceCountConst; ++r)
    Send(g, Green(g) + CursorCode(g, 4 + r, 45) + "Race [" + White(g) + std::to_string(r) +
                Green(g) + "]");
  Send(g, Green(g) + CursorCode(g, 9, 40) + "[" + White(g) + "Q" + Green(g) + "]uit to Main Menu");
}

void ShowTrackTitle(Game& g) {
  const std::string name = TrimRight(g.Config.SysopLastName);
  const int column =
      20 + static_cast<int>(RoundHalfEven((54.0 - static_cast<double>(name.size())) / 2.0));
  Send(g, Yellow(g) + CursorCode(g, 1, column) + name + " Downs");
}

void ShowStarters(Game& g, int race, const LoadedRace& r) {
  Send(g, Yellow(g) + CursorCode(g, 2, 46) + "Race:" + White(g) + NumberText(race));
  for (int i = 1; i <= GateCount; ++i)
    Send(g, Gate(g, i, 0) + CursorCode(g, 18 + i, 33) + HorseName(g, r.lines[i].GateHorse));
  for (int i = 1; i <= GateCount; ++i) {
    const int odds = r.lines[i].GateOdds;
    Send(g, Gate(g, i, 0) + CursorCode(g, 18 + i, odds < 10 ? 53 : 52) + NumberText(odds) + ":1");
  }
  for (int i = 1; i <= GateCount; ++i) {
    if (r.lines[i].GateHorse != g.Player.LastBetHorse[race]) continue;
    Send(g, Gate(g, i, 0) + CursorCode(g, 18 + i, 62) + "$" +
                NumberText(g.Player.LastBetAmount[race]));
    break;
  }
}

// Esc from the caller (or, in a local visit, from the local keyboard), taken
// without waiting; anything else is dropped.
bool AbortPressed(Game& g) {
  if (g.IsLocal()) {
    if (!g.console.KeyWaiting()) return false;
    return g.console.ReadKey() == "\x1b";
  }
  if (!g.Port || !g.Port->CharWaiting()) return false;
  return g.Port->ReadChar() == '\x1b';
}

void RunAnimation(Game& g, RaceAnimation& race) {
  while (!race.Finished()) {
    for (const LaneMove& m : race.MovePass(g.Rng)) {
      const RouteStepRecord at = ReadRouteStep(g, m.step);
      Send(g, Gate(g, m.lane, 1) + CursorCode(g, at.Row[m.lane], at.Column[m.lane]) +
                  std::string(1, m.figure));
    }
    // Measured from the end of the move pass, so sending adds to the frame.
    const int64_t moved = g.clock.MonotonicMs();
    for (int64_t left = race.FrameWaitMs(); left > 0;
         left = race.FrameWaitMs() - (g.clock.MonotonicMs() - moved))
      g.clock.SleepMs(left);
    for (int lane = 1; lane <= GateCount; ++lane) {
      const int step = race.Step(lane);
      if (step >= kFinishStep) continue;  // a finisher's digit stays
      const RouteStepRecord at = ReadRouteStep(g, step);
      const std::string cell = CursorCode(g, at.Row[lane], at.Column[lane]);
      Send(g, step == 1 ? ColorCode(g, 1, 7, 1, 0) + cell + kStartLine
                        : ColorCode(g, 0, 1, 1, 0) + cell + " ");
    }
    if (AbortPressed(g)) return;
  }
}

void ShowResults(Game& g, int race, const LoadedRace& r) {
  const auto& L = r.lines;
  const std::string pays = "Pays BET x ODDS";
  Send(g, ColorCode(g, 1, 6, 1, 1) + CursorCode(g, 6, 27) + "Win  : " + White(g, 1) +
              HorseName(g, L[1].FinishHorse) + Black(g));
  Send(g, Yellow(g, 1) + CursorCode(g, 6, 53) + pays);
  Send(g, Green(g, 1) + CursorCode(g, 7, 27) + "Place: " + White(g, 1) +
              HorseName(g, L[2].FinishHorse));
  Send(g, Green(g, 1) + CursorCode(g, 7, 53) + pays + " " + kDivision + " 2");
  Send(g, ColorCode(g, 1, 4, 1, 0) + CursorCode(g, 8, 27) + "Show : " + White(g, 1) +
              HorseName(g, L[3].FinishHorse));
  Send(g, ColorCode(g, 1, 4, 1, 0) + CursorCode(g, 8, 53) + pays + " " + kDivision + " 4");

  Send(g, Green(g) + CursorCode(g, 3, 20) + g.ClearEol);
  const int stake = g.Player.LastBetAmount[race];
  const int horse = g.Player.LastBetHorse[race];
  bool placed = false;
  for (int p = 1; p <= 3; ++p) {
    if (L[p].FinishHorse != horse) continue;
    placed = true;
    int odds = 0;
    for (int i = 1; i <= GateCount; ++i) {
      if (L[i].GateHorse == horse) {
        odds = L[i].GateOdds;
        break;
      }
    }
    static constexpr int kShare[4] = {0, 1, 2, 4};
    const auto won = static_cast<int32_t>(
        RoundHalfEven(static_cast<double>(stake) * odds / kShare[p]));
    Send(g, Green(g) + CursorCode(g, 3, 35) + "     You won $" + ColorCode(g, 1, 6, 0, 1) +
                FormatMoney(won) + Black(g) + Green(g) + "!     ");
  }
  if (stake == 0)
    Send(g, Green(g) + CursorCode(g, 3, 33) + "Nothing ventured, nothing gained!");
  if (stake > 0 && !placed) Send(g, Green(g) + CursorCode(g, 3, 37) + "Sorry, you lost your bet!");

  Send(g, ColorCode(g, 1, 7, 1, 0) + CursorCode(g, 10, 43) + "Press a key..." + Black(g));
  GetKey(g, false);
}

void ShowRace(Game& g, int race, const LoadedRace& r) {
  ShowStarters(g, race, r);
  int seed_index = g.SeedIndex;
  if (seed_index < 1 || seed_index > kSeedsPerEntry) Raise(err::kSubscriptOutOfRange);
  // A seed is a 16-bit number; the generator takes it as unsigned.
  g.Rng.Seed(static_cast<uint16_t>(r.seeds.Seeds[seed_index]));
  RaceAnimation animation;
  animation.Reset();

  Send(g, White(g) + CursorCode(g, 3, 39) + "And,");
  PauseSeconds(g.clock, 1);
  Send(g, CursorCode(g, 3, 44) + "they're...");
  PauseSeconds(g.clock, 1);
  Send(g, CursorCode(g, 3, 55) + "OFF!");
  for (int i = 1; i <= GateCount; ++i)
    Send(g, ColorCode(g, 0, 1, 1, 0) + CursorCode(g, 11 + i, 48) + " ");

  Send(g, ColorCode(g, 1, 7, 1, 0) + CursorCode(g, 11, 43) + "[Esc] to abort" + White(g));
  RunAnimation(g, animation);
  Send(g, ColorCode(g, 1, 7, 1, 0) + CursorCode(g, 11, 43) + std::string(6, kDoubleLine) +
              kLineJunction + std::string(7, kDoubleLine) + White(g));
  ShowResults(g, race, r);
}

void DrawTrackMenu(Game& g) {
  Send(g, CursorCode(g, 3, 25) + g.ClearEol);
  for (int row : {6, 7, 8})
    Send(g, ColorCode(g, 1, 7, 1, 0) + CursorCode(g, row, 27) + std::string(45, ' '));
  Send(g, ColorCode(g, 1, 7, 1, 0) + CursorCode(g, 10, 27) + std::string(42, ' '));
  for (int i = 1; i <= GateCount; ++i)
    Send(g, Gate(g, i, 1) + CursorCode(g, 11 + i, 48) + kRunningHorse + ColorCode(g, 1, 7, 1, 0) +
                kStartLine);
  for (int k = 1; k <= RaceCountConst; ++k)
    Send(g, Green(g, 1) + CursorCode(g, 5 + k, 45) + "Race [" + White(g, 1) + std::to_string(k) +
                Green(g, 1) + "]");
  Send(g, Green(g, 1) + CursorCode(g, 10, 40) + "[" + White(g, 1) + "Q" + Green(g, 1) +
              "]uit to Main Menu");
  for (int k = 1; k <= RaceCountConst; ++k)
    if (g.Player.LastBetAmount[k] > 0)
      Send(g, Yellow(g, 1) + CursorCode(g, 5 + k, 53) + kCheckMark);
  Send(g, Black(g));
}

// The track screen's own race choice; returns when the caller quits.
void TrackMenu(Game& g) {
  for (;;) {
    DrawTrackMenu(g);
    LoadedRace r;
    int race = 0;
    while (race == 0) {
      GetKey(g, false);
      if (g.KeyIn == "Q") return;
      if (!IsRaceKey(g.KeyIn)) continue;
      const int chosen = g.KeyIn[0] - '0';
      r = LoadRace(g, chosen);
      if (r.run) {
        race = chosen;
        break;
      }
      Send(g, White(g) + CursorCode(g, 3, 36) + "That race hasn't been run!");
      PauseSeconds(g.clock, 3);
      Send(g, CursorCode(g, 3, 25) + g.ClearEol);
    }
    for (int row = 6; row <= 10; ++row)
      Send(g, White(g, 1) + CursorCode(g, row, 40) + std::string(19, ' '));
    for (int row = 19; row <= 23; ++row) Send(g, Black(g) + CursorCode(g, row, 30) + g.ClearEol);
    ShowRace(g, race, r);
  }
}

}  // namespace

void RaceResults(Game& g) {
  ClearRows(g, 3);
  Send(g, Green(g) + CursorCode(g, 3, 43) + "Race Results");
  DrawRaceChoice(g);
  for (int k = 1; k <= RaceCountConst; ++k)
    if (g.Player.LastBetAmount[k] > 0) Send(g, Yellow(g) + CursorCode(g, 4 + k, 53) + kCheckMark);

  LoadedRace r;
  int race = 0;
  while (race == 0) {
    GetKey(g, true);
    if (g.KeyIn == "Q") {
      g.ScreenUntouched = true;
      return;
    }
    if (!IsRaceKey(g.KeyIn)) continue;
    const int chosen = g.KeyIn[0] - '0';
    r = LoadRace(g, chosen);
    if (r.run) {
      race = chosen;
      break;
    }
    Send(g, White(g) + CursorCode(g, 12, 36) + "That race hasn't been run!");
    PauseSeconds(g.clock, 3);
    ClearRows(g, 12);
  }

  g.ScreenUntouched = false;
  ClearWorkArea(g);
  ShowTrackTitle(g);
  ShowFile(g, ScreenFileName(g, "tvtrack"));
  ShowRace(g, race, r);
  TrackMenu(g);
}

}  // namespace tv
