// The floors' one read of a whole file: its bytes in one buffer, as the
// game reads a player file.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

// The file open on `fd`, whole, and its size in `size`; null when it cannot
// be read.
inline char* ReadWhole(int fd, size_t& size) {
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) return nullptr;
  size = static_cast<size_t>(st.st_size);
  char* data = static_cast<char*>(std::malloc(size + 1));
  for (size_t done = 0; done < size;) {
    const ssize_t n = read(fd, data + done, size - done);
    if (n <= 0) return nullptr;
    done += static_cast<size_t>(n);
  }
  return data;
}
