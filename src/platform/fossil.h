// The FOSSIL functions the game calls (software interrupt 14h), and their
// emulation over the connection a Linux BBS hands a door: received bytes on
// standard input (or a socket), sent bytes on standard output (or the same
// socket).
#pragma once

#include <termios.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_decoder.h"
#include "platform/utf8_out.h"

namespace tv {

class Telnet;

namespace fossil {
// Functions (AH).
inline constexpr uint8_t kSetLine = 0x00;
inline constexpr uint8_t kTransmit = 0x01;
inline constexpr uint8_t kReceive = 0x02;
inline constexpr uint8_t kStatus = 0x03;
inline constexpr uint8_t kInitialise = 0x04;
inline constexpr uint8_t kPurgeInput = 0x0A;
inline constexpr uint8_t kFlowControl = 0x0F;
// What 04h answers when a FOSSIL is there.
inline constexpr uint16_t kSignature = 0x1954;
// Status bits (AX of 03h).
inline constexpr uint16_t kCarrier = 0x0080;
inline constexpr uint16_t kDataWaiting = 0x0100;
inline constexpr uint16_t kOverrun = 0x0200;
inline constexpr uint16_t kRoom = 0x2000;
inline constexpr uint16_t kEmpty = 0x4000;
// Flow control (AL of 0Fh).
inline constexpr uint8_t kCtsRts = 0xF2;
inline constexpr uint8_t kXonXoff = 0xF9;
}  // namespace fossil

class Fossil {
 public:
  virtual ~Fossil() = default;
  // One interrupt 14h call: AH = function, AL = its argument, DX = port.
  // Returns AX.
  virtual uint16_t Int14(uint16_t ax, int16_t dx) = 0;

  // Not FOSSIL functions: what a real FOSSIL does in the background.
  // Lets the queued output leave now (the game is about to wait).
  virtual void Flush() {}
  // A descriptor that becomes readable when a byte arrives (-1: none).
  virtual int WaitFd() const { return -1; }
  // End of the visit: queued output leaves, the line stays up for the BBS.
  virtual void Close() {}
  // From here on, output leaves as UTF-8 and received UTF-8 is read back
  // as CP437 (--utf8); `avatar`: the output is an AVATAR stream.
  virtual void SetUtf8Output(bool avatar) = 0;
  // The terminal's reports once the door has asked it what it is (see
  // KeyDecoder::ExpectReports), one at a time, "" when none has come: a
  // FOSSIL that cannot tell them from keys reports none.
  virtual void ExpectReports() {}
  virtual std::string TakeReport() { return {}; }
};

// The emulation over file descriptors. `in_fd` and `out_fd` are the
// caller's line (both the same descriptor for a socket). A terminal on
// `in_fd` is put in raw mode for the whole visit and restored on every way
// out. Output is queued and leaves in large writes: when much is queued,
// on Flush, and at Close. With `telnet` (a socket only: a DOOR32.SYS call of
// comm type 2) the socket carries the telnet protocol: the offer goes out at
// once, commands never reach the game, 0xFF is doubled on output.
// Received bytes are decoded as the local keyboard's are: a terminal's
// cursor or function key arrives as a zero and its scan code, together.
class StdioFossil final : public Fossil {
 public:
  StdioFossil(int in_fd, int out_fd, bool is_socket, bool telnet = false);
  ~StdioFossil() override;
  StdioFossil(const StdioFossil&) = delete;
  StdioFossil& operator=(const StdioFossil&) = delete;

  // Status and transmit are the calls made for every byte sent: they are
  // answered without a system call while output is queued.
  uint16_t Int14(uint16_t ax, int16_t /*dx: one line*/) override {
    switch (ax >> 8) {
      case fossil::kStatus:
        return Status();
      case fossil::kTransmit:
        if (!lost_) {
          tx_ += static_cast<char>(ax & 0xFF);
          if (tx_.size() >= kHighWater) Flush();
        }
        return Status();
      default:
        return OtherCall(ax);
    }
  }
  void Flush() override;
  int WaitFd() const override { return in_fd_; }
  // Waits `ms` (less when the visit is to end or the line goes) while
  // reading what arrives: keys are kept for the game, telnet is answered at
  // once. False once the line is gone.
  bool WaitLine(int64_t ms);
  // Line up: no hang-up seen yet.
  bool LineUp() const { return !lost_; }
  // True while a status call would be answered from the emulation's state
  // alone (output queued, line up): repeating it gives the same word.
  bool AnswersFromState() const { return !tx_.empty() && !lost_; }
  // Queues a run of bytes exactly as that many status-then-transmit calls
  // would, when none of those status answers could differ (output already
  // queued, no overrun, room for the whole run). False when it cannot.
  bool TransmitRun(std::string_view bytes) {
    if (!AnswersFromState() || overrun_ || tx_.size() + bytes.size() >= kHighWater) return false;
    tx_.append(bytes);
    return true;
  }
  void Close() override;
  void SetUtf8Output(bool avatar) override;
  void ExpectReports() override { decoder_.ExpectReports(true); }
  std::string TakeReport() override;

  // Write system calls made so far (for the benchmark).
  int64_t writes() const { return writes_; }
  // Puts the terminal back as it was found (idempotent).
  void RestoreTerminal();

  // A caller who takes no byte for this long has stopped reading (a dead
  // connection that never closes, a client stopped): the line is lost.
  static constexpr int64_t kWriteStallMs = 30000;
  // Once the visit is to end, output the line does not take within this
  // time is dropped, so the door still ends within a second.
  static constexpr int64_t kEndingWriteMs = 250;
  static constexpr size_t kHighWater = 4096;
  static constexpr size_t kReceiveLimit = 4096;

 private:
  uint16_t Status() {
    // The line is looked at again whenever the queue has emptied; while
    // bytes are queued the last look stands (a hang-up is seen at the next
    // flush at the latest).
    if (tx_.empty() || lost_) return LookedStatus();
    uint16_t s = fossil::kCarrier;
    if (rx_pos_ < rx_.size()) s |= fossil::kDataWaiting;
    if (overrun_) s |= fossil::kOverrun;
    if (tx_.size() < kHighWater) s |= fossil::kRoom;
    return s;
  }
  uint16_t LookedStatus();
  uint16_t OtherCall(uint16_t ax);
  void RefreshInput(int timeout_ms);
  // Reads what has arrived into the receive buffer as whole keys.
  void ReadSome();
  // One read, through telnet into the key decoder; the bytes it fed.
  size_t ReadChunk();
  void WriteOut(std::string_view bytes);
  void Purge();
  void SetFlowControl(uint8_t al);
  void SetLine(uint8_t al);
  uint8_t Receive();

  int in_fd_;
  int out_fd_;
  bool socket_;
  std::unique_ptr<Telnet> telnet_;
  bool tty_ = false;
  bool raw_ = false;
  termios saved_{};
  bool lost_ = false;
  bool overrun_ = false;
  // Received keys: a terminal's key sequences arrive as the game's keys (a
  // zero and the scan code for a cursor or function key).
  KeyDecoder decoder_;
  bool utf8_ = false;
  Utf8Output utf8_out_;
  std::string converted_;  // the queue as UTF-8, while it is written
  std::string rx_;
  size_t rx_pos_ = 0;
  std::string tx_;
  int64_t writes_ = 0;
  bool closed_ = false;
};

}  // namespace tv
