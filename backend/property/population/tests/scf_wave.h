// Wave functions of our own SCF for the natural-orbital tests: a test molecule in a named basis,
// converged to 1e-10, as the stage's input.
#pragma once

#include <string>
#include <vector>

#include "qv/population/wavefunction_stage.h"
#include "scf_test_support.h"

namespace qvtest {

using qv::scf_test::TestMolecule;

// Runs an SCF calculation on a test molecule and repackages its geometry, basis and converged
// orbitals as input for the wave-function stage. The result also carries the electron count and
// charge, from which the spin occupations are derived.
struct Wave {
  qv::population::WavefunctionInput in;
  std::int32_t electrons = 0, charge = 0;
};

inline Wave scfWave(const TestMolecule& m, const std::string& basis, std::int32_t charge = 0, std::int32_t mult = 1) {
  const qv::scf_test::Basis b = qv::scf_test::basisFor(m, basis);
  qv::scf_test::Options o(mult, 1e-10);
  qv::scf::ScfRun run;
  {
    // The capture lives only inside these braces, so it ends once the SCF run is over and later
    // output is not swallowed.
    CapturedOutput quiet;
    run = qv::scf_test::run(m, b, charge, mult, o);
  }
  Wave w;
  qv::population::WavefunctionInput& in = w.in;
  in.atoms.natoms = static_cast<std::int32_t>(m.z.size());
  in.atoms.z = in.atoms.coreCharges = m.z;
  in.atoms.coords = m.xyz;
  for (std::int32_t a = 1; a <= in.atoms.natoms; ++a) in.atomLabels.push_back("A" + std::to_string(a));
  const qv::chem::BasisSet& bs = b.get();
  // The basis set's accessors count from 1, while the vectors of the stage's input are filled from
  // 0.
  for (std::int32_t s = 1; s <= bs.nshell; ++s) in.shells.push_back(bs.shells(s));
  for (std::int32_t p = 1; p <= bs.nprim; ++p) in.exponents.push_back(bs.exponents(p)), in.coefficients.push_back(bs.coefficients(p));
  in.nbf = in.nmo = bs.nbf;
  for (std::int32_t z : m.z) w.electrons += z;
  w.electrons -= charge;
  w.charge = charge;
  in.openShell = mult > 1 ? 1 : 0;
  // electrons + mult must be odd, or the integer division hides a mismatch. Ten electrons give 5
  // and 5 for mult 1, and (10+2)/2 = 6 and 4 for mult 3.
  in.nAlpha = (w.electrons + mult - 1) / 2;
  in.nBeta = w.electrons - in.nAlpha;
  in.alphaMOs = run.calpha;
  in.betaMOs = mult > 1 ? run.cbeta : run.calpha;
  return w;
}

}  // namespace qvtest
