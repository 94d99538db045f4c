// Race results: the caller picks a race of the last race day, watches it run
// on the track screen (ending in the stored order, through the seed kept for
// that order) and sees who won and what the bet paid. Nothing is written: the
// purses were paid when the race day was run.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "base/errors.h"
#include "base/money_date.h"
#include "base/text.h"
#include "data/game_files.h"
#include "data/game_store.h"
#include "data/player_book.h"
#include "data/race_book.h"
#include "door/caller_line.h"
#include "door/caller_screen.h"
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

// A lane's colour, on black or on the track's blue.
ScreenSink& Gate(ScreenSink& out, const RaceBook& book, int gate, int bg) {
  return out.Bright(book.GateColour[gate], bg);
}
// The track's plain blue and its white on blue.
ScreenSink& Track(ScreenSink& out) { return out.Color(0, pc::kBlue, pc::kBlue, 0); }
ScreenSink& OnTrack(ScreenSink& out) { return out.Bright(pc::kWhite, pc::kBlue); }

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
  CallerScreen out(line);
  for (int r = 1; r <= RaceCountConst; ++r) {
    out.Bright(pc::kGreen).At(4 + r, 45).Text("Race [").Bright(pc::kWhite).Text(std::to_string(r));
    out.Bright(pc::kGreen).Text("]").Flush();
  }
  out.Bright(pc::kGreen).At(9, 40).Text("[").Bright(pc::kWhite).Text("Q");
  out.Bright(pc::kGreen).Text("]uit to Main Menu").Flush();
}

void ShowTrackTitle(CallerLine& line, GameStore& store) {
  const std::string name = TrimRight(store.Config.SysopLastName);
  const int column =
      20 + static_cast<int>(RoundHalfEven((54.0 - static_cast<double>(name.size())) / 2.0));
  CallerScreen(line).Bright(pc::kYellow).At(1, column).Text(name + " Downs").Flush();
}

void ShowStarters(CallerLine& line, RaceBook& book, PlayerBook& players, int race,
                  const LoadedRace& r) {
  CallerScreen out(line);
  out.Bright(pc::kYellow).At(2, 46).Text("Race:").Bright(pc::kWhite).Text(NumberText(race));
  out.Flush();
  for (int i = 1; i <= GateCount; ++i)
    Gate(out, book, i, 0).At(18 + i, 33).Text(HorseName(book, r.lines[i].GateHorse)).Flush();
  for (int i = 1; i <= GateCount; ++i) {
    const int odds = r.lines[i].GateOdds;
    Gate(out, book, i, 0).At(18 + i, odds < 10 ? 53 : 52).Text(NumberText(odds) + ":1").Flush();
  }
  for (int i = 1; i <= GateCount; ++i) {
    if (r.lines[i].GateHorse != players.Player.LastBetHorse[race]) continue;
    Gate(out, book, i, 0).At(18 + i, 62);
    out.Text("$" + NumberText(players.Player.LastBetAmount[race])).Flush();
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
  CallerScreen frame(line);
  bool erase_pending = false;  // an erase pass drawn and not sent yet
  while (!race.Finished()) {
    for (const LaneMove& m : race.MovePass(book.Rng)) {
      const RouteStepRecord at = ReadRouteStep(store, m.step);
      Gate(frame, book, m.lane, 1).At(at.Row[m.lane], at.Column[m.lane]);
      frame.Text(std::string(1, m.figure));
    }
    frame.Flush();
    erase_pending = false;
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
      if (step == 1) {
        OnTrack(frame).At(at.Row[lane], at.Column[lane]).Text(std::string(1, kStartLine));
      } else {
        Track(frame).At(at.Row[lane], at.Column[lane]).Text(" ");
      }
      erase_pending = true;
    }
    if (AbortPressed(line)) break;
  }
  // The erase pass of the last frame, or of the one Esc stopped.
  if (erase_pending) frame.Flush();
}

// What a stake on `horse` won in the race, to the dollar.
int32_t WonOnRace(const RaceLines& lines, int horse, int stake) {
  return static_cast<int32_t>(RoundHalfEven(Winnings(lines, horse, stake)));
}

// The lanes by how far each has run, the leader first (a tie in gate order).
std::array<int, GateCount> RunningOrder(const RaceAnimation& animation) {
  std::array<int, GateCount> lanes{};
  for (int i = 0; i < GateCount; ++i) lanes[static_cast<size_t>(i)] = i + 1;
  std::stable_sort(lanes.begin(), lanes.end(),
                   [&](int a, int b) { return animation.Step(a) > animation.Step(b); });
  return lanes;
}

