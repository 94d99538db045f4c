// Signals in a test: a real one raised through the game's handlers, and
// the handlers' flags cleared between cases. Nothing of this ships.
#pragma once

#include <csignal>

#include "platform/signal_flags.h"
#include "platform/signals.h"

namespace tv {

inline void SimulateSignalForTest(int signo) {
  InstallSignalHandlers();
  std::raise(signo);
}

inline void ResetSignalsForTest() {
  signal_flags::terminate = 0;
  signal_flags::hangup = 0;
  signal_flags::bbs_ends = 0;
  signal_flags::resized = 0;
}

}  // namespace tv
