// The frequency branch of the dispatcher: numerical frequencies on the SCF engine at the job's
// geometry, with checkpoint archives after every displaced atom and RESTART from one.
#pragma once

#include <cstdint>

#include "energy_step.h"
#include "job_record.h"
#include "qv/frequencies/scf_step.h"

namespace qv::driver {

// hessian receives the "QV HESS " block (3n x 3n) the final archive writes; scratchWords is the
// gradient scratch of the memory estimate.
// The SCF engine as the finite-difference routines drive it, starting from the job's orbitals
// unless every SCF is to start afresh; scratch is the caller's gradient scratch.
frequencies::ScfStepSetup scfStepSetup(JobRecord& job, OrbitalArrays& orbitals, double* scratch, std::int32_t scratchWords);

void runNumfreq(JobRecord& job, OrbitalArrays& orbitals, std::int32_t scratchWords, double*& hessian);

}  // namespace qv::driver
