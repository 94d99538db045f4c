// The floor of a bet: one 128-byte record written in place and synced. For
// every byte read from standard input (a key: the caller confirms a stake)
// record RECORD of the player file is written and synced, and one byte
// answers on standard output (where the game redraws the purse).
//
//   bet_floor PLAYERFILE RECORD
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const int fd = open(argv[1], O_RDWR);
  if (fd < 0) return 1;
  const off_t at = static_cast<off_t>(std::atol(argv[2]) - 1) * 128;
  char record[128];
  if (pread(fd, record, sizeof record, at) != static_cast<ssize_t>(sizeof record)) return 1;
  char key = 0;
  while (read(0, &key, 1) == 1) {
    record[31] = static_cast<char>(record[31] + 1);  // a stake
    if (pwrite(fd, record, sizeof record, at) != static_cast<ssize_t>(sizeof record)) return 1;
    if (fdatasync(fd) != 0) return 1;
    if (write(1, "x", 1) != 1) return 1;
  }
  return 0;
}
