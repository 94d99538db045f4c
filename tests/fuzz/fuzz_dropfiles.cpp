// Every drop-file reader over any bytes. The first byte picks the reader.
#include "door/dropfiles.h"
#include "fuzz/fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tv;
  if (size == 0) return 0;
  test::FakeWorld w;
  Session& g = w.game;
  const std::string path = "drop.fil";
  w.files.files[path] = fuzz::Bytes(data + 1, size - 1);
  fuzz::ExpectOnlyErrorNumbers([&] {
    switch (data[0] % 7) {
      case 0:
        ReadPcboardSys(g.call, g.store, path);
        break;
      case 1:
        ReadDoorSys(g.call, g.store, path);
        break;
      case 2:
        ReadDorinfo(g.call, g.store, path);
        break;
      case 3:
        ReadCallinfo(g.call, g.store, path);
        break;
      case 4:
        ReadLastUser(g.call, g.store, path);
        break;
      case 5:
        ReadDropfileKeywords(g.call, g.store, path);
        break;
      default:
        ReadDoor32Sys(g.call, g.store, path);
        break;
    }
    // Whatever the file held, the call values keep their shapes.
    if (g.call.ConnectRate.size() != 6) __builtin_trap();
    for (unsigned char c : g.call.CallerName)
      if (c < 32 || c == 127) __builtin_trap();
  });
  return 0;
}
