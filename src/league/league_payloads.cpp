// The payloads' texts: a card, a decided race day, a board's standings.
#include <cstdio>
#include <sstream>

#include "league/league_run.h"

namespace tv {

// Race and gate numbers are not written: a value's place in the text says whose it is, so
// DecodeCard must read in exactly this order.
std::string EncodeCard(const RaceDaySetup& s) {
  std::string t = std::to_string(s.NextRaceDay) + " " + std::to_string(s.MonthEndFlag) + " " +
                  std::to_string(s.Weather) + "\n";
  for (int r = 1; r <= RaceCountConst; ++r)
    for (int g = 1; g <= GateCount; ++g) {
      const GateEntry& e = s.Gates[static_cast<size_t>(r)][static_cast<size_t>(g)];
      t += std::to_string(e.HorseIndex) + " " + std::to_string(e.JockeyIndex) + " " +
           std::to_string(e.Odds) + "\n";
    }
  return t;
}

// Whitespace only separates the numbers, and text after the last one is ignored. On false, `out`
// is unchanged.
bool DecodeCard(const std::string& text, RaceDaySetup& out) {
  std::istringstream in(text);
  RaceDaySetup s;
  if (!(in >> s.NextRaceDay >> s.MonthEndFlag >> s.Weather)) return false;
  for (int r = 1; r <= RaceCountConst; ++r)
    for (int g = 1; g <= GateCount; ++g) {
      GateEntry& e = s.Gates[static_cast<size_t>(r)][static_cast<size_t>(g)];
      if (!(in >> e.HorseIndex >> e.JockeyIndex >> e.Odds)) return false;
    }
  // Copies just what the text carries; the rest of `out` stays, which lets OfferCard keep the
  // board's own leader.
  out.NextRaceDay = s.NextRaceDay;
  out.MonthEndFlag = s.MonthEndFlag;
  out.Weather = s.Weather;
  out.Gates = s.Gates;
  return true;
}

// Setups that differ only outside the encoded fields count as the same card.
bool SameCard(const RaceDaySetup& a, const RaceDaySetup& b) {
  return EncodeCard(a) == EncodeCard(b);
}

// One line per race: the scores by gate, then the finishing horses by place.
std::string EncodeOutcome(const RaceOutcome& o) {
  std::string t;
  for (int r = 1; r <= RaceCountConst; ++r) {
    for (int g = 1; g <= GateCount; ++g)
      t += std::to_string(o.GateScore[static_cast<size_t>(r)][static_cast<size_t>(g)]) + " ";
    for (int p = 1; p <= GateCount; ++p)
      t += std::to_string(o.FinishHorse[static_cast<size_t>(r)][static_cast<size_t>(p)]) +
           (p == GateCount ? "\n" : " ");
  }
  return t;
}

// Checks only that the numbers are there; OutcomeFits matches the horses to the card.
bool DecodeOutcome(const std::string& text, RaceOutcome& out) {
  std::istringstream in(text);
  RaceOutcome o;
  for (int r = 1; r <= RaceCountConst; ++r) {
    for (int g = 1; g <= GateCount; ++g)
      if (!(in >> o.GateScore[static_cast<size_t>(r)][static_cast<size_t>(g)])) return false;
    for (int p = 1; p <= GateCount; ++p)
      if (!(in >> o.FinishHorse[static_cast<size_t>(r)][static_cast<size_t>(p)])) return false;
  }
  // Replaces `out` whole, unlike DecodeCard.
  out = o;
  return true;
}

}  // namespace tv
