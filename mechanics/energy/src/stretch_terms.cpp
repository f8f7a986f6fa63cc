// Bond stretches (MMFF94 cubic-quartic and harmonic, with one-sided distance restraints) and
// centroid restraints. The stretches also refresh the bond-length cache the angle, out-of-plane
// and torsion terms read.
#include "qv/nonbonded/hess_map.h"
#include "qv/energy/terms.h"

#include <cmath>

using qv::mm::MmCalcData;
using qv::nonbonded::addHessBlock;
using qv::nonbonded::addHessDiag;

namespace qv::energy {

namespace {

// The pair block of a radial term: (E'' - E'/r) u u^T + (E'/r) I.
void addRadialHessian(double* hess, const MmCalcData& cd, std::int32_t i, std::int32_t j, const double d[3],
                      double r, double e1, double e2) {
  // d is the raw difference vector, not a unit one, so the missing 1/r^2 of u u^T goes into h. r
  // must be above zero; stretchRows skips coincident atoms before it calls here.
  const double g = e1 / r;
  const double h = (e2 - g) / (r * r);
  double b[9];
  for (int a = 0; a < 3; ++a)
    for (int c = 0; c < 3; ++c) b[3 * a + c] = h * d[a] * d[c] + (a == c ? g : 0.0);
  // Both atoms get the same block and the pair its negative, so every block row sums to zero and
  // moving the two atoms together costs nothing.
  addHessDiag(hess, cd, i, b);
  addHessDiag(hess, cd, j, b);
  double m[9];
  for (int k = 0; k < 9; ++k) m[k] = -b[k];
  addHessBlock(hess, cd, i, j, m);
}

// kCubic picks the energy form at compile time. The energy is overwritten, while gradient and
// Hessian are added to what the arrays already hold.
template <bool kCubic>
void stretchRows(std::int32_t nRows, const double* x, const std::int32_t* atoms, const double* r0, const double* k,
                 std::int32_t wantGrad, std::int32_t wantHess, double* lenCache, double* energy, double* grad,
                 double* hess, MmCalcData* cd) {
  double e = 0;
  for (std::int32_t row = 0; row < nRows; ++row) {
    const std::int32_t i = atoms[2 * row], j = atoms[2 * row + 1];
    const double d[3] = {x[3 * i] - x[3 * j], x[3 * i + 1] - x[3 * j + 1], x[3 * i + 2] - x[3 * j + 2]};
    const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Stored before any skip below, so a row without a force constant, or a restraint that is not
    // active, still leaves its length and inverse length.
    lenCache[2 * row] = r;
    lenCache[2 * row + 1] = r > 0 ? 1.0 / r : 0.0;
    if (!(k[row] > 0) || r == 0) continue;  // coincident atoms: no direction to push along
    double dr = r - r0[row];
    double e0, e1, e2;
    if constexpr (kCubic) {
      // e1 and e2 are the exact derivatives of e0, so the three must change together. For k = 1
      // and dr = 0.1, e0 = 0.71966 * 0.82333 = 0.5925 and e1 = 14.39325 * 0.74667 = 10.747.
      e0 = 71.96625 * k[row] * dr * dr * (1 - 2 * dr + 2.333333333333 * dr * dr);
      e1 = 143.9325 * k[row] * dr * (1 - 3 * dr + 4.666666666666 * dr * dr);
      e2 = 143.9325 * k[row] * (1 - 6 * dr * (1 - 2.333333333333 * dr));
    } else {
      // A negative r0 marks a one-sided restraint with its limit at -r0. With r0 = -3, r = 2.9
      // adds nothing and r = 3.5 gives dr = 0.5. Energy and gradient start from zero at the limit;
      // the second derivative jumps.
      if (r0[row] < 0) {
        if (r <= -r0[row]) continue;
        dr = r + r0[row];
      }
      e0 = 71.96625 * k[row] * dr * dr;
      e1 = 143.9325 * k[row] * dr;
      e2 = 143.9325 * k[row];
    }
    e += e0;
    // The Hessian is reached only when the gradient is wanted too.
    if (!wantGrad) continue;
    const double f = e1 / r;
    for (int c = 0; c < 3; ++c) {
      grad[3 * i + c] += f * d[c];
      grad[3 * j + c] -= f * d[c];
    }
    if (wantHess) addRadialHessian(hess, *cd, i, j, d, r, e1, e2);
  }
  *energy = e;
}

}  // namespace

void EGbond3(std::int32_t nRows, const double* x, const std::int32_t* atoms, const double* r0, const double* k,
             std::int32_t wantGrad, std::int32_t wantHess, double* lenCache, double* energy, double* grad,
             double* hess, MmCalcData* cd) {
  stretchRows<true>(nRows, x, atoms, r0, k, wantGrad, wantHess, lenCache, energy, grad, hess, cd);
}

void EGbond1(std::int32_t nRows, const double* x, const std::int32_t* atoms, const double* r0, const double* k,
             std::int32_t wantGrad, std::int32_t wantHess, double* lenCache, double* energy, double* grad,
             double* hess, MmCalcData* cd) {
  stretchRows<false>(nRows, x, atoms, r0, k, wantGrad, wantHess, lenCache, energy, grad, hess, cd);
}

// A row takes 32 integers: the restrained atom, the member count n, then room for 30 member atoms.
// The centroid is their unweighted mean.
void EGcent(std::int32_t nRows, const double* x, const double* k, const std::int32_t* rows, std::int32_t wantGrad,
            std::int32_t wantHess, double* energy, double* grad, double* hess, MmCalcData* cd) {
  double e = 0;
  for (std::int32_t row = 0; row < nRows; ++row) {
    const std::int32_t* w = rows + 32 * row;
    const std::int32_t a = w[0], n = w[1];
    const double kk = 71.96625 * k[row];
    if (n <= 0 || n > 30 || !(kk > 0)) continue;
    double c[3] = {0, 0, 0};
    for (std::int32_t m = 0; m < n; ++m)
      for (int q = 0; q < 3; ++q) c[q] += x[3 * w[2 + m] + q];
    double ev[3];
    for (int q = 0; q < 3; ++q) ev[q] = x[3 * a + q] - c[q] / n;
    e += 0.5 * kk * (ev[0] * ev[0] + ev[1] * ev[1] + ev[2] * ev[2]);
    if (!wantGrad) continue;
    for (int q = 0; q < 3; ++q) {
      grad[3 * a + q] += kk * ev[q];
      // Each member shifts the centroid by 1/n of its own move, so it takes 1/n of the opposite
      // gradient.
      for (std::int32_t m = 0; m < n; ++m) grad[3 * w[2 + m] + q] -= kk / n * ev[q];
    }
    if (!wantHess) continue;
    auto iso = [](double v, double b[9]) {
      for (int q = 0; q < 9; ++q) b[q] = 0;
      b[0] = b[4] = b[8] = v;
    };
    double b[9];
    iso(kk, b);
    addHessDiag(hess, *cd, a, b);
    for (std::int32_t m = 0; m < n; ++m) {
      // With kk = 8 and n = 4 the blocks are 8 for the atom, -2 between atom and member, and 0.5
      // among members; each block row sums to zero.
      iso(kk / (static_cast<double>(n) * n), b);
      addHessDiag(hess, *cd, w[2 + m], b);
      iso(-kk / n, b);
      addHessBlock(hess, *cd, a, w[2 + m], b);
      iso(kk / (static_cast<double>(n) * n), b);
      for (std::int32_t m2 = m + 1; m2 < n; ++m2) addHessBlock(hess, *cd, w[2 + m], w[2 + m2], b);
    }
  }
  *energy = e;
}

}  // namespace qv::energy
