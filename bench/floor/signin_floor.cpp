// The floor of a sign-in: what no sign-in can do without. Reads the whole
// player file, finds the caller's 25-character name, writes that record
// back in place and syncs it, then answers with one byte on standard
// output (where the game would start its logo).
//
//   signin_floor PLAYERFILE NAME
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "read_whole.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const int fd = open(argv[1], O_RDWR);
  size_t size = 0;
  char* data = ReadWhole(fd, size);
  if (data == nullptr) return 1;
  char name[25];
  std::memset(name, ' ', sizeof name);
  std::memcpy(name, argv[2], std::min<size_t>(std::strlen(argv[2]), sizeof name));
  size_t found = size;
  for (size_t at = 0; at + 128 <= size; at += 128)
    if (std::memcmp(data + at + 2, name, sizeof name) == 0) {
      found = at;
      break;
    }
  if (found == size) return 1;
  data[found + 71] = 1;  // the active flag
  if (pwrite(fd, data + found, 128, static_cast<off_t>(found)) != 128 || fdatasync(fd) != 0)
    return 1;
  if (write(1, "x", 1) != 1) return 1;
  return 0;
}
