// Signals that end a visit: SIGINT and SIGTERM end it through the closing
// steps; SIGHUP is a lost carrier. Handlers only set flags; the key wait and
// the caller's line read them.
#pragma once

namespace tv {

// Installs the handlers (SIGPIPE ignored: a broken line is seen as a write
// error instead; SIGXFSZ ignored: a file past the size limit is error 61).
void InstallSignalHandlers();
bool TerminateRequested();
bool HangupSeen();
// For tests.
void SimulateSignalForTest(int signo);
void ResetSignalsForTest();

}  // namespace tv
