// The detached graphics file of older documents on fuzz bytes: record count, offsets and lengths
// stay inside the file; the surfaces it names are then read from it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "qv/surfaces/meshfile.h"
#include "qv/surfaces/sections.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string base = "/tmp/qv_detached_fuzz_" + std::to_string(::getpid());
  const std::string path = base + " graphics";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  qv::surfaces::SurfaceSet set;
  qv::surfaces::readDetachedGraphics(set, base);
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    for (auto& s : set.surfaces) qv::surfaces::loadSurfaceFile(set, *s, f, 0, nullptr);
    std::fclose(f);
  }
  ::unlink(path.c_str());
  return 0;
}
