// tvhorses.dta and tvjocks.dta: one item-text record per line, the line
// number being the horse's or jockey's index.
#include <algorithm>
#include <limits>

#include "control/error_trap.h"
#include "base/errors.h"
#include "control/game.h"
#include "data/game_files.h"
#include "data/text_file.h"

namespace tv {

namespace {

constexpr const char* kHorseFile = "tvhorses.dta";
constexpr const char* kJockeyFile = "tvjocks.dta";

int16_t Int16Item(ItemReader& r) {
  return static_cast<int16_t>(std::clamp<int64_t>(r.Number(), std::numeric_limits<int16_t>::min(),
                                                  std::numeric_limits<int16_t>::max()));
}

void SizeTables(Game& g) {
  const size_t n = static_cast<size_t>(g.HorseCount) + 1;
  g.Horses.resize(n);
  g.WinRatio.resize(n);
  g.RankTag.resize(n);
  g.Jockeys.resize(JockeyCount + 1);
}

}  // namespace

void CountHorses(Game& g) {
  OpenFileStep(g, kHorseFile);
  int count = 0;
  Trapped(g, [&] {
    LockGuard lock(g.files, LockMode::kShared);
    count = static_cast<int>(SplitLines(g.files.ReadAll(kHorseFile)).size());
  });
  g.HorseCount = count;
  SizeTables(g);
}

void LoadHorsesAndJockeys(Game& g) {
  SizeTables(g);
  OpenFileStep(g, kHorseFile);
  Trapped(g, [&] {
    LockGuard lock(g.files, LockMode::kShared);
    ItemReader in(g.files.ReadAll(kHorseFile));
    for (int i = 1; i <= g.HorseCount; ++i) {
      HorseRecord& h = g.Horses[static_cast<size_t>(i)];
      h.Name = in.Text();
      h.Speed = Int16Item(in);
      h.WeatherPreference = Int16Item(in);
      h.Wins = Int16Item(in);
      h.Races = Int16Item(in);
    }
  });
  // Supplied with the game and never written: no lock needed.
  OpenFileStep(g, kJockeyFile);
  Trapped(g, [&] {
    ItemReader in(g.files.ReadAll(kJockeyFile));
    for (int i = 1; i <= JockeyCount; ++i) {
      JockeyRecord& j = g.Jockeys[static_cast<size_t>(i)];
      j.Name = in.Text();
      j.Skill = Int16Item(in);
    }
  });
}

void SaveHorses(Game& g) {
  std::string out;
  for (int i = 1; i <= g.HorseCount && static_cast<size_t>(i) < g.Horses.size(); ++i) {
    const HorseRecord& h = g.Horses[static_cast<size_t>(i)];
    out += QuotedItem(h.Name) + "," + std::to_string(h.Speed) + "," +
           std::to_string(h.WeatherPreference) + "," + std::to_string(h.Wins) + "," +
           std::to_string(h.Races) + "\r\n";
  }
  OpenFileStep(g, kHorseFile);
  Trapped(g, [&] {
    LockGuard lock(g.files, LockMode::kExclusive);
    g.files.WriteWhole(kHorseFile, out);
  });
}

}  // namespace tv
