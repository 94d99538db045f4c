// Start-up's player steps on a real game directory: the layout check, the
// caller's sign-in and the Standings table from its one read, for player
// files of growing size.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/session.h"
#include "data/game_files.h"
#include "fakes/fake_console.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

// A game directory holding `n` players, made once per size.
class PlayerDir {
 public:
  explicit PlayerDir(int n) : old_cwd_(fs::current_path()) {
    char tmpl[] = "/tmp/tv_bench_XXXXXX";
    if (!::mkdtemp(tmpl)) std::abort();
    dir_ = tmpl;
    fs::current_path(dir_);
    std::string data;
    data.reserve(static_cast<size_t>(n) * PlayerRecordSize);
    for (int i = 1; i <= n; ++i) {
      PlayerRecord r;
      r.Name = NameField("Player " + std::to_string(i));
      r.Purse = (i * 7919) % 20000;  // many equal worths
      r.BetAmount[1] = static_cast<int16_t>(i % 100);
      r.ActiveFlag = static_cast<uint8_t>(i % 4 != 0);
      data += EncodePlayer(r);
    }
    PosixFileSystem files;
    files.WriteWhole("tvplayer.dta", data);
    last_name_ = "Player " + std::to_string(n);  // the worst case: found last
  }
  ~PlayerDir() {
    fs::current_path(old_cwd_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  const std::string& last_name() const { return last_name_; }

 private:
  fs::path old_cwd_;
  std::string dir_;
  std::string last_name_;
};

void BM_StartupPlayerSteps(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  PlayerDir dir(n);
  SystemClock clock;
  FakeConsole console(&clock);
  PosixFileSystem files;
  Session g(Platform{clock, console, files});
  for (auto _ : state) {
    ConvertLegacyPlayerFile(g.store);
    SignInPlayer(g.store, g.players, dir.last_name());
    EnsureStandings(g.store, g.players);  // as the score sheet makes them
    benchmark::DoNotOptimize(g.players.Standings.data());
  }
  if (g.players.MyRecordNumber != n || static_cast<int>(g.players.Standings.size()) != n)
    state.SkipWithError("wrong player found");
  state.SetComplexityN(n);
}
BENCHMARK(BM_StartupPlayerSteps)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

}  // namespace
}  // namespace tv
