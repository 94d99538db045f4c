// Horse reviews: the race choice, then one page per gate telling how the
// horse runs, its record, its jockey and the posted odds.
#include "features/horse_reviews.h"

#include "base/money_date.h"
#include "data/race_book.h"
#include "door/caller_line.h"
#include "door/caller_screen.h"
#include "features/features.h"

namespace tv {

namespace {

// Fills rows 5 to 12 and clears nothing itself, so PageGates must clear from row 5 before each
// call or a shorter line leaves the end of the longer one before it. The gate leads to the horse
// and jockey through the indexes in its GateEntry.
void ShowReviewPage(CallerLine& line, RaceBook& book, int race, int gate) {
  const GateEntry& e = GateOf(book, race, gate);
  const HorseRecord& h = HorseOf(book, e.HorseIndex);
  const JockeyRecord& j = JockeyOf(book, e.JockeyIndex);
  CallerScreen out(line);
  out.Bright(pc::kGreen).At(5, 24).Text("Gate" + NumberText(gate) + ": ");
  out.Bright(pc::kWhite).Text(h.Name).Bright(pc::kGreen).Text(" " + SpeedPhrase(h.Speed)).Flush();
  out.Bright(pc::kGreen).At(6, 32).Text(WeatherPhrase(h.WeatherPreference)).Flush();
  out.Bright(pc::kGreen).At(7, 32).Text("Record at this track:");
  out.Bright(pc::kYellow).Text(NumberText(h.Wins)).Bright(pc::kGreen).Text(" wins in");
  out.Bright(pc::kYellow).Text(NumberText(h.Races)).Bright(pc::kGreen).Text(" races.").Flush();
  out.Bright(pc::kGreen).At(8, 32).Text("The jockey for this horse is ").Flush();
  out.Bright(pc::kCyan).At(9, 32).Text(j.Name);
  out.Bright(pc::kGreen).Text(", " + SkillPhrase(j.Skill)).Flush();
  out.Bright(pc::kGreen).At(10, 32).Text("The bookies place");
  // The odds are rounded to a whole number for display only; the entry keeps its own value.
  out.Bright(pc::kYellow).Text(NumberText(RoundHalfEven(e.Odds)) + ":1 ");
  out.Bright(pc::kGreen).Text("odds on this duo.").Flush();

  // The paging prompt: brackets and words green, key letters white.
  auto key = [&](const char* k, const char* rest) {
    out.Bright(pc::kWhite).Text(k).Bright(pc::kGreen).Text(rest);
  };
  // The end gates leave out the key that would step past them, yet PageGates still accepts it
  // there and takes it as leaving.
  if (gate == 1) {
    out.At(12, 42).Bright(pc::kGreen).Text("[");
    key("N", "]ext or [");
    key("q", "]uit");
  } else if (gate == GateCount) {
    out.At(12, 40).Bright(pc::kGreen).Text("[");
    key("p", "]revious or [");
    key("Q", "]uit");
  } else {
    out.At(12, 37).Bright(pc::kGreen).Text("[");
    key("N", "]ext [");
    key("p", "]revious, or [");
    key("q", "]uit");
  }
  out.Flush();
}

// Pages through the five gates of a race until the caller leaves them.
void PageGates(CallerLine& line, RaceBook& book, int race) {
  // Row 4 is outside what the paging clears, so the race heading is drawn once and stays above
  // every page.
  ClearRows(line, 5);
  CallerScreen(line).Bright(pc::kYellow).At(4, 46).Text("Race " + NumberText(race)).Flush();
  int gate = 1;
  ShowReviewPage(line, book, race, gate);
  for (;;) {
    const std::string k = GetKey(line, true);
    // Enter and 6 page forward like N, and 4 pages back like P, though the prompt names only the
    // letters.
    if (k == "N" || k == "6" || k == "\r") {
      ++gate;
    } else if (k == "P" || k == "4") {
      --gate;
    } else if (k == "Q") {
      ClearRows(line, 5);
      return;
    } else {
      // An unlisted key goes back to waiting without a redraw, since the page on screen is still
      // right.
      continue;
    }
    // Stepping off either end, to gate 0 or to GateCount + 1, ends the paging. This test must stay
    // ahead of ShowReviewPage, which looks the gate up at once. The old page may stay on screen
    // here because HorseReviews clears from row 3 next.
    if (gate < 1 || gate > GateCount) return;
    ClearRows(line, 5);
    ShowReviewPage(line, book, race, gate);
  }
}

}  // namespace

// Only 49 to 51 have a phrase; any other value on record gets the default text instead of failing.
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

// An unlisted skill gives an empty phrase.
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
  CallerScreen out(line);
  for (int r = 1; r <= RaceCountConst; ++r) {
    // Race r goes on row 4 + r, so races 1 to 3 take rows 5 to 7, above the quit item on row 9.
    out.Bright(pc::kGreen).At(4 + r, 45).Text("Race [").Bright(pc::kWhite).Text(TrimmedNumber(r));
    out.Bright(pc::kGreen).Text("]").Flush();
  }
  out.Bright(pc::kGreen).At(9, 40).Text("[").Bright(pc::kWhite).Text("Q");
  out.Bright(pc::kGreen).Text("]uit to Main Menu").Flush();
}

int ReadRaceChoice(CallerLine& line) {
  for (;;) {
    const std::string KeyIn = GetKey(line, true);
    // The accepted keys are spelled out here while DrawRaceMenu counts to RaceCountConst, so a
    // change in the number of races has to be made in both. The digit becomes the race by its
    // distance from '0': "2" gives 2.
    if (KeyIn == "1" || KeyIn == "2" || KeyIn == "3") return KeyIn[0] - '0';
    if (KeyIn == "Q") return 0;
  }
}

int RaceSelector(CallerLine& line) {
  DrawRaceMenu(line);
  return ReadRaceChoice(line);
}

// Leaving the pages, by Q or past an end gate, comes back to the race choice; only Q at that
// choice returns to the caller.
void HorseReviews(CallerLine& line, RaceBook& book) {
  for (;;) {
    ClearRows(line, 3);
    CallerScreen(line).Bright(pc::kGreen).At(3, 43).Text("Horse Reviews").Flush();
    const int race = RaceSelector(line);
    if (race == 0) return;
    PageGates(line, book, race);
  }
}

}  // namespace tv
