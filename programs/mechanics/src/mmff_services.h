// The force-field services of the mechanics back end: MMFF94 typing and terms, the energy
// dispatcher and the truncated-Newton minimiser behind the job layer's services table.
#pragma once

#include "qv/mm/mm_services.h"

namespace qv::inline mm {

// Installs the services (and the dispatcher's minimiser hooks) for the life of the process.
void installMmffServices();

}  // namespace qv::inline mm
