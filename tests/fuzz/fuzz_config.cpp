// tvconfig.dta as start-up reads it, seven-line repair included.
#include "data/game_files.h"
#include "fuzz/fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tv;
  test::FakeWorld w;
  w.MakeLocal();
  w.files.files["tvconfig.dta"] = fuzz::Bytes(data, size);
  fuzz::ExpectOnlyErrorNumbers([&] {
    w.game.trap.marks.StepNumber = 10;
    LoadConfig(w.game.store);
    w.game.trap.marks.StepNumber = 15;
    const int days = w.game.store.Config.Days();
    if (days < 1 || days > 3) __builtin_trap();  // the clamp must always hold
  });
  return 0;
}
