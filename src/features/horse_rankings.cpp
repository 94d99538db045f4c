// The horses ranked by their share of races won, seventeen to a page.
#include <algorithm>
#include <string>
#include <vector>

#include "base/money_date.h"
#include "data/race_book.h"
#include "door/caller_line.h"
#include "door/caller_screen.h"
#include "features/features.h"
#include "features/score_sheet.h"

namespace tv {

namespace {

constexpr int kFirstRow = 4;
constexpr int kPageEndRow = 21;  // seventeen horses on rows 4 to 20

struct Ranked {
  int horse;
  bool raced;
  float ratio;
};

// The ranking as start-up left it, with every horse that has run no races
// after those that have: its ratio is undefined and must not decide.
std::vector<Ranked> RankingOrder(const RaceBook& book) {
  std::vector<Ranked> order;
  const size_t n = std::min({static_cast<size_t>(std::max(book.HorseCount, 0)) + 1,
                             book.WinRatio.size(), book.RankTag.size()});
  for (size_t i = 1; i < n; ++i) {
    const int horse = book.RankTag[i];
    if (horse < 1 || horse >= static_cast<int>(book.Horses.size())) continue;
    order.push_back({horse, book.Horses[static_cast<size_t>(horse)].Races != 0, book.WinRatio[i]});
  }
  std::stable_partition(order.begin(), order.end(), [](const Ranked& r) { return r.raced; });
  return order;
}

// Equal ratios share a rank; the next lower ratio gets the next number.
bool RanksBelow(const Ranked& before, const Ranked& now) {
  if (before.raced != now.raced) return true;
  return now.raced && before.ratio > now.ratio;
}

void ShowHorse(CallerLine& line, int row, int rank, const HorseRecord& h) {
  const std::string number = TrimmedNumber(rank);
  const int fill = std::max(0, 18 - static_cast<int>(h.Name.size()));
  CallerScreen out(line);
  out.Bright(pc::kGreen).At(row, 24);
  out.Text(std::string(number.size() < 3 ? 3 - number.size() : 0, ' ') + number + "  ");
  out.Bright(pc::kYellow).Text(h.Name).Bright(pc::kWhite);
  out.Text(std::string(static_cast<size_t>(fill), ' ') + TrimmedNumber(h.Wins));
  out.Bright(pc::kGreen).Text(" wins out of ").Bright(pc::kWhite).Text(TrimmedNumber(h.Races));
  out.Bright(pc::kGreen).Text(" races.").Flush();
}

}  // namespace

void HorseRankings(CallerLine& line, RaceBook& book) {
  ClearWorkArea(line);
  CallerScreen out(line);
  out.Bright(pc::kGreen).At(1, 41).Text("TRO ").Bright(pc::kYellow).Text("TVA ");
  out.Bright(pc::kGreen).Text("NE").Flush();
  out.Bright(pc::kWhite).At(2, 36).Text("Horse Rankings (Wins/Races)").Flush();
  const std::vector<Ranked> order = RankingOrder(book);
  int rank = 1;
  ListPager pager(line, kFirstRow, kPageEndRow);
  for (size_t i = 0; i < order.size(); ++i) {
    if (i > 0 && RanksBelow(order[i - 1], order[i])) ++rank;
    ShowHorse(line, pager.row(), rank, book.Horses[static_cast<size_t>(order[i].horse)]);
    if (!pager.Next()) return;
  }
  pager.Finish();
}

}  // namespace tv
