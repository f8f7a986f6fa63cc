// The Fock-build variants runScf chooses from. Each sets up the frame, makes its starting orbitals,
// runs the iteration loop with its Fock builder and ends with the gradient step and the printout.
// The job's molecule holds the centres: its atoms, then the embedding's points.
#pragma once

#include "qv/common/backend_run.h"
#include "qv/scf/scf_driver.h"

namespace qv::scf::variants {

// The centres of the one-electron integrals: request.ncentres charges, then 14 words of work each.
struct Centres {
  const double* charges = nullptr;
  double* work = nullptr;
};

// Direct Fock builds from the density change of each cycle.
void direct(const ScfJob& job, const Centres& centres, common::BackendRun& run);
// Every integral once in double precision (RHF and UHF).
void incore(const ScfJob& job, const Centres& centres, common::BackendRun& run);
// Closed shell: a 4-byte store for a first convergence, then direct cycles; an open shell runs direct.
void hybrid(const ScfJob& job, const Centres& centres, common::BackendRun& run);

}  // namespace qv::scf::variants
