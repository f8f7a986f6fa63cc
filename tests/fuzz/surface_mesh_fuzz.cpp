// The surface readers (one mesh with values, or two lobes; flat or indexed strips) on fuzz bytes:
// counts are checked before use, so nothing is read past the input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "qv/surfaces/meshfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qv::surfaces::Surface s;
  std::string message;
  if (qv::surfaces::parseSurfaceFile(s, data, size, message) == 0) {
    qv::surfaces::rangeFromValues(s);
    qv::surfaces::assignColours(s);
    double area = 0, volume = 0;
    qv::surfaces::areaAndVolume(s, area, volume);
    const double c[3] = {0, 0, 0};
    qv::surfaces::computeBounds(s, c);
  }
  return 0;
}
