#include "door/open_port.h"

#include "base/errors.h"
#include "control/game.h"
#include "platform/fossil.h"
#include "door/fossil_port.h"
#include "door/port.h"
#include "door/port_config.h"
#include "platform/serial_port.h"
#include "platform/descriptors.h"
#include "platform/linux_console.h"

namespace tv {

int LineSettingValue(const std::string& connect_rate) {
  switch (LeadingNumber(connect_rate)) {
    case 300: return 0x43;
    case 600: return 0x63;
    case 1200: return 0x83;
    case 2400: return 0xA3;
    case 4800: return 0xC3;
    case 9600: return 0xE3;
    case 19200: return 0x03;
    case 38400: return 0x23;
    default: return -1;
  }
}

void InitFossil(Fossil& f, int16_t port_number, const PortSettings& s,
                const std::string& connect_rate) {
  if (!s.InitFossil) return;  // left as the BBS set it
  if (f.Int14(fossil::kInitialise << 8, port_number) != fossil::kSignature) return;
  const uint8_t flow = s.HardwareFlow ? fossil::kCtsRts : fossil::kXonXoff;
  f.Int14(static_cast<uint16_t>(fossil::kFlowControl << 8 | flow), port_number);
  const int line = LineSettingValue(connect_rate);
  if (line >= 0) f.Int14(static_cast<uint16_t>(fossil::kSetLine << 8 | line), port_number);
}

namespace {

void OpenFossil(Game& g, const PortSettings& s) {
  std::unique_ptr<Fossil> fossil;
  if (g.Door32Call && IsOpenSocket(g.Door32Handle)) {
    fossil = std::make_unique<StdioFossil>(g.Door32Handle, g.Door32Handle, true, /*telnet=*/true);
  } else {
    // The connection a Linux BBS hands a native door. When it is also the
    // controlling terminal there is no separate local screen: the caller's
    // terminal gets every byte once, and keys are read once, from here.
    if (StdinIsControllingTerminal()) g.console.SetPresent(false);
    fossil = std::make_unique<StdioFossil>(0, 1, IsOpenSocket(0));
  }
  InitFossil(*fossil, g.PortNumber, s, g.ConnectRate);
  g.Port = std::make_unique<FossilPort>(g.clock, std::move(fossil), g.PortNumber);
}

void OpenInternal(Game& g, const PortSettings& s) {
  const bool device_path = !s.BaseAddress.empty() && s.BaseAddress[0] == '/';
  const int port = g.PortNumber;
  bool no_address = false;
  if (!device_path && port >= 0 && port < 4) {
    BiosPortTable& table = BiosPortTable::Instance();
    if (table.entry[port] == 0)
      table.entry[port] = static_cast<uint16_t>(HexValue(s.BaseAddress) & 0xFFFF);
    no_address = table.entry[port] == 0;
  }
  g.PortNumber = static_cast<int16_t>(g.PortNumber + 1);
  // The driver takes the port's address from the table; the failure is
  // logged with the COM number, as every failure of the open port is.
  if (no_address) Raise(err::kDeviceUnavailable, "no address for the port");
  const std::string descriptor = PortDescriptor(g.PortNumber, g.ConnectRate, s);
  const SerialOptions options = ParseDescriptor(descriptor);
  g.Port = SerialPort::Open(g.clock, SerialDevicePath(options.com, s.BaseAddress), options);
}

}  // namespace

void OpenPort(Game& g, const std::string& ini_path) {
  g.UseFossil = 0;
  const PortSettings s = ReadPortSettings(g, ini_path);
  // A DOOR32.SYS call hands over an open connection: there is no port to
  // drive, whatever the section says.
  g.UseFossil = g.Door32Call ? 1 : s.UseFossil;
  if (g.IsLocal()) return;
  if (g.UseFossil == 1)
    OpenFossil(g, s);
  else
    OpenInternal(g, s);
}

}  // namespace tv
