// Every drop-file reader of the table over any bytes. The first byte picks
// the reader.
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
    const auto readers = DropFileReaders();
    readers[data[0] % readers.size()].read(g.call, g.store, path);
    // Whatever the file held, the call values keep their shapes.
    if (g.call.ConnectRate.size() != 6) __builtin_trap();
    for (unsigned char c : g.call.CallerName)
      if (c < 32 || c == 127) __builtin_trap();
  });
  return 0;
}
