// The console's key decoder over any byte stream, with the escape time
// running out wherever the input holds a 0xFF byte. Every key it gives is
// one character, or a zero character and a scan code; nothing stays pending
// once the escape time has passed.
#include <string>

#include "fuzz/fuzz_world.h"
#include "platform/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tv;
  if (size == 0) return 0;
  KeyDecoder d(data[0] & 1);
  size_t fed = 0;
  size_t keys = 0;
  auto drain = [&] {
    while (d.HasKey()) {
      const std::string k = d.PopKey();
      if (k.empty() || k.size() > 2) __builtin_trap();
      if (k.size() == 2 && k[0] != '\0') __builtin_trap();
      ++keys;
    }
  };
  for (size_t i = 1; i < size; ++i) {
    if (data[i] == 0xFF && (data[0] & 2)) {
      d.Timeout();
      if (d.Pending()) __builtin_trap();
    } else {
      d.Feed(data[i]);
      ++fed;
    }
    drain();
  }
  d.Timeout();
  drain();
  if (d.Pending()) __builtin_trap();
  if (keys > 2 * fed + 1) __builtin_trap();  // a byte never makes more than two keys
  return 0;
}
