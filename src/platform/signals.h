// Signals that end a visit: SIGINT and SIGTERM end it through the closing
// steps; SIGHUP is a lost carrier. SIGTERM and SIGHUP come from the BBS
// ending the door: the visit then ends within a second, without pauses.
// Handlers only set flags; the key wait, the clock and the caller's line
// read them.
#pragma once

namespace tv {

// Installs the handlers (SIGPIPE ignored: a broken line is seen as a write
// error instead; SIGXFSZ ignored: a file past the size limit is error 61).
void InstallSignalHandlers();
bool TerminateRequested();  // SIGINT or SIGTERM
bool HangupSeen();
// SIGTERM or SIGHUP: the BBS wants its node back now.
bool EndedByBbs();
// SIGWINCH since the last call: the local terminal was resized.
bool TakeResize();
// For tests.
void SimulateSignalForTest(int signo);
void ResetSignalsForTest();

}  // namespace tv
