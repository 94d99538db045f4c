// Horse reviews: the race choice, then one page per gate telling how the
// horse runs, its record, its jockey and the posted odds.
#include "features/horse_reviews.h"

#include "base/money_date.h"
#include "data/race_book.h"
#include "door/caller_line.h"
#include "door/terminal.h"
#include "features/features.h"

namespace tv {

namespace {

void ShowReviewPage(CallerLine& line, RaceBook& book, int race, int gate) {
  const GateEntry& e = GateOf(book, race, gate);
  const HorseRecord& h = HorseOf(book, e.HorseIndex);
  const JockeyRecord& j = JockeyOf(book, e.JockeyIndex);
  Send(line, Green(line) + CursorCode(line, 5, 24) + "Gate" + NumberText(gate) + ": " +
                 White(line) + h.Name + Green(line) + " " + SpeedPhrase(h.Speed));
  Send(line, Green(line) + CursorCode(line, 6, 32) + WeatherPhrase(h.WeatherPreference));
  Send(line, Green(line) + CursorCode(line, 7, 32) + "Record at this track:" + Yellow(line) +
                 NumberText(h.Wins) + Green(line) + " wins in" + Yellow(line) +
                 NumberText(h.Races) + Green(line) + " races.");
  Send(line, Green(line) + CursorCode(line, 8, 32) + "The jockey for this horse is ");
  Send(line,
       Cyan(line) + CursorCode(line, 9, 32) + j.Name + Green(line) + ", " + SkillPhrase(j.Skill));
  Send(line, Green(line) + CursorCode(line, 10, 32) + "The bookies place" + Yellow(line) +
                 NumberText(RoundHalfEven(e.Odds)) + ":1 " + Green(line) + "odds on this duo.");

  // The paging prompt: brackets and words green, key letters white.
  auto key = [&](const char* k) { return White(line) + k + Green(line); };
  std::string prompt;
  if (gate == 1) {
    prompt =
        CursorCode(line, 12, 42) + Green(line) + "[" + key("N") + "]ext or [" + key("q") + "]uit";
  } else if (gate == GateCount) {
    prompt = CursorCode(line, 12, 40) + Green(line) + "[" + key("p") + "]revious or [" + key("Q") +
             "]uit";
  } else {
    prompt = CursorCode(line, 12, 37) + Green(line) + "[" + key("N") + "]ext [" + key("p") +
             "]revious, or [" + key("q") + "]uit";
  }
  Send(line, prompt);
}

// Pages through the five gates of a race until the caller leaves them.
void PageGates(CallerLine& line, RaceBook& book, int race) {
  ClearRows(line, 5);
  Send(line, Yellow(line) + CursorCode(line, 4, 46) + "Race " + NumberText(race));
  int gate = 1;
  ShowReviewPage(line, book, race, gate);
  for (;;) {
    const std::string k = GetKey(line, true);
    if (k == "N" || k == "6" || k == "\r") {
      ++gate;
    } else if (k == "P" || k == "4") {
      --gate;
    } else if (k == "Q") {
      ClearRows(line, 5);
      return;
    } else {
      continue;
    }
    if (gate < 1 || gate > GateCount) return;
    ClearRows(line, 5);
    ShowReviewPage(line, book, race, gate);
  }
}

}  // namespace

std::string SpeedPhrase(int speed) {
  switch (speed) {
    case 51:
      return "is a fairly fast horse,";
    case 50:
      return "is an average runner,";
    case 49:
      return "runs slower than average,";
    default:
      return "has no recorded speed,";
  }
}

std::string WeatherPhrase(int preference) {
  switch (preference) {
    case -1:
      return "and runs better on wet tracks.";
    case 0:
      return "and runs well in any weather.";
    case 1:
      return "and runs better on a dry track.";
    default:
      return "weather effect is unknown for this horse.";
  }
}

std::string SkillPhrase(int skill) {
  switch (skill) {
    case -1:
      return "a new-comer to racing.";
    case 0:
      return "an experienced jockey.";
    case 1:
      return "a very skillful jockey.";
    default:
      return "";
  }
}

void DrawRaceMenu(CallerLine& line) {
  for (int r = 1; r <= RaceCountConst; ++r)
    Send(line, Green(line) + CursorCode(line, 4 + r, 45) + "Race [" + White(line) +
                   TrimmedNumber(r) + Green(line) + "]");
  Send(line, Green(line) + CursorCode(line, 9, 40) + "[" + White(line) + "Q" + Green(line) +
                 "]uit to Main Menu");
}

int ReadRaceChoice(CallerLine& line) {
  for (;;) {
    const std::string KeyIn = GetKey(line, true);
    if (KeyIn == "1" || KeyIn == "2" || KeyIn == "3") return KeyIn[0] - '0';
    if (KeyIn == "Q") return 0;
  }
}

int RaceSelector(CallerLine& line) {
  DrawRaceMenu(line);
  return ReadRaceChoice(line);
}

void HorseReviews(CallerLine& line, RaceBook& book) {
  for (;;) {
    ClearRows(line, 3);
    Send(line, Green(line) + CursorCode(line, 3, 43) + "Horse Reviews");
    const int race = RaceSelector(line);
    if (race == 0) return;
    PageGates(line, book, race);
  }
}

}  // namespace tv
