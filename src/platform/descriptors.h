// Process descriptors: the standard ones a door may be started without,
// and the caller's socket a BBS may hand over.
#pragma once

#include <string_view>

namespace tv {

// Opens /dev/null on any of descriptors 0 to 2 that is closed, so that no
// game file is ever opened on one of them (they may be the caller's line).
void EnsureStandardDescriptors();

// True when `fd` is an open socket of this process.
bool IsOpenSocket(int fd);

// What a descriptor handed over as the caller's connection is: only a
// connected stream socket carries a caller.
enum class SocketKind {
  kNotSocket,    // closed, or a file, pipe or terminal
  kConnected,    // a connected stream socket
  kListening,    // a stream socket listening for connections
  kUnconnected,  // a stream socket with no peer
  kDatagram,     // a UDP (datagram) socket, connected or not
  kOtherSocket,  // any other kind of socket
};
SocketKind KindOfSocket(int fd);

// Writes `text` to standard error, whatever it is; failures are ignored
// (the last resort of the error log, when tverror.log cannot be written).
void WriteStandardError(std::string_view text);

// Whether standard error is the sysop's (SETUP, RACEDAY, the usage). During
// a caller's visit it is not: BBS packages join a door's standard error to
// the caller's stream, so nothing may go there. False until set.
void SetStandardErrorForSysop(bool sysop);
bool StandardErrorForSysop();

// What could not be written where it belongs (a log entry the log refused):
// to the system log (syslog, as "trotvane"), and to standard error as well
// when that is the sysop's.
void ReportUnlogged(std::string_view text);

}  // namespace tv
