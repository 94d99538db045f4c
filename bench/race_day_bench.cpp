// A race day for 1,000 to 100,000 players on the host's files, against the
// floor of reading and rewriting the same player file once. Report the
// ratio of the two at each size, with and without the web pages.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "app/session.h"
#include "data/game_files.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_console.h"
#include "raceday/raceday.h"
#include "support/assets.h"

namespace tv {
namespace {

using test::Asset;

// Horses and jockeys in the game's item text.
std::string Horses() {
  std::string s;
  for (int i = 1; i <= 40; ++i)
    s += "\"Horse " + std::to_string(i) + "\"," + std::to_string(49 + i % 3) + "," +
         std::to_string(i % 3 - 1) + ",0,0\r\n";
  return s;
}

std::string Jockeys() {
  std::string s;
  for (int i = 1; i <= 30; ++i)
    s += "\"Jockey " + std::to_string(i) + "\"," + std::to_string(i % 3 - 1) + "\r\n";
  return s;
}

// A game directory in /tmp with the supplied horses and jockeys; the
// benchmark runs in it.
struct BenchDir {
  std::string path;
  BenchDir() {
    char tmpl[] = "/tmp/tvbench.XXXXXX";
    path = mkdtemp(tmpl);
    if (chdir(path.c_str()) != 0) std::abort();
    std::ofstream("tvhorses.dta", std::ios::binary) << Horses();
    std::ofstream("tvjocks.dta", std::ios::binary) << Jockeys();
  }
  ~BenchDir() {
    if (chdir("/") == 0) std::system(("rm -rf '" + path + "'").c_str());
  }
};

std::string PlayerFile(int players) {
  std::string data;
  data.reserve(static_cast<size_t>(players) * PlayerRecordSize);
  for (int i = 0; i < players; ++i) {
    PlayerRecord p;
    p.Name = NameField("Player " + std::to_string(i));
    p.Purse = 1000;
    p.ActiveFlag = 1;
    for (int r = 1; r <= 3; ++r) {
      p.BetAmount[r] = static_cast<int16_t>(10 + i % 5);
      p.BetHorse[r] = static_cast<int16_t>(5 * (r - 1) + 1 + i % 5);
    }
    data += EncodePlayer(p);
  }
  return data;
}

std::string SetupFile() {
  std::string s = "\"Ada Sysop\",\"$ 5000\",1222,0,1\r\n";
  for (int i = 1; i <= 15; ++i) s += std::to_string(i) + "," + std::to_string(i) + ",4\r\n";
  return s;
}

struct World {
  FakeClock clock{2026, 12, 22, 12, 0, 0};
  FakeConsole console{&clock};
  PosixFileSystem files;
  Session g{Platform{clock, console, files}};
  World() {
    g.store.Config.DaysBetweenRaces = "1";
    g.book.TodayMMDD = 1222;
    g.call.CallerName = NameField("Player 0");
    CountHorses(g.store, g.book);
    LoadHorsesAndJockeys(g.store, g.book);
  }
};

// A race day run over and over in a fresh game directory, on `players`
// players, each run from the same player file and race day.
struct RaceDayBench {
  BenchDir dir;  // first: the world's files are in it
  std::string players;
  std::string setup = SetupFile();
  World w;
  explicit RaceDayBench(int64_t count) : players(PlayerFile(static_cast<int>(count))) {}

  void Run(benchmark::State& state) {
    for (auto _ : state) {
      state.PauseTiming();
      w.files.WriteWhole("tvplayer.dta", players);
      w.files.WriteWhole("tvsetup.dta", setup);
      state.ResumeTiming();
      RunRaceDay(w.g.call, w.g.store, w.g.book, w.g.players);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
  }
};

void BM_RunRaceDay(benchmark::State& state) { RaceDayBench(state.range(0)).Run(state); }

// The same race day writing its web pages too (every standings page, the
// results, the horses, the JSON), into a directory beside the game's.
void BM_RunRaceDayWithWebPages(benchmark::State& state) {
  RaceDayBench b(state.range(0));
  if (std::system("mkdir -p www") != 0) std::abort();
  b.w.files.WriteWhole("tvweb.ini", "webdir=www\r\n");
  for (const char* part : {"tvwebtop.htm", "tvwebend.htm", "tvweb.css"})
    b.w.files.WriteWhole(part, Asset(part));
  b.Run(state);
}

// The floor: the player file read once and written back once, whole.
void BM_ReadWritePlayerFile(benchmark::State& state) {
  BenchDir dir;
  const std::string players = PlayerFile(static_cast<int>(state.range(0)));
  PosixFileSystem files;
  files.WriteWhole("tvplayer.dta", players);
  for (auto _ : state) {
    std::string data = files.ReadAll("tvplayer.dta");
    files.WriteWhole("tvplayer.dta", data);
    benchmark::DoNotOptimize(data);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_RunRaceDay)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunRaceDayWithWebPages)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWritePlayerFile)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tv
