// Soft walls on the six faces of the cell and a uniform field along z.
#include "qv/energy/wall_field.h"

#include <algorithm>
#include <cmath>

using qv::mm::MmCalcData;

namespace qv::energy {

double Wallpotential(const double* x, double* grad, std::int32_t n3, double wallSigma, double wallEps,
                     const std::int32_t* types, double a, double b, double c, double* wallVirial,
                     const double* /*perAtom*/, MmCalcData* cd) {
  *wallVirial = 0;
  const double edges[3] = {a, b, c};
  const std::int64_t S = cd->vdwTypeCount;
  double e = 0;
  for (std::int32_t i = 0; 3 * i < n3; ++i) {
    const std::int64_t t = types[i];
    const double rt = cd->vdwParamA.empty() ? 0.0 : cd->vdwParamA[t + S * t];
    const double A = wallEps * std::pow((rt + wallSigma) / 2, 12);
    for (int ax = 0; ax < 3; ++ax) {
      const double L = edges[ax], q = x[3 * i + ax];
      if (!(L > 0)) continue;
      // Distance to the nearer face, and the direction that leads away from it.
      const double d = q >= 0 ? L / 2 - q : q + L / 2;
      const double away = q >= 0 ? 1.0 : -1.0;
      // Closer than dmin (or outside the cell) the wall goes on with its slope at dmin, so that an
      // atom on a face or beyond it gets a finite push back inside.
      const double dmin = 0.001 * L;
      double ew, slope;
      if (d >= dmin) {
        ew = A / std::pow(d, 12);
        slope = 12 * A / std::pow(d, 13);
        *wallVirial += 12 * A / std::pow(d, 12);
      } else {
        slope = 12 * A / std::pow(dmin, 13);
        ew = A / std::pow(dmin, 12) + slope * (dmin - d);
        *wallVirial += slope * dmin;
      }
      e += ew;
      grad[3 * i + ax] += away * slope;
    }
  }
  return e;
}

double ExternalPotential(const double* x, double* grad, std::int32_t n3, double strength, std::int32_t mode,
                         double c, const double* charges, const double* weights, MmCalcData* /*cd*/) {
  if (mode == 0 || strength == 0) return 0;
  double e = 0;
  if (mode == 1) {
    if (!weights) return 0;
    for (std::int32_t i = 0; 3 * i < n3; ++i) {
      e += weights[i] * strength * (x[3 * i + 2] + c / 2);
      grad[3 * i + 2] += weights[i] * strength;
    }
  } else if (mode == 2) {
    for (std::int32_t i = 0; 3 * i < n3; ++i) {
      e += charges[i] * strength * x[3 * i + 2];
      grad[3 * i + 2] += charges[i] * strength;
    }
  }
  return e;
}

}  // namespace qv::energy
