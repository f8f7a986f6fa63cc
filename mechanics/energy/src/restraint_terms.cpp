// Torsion restraints k (1 - cos(phi - phi0)) and pinned atoms (a flat-bottomed sphere).
#include "jet.h"
#include "row_scatter.h"
#include "qv/nonbonded/hess_map.h"
#include "qv/energy/restraints.h"

#include <cmath>
#include <type_traits>

namespace qv::inline energy {

namespace {

using detail::Jet1;
using detail::Jet2;
using detail::JVec;
using detail::Site;

template <class J>
void tor1Rows(std::int32_t nRows, const double* x, const std::int32_t* rows, const double* params,
              std::int32_t wantGrad, std::int32_t wantHess, double* energy, double* grad, double* hess,
              MmCalcData* cd) {
  double e = 0;
  for (std::int32_t row = 0; row < nRows; ++row) {
    const std::int32_t* w = rows + 8 * row;
    const double* p = params + 4 * row;
    JVec<J> q[4];
    for (int a = 0; a < 4; ++a) q[a] = detail::atomVars<J>(x + 3 * w[a], a);
    const JVec<J> rij = q[1] - q[0], rjk = q[2] - q[1], rkl = q[3] - q[2];
    const JVec<J> a = cross(rij, rjk), b = cross(rjk, rkl);
    const J aa = dot(a, a), bb = dot(b, b), ll = dot(rjk, rjk);
    // An end atom on the line of the central bond (or a bond of no length): no dihedral.
    if (!(ll.v >= 1e-16) || !(aa.v > 1e-12 * dot(rij, rij).v * ll.v) || !(bb.v > 1e-12 * dot(rkl, rkl).v * ll.v))
      continue;
    const J inv = detail::jinv(detail::jsqrt(aa * bb));
    const J c = dot(a, b) * inv;
    const J s = detail::jsqrt(ll) * dot(a, rkl) * inv;
    const J ev = p[3] * (J::constant(1.0) - p[1] * c - p[2] * s);
    e += ev.v;
    if (!wantGrad) continue;
    const Site st[4] = {{w, 1, 1.0}, {w + 1, 1, 1.0}, {w + 2, 1, 1.0}, {w + 3, 1, 1.0}};
    detail::scatterGradient<12>(ev.g, st, grad);
    if constexpr (std::is_same_v<J, Jet2<12>>) {
      if (wantHess) detail::scatterHessian<12>(ev.h, 1.0, st, hess, *cd);
    }
  }
  *energy = e;
}

}  // namespace

void EGtor1(std::int32_t nRows, const double* x, const std::int32_t* rows, const double* params,
            std::int32_t wantGrad, std::int32_t wantHess, const double* /*lenCache*/, double* energy, double* grad,
            double* hess, MmCalcData* cd) {
  if (wantGrad && wantHess)
    tor1Rows<Jet2<12>>(nRows, x, rows, params, 1, 1, energy, grad, hess, cd);
  else
    tor1Rows<Jet1<12>>(nRows, x, rows, params, wantGrad, 0, energy, grad, hess, cd);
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
