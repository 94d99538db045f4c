// Makes raceseed.dta: for each of the 120 finishing orders, in ascending key
// order, the first 15 seeds (0 to 32767, so they read the same as signed or
// unsigned 16-bit numbers) under which the game's own animation, drawing from
// the game's own generator, brings the horses home in exactly that order.
//
//   make_raceseed [output path]   (default: raceseed.dta)
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "features/race_animation.h"

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : "raceseed.dta";
  std::map<int32_t, std::vector<int>> seeds;
  for (int32_t key : tv::AllFinishKeys()) seeds[key];
  size_t complete = 0;
  for (int seed = 0; seed <= 32767 && complete < seeds.size(); ++seed) {
    auto& list = seeds[tv::FinishKeyForSeed(static_cast<uint32_t>(seed))];
    if (list.size() >= tv::kSeedsPerEntry) continue;
    list.push_back(seed);
    if (list.size() == tv::kSeedsPerEntry) ++complete;
  }
  if (complete != static_cast<size_t>(tv::kFinishOrders)) {
    std::fprintf(stderr, "only %zu orders got %d seeds\n", complete, tv::kSeedsPerEntry);
    return 1;
  }
  std::string out;
  for (const auto& [key, list] : seeds) {
    out += std::to_string(key);
    for (int s : list) out += "," + std::to_string(s);
    out += "\r\n";
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
    std::perror(path.c_str());
    return 1;
  }
  return 0;
}
