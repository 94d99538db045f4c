/*
 * Runs the caller's line over a serial device with termios. ParseDescriptor turns a port
 * description into SerialOptions, and SerialPort::Open sets up the device from them and waits for
 * the modem lines they name. Output goes through WriteAll, which converts it when UTF-8 is on and
 * checks the lines first. Input goes from ReadChunk into decoder_; ReadAvailable moves finished
 * keys to rx_, which ReadChar consumes at rx_pos_, while reports stay in the decoder until
 * TakeReport.
 */
#include "platform/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/text.h"
#include "platform/clock.h"

namespace tv {

namespace {

// A timed option: its letters, then an optional number of milliseconds.
bool TimedOption(const std::string& item, const char* name, int& ms) {
  // CS alone means 1000 ms and CS250 means 250. The substr(2) below relies on names of exactly two
  // letters.
  if (item.rfind(name, 0) != 0) return false;
  const std::string rest = item.substr(2);
  if (rest.empty()) {
    ms = 1000;
    return true;
  }
  const std::optional<int64_t> v = DigitsValue(rest, 5);
  // The letters matched, so a bad number is an error here and is not tried as some other option.
  if (!v) Raise(err::kBadFileName, "bad option " + item);
  ms = static_cast<int>(*v);
  return true;
}

// B0 stands for "no usable rate", which an empty or unlisted one gives. Open must test for it,
// since setting B0 on a line means hanging up.
speed_t SpeedFor(const std::string& rate) {
  switch (DigitsValue(rate, 7).value_or(0)) {
    case 300:
      return B300;
    case 600:
      return B600;
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    case 230400:
      return B230400;
    default:
      return B0;
  }
}

}  // namespace

namespace {

// The items after the colon, each trimmed; an empty one stays in its place.
std::vector<std::string> SplitItems(const std::string& rest) {
  // Even an empty text yields one item, so ParseDescriptor can read items[0] without a check.
  std::vector<std::string> items;
  for (size_t start = 0;;) {
    const auto comma = rest.find(',', start);
    items.push_back(
        TrimBlanks(rest.substr(start, comma == std::string::npos ? comma : comma - start)));
    if (comma == std::string::npos) return items;
    start = comma + 1;
  }
}

// Parity, data bits and stop bits: items 1 to 3, each optional.
void ReadFraming(const std::vector<std::string>& items, SerialOptions& o) {
  // An item past the end reads as empty, so a short descriptor keeps the defaults of
  // SerialOptions.
  auto item = [&](size_t i) { return i < items.size() ? items[i] : std::string(); };
  if (!item(1).empty()) {
    if (item(1).size() != 1 || std::string("NEO").find(item(1)[0]) == std::string::npos)
      Raise(err::kBadFileName, "bad parity " + item(1));
    o.parity = item(1)[0];
  }
  if (!item(2).empty()) {
    // Open indexes its size table with data_bits - 5, so this range check also keeps that index
    // within the four entries.
    if (item(2).size() != 1 || item(2)[0] < '5' || item(2)[0] > '8')
      Raise(err::kBadFileName, "bad data bits " + item(2));
    o.data_bits = item(2)[0] - '0';
  }
  if (!item(3).empty()) {
    if (item(3) != "1" && item(3) != "2") Raise(err::kBadFileName, "bad stop bits " + item(3));
    o.stop_bits = item(3)[0] - '0';
  }
}

// One of the options after the framing.
void ReadOption(const std::string& it, SerialOptions& o) {
  if (TimedOption(it, "CS", o.cs_ms) || TimedOption(it, "DS", o.ds_ms) ||
      TimedOption(it, "CD", o.cd_ms))
    return;
  // DT and FE must match in full. IR needs a number, as in IR5; without a valid one it ends as an
  // unknown option.
  if (it == "DT") {
    o.keep_dtr = true;
  } else if (it == "FE") {
    o.fifo = true;
  } else if (const std::optional<int64_t> irq = it.rfind("IR", 0) == 0
                                                    ? DigitsValue(std::string_view(it).substr(2), 2)
                                                    : std::nullopt) {
    o.irq = static_cast<int>(*irq);
  } else {
    Raise(err::kBadFileName, "unknown port option " + it);
  }
}

}  // namespace

// COM2:9600,N,8,1,CS500 gives com 2, rate "9600", parity N, 8 data bits, 1 stop bit and cs_ms 500.
// The rate stays text until Open looks it up.
SerialOptions ParseDescriptor(std::string_view descriptor) {
  SerialOptions o;
  const std::string d(descriptor);
  const auto colon = d.find(':');
  // The colon is tested before colon - 3 is used, as that length means nothing when no colon was
  // found.
  const std::optional<int64_t> com = d.rfind("COM", 0) == 0 && colon != std::string::npos
                                         ? DigitsValue(std::string_view(d).substr(3, colon - 3), 2)
                                         : std::nullopt;
  if (!com) Raise(err::kBadFileName, "bad port name in " + d);
  o.com = static_cast<int>(*com);
  const std::vector<std::string> items = SplitItems(d.substr(colon + 1));
  o.rate = items[0];
  ReadFraming(items, o);
  for (size_t i = 4; i < items.size(); ++i) ReadOption(items[i], o);
  return o;
}

std::string SerialDevicePath(int com, const std::string& base_address) {
  // A base address that starts with a slash is taken as the device path itself. Otherwise the
  // number shifts by one: COM1 is /dev/ttyS0.
  if (!base_address.empty() && base_address[0] == '/') return base_address;
  return "/dev/ttyS" + std::to_string(com - 1);
}

BiosPortTable& BiosPortTable::Instance() {
  // Built on the first call and shared from then on; callers get a reference to the same table.
  static BiosPortTable table = FromSystem();
  return table;
}

BiosPortTable BiosPortTable::FromSystem() {
  BiosPortTable t;
  for (int n = 0; n < 4; ++n) {
    std::ifstream in("/sys/class/tty/ttyS" + std::to_string(n) + "/port");
    std::string text;
    // A port that has no readable entry keeps the table's initial value.
    if (!(in >> text)) continue;
    if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) text = text.substr(2);
    // "0x3F8" is stored as 0x3F8; text that is not hexadecimal gives 0.
    t.entry[n] = static_cast<uint16_t>(std::strtoul(text.c_str(), nullptr, 16) & 0xFFFF);
  }
  return t;
}

