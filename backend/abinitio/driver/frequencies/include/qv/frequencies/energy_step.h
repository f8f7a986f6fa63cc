// The energy step as the finite-difference routines see it: one SCF at a geometry (its energy, or
// its energy and analytic gradient) and the dipole moment of the wave function it left. The job
// driver hands in the SCF engine (ScfEnergyStep, qv/frequencies/scf_step.h); tests hand in models.
#pragma once

#include <cstdint>

#include "qv/chem/molecule_view.h"

namespace qv::frequencies {

// A geometry handed to the energy step: coordinates in bohr, in the frame of its own point group
// as the symmetry search gave it, and that group when the SCF may use it.
struct StepGeometry {
  const double* coords = nullptr;  // 3 per atom
  bool useSymmetry = false;
  chem::MoleculeSymmetry symmetry;  // operations in 48 slots of nine numbers
};

// Status of an SCF that did not converge (negative statuses are failures).
inline constexpr std::int32_t kStepNotConverged = -29;

class EnergyStep {
 public:
  virtual ~EnergyStep() = default;
  // request 1: energy; 2: energy and gradient (3 per atom, in the frame of g). energies: E(HF),
  // E(MP2). Returns the SCF status: 0, or negative when the SCF failed.
  virtual std::int32_t run(std::int32_t request, const StepGeometry& g, double energies[2], double* gradient) = 0;
  // The dipole moment (debye) of the last run's wave function at g, in g's frame; false when this
  // step has none.
  virtual bool dipole(const StepGeometry& g, double mu[3]) = 0;
  // From now on each SCF starts from the orbitals of the previous one.
  virtual void keepOrbitals() {}
  // From now on each SCF starts from the orbitals the last run left (the reference point's), not
  // from those of the run before it: every displaced point then has the same start whatever was
  // computed before it, in one run or across a restart.
  virtual void fixStart() {}
  // Print level of the SCFs (0: they print nothing).
  virtual void setPrintLevel(std::int32_t /*level*/) {}
};

}  // namespace qv::frequencies
