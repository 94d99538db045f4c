// Race results: the caller picks a race of the last race day, watches it run
// on the track screen (ending in the stored order, through the seed kept for
// that order) and sees who won and what the bet paid. Nothing is written: the
// purses were paid when the race day was run.
#include <array>
#include <cstdint>
#include <string>

#include "base/errors.h"
#include "base/money_date.h"
#include "data/game_files.h"
#include "data/game_store.h"
#include "data/player_book.h"
#include "data/race_book.h"
#include "door/caller_line.h"
#include "door/terminal.h"
#include "features/features.h"
#include "features/race_animation.h"
#include "platform/signals.h"
#include "raceday/race_rules.h"

namespace tv {

namespace {

// The race on show: its result lines, key and seeds.
struct LoadedRace {
  RaceLines lines{};
  int32_t key = 0;
  FinishSeedEntry seeds;
  bool run = false;
};

std::string Black(const CallerLine& line) { return ColorCode(line, 0, 0, 0, 0); }
std::string Gate(const CallerLine& line, const RaceBook& book, int gate, int bg) {
  return ColorCode(line, 1, book.GateColour[gate], bg, 0);
}

// A result line names a horse the race day ran, or none (0).
const std::string& HorseName(const RaceBook& book, int index) {
  if (index != 0 && !HasHorse(book, index)) Raise(err::kSubscriptOutOfRange);
  return HorseOf(book, index).Name;
}

bool IsRaceKey(const std::string& key) {
  return key.size() == 1 && key[0] >= '1' && key[0] < '1' + RaceCountConst;
}

LoadedRace LoadRace(GameStore& store, int race) {
  LoadedRace r;
  r.lines = ReadRaceResult(store, race);
  r.key = FinishKeyOf(r.lines);
  r.seeds = FindFinishSeed(store, r.key);
  r.run = r.lines[1].FinishHorse != 0;
  return r;
}

// The race choice, drawn as the other features draw it; the key is read here
// because the check marks go up before the wait.
void DrawRaceChoice(CallerLine& line) {
  for (int r = 1; r <= RaceCountConst; ++r)
    Send(line, Green(line) + CursorCode(line, 4 + r, 45) + "Race [" + White(line) +
                   std::to_string(r) + Green(line) + "]");
  Send(line, Green(line) + CursorCode(line, 9, 40) + "[" + White(line) + "Q" + Green(line) +
                 "]uit to Main Menu");
}

void ShowTrackTitle(CallerLine& line, GameStore& store) {
  const std::string name = TrimRight(store.Config.SysopLastName);
  const int column =
      20 + static_cast<int>(RoundHalfEven((54.0 - static_cast<double>(name.size())) / 2.0));
  Send(line, Yellow(line) + CursorCode(line, 1, column) + name + " Downs");
}

void ShowStarters(CallerLine& line, RaceBook& book, PlayerBook& players, int race,
                  const LoadedRace& r) {
  Send(line, Yellow(line) + CursorCode(line, 2, 46) + "Race:" + White(line) + NumberText(race));
  for (int i = 1; i <= GateCount; ++i)
    Send(line, Gate(line, book, i, 0) + CursorCode(line, 18 + i, 33) +
                   HorseName(book, r.lines[i].GateHorse));
  for (int i = 1; i <= GateCount; ++i) {
    const int odds = r.lines[i].GateOdds;
    Send(line, Gate(line, book, i, 0) + CursorCode(line, 18 + i, odds < 10 ? 53 : 52) +
                   NumberText(odds) + ":1");
  }
  for (int i = 1; i <= GateCount; ++i) {
    if (r.lines[i].GateHorse != players.Player.LastBetHorse[race]) continue;
    Send(line, Gate(line, book, i, 0) + CursorCode(line, 18 + i, 62) + "$" +
                   NumberText(players.Player.LastBetAmount[race]));
    break;
  }
}

// Esc from the caller (or, in a local visit, from the local keyboard), taken
// without waiting; anything else is dropped.
bool AbortPressed(CallerLine& line) { return line.KeyIfWaiting() == "\x1b"; }

// A frame goes to the caller in one write: the erase pass of the frame
// before and this frame's moves are built in one buffer (on a telnet line
// each write is a packet). The bytes, and their order, are those of the
// passes sent one text at a time.
void RunAnimation(CallerLine& line, GameStore& store, RaceBook& book, RaceAnimation& race) {
  std::string frame;
  while (!race.Finished()) {
    for (const LaneMove& m : race.MovePass(book.Rng)) {
      const RouteStepRecord at = ReadRouteStep(store, m.step);
      frame += Gate(line, book, m.lane, 1) + CursorCode(line, at.Row[m.lane], at.Column[m.lane]) +
               std::string(1, m.figure);
    }
    Send(line, frame);
    frame.clear();
    // Measured from the end of the move pass, so sending adds to the frame.
    const int64_t moved = store.clock.MonotonicMs();
    // A visit asked to end (the BBS's SIGTERM, a hang-up) stops the race
    // here: the sleep no longer waits, and nobody watches.
    for (int64_t left = race.FrameWaitMs(); left > 0 && !EndRequested() && !store.clock.LineGone();
         left = race.FrameWaitMs() - (store.clock.MonotonicMs() - moved))
      store.clock.SleepMs(left);
    if (EndRequested() || store.clock.LineGone()) break;
    for (int lane = 1; lane <= GateCount; ++lane) {
      const int step = race.Step(lane);
      if (step >= kFinishStep) continue;  // a finisher's digit stays
      const RouteStepRecord at = ReadRouteStep(store, step);
      const std::string cell = CursorCode(line, at.Row[lane], at.Column[lane]);
      frame += step == 1 ? ColorCode(line, 1, 7, 1, 0) + cell + kStartLine
                         : ColorCode(line, 0, 1, 1, 0) + cell + " ";
    }
    if (AbortPressed(line)) break;
  }
  // The erase pass of the last frame, or of the one Esc stopped.
  if (!frame.empty()) Send(line, frame);
}

void ShowResults(CallerLine& line, RaceBook& book, PlayerBook& players, int race,
                 const LoadedRace& r) {
  const auto& L = r.lines;
  const std::string pays = "Pays BET x ODDS";
  Send(line, ColorCode(line, 1, 6, 1, 1) + CursorCode(line, 6, 27) + "Win  : " + White(line, 1) +
                 HorseName(book, L[1].FinishHorse) + Black(line));
  Send(line, Yellow(line, 1) + CursorCode(line, 6, 53) + pays);
  Send(line, Green(line, 1) + CursorCode(line, 7, 27) + "Place: " + White(line, 1) +
                 HorseName(book, L[2].FinishHorse));
  Send(line, Green(line, 1) + CursorCode(line, 7, 53) + pays + " " + kDivision + " 2");
  Send(line, ColorCode(line, 1, 4, 1, 0) + CursorCode(line, 8, 27) + "Show : " + White(line, 1) +
                 HorseName(book, L[3].FinishHorse));
  Send(line, ColorCode(line, 1, 4, 1, 0) + CursorCode(line, 8, 53) + pays + " " + kDivision + " 4");

  Send(line, Green(line) + CursorCode(line, 3, 20) + line.terminal().ClearEol());
  const int stake = players.Player.LastBetAmount[race];
  const int horse = players.Player.LastBetHorse[race];
  const bool placed = PaidPlace(L, horse) != 0;
  if (placed) {
    const auto won = static_cast<int32_t>(RoundHalfEven(Winnings(L, horse, stake)));
    Send(line, Green(line) + CursorCode(line, 3, 35) + "     You won $" +
                   ColorCode(line, 1, 6, 0, 1) + FormatMoney(won) + Black(line) + Green(line) +
                   "!     ");
  }
  if (stake == 0)
    Send(line, Green(line) + CursorCode(line, 3, 33) + "Nothing ventured, nothing gained!");
  if (stake > 0 && !placed)
    Send(line, Green(line) + CursorCode(line, 3, 37) + "Sorry, you lost your bet!");

  Send(line,
       ColorCode(line, 1, 7, 1, 0) + CursorCode(line, 10, 43) + "Press a key..." + Black(line));
  GetKey(line, false);
}

void ShowRace(CallerLine& line, GameStore& store, RaceBook& book, PlayerBook& players, int race,
              const LoadedRace& r) {
  ShowStarters(line, book, players, race, r);
  int seed_index = book.SeedIndex;
  if (seed_index < 1 || seed_index > kSeedsPerEntry) Raise(err::kSubscriptOutOfRange);
  // A seed is a 16-bit number; the generator takes it as unsigned.
  book.Rng.Seed(static_cast<uint16_t>(r.seeds.Seeds[seed_index]));
  RaceAnimation animation;
  animation.Reset();

  Send(line, White(line) + CursorCode(line, 3, 39) + "And,");
  PauseSeconds(store.clock, 1);
  Send(line, CursorCode(line, 3, 44) + "they're...");
  PauseSeconds(store.clock, 1);
  Send(line, CursorCode(line, 3, 55) + "OFF!");
  for (int i = 1; i <= GateCount; ++i)
    Send(line, ColorCode(line, 0, 1, 1, 0) + CursorCode(line, 11 + i, 48) + " ");

  Send(line,
       ColorCode(line, 1, 7, 1, 0) + CursorCode(line, 11, 43) + "[Esc] to abort" + White(line));
  RunAnimation(line, store, book, animation);
  Send(line, ColorCode(line, 1, 7, 1, 0) + CursorCode(line, 11, 43) + std::string(6, kDoubleLine) +
                 kLineJunction + std::string(7, kDoubleLine) + White(line));
  ShowResults(line, book, players, race, r);
}

void DrawTrackMenu(CallerLine& line, RaceBook& book, PlayerBook& players) {
  Send(line, CursorCode(line, 3, 25) + line.terminal().ClearEol());
  for (int row : {6, 7, 8})
    Send(line, ColorCode(line, 1, 7, 1, 0) + CursorCode(line, row, 27) + std::string(45, ' '));
  Send(line, ColorCode(line, 1, 7, 1, 0) + CursorCode(line, 10, 27) + std::string(42, ' '));
  for (int i = 1; i <= GateCount; ++i)
    Send(line, Gate(line, book, i, 1) + CursorCode(line, 11 + i, 48) + kRunningHorse +
                   ColorCode(line, 1, 7, 1, 0) + kStartLine);
  for (int k = 1; k <= RaceCountConst; ++k)
    Send(line, Green(line, 1) + CursorCode(line, 5 + k, 45) + "Race [" + White(line, 1) +
                   std::to_string(k) + Green(line, 1) + "]");
  Send(line, Green(line, 1) + CursorCode(line, 10, 40) + "[" + White(line, 1) + "Q" +
                 Green(line, 1) + "]uit to Main Menu");
  for (int k = 1; k <= RaceCountConst; ++k)
    if (players.Player.LastBetAmount[k] > 0)
      Send(line, Yellow(line, 1) + CursorCode(line, 5 + k, 53) + kCheckMark);
  Send(line, Black(line));
}

// The track screen's own race choice; returns when the caller quits.
void TrackMenu(CallerLine& line, GameStore& store, RaceBook& book, PlayerBook& players) {
  for (;;) {
    DrawTrackMenu(line, book, players);
    LoadedRace r;
    int race = 0;
    while (race == 0) {
      const std::string KeyIn = GetKey(line, false);
      if (KeyIn == "Q") return;
      if (!IsRaceKey(KeyIn)) continue;
      const int chosen = KeyIn[0] - '0';
      r = LoadRace(store, chosen);
      if (r.run) {
        race = chosen;
        break;
      }
      Send(line, White(line) + CursorCode(line, 3, 36) + "That race hasn't been run!");
      PauseSeconds(store.clock, 3);
      Send(line, CursorCode(line, 3, 25) + line.terminal().ClearEol());
    }
    for (int row = 6; row <= 10; ++row)
      Send(line, White(line, 1) + CursorCode(line, row, 40) + std::string(19, ' '));
    for (int row = 19; row <= 23; ++row)
      Send(line, Black(line) + CursorCode(line, row, 30) + line.terminal().ClearEol());
    ShowRace(line, store, book, players, race, r);
  }
}

}  // namespace

bool RaceResults(CallerLine& line, GameStore& store, RaceBook& book, PlayerBook& players) {
  ClearRows(line, 3);
  Send(line, Green(line) + CursorCode(line, 3, 43) + "Race Results");
  DrawRaceChoice(line);
  for (int k = 1; k <= RaceCountConst; ++k)
    if (players.Player.LastBetAmount[k] > 0)
      Send(line, Yellow(line) + CursorCode(line, 4 + k, 53) + kCheckMark);

  LoadedRace r;
  int race = 0;
  while (race == 0) {
    const std::string KeyIn = GetKey(line, true);
    if (KeyIn == "Q") return true;
    if (!IsRaceKey(KeyIn)) continue;
    const int chosen = KeyIn[0] - '0';
    r = LoadRace(store, chosen);
    if (r.run) {
      race = chosen;
      break;
    }
    Send(line, White(line) + CursorCode(line, 12, 36) + "That race hasn't been run!");
    PauseSeconds(store.clock, 3);
    ClearRows(line, 12);
  }

  ClearWorkArea(line);
  ShowTrackTitle(line, store);
  ShowFile(line, store, ScreenFileName(line, "tvtrack"));
  ShowRace(line, store, book, players, race, r);
  TrackMenu(line, store, book, players);
  return false;
}

}  // namespace tv
