/*
 * Keeps descriptors 0 to 2 occupied, classifies a socket by asking the kernel, and carries text
 * that has no other place to go. ReportUnlogged sends to syslog and, if the process-wide flag is
 * set, also through WriteStandardError. That flag starts false, so standard error stays out of it
 * until SetStandardErrorForSysop(true).
 */
#include "platform/descriptors.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace tv {

void EnsureStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open takes the lowest free number, so going up from 0 normally fills the gap itself; dup2
    // covers any other result.
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

bool IsOpenSocket(int fd) {
  struct stat st {};
  return fd >= 0 && ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

SocketKind KindOfSocket(int fd) {
  if (!IsOpenSocket(fd)) return SocketKind::kNotSocket;
  int value = 0;
  socklen_t len = sizeof value;
  if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &value, &len) != 0) return SocketKind::kOtherSocket;
  if (value == SOCK_DGRAM) return SocketKind::kDatagram;
  if (value != SOCK_STREAM) return SocketKind::kOtherSocket;
  value = 0;
  len = sizeof value;
  // Asked before the peer, since a listening socket has none and would otherwise count as
  // unconnected.
  if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &value, &len) == 0 && value != 0)
    return SocketKind::kListening;
  sockaddr_storage peer{};
  socklen_t peer_len = sizeof peer;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_len) != 0)
    return SocketKind::kUnconnected;
  return SocketKind::kConnected;
}

namespace {
bool g_stderr_for_sysop = false;
}  // namespace

void SetStandardErrorForSysop(bool sysop) { g_stderr_for_sysop = sysop; }
bool StandardErrorForSysop() { return g_stderr_for_sysop; }

void ReportUnlogged(std::string_view text) {
  // One syslog record a line: the log entry's CR LF would show as junk.
  std::string line;
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') {
      // The text is passed as an argument, so a percent sign in it isn't read as a format.
      if (!line.empty()) ::syslog(LOG_USER | LOG_ERR, "%s", line.c_str());
      line.clear();
    } else {
      line += c;
    }
  }
  // Sends a last line that had no line feed.
  if (!line.empty()) ::syslog(LOG_USER | LOG_ERR, "%s", line.c_str());
  if (g_stderr_for_sysop) WriteStandardError(text);
}

void WriteStandardError(std::string_view text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(2, text.data() + done, text.size() - done);
    // An interrupted write is tried again; any other failure drops the rest.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace tv
