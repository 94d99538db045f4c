// The local console on Linux: the controlling terminal (/dev/tty) in raw
// mode, or standard input/output for a scripted run without a terminal.
#pragma once

#include <memory>

#include "platform/console.h"

namespace tv {

class Clock;

// Opens the local console. With a controlling terminal it is that terminal
// (raw keyboard, rendered output, row-25 status line). Without one, and when
// `stdio_fallback` is true (SETUP, LOCAL, the usage text), standard input
// and output serve unchanged; otherwise the console is absent.
std::unique_ptr<Console> OpenLocalConsole(Clock& clock, bool stdio_fallback);

// True when standard input is this process's controlling terminal (a BBS
// running the door on a pseudo-terminal).
bool StdinIsControllingTerminal();

// Standard output as plain lines (CR dropped, LF kept), whatever it is: a
// terminal, a pipe or a file. No input, no terminal codes.
std::unique_ptr<Console> OpenPlainOutput();

}  // namespace tv
