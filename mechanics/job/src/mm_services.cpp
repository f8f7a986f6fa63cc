// The installed force-field services.
#include "qv/mm/mm_services.h"

namespace qv::inline mm {

namespace {
MmForceFieldServices* gServices = nullptr;
}

MmForceFieldServices* mmServices() { return gServices; }
MmForceFieldServices* setMmServices(MmForceFieldServices* services) {
  MmForceFieldServices* kept = gServices;
  gServices = services;
  return kept;
}

}  // namespace qv::inline mm
