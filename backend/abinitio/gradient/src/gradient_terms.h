// The terms hfgrad adds up: the one-electron part (onegrad) and the two-electron part of the
// quartets (slgrad). Both add to grad, 3 doubles per atom. Densities square n x n, column-major.
#pragma once

#include <cstdint>
#include <vector>

#include "gradient_shells.h"
#include "qv/gradient/hf_gradient.h"

namespace qv::gradient {

// Primitive pairs whose overlap factor exp(-ab/p |AB|^2) is below this add nothing at double
// precision to any term.
inline constexpr double kPrimitiveCut = 1e-17;

// Cartesian components of the largest quartet, four d shells.
inline constexpr int kMaxQuartetComponents = 6 * 6 * 6 * 6;

class ShellOrbits;

// With orbits (symmetry on) only the symmetry-unique shell pairs are summed, each weighted by
// 1 / its stabiliser's order: grad is then the reduced sum that ShellOrbits::complete turns into
// the whole.
void onegrad(const std::vector<GradShell>& shells, const chem::MoleculeView& mol, std::int32_t n,
             const double* P, const double* W, double* grad, const ShellOrbits* orbits = nullptr);

// densA, densB: restricted the total density and null; unrestricted alpha and beta.
// Quartets whose four atoms are all inactive (partialFlag 1) are skipped; with options.symmetry
// only the symmetry-unique ones are computed. False when options.stopRequested stopped the sum.
bool slgrad(const std::vector<GradShell>& shells, std::int32_t natom, std::int32_t n,
            const GradientDensities& dens, const GradientOptions& options, double* grad);

// One quartet's derivative terms (A, B, C; D follows by translational invariance) contracted with
// the two-particle density gamma (components of D fastest), added to dA, dB, dC. For tests and
// for slgrad.
void quartetDerivative(const GradShell& A, const GradShell& B, const GradShell& C, const GradShell& D,
                       const double* gamma, double dA[3], double dB[3], double dC[3]);

}  // namespace qv::gradient
