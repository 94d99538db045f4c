#include "door/port_config.h"

#include <vector>

#include "base/errors.h"
#include "base/formats.h"
#include "base/text.h"
#include "base/trap.h"
#include "data/game_store.h"
#include "data/text_file.h"
#include "door/call_info.h"

namespace tv {

namespace {

constexpr const char* kAddress[4] = {"3f8", "2f8", "3e8", "2e8"};
constexpr const char* kIrq[4] = {"4", "3", "4", "3"};

// The text after the first "=" (the whole line when there is none): the
// keys themselves are never looked at.
std::string ValueOf(const std::string& line) {
  const auto eq = line.find('=');
  return eq == std::string::npos ? line : line.substr(eq + 1);
}

}  // namespace

std::string StandardAddress(int port_number) {
  return port_number >= 0 && port_number < 4 ? kAddress[port_number] : "";
}

std::string StandardIrq(int port_number) {
  return port_number >= 0 && port_number < 4 ? kIrq[port_number] : "";
}

std::string DoorCtrlPath(const GameConfig& config) {
  std::string dir = config.PortConfigDir;
  // A directory typed without its separator still names the directory.
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir + "doorctrl.ini";
}

int64_t LeadingNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (value > 100000000000LL) break;  // far beyond any setting
    value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

PortSettings ParsePortSettings(std::string_view text, int port_number, std::string& connect_rate) {
  PortSettings s;
  const std::vector<std::string> lines = SplitLines(text);
  size_t next = 0;
  auto read_line = [&]() -> const std::string& {
    if (next >= lines.size()) Raise(err::kInputPastEnd, "doorctrl.ini ends inside a section");
    return lines[next++];
  };
  while (next < lines.size()) {
    if (connect_rate == "LOCAL ") break;
    const std::string& com = read_line();
    const int64_t com_number =
        com.empty() ? 0 : LeadingNumber(std::string_view(com).substr(com.size() - 1));
    if (com_number != port_number + 1) {
      for (int i = 0; i < 6; ++i) read_line();
      continue;
    }
    const std::string address = ValueOf(read_line());
    const std::string irq = ValueOf(read_line());
    const std::string dte = ValueOf(read_line());
    const std::string driver = ValueOf(read_line());
    const std::string init = ValueOf(read_line());
    const std::string flow = ValueOf(read_line());
    s.SectionFound = true;
    s.UseFossil = driver == "fossil" ? 1 : 0;
    s.InitFossil = init == "true";
    s.HardwareFlow = flow == "cts";
    s.NullModem = dte == "null modem";
    s.BaseAddress = address;
    s.Irq = address == StandardAddress(port_number) && irq != StandardIrq(port_number)
                ? static_cast<int>(LeadingNumber(irq))
                : 0;
    if (dte != "connect rate" && dte != "null modem") {
      connect_rate = Fit(dte, kRateWidth);
    }
    break;
  }
  return s;
}

PortSettings ReadPortSettings(CallInfo& call, GameStore& store, const std::string& path) {
  PortSettings s;
  // A file the sysop writes, but it may be replaced while another node
  // reads it: read under the shared lock like every game file.
  store.WithLock(path, LockMode::kShared, [&] {
    const std::string text = store.files.ReadAll(path);
    std::string rate = call.ConnectRate;
    s = ParsePortSettings(text, call.PortNumber, rate);
    call.ConnectRate = rate;
  });
  return s;
}

std::string MissingSectionNote(const std::string& path, int com) {
  const std::string n = std::to_string(com);
  const std::string address = StandardAddress(com - 1);
  const std::string irq = StandardIrq(com - 1);
  return path + " has no section for COM" + n + " (a line com=" + n +
         " and six more). For a BBS that hands the door the caller on standard input and "
         "output, add:\r\ncom=" +
         n + "\r\naddress=" + (address.empty() ? "3f8" : address) +
         "\r\nirq=" + (irq.empty() ? "4" : irq) +
         "\r\ndte=connect rate\r\ncomdriver=fossil\r\ninitfossil=true\r\nflowcontrol=cts";
}

int32_t HexValue(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return 0;
  const std::string digits = TrimRight(text.substr(first));
  if (digits.size() > 8) return 0;
  uint32_t value = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return 0;
    value = value * 16 + static_cast<uint32_t>(d);
  }
  return static_cast<int32_t>(value);
}

std::string PortDescriptor(int com, const std::string& connect_rate, const PortSettings& s) {
  std::string d = "COM" + std::to_string(com) + ": " + TrimRight(connect_rate) + ",N,8,1";
  d += s.HardwareFlow ? ",CS3000" : ",CS0";
  d += s.NullModem ? ",DS0,CD0" : ",DS3000,CD3000";
  d += ",DT";
  if (s.Irq >= 2 && s.Irq <= 15) d += ",IR" + std::to_string(s.Irq);
  d += ",FE";
  return d;
}

}  // namespace tv
