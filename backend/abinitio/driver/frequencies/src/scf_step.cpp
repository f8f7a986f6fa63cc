// The SCF engine behind the finite-difference routines.
#include "qv/frequencies/scf_step.h"

#include <algorithm>

#include "qv/esp/dipole.h"
#include "qv/scf/scf_driver.h"

using qv::chem::BasisSet;
using qv::esp::MomentBasis;
using qv::esp::momentBasis;
using qv::esp::momentMatrixOffset;
using qv::scf::HfRequest;
using qv::scf::ScfResult;

namespace qv::frequencies {

// The setup is copied, but the basis, element numbers, scratch and run it points to are used by
// later calls and must outlive this object. The orbitals are copied into arrays of its own, so the
// caller's stay as they were.
ScfEnergyStep::ScfEnergyStep(const ScfStepSetup& setup) : setup_(setup) {
  const std::size_t nbf = static_cast<std::size_t>(setup.basis->nbf);
  eigA_.assign(nbf, 0.0);
  cmoA_.assign(nbf * nbf, 0.0);
  eigB_.assign(nbf, 0.0);
  cmoB_.assign(nbf * nbf, 0.0);
  gradient_.assign(3 * static_cast<std::size_t>(setup.n), 0.0);
  // Without both alpha arrays the orbitals stay zero and keepOrbitals keeps the value given in the
  // setup.
  if (setup.cmoA != nullptr && setup.eigA != nullptr) {
    std::copy(setup.eigA, setup.eigA + nbf, eigA_.begin());
    std::copy(setup.cmoA, setup.cmoA + nbf * nbf, cmoA_.begin());
    // Beta orbitals are taken only for an open shell; otherwise their arrays remain zero.
    if (setup.openShell && setup.cmoB != nullptr && setup.eigB != nullptr) {
      std::copy(setup.eigB, setup.eigB + nbf, eigB_.begin());
      std::copy(setup.cmoB, setup.cmoB + nbf * nbf, cmoB_.begin());
    }
    // Orbitals that a failed or absent SCF left as zeros are no start.
    setup_.settings.keepOrbitals = std::any_of(cmoA_.begin(), cmoA_.end(), [](double c) { return c != 0.0; });
  }
}

// Takes a snapshot of the current orbitals, to which run returns before every later step. Until
// this is called, a step begins with whatever the step before left in the arrays.
void ScfEnergyStep::fixStart() {
  startEigA_ = eigA_;
  startCmoA_ = cmoA_;
  startEigB_ = eigB_;
  startCmoB_ = cmoB_;
}

std::int32_t ScfEnergyStep::run(std::int32_t request, const StepGeometry& g, double energies[2], double* gradient) {
  // An empty snapshot means that fixStart was not called. Restoring it makes the start of a
  // displaced point independent of the order in which the points are run.
  if (!startCmoA_.empty()) {
    eigA_ = startEigA_;
    cmoA_ = startCmoA_;
    eigB_ = startEigB_;
    cmoB_ = startCmoB_;
  }
  HfRequest hf;
  hf.memoryModel = setup_.memoryModel;
  hf.jobMemoryWords = setup_.jobMemoryWords;
  // Any request other than 2 is passed on as 1.
  hf.gradRequest = request == 2 ? 2 : 1;
  hf.charge = setup_.charge;
  hf.multiplicity = setup_.multiplicity;
  hf.settings = setup_.settings;
  hf.ncentres = setup_.n;
  hf.exchRatio = setup_.exchRatio;
  hf.useSymmetry = g.useSymmetry;
  const chem::MoleculeView molecule{setup_.n, setup_.elementNumbers, g.coords, nullptr, &g.symmetry};
  ScfResult result;
  // The result points at the member arrays, which is how orbitals pass from one step to the next
  // and on to dipole.
  result.ealpha = eigA_.data();
  result.calpha = cmoA_.data();
  result.ebeta = eigB_.data();
  result.cbeta = cmoB_.data();
  // A caller that wants energies only may pass null; the member buffer of 3n values then stands
  // in.
  result.gradient = gradient != nullptr ? gradient : gradient_.data();
  common::BackendRun& backendRun = *setup_.run;
  // Request 2 runs the SCF alone and reports zero as the second energy. The MP2 energy that
  // numgrad reads comes from the other path, through scfmp2.
  if (request == 2) {
    qv::scf::runScf({hf, molecule, *setup_.basis, result, {setup_.scratch, setup_.scratchWords}}, backendRun);
    energies[0] = result.energy;
    energies[1] = 0.0;
    return result.status;
  }
  return scfmp2(hf, setup_.mp2, molecule, *setup_.basis, setup_.scratch, setup_.scratchWords, backendRun,
                result, energies);
}

// Runs no SCF: the density comes from the orbitals now in the member arrays, so g should be the
// geometry of the latest run.
bool ScfEnergyStep::dipole(const StepGeometry& g, double mu[3]) {
  const BasisSet& b = *setup_.basis;
  const MomentBasis mb = momentBasis({setup_.n, setup_.elementNumbers, g.coords}, b);
  // ntri is the length of a packed triangle: 7 basis functions give 28 elements for each of pa and
  // pb.
  const std::size_t nbf = static_cast<std::size_t>(b.nbf), ntri = nbf * (nbf + 1) / 2;
  std::vector<double> work(static_cast<std::size_t>(momentMatrixOffset(b.nshell, b.nbf)) + 3 * nbf * nbf);
  std::vector<double> pa(ntri), pb(ntri);
  const bool open = setup_.openShell;
  dipdensity(open ? 1 : 0, mb, setup_.charge, setup_.multiplicity, cmoA_.data(), open ? cmoB_.data() : nullptr,
             work.data(), static_cast<std::int32_t>(work.size()), pa.data(), pb.data(), -1, mu);
  return true;
}

}  // namespace qv::frequencies
