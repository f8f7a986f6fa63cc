// The force-field services' defaults.
#include "qv/mm/mm_services.h"

#include "qv/common/messages.h"

using qv::common::jobPrintf;

namespace qv::mm {

std::int32_t MmForceFieldServices::alignToTemplate(MmMolecule* /*mol*/, double /*factor*/, double* score,
                                                   std::int32_t /*printLevel*/) {
  if (score) *score = 0;
  jobPrintf(" Pharmacophore alignment is not available in this installation\n");
  return -1;
}

}  // namespace qv::mm
