// The floor of a sign-in: what no sign-in can do without. Reads the player
// file in chunks of 1 MiB (one buffer, used again), finds the caller's
// 25-character name, writes that record back in place and syncs it, then
// answers with one byte on standard output (where the game would start its
// logo).
//
//   signin_floor PLAYERFILE NAME
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const int fd = open(argv[1], O_RDWR);
  if (fd < 0) return 1;
  char name[25];
  std::memset(name, ' ', sizeof name);
  std::memcpy(name, argv[2], std::min<size_t>(std::strlen(argv[2]), sizeof name));
  static char chunk[8192 * 128];
  off_t base = 0, found = -1;
  for (ssize_t n; found < 0 && (n = pread(fd, chunk, sizeof chunk, base)) > 0; base += n)
    for (ssize_t at = 0; at + 128 <= n; at += 128)
      if (std::memcmp(chunk + at + 2, name, sizeof name) == 0) {
        found = base + at;
        chunk[at + 71] = 1;  // the active flag
        if (pwrite(fd, chunk + at, 128, found) != 128 || fdatasync(fd) != 0) return 1;
        break;
      }
  if (found < 0) return 1;
  if (write(1, "x", 1) != 1) return 1;
  return 0;
}
