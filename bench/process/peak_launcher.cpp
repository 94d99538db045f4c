// Starts one program and writes its peak resident size (KiB) to a file
// when it ends. A small process of its own: the kernel keeps a process's
// peak across exec, and a child started from the large benchmark process
// (fork or vfork) would report the benchmark's peak as its own. From this
// launcher the child starts no larger than the launcher.
//
// Standard input and output pass through to the program. SIGTERM to the
// launcher ends the program (SIGKILL) and still reports its peak.
//
//   peak_launcher PEAKFILE PROGRAM [ARG ...]
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

volatile sig_atomic_t g_child = 0;

void EndChild(int) {
  if (g_child > 0) kill(static_cast<pid_t>(g_child), SIGKILL);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  struct sigaction sa {};
  sa.sa_handler = EndChild;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  const pid_t pid = fork();
  if (pid < 0) return 1;
  if (pid == 0) {
    signal(SIGTERM, SIG_DFL);
    execv(argv[2], argv + 2);
    _exit(127);
  }
  g_child = pid;
  int status = 0;
  struct rusage ru {};
  while (wait4(pid, &status, 0, &ru) < 0)
    if (errno != EINTR) return 1;
  FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) return 1;
  std::fprintf(out, "%ld\n", ru.ru_maxrss);
  std::fclose(out);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
