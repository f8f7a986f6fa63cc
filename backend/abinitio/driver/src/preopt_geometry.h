// The geometry of a pre-optimisation by another method, from the GEOMETRY section of the previous
// archive, as the new working geometry workingXyz (and its point group).
#pragma once

#include <cstdint>

#include "job_record.h"

namespace qv::driver {

// Ends the job with status 7 when the previous archive cannot be opened or holds no geometry.
void readPreoptGeometry(JobRecord& job, std::int32_t& jobStatus);

}  // namespace qv::driver
