#include "platform/signals.h"

#include <pthread.h>

#include <cerrno>
#include <csignal>

#include "platform/signal_flags.h"

namespace tv {

namespace signal_flags {
volatile std::sig_atomic_t terminate = 0;
volatile std::sig_atomic_t hangup = 0;
volatile std::sig_atomic_t bbs_ends = 0;
volatile std::sig_atomic_t resized = 0;
}  // namespace signal_flags

namespace {
using signal_flags::bbs_ends;
using signal_flags::hangup;
using signal_flags::resized;
using signal_flags::terminate;

extern "C" void OnSignal(int signo) {
  if (signo == SIGWINCH) {
    resized = 1;
    return;
  }
  if (signo == SIGHUP)
    hangup = 1;
  else
    terminate = 1;
  if (signo != SIGINT) bbs_ends = 1;
}
}  // namespace

void InstallSignalHandlers() {
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocked poll returns with EINTR
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  sigaction(SIGWINCH, &sa, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  // A write past the file-size limit (ulimit -f) then fails with EFBIG and
  // is error 61, instead of killing the door in the middle of a rewrite.
  std::signal(SIGXFSZ, SIG_IGN);
}

bool TerminateRequested() { return terminate != 0; }
bool HangupSeen() { return hangup != 0; }
bool EndedByBbs() { return bbs_ends != 0; }
bool EndRequested() { return terminate != 0 || hangup != 0; }

int PollUnlessEnding(pollfd* fds, nfds_t count, int64_t timeout_ms) {
  // The ending signals are let in only inside the wait itself, so one that
  // arrives between the look at the flags and the wait is not slept through.
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGINT);
  sigaddset(&block, SIGTERM);
  sigaddset(&block, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &block, &old);
  int r = -1;
  if (EndRequested()) {
    errno = EINTR;
  } else {
    timespec ts{};
    if (timeout_ms >= 0) {
      ts.tv_sec = static_cast<time_t>(timeout_ms / 1000);
      ts.tv_nsec = static_cast<long>((timeout_ms % 1000) * 1000000);
    }
    r = ::ppoll(fds, count, timeout_ms >= 0 ? &ts : nullptr, &old);
  }
  const int saved = errno;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = saved;
  return r;
}

bool TakeResize() {
  if (resized == 0) return false;
  resized = 0;
  return true;
}

}  // namespace tv
