// The kinds of socket a BBS may hand over as the caller's connection, on
// real sockets: only a connected stream socket carries a caller.
#include "platform/descriptors.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <vector>

namespace tv {
namespace {

// A TCP socket listening on a free port of the loopback, and its address.
int ListeningTcp(sockaddr_in& at) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  at = {};
  // The port stays zero from the reset above, which asks the kernel to pick a free one.
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof at;
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  EXPECT_EQ(::listen(fd, 1), 0);
  // Writes the port the kernel chose back into the caller's address; without it a client would
  // have no port to connect to.
  EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &len), 0);
  return fd;
}

// Each case's function opens its sockets, returns the descriptor to be judged and lists what must
// be closed afterwards.
TEST(KindOfSocket, OnlyAConnectedStreamSocketIsACallersConnection) {
  struct Case {
    const char* what;
    std::function<int(std::vector<int>&)> open;  // the descriptor; all to close into the list
    SocketKind want;
  };
  const Case cases[] = {
      {"one end of a stream socket pair",
       [](std::vector<int>& open) {
         int sv[2];
         // Both ends of a stream pair are connected from the start, with no listen or accept.
         EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
         open = {sv[0], sv[1]};
         return sv[0];
       },
       SocketKind::kConnected},
      {"an accepted TCP connection",
       [](std::vector<int>& open) {
         sockaddr_in at{};
         const int listener = ListeningTcp(at);
         const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
         // The kernel completes the connection into the listener's backlog, so this returns before
         // accept4 is called and one thread can play both sides.
         EXPECT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
         const int accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
         open = {listener, client, accepted};
         return accepted;
       },
       SocketKind::kConnected},
      {"a listening TCP socket",
       [](std::vector<int>& open) {
         sockaddr_in at{};
         // The socket type is the same as a real connection's, so type alone cannot settle the
         // kind; the listening state must be looked at too.
         open = {ListeningTcp(at)};
         return open[0];
       },
       SocketKind::kListening},
      {"a TCP socket never connected",
       [](std::vector<int>& open) {
         open = {::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
         return open[0];
       },
       SocketKind::kUnconnected},
      {"an unconnected UDP socket",
       [](std::vector<int>& open) {
         open = {::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
         return open[0];
       },
       SocketKind::kDatagram},
      {"a connected UDP socket",
       [](std::vector<int>& open) {
         const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
         sockaddr_in to{};
         to.sin_family = AF_INET;
         to.sin_port = htons(9);
         to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
         // Connecting a UDP socket only fixes its peer and sends nothing, so no one need listen on
         // that port. Having a peer must not make it count as a caller's connection.
         EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
         open = {fd};
         return fd;
       },
       SocketKind::kDatagram},
      {"a datagram socket pair",
       [](std::vector<int>& open) {
         int sv[2];
         EXPECT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, sv), 0);
         open = {sv[0], sv[1]};
         return sv[0];
       },
       SocketKind::kDatagram},
      {"a pipe",
       [](std::vector<int>& open) {
         int p[2];
         // A pipe end is an open descriptor that can be read, but socket calls on it fail.
         EXPECT_EQ(::pipe2(p, O_CLOEXEC), 0);
         open = {p[0], p[1]};
         return p[0];
       },
       SocketKind::kNotSocket},
      {"a closed descriptor",
       [](std::vector<int>&) {
         const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
         ::close(fd);
         // The number is stale by now, so it is left out of the list; closing it again could hit a
         // descriptor that had since reused it.
         return fd;
       },
       SocketKind::kNotSocket},
      {"no descriptor (-1)", [](std::vector<int>&) { return -1; }, SocketKind::kNotSocket},
  };
  for (const Case& c : cases) {
    std::vector<int> open;
    const int fd = c.open(open);
    EXPECT_EQ(KindOfSocket(fd), c.want) << c.what;
    // Closing waits until after the check, since a descriptor closed earlier would be judged as no
    // socket. The judged one is in the list itself, so it is not closed separately.
    for (const int o : open) ::close(o);
  }
}

}  // namespace
}  // namespace tv
