// The item-text files the game reads: horses, jockeys, race-day set-up,
// result files and the seed table. The first byte picks the file.
#include "data/game_files.h"
#include "fuzz/fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tv;
  if (size == 0) return 0;
  test::FakeWorld w;
  w.MakeLocal();
  Session& g = w.game;
  const std::string body = fuzz::Bytes(data + 1, size - 1);
  fuzz::ExpectOnlyErrorNumbers([&] {
    switch (data[0] % 5) {
      case 0:
        w.files.files["tvhorses.dta"] = body;
        w.files.files["tvjocks.dta"] = body;
        CountHorses(g.store, g.book);
        LoadHorsesAndJockeys(g.store, g.book);
        break;
      case 1:
        w.files.files["tvsetup.dta"] = body;
        LoadRaceDaySetup(g.store, g.book);
        break;
      case 2:
        w.files.files["tvresult.rc2"] = body;
        ReadRaceResult(g.store, 2);
        break;
      case 3:
        w.files.files["raceseed.dta"] = body;
        FindFinishSeed(g.store, 12345);
        break;
      default: {
        ItemReader r(body);
        for (int i = 0; i < 64 && !r.AtEnd(); ++i) (i % 2 ? r.Number() : (r.Text(), 0));
      }
    }
  });
  return 0;
}
