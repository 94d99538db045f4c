#include "door/open_port.h"

#include <string>

#include "base/errors.h"
#include "data/game_log.h"
#include "data/game_store.h"
#include "door/call_info.h"
#include "door/caller_line.h"
#include "door/fossil_port.h"
#include "door/port.h"
#include "door/port_config.h"
#include "platform/descriptors.h"
#include "platform/fossil.h"
#include "platform/linux_console.h"
#include "platform/serial_port.h"

namespace tv {

int LineSettingValue(const std::string& connect_rate) {
  switch (LeadingWholeNumber(connect_rate)) {
    case 300:
      return 0x43;
    case 600:
      return 0x63;
    case 1200:
      return 0x83;
    case 2400:
      return 0xA3;
    case 4800:
      return 0xC3;
    case 9600:
      return 0xE3;
    case 19200:
      return 0x03;
    case 38400:
      return 0x23;
    default:
      return -1;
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

std::string SocketKindText(SocketKind kind) {
  switch (kind) {
    case SocketKind::kListening:
      return "a listening socket";
    case SocketKind::kUnconnected:
      return "a stream socket with no peer";
    case SocketKind::kDatagram:
      return "a UDP (datagram) socket";
    default:
      return "a socket of another kind";
  }
}

// The connection the drop file hands over: a connected stream socket, or
// none. A socket of any other kind would end the visit as a lost carrier
// (or hold the node until the idle limit) while the caller, on standard
// input and output, sees nothing: it is set aside with a note.
bool HandedSocket(const CallInfo& call, GameStore& store) {
  if (!call.Door32Call) return false;
  const SocketKind kind = KindOfSocket(call.Door32Handle);
  if (kind == SocketKind::kConnected) return true;
  if (kind != SocketKind::kNotSocket)
    LogNotice(store, "The drop file's descriptor " + std::to_string(call.Door32Handle) + " is " +
                         SocketKindText(kind) +
                         ", not a caller's connection, so the door plays over standard input "
                         "and output");
  return false;
}

void OpenFossil(CallInfo& call, CallerLine& line, GameStore& store, const PortSettings& s) {
  std::unique_ptr<Fossil> fossil;
  if (HandedSocket(call, store)) {
    // Comm type 2 is a telnet connection whose protocol the BBS left to us.
    fossil = std::make_unique<StdioFossil>(call.Door32Handle, call.Door32Handle, true,
                                           /*telnet=*/call.Door32CommType == 2);
    // The controlling terminal belongs to the BBS's bridge, not to a sysop:
    // nobody reads a copy drawn there, and one left unread would block.
    if (!call.ConsoleCopy) line.console().SetPresent(false);
  } else {
    // The connection a Linux BBS hands a native door. When it is also the
    // controlling terminal there is no separate local screen: the caller's
    // terminal gets every byte once, and keys are read once, from here.
    if (StdinIsControllingTerminal()) line.console().SetPresent(false);
    fossil = std::make_unique<StdioFossil>(0, 1, IsOpenSocket(0));
  }
  InitFossil(*fossil, call.PortNumber, s, call.ConnectRate);
  line.SetPort(std::make_unique<FossilPort>(store.clock, std::move(fossil), call.PortNumber));
}

void OpenInternal(CallInfo& call, CallerLine& line, GameStore& store, const PortSettings& s) {
  const bool device_path = !s.BaseAddress.empty() && s.BaseAddress[0] == '/';
  const int port = call.PortNumber;
  bool no_address = false;
  if (!device_path && port >= 0 && port < 4) {
    BiosPortTable& table = BiosPortTable::Instance();
    if (table.entry[port] == 0)
      table.entry[port] = static_cast<uint16_t>(HexValue(s.BaseAddress) & 0xFFFF);
    no_address = table.entry[port] == 0;
  }
  call.PortNumber = static_cast<int16_t>(call.PortNumber + 1);
  // The driver takes the port's address from the table; the failure is
  // logged with the COM number, as every failure of the open port is.
  if (no_address) Raise(err::kDeviceUnavailable, "no address for the port");
  const std::string descriptor = PortDescriptor(call.PortNumber, call.ConnectRate, s);
  const SerialOptions options = ParseDescriptor(descriptor);
  line.SetPort(
      SerialPort::Open(store.clock, SerialDevicePath(options.com, s.BaseAddress), options));
}

}  // namespace

void OpenPort(CallInfo& call, CallerLine& line, GameStore& store, const std::string& ini_path) {
  line.SetUseFossil(false);
  OpenPort(call, line, store, ini_path, ReadPortSettings(call, store, ini_path));
}

void OpenPort(CallInfo& call, CallerLine& line, GameStore& store, const std::string& ini_path,
              const PortSettings& s) {
  // A DOOR32.SYS call hands over an open connection: there is no port to
  // drive, whatever the section says.
  // Without its section the door plays over standard input and output,
  // what a Linux BBS hands a native door: a serial device is opened only
  // when the section asks for it, never by default.
  line.SetUseFossil(call.Door32Call || (!s.SectionFound && !call.IsLocal()) || s.UseFossil == 1);
  if (call.IsLocal()) return;
  line.console().SetRemoteVisit();
  if (!s.SectionFound && !call.Door32Call)
    LogNotice(store, MissingSectionNote(ini_path, call.PortNumber + 1));
  if (line.UsesFossil())
    OpenFossil(call, line, store, s);
  else
    OpenInternal(call, line, store, s);
}

}  // namespace tv