std::unique_ptr<SerialPort> SerialPort::Open(Clock& clock, const std::string& device,
                                             const SerialOptions& o) {
  // Not blocking on open: without carrier the open itself would wait.
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) Raise(err::kDeviceUnavailable, "cannot open " + device);
  termios t{};
  // A number from 0 to 2 means a standard stream was closed and the device took its place, so
  // ordinary program output would go down the line.
  if (fd <= 2 || ::tcgetattr(fd, &t) != 0) {
    ::close(fd);
    Raise(err::kDeviceUnavailable, device + " is not a serial device");
  }
  ::cfmakeraw(&t);
  // CLOCAL makes the driver ignore carrier, which WaitForLine checks instead; CREAD turns the
  // receiver on.
  t.c_cflag |= CLOCAL | CREAD;
  static constexpr tcflag_t kSizes[4] = {CS5, CS6, CS7, CS8};
  // Framing bits left by the previous user of the line are cleared first, since the lines below
  // only add bits.
  t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS)) |
              kSizes[o.data_bits - 5];
  if (o.stop_bits == 2) t.c_cflag |= CSTOPB;
  if (o.parity == 'E') t.c_cflag |= PARENB;
  if (o.parity == 'O') t.c_cflag |= PARENB | PARODD;
  if (o.cs_ms > 0) t.c_cflag |= CRTSCTS;
  // DT: the modem keeps the call when the port closes.
  if (o.keep_dtr)
    t.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
  else
    t.c_cflag |= HUPCL;
  // A rate the line cannot be set to (a modem's connect rate) leaves the
  // rate the BBS set.
  if (const speed_t speed = SpeedFor(o.rate); speed != B0) {
    ::cfsetispeed(&t, speed);
    ::cfsetospeed(&t, speed);
  }
  // One byte is enough for poll to report input, with no timer between bytes.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (::tcsetattr(fd, TCSANOW, &t) != 0) {
    ::close(fd);
    Raise(err::kDeviceUnavailable, "cannot set up " + device);
  }
  // The port owns the descriptor from here on, and its destructor closes it.
  std::unique_ptr<SerialPort> port(new SerialPort(clock, fd, o));
  port->WaitForLine(TIOCM_DSR, o.ds_ms);
  port->WaitForLine(TIOCM_CAR, o.cd_ms);
  return port;
}

SerialPort::SerialPort(Clock& clock, int fd, const SerialOptions& options)
    : clock_(clock), fd_(fd), options_(options) {}

SerialPort::~SerialPort() { Close(); }

void SerialPort::Close() {
  if (fd_ < 0) return;
  ::close(fd_);
  // Makes a second Close harmless, and lets WriteAll and ReadChunk refuse a closed port.
  fd_ = -1;
}

