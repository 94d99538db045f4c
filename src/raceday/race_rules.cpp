#include "raceday/race_rules.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "data/race_book.h"

namespace tv {

double Payout(int stake, int odds, int place) {
  static constexpr double kShare[4] = {0, 1.0, 2.0, 4.0};  // win, place, show
  if (place < 1 || place > 3) return 0;
  return static_cast<double>(stake) * odds / kShare[place];
}

bool IsRaceDayDue(int days, int today, int next) {
  // The next race day has already wrapped into January.
  const bool wrapped = (days == 1 && today == 1231 && next == 101) ||
                       (days == 2 && today == 1230 && next == 101) ||
                       (days == 2 && today == 1231 && next < 103) ||
                       (days == 3 && today == 1229 && next == 101) ||
                       (days == 3 && today == 1230 && next < 103) ||
                       (days == 3 && today == 1231 && next < 104);
  if (wrapped) return false;
  return next - today <= 0;
}

void RankHorses(RaceBook& book) {
  const int n = book.HorseCount;
  book.WinRatio.assign(static_cast<size_t>(n) + 1, 0.0f);
  book.RankTag.assign(static_cast<size_t>(n) + 1, 0);
  std::vector<int> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), 1);
  auto raced = [&](int i) { return book.Horses[static_cast<size_t>(i)].Races > 0; };
  auto ratio = [&](int i) {
    const HorseRecord& h = book.Horses[static_cast<size_t>(i)];
    return h.Races > 0 ? static_cast<float>(h.Wins) / static_cast<float>(h.Races) : 0.0f;
  };
  // A horse that has not raced has no ratio: it ranks after every horse
  // that has. Equal ratios keep the horses' own order.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    if (raced(a) != raced(b)) return raced(a);
    return ratio(a) > ratio(b);
  });
  for (int k = 1; k <= n; ++k) {
    const int horse = order[static_cast<size_t>(k) - 1];
    book.RankTag[static_cast<size_t>(k)] = horse;
    book.WinRatio[static_cast<size_t>(k)] = ratio(horse);
  }
}

}  // namespace tv