std::string QuarterSentence(const RaceBook& book, const LoadedRace& r,
                            const RaceAnimation& animation, int quarter) {
  static const char* const kQuarters[] = {"", "first", "second", "third"};
  const std::array<int, GateCount> lanes = RunningOrder(animation);
  auto name = [&](size_t i) { return HorseName(book, r.lines[lanes[i]].GateHorse); };
  return std::string("At the ") + kQuarters[quarter] + " quarter " + name(0) + " leads, then " +
         name(1) + " and " + name(2) + ".";
}

std::string FinishSentence(const RaceBook& book, const RaceLines& lines) {
  static const char* const kPlaces[] = {"", "first", "second", "third", "fourth", "fifth"};
  std::string text = "At the finish:";
  for (int p = 1; p <= GateCount; ++p)
    text += std::string(p > 1 ? "," : "") + " " + kPlaces[p] + " " +
            HorseName(book, lines[p].FinishHorse);
  return text + ".";
}

std::string BetSentence(const RaceBook& book, const PlayerBook& players, int race,
                        const RaceLines& lines) {
  const int stake = players.Player.LastBetAmount[race];
  const int horse = players.Player.LastBetHorse[race];
  if (stake == 0) return "You had no bet on this race.";
  const std::string bet =
      "Your bet of $" + TrimmedNumber(stake) + " on " + HorseName(book, horse) + " won ";
  if (PaidPlace(lines, horse) == 0) return bet + "nothing.";
  return bet + "$" + TrimBlanks(FormatMoney(WonOnRace(lines, horse, stake))) + ".";
}

// For a screen reader, in place of the animation: the race told as it
// runs, the leaders at each quarter, then the places and the caller's bet.
void TellRace(CallerLine& line, GameStore& store, RaceBook& book, PlayerBook& players, int race,
              const LoadedRace& r, RaceAnimation& animation) {
  line.Tell("And they're off!");
  int quarter = 1;
  while (!animation.Finished()) {
    animation.MovePass(book.Rng);
    const int leader = animation.Step(RunningOrder(animation)[0]);
    for (; quarter <= 3 && leader >= quarter * (kFinishStep - 1) / 4; ++quarter) {
      PauseSeconds(store.clock, 1);
      line.Tell(QuarterSentence(book, r, animation, quarter));
    }
  }
  PauseSeconds(store.clock, 1);
  line.Tell(FinishSentence(book, r.lines));
  line.Tell(BetSentence(book, players, race, r.lines));
}

void ShowResults(CallerLine& line, RaceBook& book, PlayerBook& players, int race,
                 const LoadedRace& r) {
  const auto& L = r.lines;
  const std::string pays = "Pays BET x ODDS";
  const std::string division = std::string(" ") + kDivision + " ";
  CallerScreen out(line);
  out.Color(1, pc::kYellow, pc::kBlue, 1).At(6, 27).Text("Win  : ").Bright(pc::kWhite, pc::kBlue);
  out.Text(HorseName(book, L[1].FinishHorse)).Black().Flush();
  out.Bright(pc::kYellow, pc::kBlue).At(6, 53).Text(pays).Flush();
  out.Bright(pc::kGreen, pc::kBlue).At(7, 27).Text("Place: ").Bright(pc::kWhite, pc::kBlue);
  out.Text(HorseName(book, L[2].FinishHorse)).Flush();
  out.Bright(pc::kGreen, pc::kBlue).At(7, 53).Text(pays + division + "2").Flush();
  out.Bright(pc::kRed, pc::kBlue).At(8, 27).Text("Show : ").Bright(pc::kWhite, pc::kBlue);
  out.Text(HorseName(book, L[3].FinishHorse)).Flush();
  out.Bright(pc::kRed, pc::kBlue).At(8, 53).Text(pays + division + "4").Flush();

  out.Bright(pc::kGreen).At(3, 20).ClearToRowEnd().Flush();
  const int stake = players.Player.LastBetAmount[race];
  const int horse = players.Player.LastBetHorse[race];
  const bool placed = PaidPlace(L, horse) != 0;
  if (placed) {
    const int32_t won = WonOnRace(L, horse, stake);
    out.Bright(pc::kGreen).At(3, 35).Text("     You won $").Color(1, pc::kYellow, pc::kBlack, 1);
    out.Text(FormatMoney(won)).Black().Bright(pc::kGreen).Text("!     ").Flush();
  }
  if (stake == 0)
    out.Bright(pc::kGreen).At(3, 33).Text("Nothing ventured, nothing gained!").Flush();
  if (stake > 0 && !placed)
    out.Bright(pc::kGreen).At(3, 37).Text("Sorry, you lost your bet!").Flush();

  OnTrack(out).At(10, 43).Text("Press a key...").Black().Flush();
  GetKey(line, false);
}

