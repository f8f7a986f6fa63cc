// The bond angle at a centre, which the PDB dictionary and the hydrogen builder both measure.
#pragma once

#include <cmath>

#include "qv/formats/molset.h"

namespace qv::formats::detail {

// The angle a-centre-b in degrees (0 for coincident atoms).
inline double angleAt(const molecule::CenterRecord* a, const molecule::CenterRecord* centre,
                      const molecule::CenterRecord* b) {
  const double u[3] = {a->x - centre->x, a->y - centre->y, a->z - centre->z};
  const double v[3] = {b->x - centre->x, b->y - centre->y, b->z - centre->z};
  const double nu = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  const double nv = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (nu < 1e-12 || nv < 1e-12) return 0;
  double c = (u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) / (nu * nv);
  c = c > 1 ? 1 : c < -1 ? -1 : c;
  return std::acos(c) * 57.29577951308232;
}

}  // namespace qv::formats::detail
