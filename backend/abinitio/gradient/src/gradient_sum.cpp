// hfgrad: one-electron terms, quartet terms and nuclear repulsion added up; the densities and
// energy-weighted density of gradopt; the occupations of callers that know only the multiplicity.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "gradient_terms.h"
#include "shell_orbits.h"

using qv::chem::BasisSet;
using qv::chem::kShellD;

namespace qv::gradient {

namespace {

// Atoms closer than this sit on one place: Z Z / r^2 would swamp the gradient or become NaN.
constexpr double kCoincident = 1e-6;

// Square density factor sum_k<=nocc c(i,k) c(j,k) over the n x n orbitals, and with eps the
// energy-weighted one; both added to their outputs.
void addDensity(std::int32_t nocc, std::int32_t n, double factor, const double* c, const double* eps,
                double* D, double* W) {
  // Adding instead of assigning lets the alpha and beta calls of gradopt collect in one W; the
  // outputs must therefore start at zero.
  for (std::int32_t j = 0; j < n; ++j)
    for (std::int32_t i = 0; i < n; ++i) {
      double d = 0.0, w = 0.0;
      for (std::int32_t k = 0; k < nocc; ++k) {
        const double cc = c[i + static_cast<std::int64_t>(k) * n] * c[j + static_cast<std::int64_t>(k) * n];
        d += cc;
        w += eps[k] * cc;
      }
      D[i + static_cast<std::int64_t>(j) * n] += factor * d;
      W[i + static_cast<std::int64_t>(j) * n] += factor * w;
    }
}

}  // namespace

// Fills the lower triangle row by row, n(n + 1)/2 values, overwriting w. For n = 3 the element (2,
// 1), 0-based, lands at position 4.
void wdens(std::int32_t nocc, std::int32_t n, double factor, double* w, const double* c, const double* eps) {
  std::int64_t pos = 0;
  for (std::int32_t i = 0; i < n; ++i)
    for (std::int32_t j = 0; j <= i; ++j) {
      double s = 0.0;
      for (std::int32_t k = 0; k < nocc; ++k)
        s += eps[k] * c[i + static_cast<std::int64_t>(k) * n] * c[j + static_cast<std::int64_t>(k) * n];
      w[pos++] = factor * s;
    }
}

// Validates shells and geometry first, then collects all terms in the local g and copies them to
// gradXyz only at the end. gradXyz is zeroed on entry, so every early return leaves a zero
// gradient beside its status code.
GradientStatus hfgrad(const chem::MoleculeView& mol, const BasisSet& basis, const GradientDensities& dens,
                      const GradientOptions& options, double* gradXyz) {
  GradientStatus status;
  const std::int32_t natom = mol.natoms;
  std::fill(gradXyz, gradXyz + 3 * static_cast<std::int64_t>(natom), 0.0);
  std::vector<GradShell> shells;
  std::int32_t ncart = 0;
  if (!gradientShells(basis, mol.coords, shells, ncart)) {
    // Both causes of refusal share one status code; only the message tells an f or higher shell
    // from a bad primitive count.
    bool beyondD = false;
    for (std::int32_t k = 1; k <= basis.nshell; ++k) beyondD = beyondD || basis.shells(k).type > kShellD;
    status.code = kGradientNoDShells;
    // The shell arrays hold kMaxShellPrimitives; a longer (or empty) contraction is refused, never read.
    status.message = beyondD ? "Analytic gradients with f functions are not available in this installation"
                             : "Analytic gradients need 1 to 6 primitives per shell";
    return status;
  }
  // Runs before any integral work, so the nuclear repulsion loop further down can divide by r^3
  // without a test of its own.
  for (std::int32_t a = 1; a < natom; ++a)
    for (std::int32_t b = 0; b < a; ++b) {
      double r2 = 0.0;
      for (int d = 0; d < 3; ++d) r2 += std::pow(mol.coords[3 * a + d] - mol.coords[3 * b + d], 2);
      if (std::sqrt(r2) < kCoincident) {
        char line[120];
        std::snprintf(line, sizeof line, "Atoms %d and %d coincide: no gradient", b + 1, a + 1);
        status.code = kGradientCoincidentAtoms;
        status.message = line;
        return status;
      }
    }
  // Testing the lowest bit accepts 1 as well as the -1 that gradopt sets.
  const bool uhf = (dens.uhfFlag & 1) != 0;
  // Pure d shells: the derivative code works on the Cartesian functions, so the densities are
  // expanded through the SCF's own transformation (the energy is the same sum over them).
  const std::int32_t n = ncart;
  std::vector<double> Pa, Pb, Wc;
  // A copy of the descriptor whose pointers may be redirected to Pa, Pb and Wc; those vectors must
  // stay alive and unresized until slgrad has returned.
  GradientDensities cd = dens;
  // One pure d shell gives nbf 5 against ncart 6. Equal counts mean the densities already have the
  // Cartesian dimension and are used in place.
  if (ncart != basis.nbf) {
    cartesianDensity(basis, ncart, dens.densA, Pa);
    cd.densA = Pa.data();
    if (uhf) {
      cartesianDensity(basis, ncart, dens.densB, Pb);
      cd.densB = Pb.data();
    }
    cartesianDensity(basis, ncart, dens.wdens, Wc);
    cd.wdens = Wc.data();
  }
  std::vector<double> Dt(static_cast<std::size_t>(n) * n);
  // The one-electron terms need only the total density, while slgrad receives cd with the spin
  // densities still separate.
  for (std::size_t i = 0; i < Dt.size(); ++i) Dt[i] = uhf ? cd.densA[i] + cd.densB[i] : cd.densA[i];
  std::vector<double> g(3 * static_cast<std::size_t>(natom), 0.0);
  const ShellOrbits orbits(shells, natom, options);
  if (orbits.on()) {
    // The reduced sum is not yet a gradient, so it gets its own buffer and is completed before
    // quartet and nuclear terms enter g.
    std::vector<double> reduced(g.size(), 0.0);
    onegrad(shells, mol, n, Dt.data(), cd.wdens, reduced.data(), &orbits);
    orbits.complete(reduced, g.data());
  } else {
    onegrad(shells, mol, n, Dt.data(), cd.wdens, g.data());
  }
  // A stop can leave g with part of the quartets, so g is dropped and the caller gets zeros.
  if (!slgrad(shells, natom, n, cd, options, g.data())) {
    std::fill(gradXyz, gradXyz + 3 * static_cast<std::size_t>(natom), 0.0);
    status.code = kGradientStopped;
    status.message = "Gradient stopped by request (SIGTERM)";
    return status;
  }
  for (std::int32_t a = 1; a < natom; ++a)
    for (std::int32_t b = 0; b < a; ++b) {
      double d[3], r2 = 0.0;
      for (int k = 0; k < 3; ++k) {
        d[k] = mol.coords[3 * a + k] - mol.coords[3 * b + k];
        r2 += d[k] * d[k];
      }
      // Derivative of Za Zb / r. Two unit charges at z = 2 (a) and z = 0 (b) give f = 1/8 and d =
      // 2, so a receives -0.25 and b +0.25; the opposite signs keep the total over atoms at zero.
      const double f = static_cast<double>(mol.z[a]) * mol.z[b] / (r2 * std::sqrt(r2));
      for (int k = 0; k < 3; ++k) {
        g[3 * a + k] -= f * d[k];
        g[3 * b + k] += f * d[k];
      }
    }
  // Masking waits until here because a pair of an active and an inactive atom adds to both.
  // Without partialFlag 1 or without an atomActive array every atom counts as active.
  for (std::int32_t a = 0; a < natom; ++a) {
    // Inactive atoms of a partial run get exactly 0, never a partial sum.
    const bool on = options.partialFlag != 1 || options.atomActive == nullptr || options.atomActive[a] == 1;
    for (int k = 0; k < 3; ++k) gradXyz[3 * a + k] = on ? g[3 * a + k] : 0.0;
  }
  return status;
}

// Builds square densities from the occupied orbitals and passes them to hfgrad. The descriptor
// points into local vectors, which live until hfgrad returns.
GradientStatus gradopt(const chem::MoleculeView& mol, const BasisSet& basis, const GradientOrbitals& orbitals,
                       const GradientOptions& options, double* gradXyz) {
  const std::int32_t n = basis.nbf;
  const std::size_t nn = static_cast<std::size_t>(n) * n;
  const bool uhf = (orbitals.uhfFlag & 1) != 0;
  std::vector<double> Da(nn, 0.0), Db(uhf ? nn : 0, 0.0), W(nn, 0.0), Wb(uhf ? nn : 0, 0.0);
  if (uhf) {
    addDensity(orbitals.nalpha, n, 1.0, orbitals.calpha, orbitals.ealpha, Da.data(), W.data());
    addDensity(orbitals.nbeta, n, 1.0, orbitals.cbeta, orbitals.ebeta, Db.data(), W.data());
  } else {
    // In the restricted case each of the nalpha orbitals holds two electrons, hence the factor 2
    // in both the density and the energy-weighted density.
    addDensity(orbitals.nalpha, n, 2.0, orbitals.calpha, orbitals.ealpha, Da.data(), W.data());
  }
  GradientDensities dens;
  dens.uhfFlag = uhf ? -1 : 0;
  dens.densA = Da.data();
  dens.densB = uhf ? Db.data() : nullptr;
  dens.wdens = W.data();
  return hfgrad(mol, basis, dens, options, gradXyz);
}

GradientStatus gradarc(const chem::MoleculeView& mol, const BasisSet& basis, const GradientOrbitals& orbitals,
                       double exchRatio, double* gradXyz) {
  GradientOptions options;
  options.exchRatio = exchRatio;
  return gradopt(mol, basis, orbitals, options, gradXyz);
}

// The electron count is the sum of the nuclear charges less the molecular charge. Unrestricted
// counts differ by multiplicity - 1, and they add up to N when N and the multiplicity have
// opposite parity.
GradientOccupation gradientOccupation(const chem::MoleculeView& mol, std::int32_t charge,
                                      std::int32_t multiplicity, bool unrestrictOption) {
  std::int32_t N = -charge;
  for (std::int32_t a = 0; a < mol.natoms; ++a) N += mol.z[a];
  const std::int32_t D = N / 2, M = multiplicity;
  GradientOccupation o;
  o.uhfFlag = (M > 1 || unrestrictOption) ? -1 : 0;
  if (o.uhfFlag == 0) {
    o.nalpha = o.nbeta = D;
  } else if (M % 2 == 0) {
    o.nalpha = D + M / 2;
    o.nbeta = D - M / 2 + 1;
  } else {
    o.nalpha = D + (M - 1) / 2;
    o.nbeta = D - (M - 1) / 2;
  }
  return o;
}

}  // namespace qv::gradient
