// Angles and dihedrals between atoms, in degrees; degenerate geometry gives 0.
#pragma once

#include <algorithm>
#include <cmath>

#include "qv/molecule/molecule.h"

namespace qv::molecule {

inline double angleDeg(const CenterRecord* a, const CenterRecord* centre, const CenterRecord* b) {
  const double u[3] = {a->x - centre->x, a->y - centre->y, a->z - centre->z};
  const double v[3] = {b->x - centre->x, b->y - centre->y, b->z - centre->z};
  const double nu = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  const double nv = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // An arm of no length has no direction, and dividing by it would give NaN.
  if (nu < 1e-12 || nv < 1e-12) return 0.0;
  // Rounding can push the cosine slightly past 1, where acos returns NaN.
  const double c = std::clamp((u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) / (nu * nv), -1.0, 1.0);
  return std::acos(c) * 57.29577951308232;
}

// Positive when the normals' cross product points from b towards c.
inline double dihedralDeg(const CenterRecord* a, const CenterRecord* b, const CenterRecord* c,
                          const CenterRecord* d) {
  const double b1[3] = {b->x - a->x, b->y - a->y, b->z - a->z};
  const double b2[3] = {c->x - b->x, c->y - b->y, c->z - b->z};
  const double b3[3] = {d->x - c->x, d->y - c->y, d->z - c->z};
  auto cross = [](const double* p, const double* q, double* r) {
    r[0] = p[1] * q[2] - p[2] * q[1], r[1] = p[2] * q[0] - p[0] * q[2], r[2] = p[0] * q[1] - p[1] * q[0];
  };
  double n1[3], n2[3], m[3];
  cross(b1, b2, n1);
  cross(b2, b3, n2);
  // Only the b-c axis needs its length: both normals scale x and y alike, which leaves the atan2
  // ratio unchanged.
  const double nb = std::sqrt(b2[0] * b2[0] + b2[1] * b2[1] + b2[2] * b2[2]);
  if (nb < 1e-12) return 0.0;
  cross(n1, n2, m);
  const double x = n1[0] * n2[0] + n1[1] * n2[1] + n1[2] * n2[2];
  const double y = (m[0] * b2[0] + m[1] * b2[1] + m[2] * b2[2]) / nb;
  // Three atoms in a line make a normal zero, so no angle is defined.
  if (x == 0 && y == 0) return 0.0;
  // The range is -180 to 180. With a = (1,0,0), b = (0,0,0), c = (0,0,1) and d = (0,1,1), x is 0
  // and y is 1, giving 90.
  return std::atan2(y, x) * 57.29577951308232;
}

}  // namespace qv::molecule
