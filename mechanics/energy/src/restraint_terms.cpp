// Torsion restraints k (1 - cos(phi - phi0)) and pinned atoms (a flat-bottomed sphere).
#include "dihedral_hessian.h"
#include "qv/nonbonded/hess_map.h"
#include "qv/energy/restraints.h"

#include <cmath>

namespace qv::inline energy {

namespace {

// A restraint row with its derivatives written out (without grad only the energy, without hess
// no second derivatives, so every request gets the same energy and gradient); false when the row
// has no dihedral.
bool tor1Row(const double* x, const std::int32_t* w, const double* p, double* e, double* grad, double* hess,
                    const MmCalcData& cd) {
  const double* pi = x + 3 * w[0];
  const double* pj = x + 3 * w[1];
  const double* pk = x + 3 * w[2];
  const double* pl = x + 3 * w[3];
  double b1[3], b2[3], b3[3];
  for (int c = 0; c < 3; ++c) b1[c] = pj[c] - pi[c], b2[c] = pk[c] - pj[c], b3[c] = pl[c] - pk[c];
  double A[3], B[3];
  detail::cross3(b1, b2, A);
  detail::cross3(b2, b3, B);
  const double aa = A[0] * A[0] + A[1] * A[1] + A[2] * A[2], bb = B[0] * B[0] + B[1] * B[1] + B[2] * B[2];
  const double ll = b2[0] * b2[0] + b2[1] * b2[1] + b2[2] * b2[2];
  const double n1 = b1[0] * b1[0] + b1[1] * b1[1] + b1[2] * b1[2], n3 = b3[0] * b3[0] + b3[1] * b3[1] + b3[2] * b3[2];
  if (!(ll >= 1e-16) || !(aa > 1e-12 * n1 * ll) || !(bb > 1e-12 * n3 * ll)) return false;
  const double L = std::sqrt(ll), inv = 1 / std::sqrt(aa * bb);
  const double c = (A[0] * B[0] + A[1] * B[1] + A[2] * B[2]) * inv;
  const double s = L * (A[0] * b3[0] + A[1] * b3[1] + A[2] * b3[2]) * inv;
  *e = p[3] * (1 - p[1] * c - p[2] * s);
  if (!grad) return true;
  const double dE = p[3] * (p[1] * s - p[2] * c), d2E = p[3] * (p[1] * c + p[2] * s);
  const double p12 = (b1[0] * b2[0] + b1[1] * b2[1] + b1[2] * b2[2]) / ll;
  const double p32 = (b3[0] * b2[0] + b3[1] * b2[1] + b3[2] * b2[2]) / ll;
  for (int q = 0; q < 3; ++q) {
    const double gi = -L * A[q] / aa * dE, gl = L * B[q] / bb * dE;
    grad[3 * w[0] + q] += gi;
    grad[3 * w[1] + q] += -(1 + p12) * gi + p32 * gl;
    grad[3 * w[2] + q] += p12 * gi - (1 + p32) * gl;
    grad[3 * w[3] + q] += gl;
  }
  if (hess) detail::dihedralHessian(b1, b2, b3, A, B, aa, bb, ll, p12, p32, dE, d2E, w, hess, cd);
  return true;
}

}  // namespace

void EGtor1(std::int32_t nRows, const double* x, const std::int32_t* rows, const double* params,
            std::int32_t wantGrad, std::int32_t wantHess, const double* /*lenCache*/, double* energy, double* grad,
            double* hess, MmCalcData* cd) {
  double e = 0;
  for (std::int32_t row = 0; row < nRows; ++row) {
    double t = 0;
    if (tor1Row(x, rows + 8 * row, params + 4 * row, &t, wantGrad ? grad : nullptr,
                wantGrad && wantHess ? hess : nullptr, *cd))
      e += t;
  }
  *energy = e;
}

void EGpin1(std::int32_t nPins, const std::int32_t* atoms, const MmPin* pins, const double* x, std::int32_t wantGrad,
            std::int32_t wantHess, double* energy, double* grad, double* hess, MmCalcData* cd) {
  double e = 0;
  for (std::int32_t p = 0; p < nPins; ++p) {
    const std::int32_t a = atoms[p];
    const MmPin& pin = pins[p];
    const double k = pin.spare1;
    const double d3[3] = {x[3 * a] - pin.x, x[3 * a + 1] - pin.y, x[3 * a + 2] - pin.z};
    const double d = std::sqrt(d3[0] * d3[0] + d3[1] * d3[1] + d3[2] * d3[2]);
    const double b = 0.95 * pin.radius;
    if (d <= b || !(k > 0)) continue;
    const double xx = d - b;
    double g, k2;
    if (xx <= 1) {
      e += 71.96625 * k * xx * xx;
      g = 143.9325 * k * xx;
      k2 = 143.9325 * k;
    } else {
      e += 71.96625 * k * (2 * xx - 1);
      g = 143.9325 * k;
      k2 = 0;
    }
    if (!wantGrad) continue;
    for (int c = 0; c < 3; ++c) grad[3 * a + c] += g * d3[c] / d;
    if (!wantHess) continue;
    double blk[9];
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) blk[3 * r + c] = (r == c ? g / d : 0.0) + (k2 - g / d) * d3[r] * d3[c] / (d * d);
    addHessDiag(hess, *cd, a, blk);
  }
  *energy = e;
}

}  // namespace qv::inline energy
