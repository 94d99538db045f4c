// The floor of a race day and a month end: the player file read once and
// replaced whole, the least a change to every record needs. Reads it in
// chunks of 1 MiB (one buffer, used again) into a temporary file, fsyncs
// that, renames it over the file and fsyncs the directory.
//
//   rewrite_floor PLAYERFILE
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string path = argv[1];
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return 1;
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  const std::string temp = dir + "/.floor.tmp";
  const int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
  if (out < 0) return 1;
  static char chunk[8192 * 128];
  for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) != 0;) {
    if (n < 0) return 1;
    for (ssize_t at = 0; at < n;) {
      const ssize_t w = write(out, chunk + at, static_cast<size_t>(n - at));
      if (w <= 0) return 1;
      at += w;
    }
  }
  close(fd);
  if (fsync(out) != 0 || close(out) != 0) return 1;
  if (rename(temp.c_str(), path.c_str()) != 0) return 1;
  const int d = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (d < 0 || fsync(d) != 0) return 1;
  return 0;
}
