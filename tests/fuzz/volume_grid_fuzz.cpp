// The grid reader on fuzz bytes: divisions, their product and the values checked against the input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "qv/surfaces/meshfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qv::surfaces::Volume v;
  std::string message;
  if (qv::surfaces::parseVolumeFile(v, data, size, message) == 0) qv::surfaces::volumeExtremes(v);
  return 0;
}
