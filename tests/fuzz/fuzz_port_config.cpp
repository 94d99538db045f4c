// doorctrl.ini as start-up reads it, for any of the four ports and any
// connect rate, and the option text the internal driver is opened with.
#include <string>

#include "app/session.h"
#include "door/port_config.h"
#include "fuzz/fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tv;
  if (size == 0) return 0;
  const int port = data[0] % 5;  // COM1..COM4, and a port no section names
  const std::string text = fuzz::Bytes(data + 1, size - 1);
  fuzz::ExpectOnlyErrorNumbers([&] {
    std::string rate = data[0] & 0x80 ? "LOCAL " : "38400 ";
    const PortSettings s = ParsePortSettings(text, port, rate);
    if (rate.size() != 6) __builtin_trap();  // the rate keeps its width
    HexValue(s.BaseAddress);
    PortDescriptor(port + 1, rate, s);
    LeadingNumber(text);
  });
  fuzz::ExpectOnlyErrorNumbers([&] {
    test::FakeWorld w;
    w.MakeRemote();
    w.game.call.PortNumber = static_cast<int16_t>(port);
    w.files.files["doorctrl.ini"] = text;
    ReadPortSettings(w.game.call, w.game.store, "doorctrl.ini");
  });
  return 0;
}
