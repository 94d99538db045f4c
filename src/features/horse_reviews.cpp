// Horse reviews: the race choice, then one page per gate telling how the
// horse runs, its record, its jockey and the posted odds.
#include "features/horse_reviews.h"

#include "control/caller_io.h"
#include "control/game.h"
#include "door/terminal.h"
#include "features/features.h"
#include "base/money_date.h"

namespace tv {

namespace {


const GateEntry& GateOf(const Game& g, int race, int gate) {
  return g.RaceDay.Gates[static_cast<size_t>(race)][static_cast<size_t>(gate)];
}

void ShowReviewPage(Game& g, int race, int gate) {
  const GateEntry& e = GateOf(g, race, gate);
  const HorseRecord& h = HorseOf(g, e.HorseIndex);
  const JockeyRecord& j = JockeyOf(g, e.JockeyIndex);
  Send(g, Green(g) + CursorCode(g, 5, 24) + "Gate" + NumberText(gate) + ": " + White(g) + h.Name +
              Green(g) + " " + SpeedPhrase(h.Speed));
  Send(g, Green(g) + CursorCode(g, 6, 32) + WeatherPhrase(h.WeatherPreference));
  Send(g, Green(g) + CursorCode(g, 7, 32) + "Record at this track:" + Yellow(g) +
              NumberText(h.Wins) + Green(g) + " wins in" + Yellow(g) + NumberText(h.Races) +
              Green(g) + " races.");
  Send(g, Green(g) + CursorCode(g, 8, 32) + "The jockey for this horse is ");
  Send(g, Cyan(g) + CursorCode(g, 9, 32) + j.Name + Green(g) + ", " + SkillPhrase(j.Skill));
  Send(g, Green(g) + CursorCode(g, 10, 32) + "The bookies place" + Yellow(g) +
              NumberText(RoundHalfEven(e.Odds)) + ":1 " + Green(g) + "odds on this duo.");

  // The paging prompt: brackets and words green, key letters white.
  auto key = [&](const char* k) { return White(g) + k + Green(g); };
  std::string prompt;
  if (gate == 1) {
    prompt = CursorCode(g, 12, 42) + Green(g) + "[" + key("N") + "]ext or [" + key("q") + "]uit";
  } else if (gate == GateCount) {
    prompt = CursorCode(g, 12, 40) + Green(g) + "[" + key("p") + "]revious or [" + key("Q") +
             "]uit";
  } else {
    prompt = CursorCode(g, 12, 37) + Green(g) + "[" + key("N") + "]ext [" + key("p") +
             "]revious, or [" + key("q") + "]uit";
  }
  Send(g, prompt);
}

// Pages through the five gates of a race until the caller leaves them.
void PageGates(Game& g, int race) {
  ClearRows(g, 5);
  Send(g, Yellow(g) + CursorCode(g, 4, 46) + "Race " + NumberText(race));
  int gate = 1;
  ShowReviewPage(g, race, gate);
  for (;;) {
    GetKey(g, true);
    const std::string& k = g.KeyIn;
    if (k == "N" || k == "6" || k == "\r") {
      ++gate;
    } else if (k == "P" || k == "4") {
      --gate;
    } else if (k == "Q") {
      ClearRows(g, 5);
      return;
    } else {
      continue;
    }
    if (gate < 1 || gate > GateCount) return;
    ClearRows(g, 5);
    ShowReviewPage(g, race, gate);
  }
}

}  // namespace

const HorseRecord& HorseOf(const Game& g, int index) {
  static const HorseRecord kNone{"", 0, 0, 0, 0};
  if (index < 1 || static_cast<size_t>(index) >= g.Horses.size()) return kNone;
  return g.Horses[static_cast<size_t>(index)];
}

const JockeyRecord& JockeyOf(const Game& g, int index) {
  static const JockeyRecord kNone{"", 0};
  if (index < 1 || static_cast<size_t>(index) >= g.Jockeys.size()) return kNone;
  return g.Jockeys[static_cast<size_t>(index)];
}

std::string SpeedPhrase(int speed) {
  switch (speed) {
    case 51: return "is a fairly fast horse,";
    case 50: return "is an average runner,";
    case 49: return "runs slower than average,";
    default: return "has no recorded speed,";
  }
}

std::string WeatherPhrase(int preference) {
  switch (preference) {
    case -1: return "and runs better on wet tracks.";
    case 0: return "and runs well in any weather.";
    case 1: return "and runs better on a dry track.";
    default: return "weather effect is unknown for this horse.";
  }
}

std::string SkillPhrase(int skill) {
  switch (skill) {
    case -1: return "a new-comer to racing.";
    case 0: return "an experienced jockey.";
    case 1: return "a very skillful jockey.";
    default: return "";
  }
}

void DrawRaceMenu(Game& g) {
  for (int r = 1; r <= RaceCountConst; ++r)
    Send(g, Green(g) + CursorCode(g, 4 + r, 45) + "Race [" + White(g) + TrimmedNumber(r) +
                Green(g) + "]");
  Send(g, Green(g) + CursorCode(g, 9, 40) + "[" + White(g) + "Q" + Green(g) +
              "]uit to Main Menu");
}

int ReadRaceChoice(Game& g) {
  for (;;) {
    GetKey(g, true);
    if (g.KeyIn == "1" || g.KeyIn == "2" || g.KeyIn == "3") return g.KeyIn[0] - '0';
    if (g.KeyIn == "Q") return 0;
  }
}

int RaceSelector(Game& g) {
  DrawRaceMenu(g);
  return ReadRaceChoice(g);
}

void HorseReviews(Game& g) {
  for (;;) {
    ClearRows(g, 3);
    Send(g, Green(g) + CursorCode(g, 3, 43) + "Horse Reviews");
    const int race = RaceSelector(g);
    if (race == 0) return;
    PageGates(g, race);
  }
}

}  // namespace tv
