// The fuzz input as an open read-write stream on an anonymous in-memory file (a real descriptor,
// so truncation and positioning behave as on disk).
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

inline FILE* fuzzInputStream(const std::uint8_t* data, std::size_t size) {
  const int fd = ::memfd_create("qmol", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t w = ::write(fd, data + done, size - done);
    if (w <= 0) {
      ::close(fd);
      return nullptr;
    }
    done += static_cast<std::size_t>(w);
  }
  FILE* f = ::fdopen(fd, "w+");
  if (!f) {
    ::close(fd);
    return nullptr;
  }
  std::rewind(f);
  return f;
}
