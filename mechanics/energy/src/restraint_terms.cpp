// Torsion restraints k (1 - cos(phi - phi0)) and pinned atoms (a flat-bottomed sphere).
#include "dihedral_hessian.h"
#include "qv/nonbonded/hess_map.h"
#include "qv/energy/restraints.h"

#include <cmath>

using qv::mm::MmCalcData;
using qv::mm::MmPin;
using qv::nonbonded::addHessDiag;

namespace qv::energy {

namespace {

// A restraint row with its derivatives written out (without grad only the energy, without hess
// no second derivatives, so every request gets the same energy and gradient); false when the row
// has no dihedral.
bool tor1Row(const double* x, const std::int32_t* w, const double* p, double* e, double* grad, double* hess,
             const MmCalcData& cd) {
  // The comparisons are negated so that a NaN in these quantities rejects the row too, before the
  // angle is evaluated.
  detail::DihedralFrame f(x, w);
  if (!(f.l2 >= 1e-16) || !(f.aa > 1e-12 * f.n1 * f.l2) || !(f.bb > 1e-12 * f.n3 * f.l2)) return false;
  double c, s;
  // Here p[1] and p[2] stand for cos phi0 and sin phi0 and p[3] for k, so cos(phi - phi0) needs no
  // inverse trigonometry. With phi0 = 0 and phi = 90 degrees, c = 0 and s = 1 give energy k, dE =
  // k and d2E = 0.
  f.angle(&c, &s);
  *e = p[3] * (1 - p[1] * c - p[2] * s);
  if (!grad) return true;
  const double dE = p[3] * (p[1] * s - p[2] * c), d2E = p[3] * (p[1] * c + p[2] * s);
  f.addGradient(dE, w, grad);
  if (hess) f.addHessian(dE, d2E, w, hess, cd);
  return true;
}

}  // namespace

// The energy is overwritten, a rejected row adds nothing, and second derivatives are passed on
// only when the gradient is wanted as well.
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
    // Quadratic up to one unit beyond b, linear after that, which caps the pull. Both branches
    // give 71.96625 k and slope 143.9325 k at xx = 1, so energy and gradient stay continuous while
    // the curvature drops to 0. At xx = 2 the energy is 3 * 71.96625 k.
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
    // Curvature k2 acts along the unit vector d3 / d and g / d across it, the usual Hessian of a
    // function of distance.
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) blk[3 * r + c] = (r == c ? g / d : 0.0) + (k2 - g / d) * d3[r] * d3[c] / (d * d);
    addHessDiag(hess, *cd, a, blk);
  }
  *energy = e;
}

}  // namespace qv::energy
