// The port configuration file doorctrl.ini: one section of seven lines per
// COM port, read at every start to learn how the caller's port is driven.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tv {

struct CallInfo;
struct GameStore;
struct GameConfig;

// How the caller's port is driven. Without a matching section every field
// keeps its default (internal driver, no FOSSIL set-up, no flow control,
// modem signals watched, standard interrupt).
struct PortSettings {
  int16_t UseFossil = 0;
  bool InitFossil = false;
  bool HardwareFlow = false;
  bool NullModem = false;
  int Irq = 0;                // 0: the port's standard interrupt
  std::string BaseAddress;    // hexadecimal text, or a device path ("/...")
  bool SectionFound = false;  // the file has a section for the caller's port
  // When a line of the caller's section holds a key or value the reader
  // does not take: where, what it reads and what it takes. Nothing else is
  // set then.
  std::string Refused;
};

// What a sysop should add to doorctrl.ini at `path` for COM `com`, when it
// has no section for it: the section's name and a working example.
std::string MissingSectionNote(const std::string& path, int com);

// The standard address and interrupt texts of COM1 to COM4 (port number
// 0 to 3); empty for any other port.
std::string StandardAddress(int port_number);
std::string StandardIrq(int port_number);

// The path of doorctrl.ini: the configured directory (empty: the game
// directory) followed by the file name.
std::string DoorCtrlPath(const GameConfig& config);

// Reads the caller's section from the text of the file: keys and values in
// any letter case, blanks around them ignored. `connect_rate` is the call's
// rate; it is replaced by a locked rate. A local call reads no section. A
// file that ends inside a section raises 62.
PortSettings ParsePortSettings(std::string_view text, int port_number, std::string& connect_rate);

// Reads doorctrl.ini at `path` for the caller (under the error trap: a
// missing file is fatal) and may replace call.ConnectRate. A refused line
// is logged as one note and ends the visit with error 5.
PortSettings ReadPortSettings(CallInfo& call, GameStore& store, const std::string& path);

// The same without the game lock and never fatal, for opening the line
// while another process holds the lock: nothing (and the call as it was)
// unless the file reads and gives the caller's section whole and accepted
// (or, for a local call or a DOOR32.SYS one, no section).
std::optional<PortSettings> ReadPortSettingsUnlocked(CallInfo& call, GameStore& store,
                                                     const std::string& path);

// The value of a hexadecimal text, blanks around it ignored. A text that
// holds anything but hexadecimal digits, or too many of them for 32 bits,
// is no usable address and gives 0.
int32_t HexValue(const std::string& text);

// The internal driver's option text for COM `com`, e.g.
// "COM2: 38400,N,8,1,CS3000,DS3000,CD3000,DT,FE".
std::string PortDescriptor(int com, const std::string& connect_rate, const PortSettings& s);

}  // namespace tv
