// The reaction-template database readers on fuzz input: the input is the whole file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "qv/reactions/tsdb.h"

using qv::reactions::OLDreadDB;
using qv::reactions::listDB;
using qv::reactions::readDB;
using qv::toolkit::C_mol;
using qv::toolkit::freeMol;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The readers' warnings go to standard output; the fuzzer reports on standard error.
  static const bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
  (void)quiet;
  const int fd = memfd_create("tsdb", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (size && write(fd, data, size) != static_cast<ssize_t>(size)) {
    close(fd);
    return 0;
  }
  std::FILE* f = fdopen(dup(fd), "rb");
  if (f) {
    const int code[] = {5, 0};
    while (C_mol* m = readDB(f, nullptr, code)) freeMol(m);
    std::rewind(f);
    while (char* name = OLDreadDB(f, "ok", nullptr, nullptr)) std::free(name);
    std::fclose(f);
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  char** names = nullptr;
  const int n = listDB(path.c_str(), &names);
  for (int i = 0; i < n; ++i) std::free(names[i]);
  std::free(names);
  close(fd);
  return 0;
}
