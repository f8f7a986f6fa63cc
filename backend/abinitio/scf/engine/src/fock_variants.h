// The Fock-build variants runScf chooses from. Each sets up the frame, makes its starting orbitals,
// runs the iteration loop with its Fock builder and ends with the gradient step and the printout.
// The job's molecule holds the centres: its atoms, then the embedding's points.
#pragma once

#include <cstdint>

#include "qv/common/backend_run.h"
#include "qv/scf/scf_driver.h"

namespace qv::scf::variants {

// What every variant reads of its job, unpacked once by runScf.
struct Job {
  HfRequest& request;
  ScfSettings& settings;  // the request's
  const chem::MoleculeView& molecule;
  const chem::BasisSet& basis;
  ScfResult& result;
  ScfWork work;
  const double* centreCharges;  // request.ncentres charges
  double* centreWork;           // the one-electron integrals' work, 14 words a centre
  common::BackendRun& run;
  std::int32_t printLevel;
  std::int32_t n;  // basis functions
};

// Direct Fock builds from the density change of each cycle.
void direct(const Job& job);
// Every integral once in double precision (RHF and UHF).
void incore(const Job& job);
// Closed shell: a 4-byte store for a first convergence, then direct cycles; an open shell runs direct.
void hybrid(const Job& job);

}  // namespace qv::scf::variants
