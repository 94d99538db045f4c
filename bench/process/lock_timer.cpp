// Preloaded into the game by whole_process_bench (LD_PRELOAD): how long
// each exclusive hold of a flock lasted, from the lock granted to the call
// that lets it go or takes it back to shared. A tracer stops the process at
// every system call and would time itself; this costs two clock reads a
// hold. One line a hold, in milliseconds, appended to the file named by
// TROTVANE_LOCK_TIMES.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

namespace {

double NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double held_since = -1;
int held_fd = -1;

void Report(double ms) {
  const char* path = getenv("TROTVANE_LOCK_TIMES");
  if (path == nullptr) return;
  const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  dprintf(fd, "%.3f\n", ms);
  close(fd);
}

}  // namespace

extern "C" int flock(int fd, int op) {
  using Flock = int (*)(int, int);
  static const Flock real = reinterpret_cast<Flock>(dlsym(RTLD_NEXT, "flock"));
  const bool ends_hold = fd == held_fd && held_since >= 0 && (op & (LOCK_UN | LOCK_SH)) != 0;
  if (ends_hold) {
    const double held = NowMs() - held_since;
    held_since = -1;
    const int r = real(fd, op);
    Report(held);
    return r;
  }
  const int r = real(fd, op);
  if (r == 0 && (op & LOCK_EX) != 0 && held_since < 0) {
    held_since = NowMs();
    held_fd = fd;
  }
  return r;
}
