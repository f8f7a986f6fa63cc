// The optimisation branch of the dispatcher: the start Hessian, the optimiser on the SCF energy
// and gradient with its checkpoint archives, and the final geometry printout.
#pragma once

#include <cstdint>

#include "energy_step.h"
#include "job_record.h"
#include "qv/constraints/constraints.h"

namespace qv::driver {

// The constraints of the deck (count 0: none) and whether one of them is nearly linear.
struct Constraints {
  std::int32_t count = 0;
  constraints::ConstraintTable table;
  bool nearLinear = false;
};

// scratch: the dispatcher's work block of an optimisation. Leaves the Hessian in job.hessian for
// the final archive. With constraints the CONSTRAIN option picks the optimiser. startHessian
// (3n x 3n, of the working geometry's frame) replaces the start Hessian of the options.
void runOptimisation(JobRecord& job, double* scratch, std::int32_t scratchWords, OrbitalArrays& orbitals,
                     const Constraints& constraints, std::int32_t& jobStatus, const double* startHessian = nullptr);

}  // namespace qv::driver
