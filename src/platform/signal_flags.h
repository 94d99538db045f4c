// What the signal handlers (signals.cpp) have seen, as flags they set and
// signals.h reads. Only they and the tests, which clear them between
// cases, touch the flags directly.
#pragma once

#include <csignal>

namespace tv::signal_flags {

extern volatile std::sig_atomic_t terminate;
extern volatile std::sig_atomic_t hangup;
extern volatile std::sig_atomic_t bbs_ends;
extern volatile std::sig_atomic_t resized;

}  // namespace tv::signal_flags