void SerialPort::WaitForLine(int bit, int ms) {
  // A time of 0 switches the check off.
  if (ms <= 0) return;
  const int64_t end = clock_.MonotonicMs() + ms;
  for (;;) {
    int lines = 0;
    // A device that cannot report its modem lines (a pty) has none.
    if (::ioctl(fd_, TIOCMGET, &lines) == 0 && (lines & bit)) return;
    const int64_t now = clock_.MonotonicMs();
    if (now >= end) Raise(err::kDeviceTimeout, "modem line absent");
    // Sleeps at most 50 ms and never past the deadline: 120 ms runs as 50, 50 and 20, then one
    // last look at the line.
    clock_.SleepMs(std::min<int64_t>(50, end - now));
  }
}

void SerialPort::CheckLinesBeforeSending() {
  WaitForLine(TIOCM_DSR, options_.ds_ms);
  WaitForLine(TIOCM_CAR, options_.cd_ms);
  WaitForLine(TIOCM_CTS, options_.cs_ms);
}

void SerialPort::SetUtf8Output(bool avatar) {
  utf8_ = true;
  utf8_out_.SetAvatar(avatar);
  decoder_.SetUtf8(true);
}

void SerialPort::WriteAll(std::string_view text) {
  if (fd_ < 0) Raise(err::kDeviceIO, "port closed");
  // Declared outside the condition because bytes may point into it until the last write.
  std::string converted;
  if (utf8_) utf8_out_.Convert(text, converted);
  const std::string_view bytes = utf8_ ? std::string_view(converted) : text;
  CheckLinesBeforeSending();
  size_t done = 0;
  // A write may take only part: if 60 of 100 bytes go out, the next round offers the other 40.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The line is full: with hardware flow control a stop that outlasts
      // the clear-to-send wait is a time-out.
      pollfd p{fd_, POLLOUT, 0};
      // Without a clear-to-send time, a poll that runs out after 3000 ms only leads to another
      // write attempt.
      const int wait = options_.cs_ms > 0 ? options_.cs_ms : 3000;
      const int r = ::poll(&p, 1, wait);
      if (r == 0 && options_.cs_ms > 0) Raise(err::kDeviceTimeout, "clear-to-send absent");
      if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) Raise(err::kDeviceIO, "line gone");
      continue;
    }
    Raise(err::kDeviceIO, "write to the port failed");
  }
}

void SerialPort::Send(std::string_view text) { WriteAll(text); }

void SerialPort::SendFileLine(std::string_view line) {
  // The driver hands every character straight to the line; one write per
  // line does the same without a system call per character.
  std::string bytes(line);
  bytes += "\r\n";
  WriteAll(bytes);
}

// True only when bytes reached the decoder; a time-out or an interrupted call gives false, and a
// dead line raises.
bool SerialPort::ReadChunk(int timeout_ms) {
  if (fd_ < 0) Raise(err::kDeviceIO, "port closed");
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, timeout_ms) <= 0) return false;
  if (!(p.revents & POLLIN)) {
    // Hung up with nothing left to read: the key wait would spin on it.
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) Raise(err::kDeviceIO, "line gone");
    return false;
  }
  char buf[1024];
  const ssize_t n = ::read(fd_, buf, sizeof buf);
  if (n > 0) {
    decoder_.Feed(std::string_view(buf, static_cast<size_t>(n)));
    return true;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return false;
  // A read of 0 bytes also ends here, since after POLLIN it means end of file.
  Raise(err::kDeviceIO, "read from the port failed");
}

bool SerialPort::ReadAvailable() {
  if (!ReadChunk(0)) return false;
  // The rest of a key's sequence follows at once; an Esc key stands alone.
  while (decoder_.Pending())
    if (!ReadChunk(kRemoteEscapeMs)) decoder_.Timeout();
  // Reset only once everything is consumed, so unread keys keep their place and rx_pos_ stays
  // valid.
  if (rx_pos_ == rx_.size()) {
    rx_.clear();
    rx_pos_ = 0;
  }
  while (decoder_.HasKey()) rx_ += decoder_.PopKey();
  return true;
}

std::string SerialPort::TakeReport() {
  // Keys that arrive with the report go to rx_ and are not lost.
  if (!decoder_.HasReport()) ReadAvailable();
  return decoder_.HasReport() ? decoder_.PopReport() : std::string();
}

bool SerialPort::CharWaiting() {
  if (rx_pos_ < rx_.size()) return true;
  // The result is ignored because the bytes may have held only a report; rx_ itself tells whether
  // a key came.
  ReadAvailable();
  return rx_pos_ < rx_.size();
}

char SerialPort::ReadChar() {
  while (rx_pos_ >= rx_.size()) {
    // With nothing to read, poll sleeps up to a second at a time instead of spinning; a hang-up
    // leaves the loop because ReadChunk raises.
    if (!ReadAvailable()) {
      pollfd p{fd_, POLLIN, 0};
      ::poll(&p, 1, 1000);
    }
  }
  return rx_[rx_pos_++];
}

}  // namespace tv
