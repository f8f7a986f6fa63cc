// The optimisation branch of the dispatcher: the start Hessian, the optimiser on the SCF energy
// and gradient with its checkpoint archives, and the final geometry printout.
#pragma once

#include <cstdint>

#include "energy_step.h"
#include "job_record.h"

namespace qv::inline driver {

// scratch: the dispatcher's work block of an optimisation. Leaves the Hessian in job.hessian for
// the final archive.
void runOptimisation(JobRecord& job, double* scratch, std::int32_t scratchWords, OrbitalArrays& orbitals,
                     std::int32_t& jobStatus);

}  // namespace qv::inline driver
