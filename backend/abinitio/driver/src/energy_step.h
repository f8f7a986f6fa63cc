// The SCF engine as the dispatcher calls it: an energy (request 1) or an energy and its analytic
// gradient (request 2) at the working geometry workingXyz in bohr.
#pragma once

#include <cstdint>

#include "job_record.h"
#include "scf_request.h"

namespace qv::driver {

struct OrbitalArrays {
  double* eigA = nullptr;  // "QV EIGA ": nbf orbital energies
  double* cmoA = nullptr;  // "QV CMOA ": nbf x nbf coefficients, one orbital per column
  double* eigB = nullptr;  // open shell only
  double* cmoB = nullptr;
};

// The SCF (and MP2) of the job's words; the optimiser's override replaces their threshold and guess.
void runHfEnergy(JobRecord& job, std::int32_t request, double* scratch, std::int32_t scratchWords,
                 OrbitalArrays& orbitals, std::int32_t& jobStatus, const ScfOverride& override = {});

// A gradient from the orbitals of the previous archive, without SCF (GRADIENT=2). An archive
// that cannot be read, or whose basis differs, ends the job with a message and status 1; E(HF)
// stays 0.
void runArchiveGradient(JobRecord& job, OrbitalArrays& orbitals, std::int32_t& jobStatus);

}  // namespace qv::driver
