// A player file of any length and content: conversion, sign-in, standings.
#include "data/game_files.h"
#include "fuzz/fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tv;
  test::FakeWorld w;
  w.MakeLocal();
  w.files.files["tvplayer.dta"] = fuzz::Bytes(data, size);
  fuzz::ExpectOnlyErrorNumbers([&] {
    ConvertLegacyPlayerFile(w.game.store);
    SignInPlayer(w.game.store, w.game.players, "Jim Mack");
    BuildStandingsAtSignIn(w.game.store, w.game.players);
    // Conversion must leave whole records whatever length went in, and the later calls must keep
    // it so. An accepted error thrown earlier leaves the block and skips this check.
    if (w.files.files["tvplayer.dta"].size() % PlayerRecordSize != 0) __builtin_trap();
  });
  return 0;
}
