// Two-electron terms of the gradient. Quartets of s and L shells go to their class kernels
// (sl_kernels.h) with the density block of their canonical order; quartets with a d shell to
// d_quartet_kernels, by Rys quadrature. The centre D follows from translational invariance. Each
// unique shell quartet is taken once with its permutational weight; its two-particle density
//   G = Dt(mn) Dt(ls) - x/2 sum_spin [P(ml) P(ns) + P(ms) P(nl)]
// carries the exchange ratio x. Quartets are skipped by a Schwarz bound on the density-weighted
// derivative; the bound's margin covers the exponent factor a derivative brings. A quartet
// whose two-particle density has no element of 1e-12 is left out as well.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "d_quartet_driver.h"
#include "d_quartet_kernels.h"
#include "gradient_terms.h"
#include "rys_tables.h"
#include "shell_orbits.h"
#include "sl_kernels.h"
#include "qv/eri/shell_tables.h"
#include "qv/rys/rys_roots.h"

using qv::chem::kShellCount;
using qv::chem::kShellD;
using qv::rys::rysRootsWeights;

namespace qv::gradient {

namespace {

// 2 pi^(5/2), the prefactor of every electron-repulsion integral.
const double kTwoPi52 = 2.0 * std::pow(std::numbers::pi, 2.5);

// A quartet whose density-weighted Schwarz bound, times the largest exponent factor of a
// derivative, stays below this adds less than rounding to a gradient of order 1e-3.
constexpr double kQuartetCut = 1e-12;
// A quartet whose two-particle density has no element of this size (or one that is not a number)
// adds nothing. Leaving out the d quartets' elements up to 1e-6 instead moves gradients by up to
// 1.7e-5 hartree/bohr (ammonia 6-31G**), so every element is kept.
constexpr double kGammaCut = 1e-12;

// s/L quartets: i <= 3, j <= 2, k <= 3, l <= 1.
using Tables = RysTables<4, 3, 4, 2>;
using Ranges = RysRanges;

struct QuartetGeometry {
  double AB[3], CD[3];
};

QuartetGeometry geometryOf(const GradShell& A, const GradShell& B, const GradShell& C, const GradShell& D) {
  QuartetGeometry g;
  for (int d = 0; d < 3; ++d) {
    g.AB[d] = A.centre[d] - B.centre[d];
    g.CD[d] = C.centre[d] - D.centre[d];
  }
  return g;
}

// The component lists hold the largest quartet; primitive pairs are vectors sized by the shells,
// so no contraction length can overrun them.
static_assert(kMaxQuartetComponents == kShellCount[kShellD] * kShellCount[kShellD] * kShellCount[kShellD] *
                                           kShellCount[kShellD]);

// sqrt of the largest (mn|mn) of a shell pair, for the Schwarz bound; T the table type that
// holds the pair's powers.
template <class T>
double pairBoundIn(const GradShell& A, const GradShell& B, const std::vector<PrimPair>& pairs) {
  const Ranges rg{A.l + B.l, A.l + B.l, B.l, B.l};
  const int nroots = (2 * (A.l + B.l)) / 2 + 1;
  const QuartetGeometry geo = geometryOf(A, B, A, B);
  double best = 0.0;
  double roots[10];
  T t;
  for (int ca = A.comp0; ca < A.comp0 + A.ncomp; ++ca)
    for (int cb = B.comp0; cb < B.comp0 + B.ncomp; ++cb) {
      double sum = 0.0;
      for (const PrimPair& bra : pairs) {
        double PA[3];
        for (int d = 0; d < 3; ++d) PA[d] = bra.P[d] - A.centre[d];
        const double cb1 = A.coef(ca, bra.ia) * B.coef(cb, bra.ib);
        for (const PrimPair& ket : pairs) {
          double pq2 = 0.0;
          for (int d = 0; d < 3; ++d) pq2 += (bra.P[d] - ket.P[d]) * (bra.P[d] - ket.P[d]);
          const double p = bra.p, q = ket.p;
          const double pref = kTwoPi52 / (p * q * std::sqrt(p + q)) * bra.K * ket.K * cb1 *
                              A.coef(ca, ket.ia) * B.coef(cb, ket.ib);
          double QC[3];
          for (int d = 0; d < 3; ++d) QC[d] = ket.P[d] - A.centre[d];
          rysRootsWeights(p * q / (p + q) * pq2, roots, nroots);
          for (int r = 0; r < nroots; ++r) {
            rysTables(roots[r], bra, ket, geo.AB, geo.AB, PA, QC, rg, t);
            double prod = roots[nroots + r] * pref;
            for (int d = 0; d < 3; ++d) {
              const int i = kPow[ca][d], j = kPow[cb][d];
              prod *= t.X[d][i][j][i][j];
            }
            sum += prod;
          }
        }
      }
      best = std::max(best, std::abs(sum));
    }
  return std::sqrt(best);
}

double pairBound(const GradShell& A, const GradShell& B, const std::vector<PrimPair>& pairs) {
  if (A.l < 2 && B.l < 2) return pairBoundIn<Tables>(A, B, pairs);
  return pairBoundIn<RysTables<5, 3, 5, 3>>(A, B, pairs);
}

// The quartet's terms on its atoms; D's atom takes minus the others (translational invariance).
void addQuartet(double* sum, const GradShell& A, const GradShell& B, const GradShell& C, const GradShell& D,
                const double dA[3], const double dB[3], const double dC[3]) {
  for (int d = 0; d < 3; ++d) {
    sum[3 * A.atom + d] += dA[d];
    sum[3 * B.atom + d] += dB[d];
    sum[3 * C.atom + d] += dC[d];
    sum[3 * D.atom + d] -= dA[d] + dB[d] + dC[d];
  }
}

double largestExponent(const GradShell& s) {
  double m = 0.0;
  for (int k = 0; k < s.nprim; ++k) m = std::max(m, s.exps[k]);
  return m;
}

}  // namespace

void quartetDerivative(const GradShell& A, const GradShell& B, const GradShell& C, const GradShell& D,
                       const double* gamma, double dA[3], double dB[3], double dC[3]) {
  std::vector<PrimPair> bra, ket;
  primitivePairs(A, B, kPrimitiveCut, bra);
  primitivePairs(C, D, kPrimitiveCut, ket);
  if (std::max({A.l, B.l, C.l, D.l}) > 1) {
    DgList list;
    dglist(A, B, C, D, dgdesc(A.l, B.l, C.l, D.l), list);
    dgquartet(A, B, C, D, bra, ket, list, gamma, dA, dB, dC);
    return;
  }
  slQuartetDerivative(A, B, C, D, bra, ket, gamma, dA, dB, dC);
}

bool slgrad(const std::vector<GradShell>& shells, std::int32_t natom, std::int32_t n,
            const GradientDensities& dens, const GradientOptions& options, double* grad) {
  const std::size_t ns = shells.size();
  const ShellOrbits orbits(shells, natom, options);
  // With symmetry the terms go to the reduced sum first.
  std::vector<double> reduced(orbits.on() ? 3 * static_cast<std::size_t>(natom) : 0, 0.0);
  double* sum = orbits.on() ? reduced.data() : grad;
  const bool uhf = (dens.uhfFlag & 1) != 0;
  const double x = options.exchRatio;
  const double* Pa = dens.densA;
  const double* Pb = dens.densB;
  // Total density and the spin densities of the exchange part.
  std::vector<double> Dt(static_cast<std::size_t>(n) * n);
  for (std::size_t i = 0; i < Dt.size(); ++i) Dt[i] = uhf ? Pa[i] + Pb[i] : Pa[i];
  auto at = [n](const double* M, std::int64_t i, std::int64_t j) { return M[i + j * n]; };

  std::vector<std::vector<PrimPair>> pairs(ns * (ns + 1) / 2);
  std::vector<double> bound(pairs.size());
  std::vector<double> pairDens(pairs.size());
  auto pairIndex = [](std::size_t i, std::size_t j) { return i * (i + 1) / 2 + j; };
  for (std::size_t i = 0; i < ns; ++i)
    for (std::size_t j = 0; j <= i; ++j) {
      const std::size_t k = pairIndex(i, j);
      primitivePairs(shells[i], shells[j], kPrimitiveCut, pairs[k]);
      bound[k] = pairBound(shells[i], shells[j], pairs[k]);
      double m = 0.0;
      for (int a = 0; a < shells[i].ncomp; ++a)
        for (int b = 0; b < shells[j].ncomp; ++b) {
          const std::int64_t mu = shells[i].first + a, nu = shells[j].first + b;
          m = std::max({m, std::abs(at(Dt.data(), mu, nu)), std::abs(at(Pa, mu, nu)),
                        uhf ? std::abs(at(Pb, mu, nu)) : 0.0});
        }
      pairDens[k] = m;
    }
  double boundMax = 0.0, densMax = 0.0, expMax = 0.0;
  for (std::size_t k = 0; k < bound.size(); ++k) {
    boundMax = std::max(boundMax, bound[k]);
    densMax = std::max(densMax, pairDens[k]);
  }
  for (const GradShell& s : shells) expMax = std::max(expMax, largestExponent(s));
  const double derivFactor = 2.0 * std::sqrt(expMax) + 1.0;

  auto active = [&](std::int32_t atom) {
    return options.partialFlag != 1 || options.atomActive == nullptr || options.atomActive[atom] == 1;
  };

  SlQuartets sl(shells, n, Pa, uhf ? Pb : nullptr, x);
  DgQuartetDriver dquart(n, Pa, uhf ? Pb : nullptr, uhf, x);
  for (std::size_t i = 0; i < ns; ++i)
    for (std::size_t j = 0; j <= i; ++j) {
      // A stop request is answered between bra pairs: a pair's quartets take milliseconds.
      if (options.stopRequested != nullptr && options.stopRequested()) return false;
      const std::size_t ij = pairIndex(i, j);
      if (pairs[ij].empty()) continue;
      if (bound[ij] * boundMax * densMax * densMax * derivFactor < kQuartetCut) continue;
      for (std::size_t k = 0; k <= i; ++k)
        for (std::size_t l = 0; l <= (k == i ? j : k); ++l) {
          const std::size_t kl = pairIndex(k, l);
          if (pairs[kl].empty()) continue;
          const GradShell &A = shells[i], &B = shells[j], &C = shells[k], &D = shells[l];
          if (!active(A.atom) && !active(B.atom) && !active(C.atom) && !active(D.atom)) continue;
          // Every centre the same: the derivative vanishes by translational invariance.
          if (A.atom == B.atom && A.atom == C.atom && A.atom == D.atom) continue;
          const double dmax =
              std::max({pairDens[ij] * pairDens[kl],
                        pairDens[pairIndex(i, k)] * pairDens[l <= j ? pairIndex(j, l) : pairIndex(l, j)],
                        pairDens[pairIndex(i, l)] * pairDens[k <= j ? pairIndex(j, k) : pairIndex(k, j)]});
          if (bound[ij] * bound[kl] * dmax * derivFactor < kQuartetCut) continue;
          const double symW = orbits.on() ? orbits.quartetWeight(i, j, k, l) : 1.0;
          if (symW == 0.0) continue;
          if (std::max({A.l, B.l, C.l, D.l}) <= 1) {
            const double deg = (i == j ? 1.0 : 2.0) * (k == l ? 1.0 : 2.0) * (ij == kl ? 1.0 : 2.0);
            sl.quartet(i, j, k, l, 0.5 * deg, symW, pairs[ij], pairs[kl], sum);
            continue;
          }
          // d quartets: the driver weighs the unique function quartets itself.
          double dA[3] = {}, dB[3] = {}, dC[3] = {};
          const std::int32_t idx[4] = {static_cast<std::int32_t>(i), static_cast<std::int32_t>(j),
                                       static_cast<std::int32_t>(k), static_cast<std::int32_t>(l)};
          if (!dquart.quartet(A, B, C, D, idx, symW, kGammaCut, dA, dB, dC)) continue;
          addQuartet(sum, A, B, C, D, dA, dB, dC);
        }
    }
  if (orbits.on()) orbits.complete(reduced, grad);
  return true;
}

}  // namespace qv::gradient
