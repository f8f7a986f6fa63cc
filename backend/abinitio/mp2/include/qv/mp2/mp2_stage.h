// The MP2 step after an SCF, as both the energy job and scfmp2 run it: frozen core, orbitals
// expanded to the Cartesian functions, the direct closed- or open-shell driver, and the error
// line of a shortage. And scfmp2: one SCF at a geometry followed by that step, with its own
// energy lines and timing table, for the finite-difference gradient.
#pragma once

#include <cstdint>

#include "qv/chem/basis_set.h"
#include "qv/mp2/direct_mp2.h"
#include "qv/scf/scf_driver.h"

namespace qv::mp2 {

// What the job asks of the MP2 step (MP2, RMP2, UMP2, MP2DEN; FU or THAW; MEMORY=; PRINTLEV).
struct Mp2Request {
  std::int32_t level = 0;       // 0 none, 1 energy, 2 energy and density
  bool allElectrons = false;    // no frozen core
  bool densities = false;       // MP2DEN: the job asks for the densities too (mp2DensityStage)
  std::int32_t printLevel = 1;
  std::int64_t byteLimit = kMp2DefaultByteLimit;
  // The direct MP2 may take its half-transformed arrays from the work (Mp2Control::arraysInWork).
  bool arraysInWork = false;
  // The job memory in words (0: not known). With arraysInWork, what it holds beyond the step's
  // work and orbitals goes to the half-transformed arrays (Mp2Control::spareWords).
  std::int64_t jobMemoryWords = 0;
  int threads = 1;  // the run's (BackendRun::threads)
  // The SCF's memory model (1 direct, 2 hybrid, any other in-core): in-core takes the in-core
  // MP2 on the in-core SCF's integral store, the others the direct MP2.
  std::int32_t memoryModel = 1;
  bool incore() const { return memoryModel != 1 && memoryModel != 2; }
  // The in-core SCF's store for the in-core route (HfRequest::keepStore), read and mixed back in
  // place; without one held for the basis, the route makes the store again.
  scf::KeptStore* keptStore = nullptr;
};

struct Mp2Outcome {
  double correlation = 0.0;  // E2; 0 when the driver gave up
  std::int32_t status = 0;   // 0, or the driver's negative status
};

// Words the direct MP2 step holds beside its work and the Cartesian orbitals: the pair map, the
// primitive pairs, the pair weights and the shell-pair tables. What the job memory leaves beyond
// the work, the orbitals and these takes more orbitals a pass (Mp2Request::jobMemoryWords).
std::int64_t mp2TableWords(const chem::BasisSet& basis);

// The MP2 step for the orbitals of result (over the basis as used, as the SCF left them). The
// closed-shell driver runs unless the counts of charge, multiplicity and scfKind are
// unrestricted; an in-core request runs mp2drv on the in-core SCF's store (a block of its own)
// instead, its passes in work (passes beyond `words` or a store that cannot be had: mp2drv's
// line). A negative status prints the
// shortage line. work: `words` words.
Mp2Outcome mp2Stage(const Mp2Request& mp2, const chem::MoleculeView& molecule, const chem::BasisSet& basis,
                    std::int32_t charge, std::int32_t multiplicity, std::int32_t scfKind,
                    const scf::ScfResult& result, double* work, std::int64_t words);

// MP2DEN: the in-core MP2 in its density mode, over the in-core SCF's store for an in-core request
// (any basis, as in mp2Stage), else over one built from the direct pass in the first words of
// work (Cartesian shells only). first and second receive the packed corrections (nbf(nbf+1)/2
// each; open shell alpha and beta, closed shell both spins in first). Status 0; -1 when the work
// does not hold the store and the passes (mp2drv's line, then the shortage line); 1 for a basis
// with pure D shells outside the in-core request, which that store does not cover (a message
// says so).
Mp2Outcome mp2DensityStage(const Mp2Request& mp2, const chem::MoleculeView& molecule,
                           const chem::BasisSet& basis, std::int32_t charge, std::int32_t multiplicity,
                           std::int32_t scfKind, const scf::ScfResult& result, double* work,
                           std::int64_t words, double* first, double* second);

// energies[0] E(HF), energies[1] E(HF) + E2 when the request asks for MP2. Returns 0, the MP2
// stage's negative status, or -29 when the SCF did not converge (the MP2 step still runs),
// kScfStatusStopped after a termination request. When some D shell is pure, every D shell of the
// basis is made pure first (the caller's records keep the change).
std::int32_t scfmp2(qv::scf::HfRequest& request, const Mp2Request& mp2, const chem::MoleculeView& molecule,
                    chem::BasisSet& basis, double* work, std::int32_t workLength, common::BackendRun& run,
                    scf::ScfResult& result, double energies[2]);

}  // namespace qv::mp2
