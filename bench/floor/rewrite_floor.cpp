// The floor of a race day and a month end: the player file read once and
// replaced whole, the least a change to every record needs. Read, write a
// temporary file in large writes, fsync it, rename it over the file, fsync
// the directory.
//
//   rewrite_floor PLAYERFILE
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "read_whole.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string path = argv[1];
  const int fd = open(path.c_str(), O_RDONLY);
  size_t size = 0;
  char* data = ReadWhole(fd, size);
  if (data == nullptr) return 1;
  close(fd);
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  const std::string temp = dir + "/.floor.tmp";
  const int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
  if (out < 0) return 1;
  for (size_t at = 0; at < size;) {
    const ssize_t n = write(out, data + at, size - at);
    if (n <= 0) return 1;
    at += static_cast<size_t>(n);
  }
  if (fsync(out) != 0 || close(out) != 0) return 1;
  if (rename(temp.c_str(), path.c_str()) != 0) return 1;
  const int d = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (d < 0 || fsync(d) != 0) return 1;
  return 0;
}
