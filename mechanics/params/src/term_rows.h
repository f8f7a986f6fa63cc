// Walks shared by the builders of the harmonic force fields (generic X, SYBYL): neighbours from
// the connection table, harmonic stretch rows by their atoms, bond angles and bend references.
#pragma once

#include "qv/mm/bond_table.h"
#include "qv/mm/mm_calc_data.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace qv::inline params::detail {

inline constexpr double kDegPerRad = 57.29577951308232;

// Neighbours (0-based) of a 0-based atom in connection-table order, links of any order.
inline std::vector<std::int32_t> neighbours(const MmCalcData* calc, std::int32_t atom) {
  std::vector<std::int32_t> out;
  if (!calc->bondTable) return out;
  for (const BondEntry& e : bondEntries(calc->bondTable, atom + 1))
    if (e.neighbour >= 1 && e.neighbour <= calc->nAtoms && e.neighbour - 1 != atom) out.push_back(e.neighbour - 1);
  return out;
}

inline std::int32_t zOf(const MmCalcData* calc, std::int32_t atom) { return calc->elements ? calc->elements[atom] : 0; }

// The first harmonic stretch row holding a and b (either order), or -1.
inline std::int32_t stretchRow(const MmCalcData* calc, std::int32_t a, std::int32_t b) {
  for (std::int32_t r = calc->nStretch; r < calc->nStretch + calc->nStretch2; ++r) {
    const std::int32_t p = calc->stretchAtoms[2 * static_cast<std::size_t>(r)],
                       q = calc->stretchAtoms[2 * static_cast<std::size_t>(r) + 1];
    if ((p == a && q == b) || (p == b && q == a)) return r;
  }
  return -1;
}

// The angle a-b-c in degrees, 0 when an arm has no length.
inline double angleDegrees(const double* x, std::int32_t a, std::int32_t b, std::int32_t c) {
  double u[3], v[3];
  for (int k = 0; k < 3; ++k) {
    u[k] = x[3 * a + k] - x[3 * b + k];
    v[k] = x[3 * c + k] - x[3 * b + k];
  }
  const double uu = u[0] * u[0] + u[1] * u[1] + u[2] * u[2], vv = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  if (uu == 0 || vv == 0) return 0;
  return std::acos(std::clamp((u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) / std::sqrt(uu * vv), -1.0, 1.0)) * kDegPerRad;
}

// Reference angle (degrees) of the harmonic bend row a-centre-c, or fallback without one.
inline double bendReference(const MmCalcData* calc, std::int32_t a, std::int32_t centre, std::int32_t c,
                            double fallback) {
  for (std::int32_t r = 0; r < calc->nHarmBend; ++r) {
    const std::int32_t* w = &calc->harmBendAtoms[5 * static_cast<std::size_t>(r)];
    if (w[3] == centre && ((w[2] == a && w[4] == c) || (w[2] == c && w[4] == a)))
      return calc->harmBendParams[2 * static_cast<std::size_t>(r)] * kDegPerRad;
  }
  return fallback;
}

}  // namespace qv::inline params::detail
