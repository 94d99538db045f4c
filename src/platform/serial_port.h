// The internal port driver: a serial device driven through termios, opened
// from the option text the game builds ("COM2: 38400,N,8,1,CS3000,...").
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/key_decoder.h"
#include "platform/remote_port.h"
#include "platform/utf8_out.h"

namespace tv {

class Clock;

struct SerialOptions {
  int com = 0;
  std::string rate;  // digits; a rate termios does not know keeps the line's own
  char parity = 'N';
  int data_bits = 8;
  int stop_bits = 1;
  int cs_ms = 0;  // clear-to-send wait before sending (0: not watched)
  int ds_ms = 0;  // data-set-ready wait (0: not watched)
  int cd_ms = 0;  // carrier wait (0: not watched)
  bool keep_dtr = false;
  int irq = 0;
  bool fifo = false;
};

// Reads an option text; an option the driver does not know raises 64.
SerialOptions ParseDescriptor(std::string_view descriptor);

// The device of COMn: /dev/ttyS(n-1), or the address value itself when it
// is a device path (begins with "/").
std::string SerialDevicePath(int com, const std::string& base_address);

// The PC's table of serial port base addresses, COM1 to COM4: filled from
// the kernel's view of ttyS0 to ttyS3 where it is readable, 0 elsewhere.
struct BiosPortTable {
  uint16_t entry[4] = {0, 0, 0, 0};
  static BiosPortTable& Instance();
  static BiosPortTable FromSystem();
};

class SerialPort final : public RemotePort {
 public:
  // Opens and sets up the device; 68 when it cannot be used, 24 when a
  // watched modem line stays absent for its wait.
  static std::unique_ptr<SerialPort> Open(Clock& clock, const std::string& device,
                                          const SerialOptions& options);
  ~SerialPort() override;

  void Send(std::string_view text) override;
  void SendFileLine(std::string_view line) override;
  bool CharWaiting() override;
  char ReadChar() override;
  int WaitFd() const override { return fd_; }
  void Close() override;
  void SetUtf8Output(bool avatar) override;
  void ExpectReports() override { decoder_.ExpectReports(true); }
  std::string TakeReport() override;

 private:
  SerialPort(Clock& clock, int fd, const SerialOptions& options);
  // Waits until the modem line `bit` (TIOCM_*) is up, at most `ms`;
  // raises 24 when it is not. A line the device cannot report is absent.
  void WaitForLine(int bit, int ms);
  void CheckLinesBeforeSending();
  void WriteAll(std::string_view bytes);
  // Reads what has arrived into the receive buffer as whole keys; false
  // when nothing came.
  bool ReadAvailable();
  // One read within `timeout_ms` into the key decoder; false when nothing came.
  bool ReadChunk(int timeout_ms);

  Clock& clock_;
  int fd_;
  SerialOptions options_;
  // Received keys: a terminal's key sequences arrive as the game's keys.
  KeyDecoder decoder_;
  bool utf8_ = false;
  Utf8Output utf8_out_;
  std::string rx_;
  size_t rx_pos_ = 0;
};

}  // namespace tv
