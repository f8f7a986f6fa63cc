// The installed force-field services.
#include "qv/mm/mm_services.h"

#include "qv/common/messages.h"

using qv::common::jobPrintf;

namespace qv::mm {

namespace {
MmForceFieldServices* gServices = nullptr;
}

MmForceFieldServices* mmServices() { return gServices; }
MmForceFieldServices* setMmServices(MmForceFieldServices* services) {
  MmForceFieldServices* kept = gServices;
  gServices = services;
  return kept;
}

std::int32_t MmForceFieldServices::alignToTemplate(MmMolecule* /*mol*/, double /*factor*/, double* score,
                                                   std::int32_t /*printLevel*/) {
  if (score) *score = 0;
  jobPrintf(" Pharmacophore alignment is not available in this installation\n");
  return -1;
}

}  // namespace qv::mm
