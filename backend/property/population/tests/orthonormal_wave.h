// A wave function for the tests in a basis of the psi4 reference: the atoms and basis of a case
// and, as orbitals, the columns of S^-1/2 of our own overlap (orthonormal to rounding), the first
// electrons/2 of them occupied.
#pragma once

#include <string>
#include <vector>

#include "psi4_property_reference.inc"
#include "qv/integrals/overlap_matrix.h"
#include "qv/population/wavefunction_stage.h"
#include "qv/scf/scf_linalg.h"

namespace qvtest {

inline qv::population::WavefunctionInput orthonormalWave(const psi4ref::Case& c, std::int32_t electrons) {
  qv::population::WavefunctionInput in;
  in.atoms.natoms = static_cast<std::int32_t>(c.Z.size());
  in.atoms.z = in.atoms.coreCharges = c.Z;
  in.atoms.coords = c.xyz;
  for (std::int32_t a = 1; a <= in.atoms.natoms; ++a) in.atomLabels.push_back("A" + std::to_string(a));
  in.shells = c.shells;
  in.exponents = c.exps;
  in.coefficients = c.coefs;
  in.nbf = in.nmo = c.nbf;
  const std::int64_t n = c.nbf;
  std::vector<qv::chem::ShellRecord> shells = c.shells;
  std::vector<double> S(static_cast<std::size_t>(n * (n + 1) / 2));
  qv::integrals::ovlmat(in.atoms.natoms, c.xyz.data(), c.nbf, static_cast<std::int32_t>(shells.size()),
                        shells.data(), static_cast<std::int32_t>(c.exps.size()), c.exps.data(),
                        c.coefs.data(), 0, {}, 1LL << 40, -1, S.data());
  std::vector<double> X(static_cast<std::size_t>(n * n)), W(static_cast<std::size_t>(n * n)), e(static_cast<std::size_t>(n));
  std::int32_t flag = 0;
  qv::scf::inverseSqrtOverlap(c.nbf, S.data(), X.data(), W.data(), e.data(), flag);
  in.alphaMOs = in.betaMOs = X;
  in.nAlpha = in.nBeta = electrons / 2;
  return in;
}

}  // namespace qvtest
