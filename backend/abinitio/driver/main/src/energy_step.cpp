// The energy step through the SCF engine.
#include <vector>

#include "energy_step.h"
#include "qv/scf/scf_driver.h"

bool scfEnergyAvailable() { return true; }
// The engine gives Hartree-Fock energies only; MP2 and analytic gradients come with their own code.
bool scfMp2Available() { return false; }
bool scfGradientAvailable() { return false; }

void runHfEnergy(JobRecord& job, std::int32_t request, double* scratch, std::int32_t scratchWords,
                 OrbitalArrays& orbitals, std::int32_t& jobStatus) {
  MoleculeBlocks& m = *job.mol;
  // Centre charges and the one-electron work of every centre.
  std::vector<double> charges(15 * static_cast<std::size_t>(job.n) + 8, 0.0);
  const qv::BasisSet& b = job.basis;
  qv::hfenergy(1, request, job.n, m.IAN, m.CZ4, b.nbf, b.nshell, b.shells.data(), b.nprim, b.exponents.data(),
               b.coefficients.data(), job.useSymmetry ? 1 : 0, job.group.c_str(), &job.order, job.nop, m.NEQA,
               m.PTRN, job.charge, job.multiplicity, job.options.intOpt, job.options.realOpt, nullptr, scratch,
               scratchWords, job.energies, orbitals.eigA, orbitals.cmoA, orbitals.eigB, orbitals.cmoB,
               charges.data(), job.CGRD, jobStatus, nullptr, nullptr, job.n, nullptr);
}
