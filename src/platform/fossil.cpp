#include "platform/fossil.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>

#include "platform/signals.h"
#include "platform/telnet.h"

namespace tv {

// ---------------------------------------------------------------------------
// The emulation over the BBS's connection.

namespace {

StdioFossil* g_live = nullptr;

void RestoreAtExit() {
  if (g_live) g_live->RestoreTerminal();
}

int64_t NowMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool LineGone(int e) { return e != EINTR && e != EAGAIN && e != EWOULDBLOCK; }

speed_t SpeedFromCode(uint8_t code) {
  switch (code) {
    case 2:
      return B300;
    case 3:
      return B600;
    case 4:
      return B1200;
    case 5:
      return B2400;
    case 6:
      return B4800;
    case 7:
      return B9600;
    case 0:
      return B19200;
    default:
      return B38400;
  }
}

}  // namespace

StdioFossil::StdioFossil(int in_fd, int out_fd, bool is_socket, bool telnet)
    : in_fd_(in_fd), out_fd_(out_fd), socket_(is_socket) {
  if (socket_) {
    // Keys echoed one at a time must not wait for the peer's ack.
    const int one = 1;
    ::setsockopt(in_fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (telnet) telnet_ = std::make_unique<Telnet>();
  } else if (::isatty(in_fd_) && ::tcgetattr(in_fd_, &saved_) == 0) {
    tty_ = true;
    // BBS packages often start a door on a cooked terminal: bytes must pass
    // unechoed and untranslated in both directions for the whole visit.
    termios raw = saved_;
    ::cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    raw_ = ::tcsetattr(in_fd_, TCSADRAIN, &raw) == 0;
  }
  static const bool registered = std::atexit(RestoreAtExit) == 0;
  (void)registered;
  g_live = this;
  // The client settles its modes before the first screen arrives.
  if (telnet_) Flush();
}

StdioFossil::~StdioFossil() {
  Close();
  if (g_live == this) g_live = nullptr;
}

void StdioFossil::RestoreTerminal() {
  if (!raw_) return;
  raw_ = false;
  ::tcsetattr(in_fd_, TCSADRAIN, &saved_);
}

void StdioFossil::Close() {
  if (closed_) return;
  closed_ = true;
  Flush();
  RestoreTerminal();
}

uint16_t StdioFossil::OtherCall(uint16_t ax) {
  const auto al = static_cast<uint8_t>(ax & 0xFF);
  switch (ax >> 8) {
    case fossil::kInitialise:
      return fossil::kSignature;
    case fossil::kReceive:
      return Receive();
    case fossil::kPurgeInput:
      Purge();
      return 0;
    case fossil::kFlowControl:
      SetFlowControl(al);
      return 0;
    case fossil::kSetLine:
      SetLine(al);
      return Status();
    default:
      return 0;
  }
}

uint16_t StdioFossil::LookedStatus() {
  if (!lost_ && HangupSeen()) lost_ = true;
  if (!lost_ && tx_.empty()) RefreshInput(0);
  uint16_t s = 0;
  if (!lost_) s |= fossil::kCarrier;
  if (rx_pos_ < rx_.size()) s |= fossil::kDataWaiting;
  if (overrun_) s |= fossil::kOverrun;
  if (tx_.size() < kHighWater) s |= fossil::kRoom;
  if (tx_.empty()) s |= fossil::kEmpty;
  return s;
}

void StdioFossil::RefreshInput(int timeout_ms) {
  pollfd p{in_fd_, POLLIN, 0};
  const int r = ::poll(&p, 1, timeout_ms);
  if (r < 0) {
    if (errno == EINTR && HangupSeen()) lost_ = true;
    return;
  }
  if (r == 0) return;
  if (p.revents & POLLIN) {
    ReadSome();
  } else if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
    lost_ = true;
  }
}

void StdioFossil::ReadSome() {
  ReadChunk();
  // A lone Esc, or the first bytes of a key's sequence: the rest of a
  // sequence follows at once (telnet commands may come between), an Esc
  // key stands alone.
  int64_t until = NowMs() + kRemoteEscapeMs;
  while (decoder_.Pending() && !lost_) {
    const int64_t left = until - NowMs();
    pollfd p{in_fd_, POLLIN, 0};
    const int r = left > 0 ? ::poll(&p, 1, static_cast<int>(left)) : 0;
    if (r > 0 && (p.revents & POLLIN)) {
      if (ReadChunk() > 0) until = NowMs() + kRemoteEscapeMs;
      continue;
    }
    if (r > 0) lost_ = true;
    if (r < 0 && errno == EINTR && !HangupSeen()) continue;
    decoder_.Timeout();
  }
  // Whole keys only: an extended key's zero and scan code arrive together.
  if (rx_pos_ == rx_.size()) {
    rx_.clear();
    rx_pos_ = 0;
  } else if (rx_pos_ >= kReceiveLimit) {
    rx_.erase(0, rx_pos_);
    rx_pos_ = 0;
  }
  while (decoder_.HasKey()) {
    const std::string key = decoder_.PopKey();
    if (rx_.size() - rx_pos_ + key.size() > kReceiveLimit) {
      overrun_ = true;  // keys beyond the buffer are lost, as bytes on a UART
      continue;
    }
    rx_ += key;
  }
}

size_t StdioFossil::ReadChunk() {
  char buf[4096];
  const ssize_t n =
      socket_ ? ::recv(in_fd_, buf, sizeof buf, MSG_DONTWAIT) : ::read(in_fd_, buf, sizeof buf);
  if (n == 0 || (n < 0 && LineGone(errno))) {
    lost_ = true;  // end of file, EIO, ECONNRESET: the caller is gone
    return 0;
  }
  if (n < 0) return 0;
  std::string_view data(buf, static_cast<size_t>(n));
  std::string typed;
  if (telnet_) {
    telnet_->Receive(data, typed);
    data = typed;
    // Answers to the client's requests leave now, not at the next output.
    if (!telnet_->output().empty()) Flush();
  }
  decoder_.Feed(data);
  return data.size();
}

std::string StdioFossil::TakeReport() {
  if (!decoder_.HasReport() && !lost_) RefreshInput(0);
  return decoder_.HasReport() ? decoder_.PopReport() : std::string();
}

void StdioFossil::Purge() {
  rx_.clear();
  rx_pos_ = 0;
  overrun_ = false;
  decoder_.Clear();
  if (tty_) {
    ::tcflush(in_fd_, TCIFLUSH);
    return;
  }
  // Drop what the kernel holds too, without waiting for more.
  for (int i = 0; i < 64 && !lost_; ++i) {
    pollfd p{in_fd_, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) break;
    ReadChunk();
    decoder_.Clear();
  }
}

uint8_t StdioFossil::Receive() {
  while (rx_pos_ >= rx_.size() && !lost_) {
    Flush();
    RefreshInput(1000);
    if (HangupSeen()) lost_ = true;
  }
  if (rx_pos_ >= rx_.size()) return 0;
  return static_cast<uint8_t>(rx_[rx_pos_++]);
}

void StdioFossil::Flush() {
  if (!lost_ && HangupSeen()) lost_ = true;
  std::string_view out = tx_;
  if (utf8_) {
    converted_.clear();
    utf8_out_.Convert(tx_, converted_);
    out = converted_;
  }
  if (telnet_) {
    if (!out.empty()) telnet_->Send(out);
    WriteOut(telnet_->output());
    telnet_->output().clear();
  } else {
    WriteOut(out);
  }
  tx_.clear();
}

void StdioFossil::SetUtf8Output(bool avatar) {
  utf8_ = true;
  utf8_out_.SetAvatar(avatar);
  decoder_.SetUtf8(true);
}

bool StdioFossil::WaitLine(int64_t ms) {
  Flush();
  // The line is looked at once at least, also for no time at all.
  const int64_t end = NowMs() + ms;
  for (int64_t left = std::max<int64_t>(ms, 0); !lost_; left = end - NowMs()) {
    pollfd p{in_fd_, POLLIN, 0};
    const int r = PollUnlessEnding(&p, 1, std::max<int64_t>(left, 0));
    if (HangupSeen()) lost_ = true;
    if (r < 0 && EndRequested()) break;
    if (r > 0 && (p.revents & POLLIN))
      ReadSome();
    else if (r > 0)
      lost_ = true;  // POLLHUP or POLLERR: the caller is gone
    if (left <= 0) break;
  }
  return !lost_;
}

void StdioFossil::WriteOut(std::string_view bytes) {
  size_t done = 0;
  int64_t deadline = NowMs() + kWriteStallMs;
  bool ending = false;
  while (done < bytes.size() && !lost_) {
    if (HangupSeen()) {
      lost_ = true;
      break;
    }
    if (!ending && EndRequested()) {
      ending = true;
      deadline = std::min(deadline, NowMs() + kEndingWriteMs);
    }
    const char* p = bytes.data() + done;
    const size_t len = bytes.size() - done;
    ssize_t n = -1;
    errno = EAGAIN;
    if (socket_) {
      n = ::send(out_fd_, p, len, MSG_NOSIGNAL | MSG_DONTWAIT);
    } else {
      // The descriptor is the BBS's too and stays blocking: write only
      // when there is room, no more than a pipe takes without blocking.
      pollfd w{out_fd_, POLLOUT, 0};
      if (::poll(&w, 1, 0) > 0) n = ::write(out_fd_, p, std::min<size_t>(len, PIPE_BUF));
    }
    ++writes_;
    if (n > 0) {
      done += static_cast<size_t>(n);
      if (!ending) deadline = NowMs() + kWriteStallMs;
      continue;
    }
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      lost_ = true;  // EPIPE, EIO, ECONNRESET: the caller is gone
      break;
    }
    const int64_t left = deadline - NowMs();
    if (left <= 0) {
      lost_ = true;  // the caller stopped reading
      break;
    }
    // Once ending, the signal has been seen: the wait is the short deadline.
    pollfd w{out_fd_, POLLOUT, 0};
    const int r = ending ? ::poll(&w, 1, static_cast<int>(left)) : PollUnlessEnding(&w, 1, left);
    if (r > 0 && !(w.revents & POLLOUT)) lost_ = true;
  }
}

