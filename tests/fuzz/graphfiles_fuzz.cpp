// The readers of surface, pair, volume, grid and point-list files on fuzz bytes, binary and text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "qv/graphfiles/graphfiles.h"

// Offers the same bytes to every decoder in turn, each with its own empty result, so a refusal by
// one does not keep the others from running.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  qv::graphfiles::ReadLimits limits;
  // 65536 points, passed to all the decoders through the shared limits.
  limits.maxPoints = 1 << 16;
  qv::graphfiles::SurfaceFile s;
  qv::graphfiles::decodeSurface(bytes, s, limits);
  qv::graphfiles::SurfacePairFile p;
  qv::graphfiles::decodeSurfacePair(bytes, p, limits);
  qv::graphfiles::VolumeFile v;
  qv::graphfiles::decodeVolume(bytes, v, limits);
  // Grid and point-list decoders are told the form by a flag, so each runs once per form.
  for (bool text : {false, true}) {
    qv::graphfiles::GridFile g;
    qv::graphfiles::decodeGrid(bytes, text, g, limits);
    qv::graphfiles::PointListFile l;
    qv::graphfiles::decodePointList(bytes, text, l, limits);
  }
  return 0;
}
