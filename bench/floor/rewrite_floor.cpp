// The floor of a race day and a month end: the player file read once and
// replaced whole, the least a change to every record needs. Reads it in
// chunks of 1 MiB (one buffer, used again) into a temporary file, fsyncs
// that, renames it over the file and fsyncs the directory.
//
// A month end also lists every player in a second file before the player
// file is replaced: given LISTING and its size, the floor first writes
// that many bytes to a temporary file of its own, fsyncs it, renames it
// over LISTING and fsyncs the directory (the listing must be on disk before
// the purses it lists are reset), then replaces the player file.
//
//   rewrite_floor PLAYERFILE [LISTING BYTES]
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

char chunk[8192 * 128];

bool WriteAll(int fd, const char* data, size_t n) {
  for (size_t at = 0; at < n;) {
    const ssize_t w = write(fd, data + at, n - at);
    if (w <= 0) return false;
    at += static_cast<size_t>(w);
  }
  return true;
}

bool SyncDir(const std::string& dir) {
  const int d = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  const bool ok = d >= 0 && fsync(d) == 0;
  if (d >= 0) close(d);
  return ok;
}

// Synced, renamed over `path`, the directory synced.
bool PutInPlace(int out, const std::string& temp, const std::string& path, const std::string& dir) {
  if (fsync(out) != 0 || close(out) != 0) return false;
  return rename(temp.c_str(), path.c_str()) == 0 && SyncDir(dir);
}

bool WriteListing(const std::string& dir, const std::string& path, size_t bytes) {
  const std::string temp = dir + "/.floor.listing.tmp";
  const int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
  if (out < 0) return false;
  std::memset(chunk, '.', sizeof chunk);
  for (size_t left = bytes; left > 0;) {
    const size_t n = left < sizeof chunk ? left : sizeof chunk;
    if (!WriteAll(out, chunk, n)) return false;
    left -= n;
  }
  return PutInPlace(out, temp, path, dir);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) return 2;
  const std::string path = argv[1];
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  if (argc == 4 && !WriteListing(dir, argv[2], std::strtoull(argv[3], nullptr, 10))) return 1;
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return 1;
  const std::string temp = dir + "/.floor.tmp";
  const int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
  if (out < 0) return 1;
  for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) != 0;) {
    if (n < 0 || !WriteAll(out, chunk, static_cast<size_t>(n))) return 1;
  }
  close(fd);
  return PutInPlace(out, temp, path, dir) ? 0 : 1;
}