void StdioFossil::SetFlowControl(uint8_t al) {
  if (!tty_) return;
  termios t{};
  if (::tcgetattr(in_fd_, &t) != 0) return;
  if (al == fossil::kCtsRts) {
    t.c_cflag |= CRTSCTS;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
  } else {
    t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    t.c_iflag |= IXON | IXOFF;
  }
  ::tcsetattr(in_fd_, TCSADRAIN, &t);
}

void StdioFossil::SetLine(uint8_t al) {
  if (!tty_) return;
  termios t{};
  if (::tcgetattr(in_fd_, &t) != 0) return;
  const speed_t speed = SpeedFromCode(static_cast<uint8_t>(al >> 5));
  ::cfsetispeed(&t, speed);
  ::cfsetospeed(&t, speed);
  static constexpr tcflag_t kSizes[4] = {CS5, CS6, CS7, CS8};
  t.c_cflag =
      (t.c_cflag & ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD)) | kSizes[al & 0x03];
  if (al & 0x04) t.c_cflag |= CSTOPB;
  switch ((al >> 3) & 0x03) {
    case 1:
      t.c_cflag |= PARENB | PARODD;
      break;
    case 3:
      t.c_cflag |= PARENB;
      break;
    default:
      break;
  }
  ::tcsetattr(in_fd_, TCSADRAIN, &t);
}

}  // namespace tv
