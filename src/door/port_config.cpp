#include "door/port_config.h"

#include <optional>
#include <vector>

#include "base/errors.h"
#include "base/formats.h"
#include "base/text.h"
#include "base/trap.h"
#include "data/game_log.h"
#include "data/game_store.h"
#include "data/text_file.h"
#include "door/call_info.h"

namespace tv {

namespace {

constexpr const char* kAddress[4] = {"3f8", "2f8", "3e8", "2e8"};
constexpr const char* kIrq[4] = {"4", "3", "4", "3"};

// The seven keys of a section, in their order.
constexpr const char* kKeys[7] = {"com",       "address",    "irq",        "dte",
                                  "comdriver", "initfossil", "flowcontrol"};

// Locked rates the reader takes; the dialog offers the upper six.
constexpr int kLockedRates[] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The key (before the first "=") and the value (after it), blanks around
// them dropped and both in lower case: the file is hand-edited as often as
// written by the dialog, and FOSSIL means fossil.
struct Entry {
  std::string key;
  std::string value;
  bool has_equals = false;
};

Entry EntryOf(const std::string& line) {
  const auto eq = line.find('=');
  if (eq == std::string::npos) return {Lower(Trimmed(line)), "", false};
  return {Lower(Trimmed(line.substr(0, eq))), Lower(Trimmed(line.substr(eq + 1))), true};
}

// A whole number of at most nine digits, or -1.
int64_t WholeNumber(const std::string& text) { return DigitsValue(text, 9).value_or(-1); }

bool IsLockedRate(int64_t rate) {
  for (int r : kLockedRates)
    if (r == rate) return true;
  return false;
}

// The words a value must be one of; empty when `value` is one.
std::string RefusedValue(int position, const std::string& value) {
  switch (position) {
    case 2: {
      const int64_t irq = WholeNumber(value);
      return irq >= 2 && irq <= 15 ? "" : "a number from 2 to 15";
    }
    case 3:
      return value == "connect rate" || value == "null modem" || IsLockedRate(WholeNumber(value))
                 ? ""
                 : "connect rate, null modem or a locked rate (300, 600, 1200, 2400, 4800, "
                   "9600, 19200, 38400, 57600, 115200)";
    case 4:
      return value == "fossil" || value == "internal" ? "" : "fossil or internal";
    case 5:
      return value == "true" || value == "false" ? "" : "true or false";
    case 6:
      return value == "cts" || value == "xonxoff" ? "" : "cts or xonxoff";
    default:
      return "";
  }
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

namespace {

// The lines of doorctrl.ini, read one after another; past the end inside a
// section is "Input past end of file".
class SectionLines {
 public:
  explicit SectionLines(std::string_view text) : lines_(SplitLines(text)) {}
  bool AtEnd() const { return next_ >= lines_.size(); }
  size_t NextNumber() const { return next_ + 1; }  // counted from 1
  const std::string& Read() {
    if (AtEnd()) Raise(err::kInputPastEnd, "doorctrl.ini ends inside a section");
    return lines_[next_++];
  }

 private:
  std::vector<std::string> lines_;
  size_t next_ = 0;
};

// Lines 2 to 7 of the port's section into value[1..6]; false, with
// s.Refused saying why, at the first line that is not what it should be.
bool ReadSectionValues(SectionLines& lines, const Entry& com, size_t first_line,
                       std::string (&value)[7], PortSettings& s) {
  for (int i = 1; i < 7; ++i) {
    const size_t line_number = lines.NextNumber();
    const std::string& raw = lines.Read();
    const Entry e = EntryOf(raw);
    const bool wrong_key = e.key != kKeys[i] || !e.has_equals;
    const std::string accepted =
        wrong_key ? std::string("the key ") + kKeys[i] + "=" : RefusedValue(i, e.value);
    if (!accepted.empty()) {
      s.Refused = "line " + std::to_string(line_number) + " (section com=" + com.value +
                  " from line " + std::to_string(first_line) + ") reads \"" + raw + "\"; line " +
                  std::to_string(i + 1) + " of a section takes " +
                  (wrong_key ? accepted : std::string(kKeys[i]) + "=" + accepted);
      return false;
    }
    // The address keeps its case: it may name a device path.
    value[i] = i == 1 ? Trimmed(raw.substr(raw.find('=') + 1)) : e.value;
  }
  return true;
}

// The settings of the port's section, read whole.
void TakeSection(const std::string (&value)[7], int port_number, PortSettings& s,
                 std::string& connect_rate) {
  const std::string& address = value[1];
  const std::string& dte = value[3];
  s.SectionFound = true;
  s.UseFossil = value[4] == "fossil" ? 1 : 0;
  s.InitFossil = value[5] == "true";
  s.HardwareFlow = value[6] == "cts";
  s.NullModem = dte == "null modem";
  s.BaseAddress = address;
  s.Irq = Lower(address) == StandardAddress(port_number) && value[2] != StandardIrq(port_number)
              ? static_cast<int>(WholeNumber(value[2]))
              : 0;
  if (dte != "connect rate" && dte != "null modem") {
    connect_rate = Fit(std::to_string(WholeNumber(dte)), kRateWidth);
  }
}

}  // namespace

PortSettings ParsePortSettings(std::string_view text, int port_number, std::string& connect_rate) {
  PortSettings s;
  SectionLines lines(text);
  while (!lines.AtEnd()) {
    if (connect_rate == "LOCAL ") break;
    const size_t first_line = lines.NextNumber();
    const Entry com = EntryOf(lines.Read());
    // The whole number counts, so that COM12 is not COM2.
    if (com.key != "com" || WholeNumber(com.value) != port_number + 1) {
      for (int i = 0; i < 6; ++i) lines.Read();
      continue;
    }
    std::string value[7];
    if (ReadSectionValues(lines, com, first_line, value, s))
      TakeSection(value, port_number, s, connect_rate);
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
    if (!s.Refused.empty()) {
      // A wrong word would otherwise pick a driver the sysop did not ask
      // for (a serial device, say): the visit ends at once instead.
      LogNotice(store, path + " " + s.Refused);
      Raise(err::kIllegalFunctionCall, "a word doorctrl.ini does not take");
    }
    call.ConnectRate = rate;
  });
  return s;
}

std::optional<PortSettings> ReadPortSettingsUnlocked(CallInfo& call, GameStore& store,
                                                     const std::string& path) {
  std::string text;
  try {
    text = store.files.ReadAll(path);
  } catch (const GameError&) {
    return std::nullopt;
  }
  // A copy written into the file in place can be caught part-way, showing
  // a prefix: one cut inside the caller's section or a section before it
  // ends inside a section (62), one cut after it gives what the whole file
  // gives. A read without the section is taken only where the section
  // changes nothing that matters (a local call, a handed connection).
  std::string rate = call.ConnectRate;
  PortSettings s;
  try {
    s = ParsePortSettings(text, call.PortNumber, rate);
  } catch (const GameError&) {
    return std::nullopt;
  }
  if (!s.Refused.empty()) return std::nullopt;
  if (!s.SectionFound && !call.IsLocal() && !call.Door32Call) return std::nullopt;
  call.ConnectRate = rate;
  return s;
}

std::string MissingSectionNote(const std::string& path, int com) {
  const std::string n = std::to_string(com);
  const std::string address = StandardAddress(com - 1);
  const std::string irq = StandardIrq(com - 1);
  return path + " has no section for COM" + n + " (a line com=" + n +
         " and six more), so the door plays over standard input and output; it drives a "
         "serial line only for a section with comdriver=internal. For a BBS that hands the "
         "door the caller on standard input and output, add:\r\ncom=" +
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