// The call to the post, in the background so the race is not held up.
constexpr char kBugle[] = "MBT150L16O4GO5CEL8GL16EL8GL16EO4GO5CL8EL4C";

void ShowRace(CallerLine& line, GameStore& store, RaceBook& book, PlayerBook& players, int race,
              const LoadedRace& r) {
  ShowStarters(line, book, players, race, r);
  line.PlayMusic(kBugle);
  int seed_index = book.SeedIndex;
  if (seed_index < 1 || seed_index > kSeedsPerEntry) Raise(err::kSubscriptOutOfRange);
  // A seed is a 16-bit number; the generator takes it as unsigned.
  book.Rng.Seed(static_cast<uint16_t>(r.seeds.Seeds[seed_index]));
  RaceAnimation animation;
  animation.Reset();
  if (line.terminal().ForReader()) {
    TellRace(line, store, book, players, race, r, animation);
    ShowResults(line, book, players, race, r);
    return;
  }

  CallerScreen out(line);
  out.Bright(pc::kWhite).At(3, 39).Text("And,").Flush();
  PauseSeconds(store.clock, 1);
  out.At(3, 44).Text("they're...").Flush();
  PauseSeconds(store.clock, 1);
  out.At(3, 55).Text("OFF!").Flush();
  for (int i = 1; i <= GateCount; ++i) Track(out).At(11 + i, 48).Text(" ").Flush();

  OnTrack(out).At(11, 43).Text("[Esc] to abort").Bright(pc::kWhite).Flush();
  RunAnimation(line, store, book, animation);
  OnTrack(out).At(11, 43).Text(std::string(6, kDoubleLine) + kLineJunction);
  out.Text(std::string(7, kDoubleLine)).Bright(pc::kWhite).Flush();
  ShowResults(line, book, players, race, r);
}

void DrawTrackMenu(CallerLine& line, RaceBook& book, PlayerBook& players) {
  CallerScreen out(line);
  out.At(3, 25).ClearToRowEnd().Flush();
  for (int row : {6, 7, 8}) OnTrack(out).At(row, 27).Text(std::string(45, ' ')).Flush();
  OnTrack(out).At(10, 27).Text(std::string(42, ' ')).Flush();
  for (int i = 1; i <= GateCount; ++i) {
    Gate(out, book, i, 1).At(11 + i, 48).Text(std::string(1, kRunningHorse));
    OnTrack(out).Text(std::string(1, kStartLine)).Flush();
  }
  for (int k = 1; k <= RaceCountConst; ++k) {
    out.Bright(pc::kGreen, pc::kBlue).At(5 + k, 45).Text("Race [");
    out.Bright(pc::kWhite, pc::kBlue).Text(std::to_string(k));
    out.Bright(pc::kGreen, pc::kBlue).Text("]").Flush();
  }
  out.Bright(pc::kGreen, pc::kBlue).At(10, 40).Text("[").Bright(pc::kWhite, pc::kBlue).Text("Q");
  out.Bright(pc::kGreen, pc::kBlue).Text("]uit to Main Menu").Flush();
  for (int k = 1; k <= RaceCountConst; ++k)
    if (players.Player.LastBetAmount[k] > 0)
      out.Bright(pc::kYellow, pc::kBlue).At(5 + k, 53).Text(std::string(1, kCheckMark)).Flush();
  out.Black().Flush();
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
      CallerScreen out(line);
      out.Bright(pc::kWhite).At(3, 36).Text("That race hasn't been run!").Flush();
      PauseSeconds(store.clock, 3);
      out.At(3, 25).ClearToRowEnd().Flush();
    }
    CallerScreen out(line);
    for (int row = 6; row <= 10; ++row)
      out.Bright(pc::kWhite, pc::kBlue).At(row, 40).Text(std::string(19, ' ')).Flush();
    for (int row = 19; row <= 23; ++row) out.Black().At(row, 30).ClearToRowEnd().Flush();
    ShowRace(line, store, book, players, race, r);
  }
}

}  // namespace

bool RaceResults(CallerLine& line, GameStore& store, RaceBook& book, PlayerBook& players) {
  ClearRows(line, 3);
  CallerScreen out(line);
  out.Bright(pc::kGreen).At(3, 43).Text("Race Results").Flush();
  DrawRaceChoice(line);
  for (int k = 1; k <= RaceCountConst; ++k)
    if (players.Player.LastBetAmount[k] > 0)
      out.Bright(pc::kYellow).At(4 + k, 53).Text(std::string(1, kCheckMark)).Flush();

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
    out.Bright(pc::kWhite).At(12, 36).Text("That race hasn't been run!").Flush();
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
