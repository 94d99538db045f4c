// Signals that end a visit: SIGINT and SIGTERM end it through the closing
// steps; SIGHUP is a lost carrier. SIGTERM and SIGHUP come from the BBS
// ending the door: the visit then ends within a second, without pauses.
// Handlers only set flags; the key wait, the clock and the caller's line
// read them.
#pragma once

#include <poll.h>

#include <cstdint>

namespace tv {

// Installs the handlers (SIGPIPE ignored: a broken line is seen as a write
// error instead; SIGXFSZ ignored: a file past the size limit is error 61).
void InstallSignalHandlers();
bool TerminateRequested();  // SIGINT or SIGTERM
bool HangupSeen();
// SIGTERM or SIGHUP: the BBS wants its node back now.
bool EndedByBbs();
// SIGINT, SIGTERM or SIGHUP: the visit is to end, whatever the caller does.
bool EndRequested();
// poll(2) that every ending signal cuts short, also one that came just
// before the call: returns -1 (errno EINTR) at once once the visit is to
// end. A negative timeout waits without limit.
int PollUnlessEnding(pollfd* fds, nfds_t count, int64_t timeout_ms);
// SIGWINCH since the last call: the local terminal was resized.
bool TakeResize();

}  // namespace tv
