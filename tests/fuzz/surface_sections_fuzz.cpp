// The surface texts of a molecule on fuzz text: the entity section, data-section header lines, a
// package's request list; the text is also read as a data section from a file, and written back.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "qv/surfaces/sections.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  qv::surfaces::SurfaceSet set;
  qv::surfaces::readRequestList(set, text);
  qv::surfaces::readDataHeaders(set, text);
  qv::surfaces::readEntitySection(set, text);
  if (FILE* f = std::tmpfile()) {
    std::fwrite(data, 1, size, f);
    std::fflush(f);
    qv::surfaces::readDataSection(set, f, 0);
    qv::surfaces::reloadDataPositions(set, f, 0);
    if (FILE* out = std::tmpfile()) {
      int64_t offset = 0, length = 0;
      qv::surfaces::writeDataSection(set, f, out, true, offset, length);
      std::fclose(out);
    }
    std::fclose(f);
  }
  (void)qv::surfaces::writeEntitySection(set);
  (void)qv::surfaces::composeRequestList(set, true);
  qv::surfaces::SurfaceSet copy;
  qv::surfaces::cloneSurfaces(set, copy);
  return 0;
}
