// Walks and rows shared by the builders of the force fields: neighbours from the connection table,
// harmonic stretch rows by their atoms, bond angles and bend references, and the van der Waals
// pair tables every builder fills the same way.
#pragma once

#include "qv/common/messages.h"
#include "qv/mm/bond_table.h"
#include "qv/mm/mm_calc_data.h"
#include "qv/nonbonded/pair_list_ops.h"
#include "qv/params/generic_terms.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace qv::params::detail {

inline constexpr double kDegPerRad = 57.29577951308232;

// Neighbours (0-based) of a 0-based atom in connection-table order, links of any order.
inline std::vector<std::int32_t> neighbours(const mm::MmCalcData* calc, std::int32_t atom) {
  std::vector<std::int32_t> out;
  if (!calc->bondTable) return out;
  for (const mm::BondEntry& e : bondEntries(calc->bondTable, atom + 1))
    if (e.neighbour >= 1 && e.neighbour <= calc->nAtoms && e.neighbour - 1 != atom) out.push_back(e.neighbour - 1);
  return out;
}

// Neighbours of every atom, as neighbours gives them.
inline std::vector<std::vector<std::int32_t>> neighbourLists(const mm::MmCalcData* calc) {
  std::vector<std::vector<std::int32_t>> nbr(static_cast<std::size_t>(calc->nAtoms));
  for (std::int32_t i = 0; i < calc->nAtoms; ++i) nbr[static_cast<std::size_t>(i)] = neighbours(calc, i);
  return nbr;
}

// Empties the harmonic bend and out-of-plane rows a builder is about to fill.
inline void clearBendRows(mm::MmCalcData* calc) {
  calc->harmBendAtoms.clear();
  calc->harmBendParams.clear();
  calc->oopAtoms.clear();
  calc->oopK.clear();
  calc->oopParams.clear();
}

inline std::int32_t zOf(const mm::MmCalcData* calc, std::int32_t atom) {
  return calc->elements ? calc->elements[atom] : 0;
}

// The first harmonic stretch row holding a and b (either order), or -1.
inline std::int32_t stretchRow(const mm::MmCalcData* calc, std::int32_t a, std::int32_t b) {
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
inline double bendReference(const mm::MmCalcData* calc, std::int32_t a, std::int32_t centre, std::int32_t c,
                            double fallback) {
  for (std::int32_t r = 0; r < calc->nHarmBend; ++r) {
    const std::int32_t* w = &calc->harmBendAtoms[5 * static_cast<std::size_t>(r)];
    if (w[3] == centre && ((w[2] == a && w[4] == c) || (w[2] == c && w[4] == a)))
      return calc->harmBendParams[2 * static_cast<std::size_t>(r)] * kDegPerRad;
  }
  return fallback;
}

// Appends the stretch row i-j; with noteFirst it becomes i's first row unless i has one.
inline void addStretchRow(mm::MmCalcData* calc, std::int32_t i, std::int32_t j, double k, double r0,
                          bool noteFirst = true) {
  if (noteFirst && calc->firstStretchRow[static_cast<std::size_t>(i)] < 0)
    calc->firstStretchRow[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(calc->stretchK.size());
  calc->stretchAtoms.push_back(i);
  calc->stretchAtoms.push_back(j);
  calc->stretchK.push_back(k);
  calc->stretchR0.push_back(r0);
}

// Empties the stretch rows a builder is about to fill; no atom has a first row yet. Throws
// std::bad_alloc.
inline void clearStretchRows(mm::MmCalcData* calc, std::int32_t nAtoms) {
  calc->stretchAtoms.clear();
  calc->stretchK.clear();
  calc->stretchR0.clear();
  calc->firstStretchRow.assign(static_cast<std::size_t>(nAtoms), -1);
}

// Zeroed pair tables for m van der Waals classes: R*, well depth and three switch coefficients a
// pair. Throws std::bad_alloc; each builder prints its own message.
inline void sizeVdwTables(mm::MmCalcData* calc, std::size_t m) {
  calc->vdwParamA.assign(m * m, 0.0);
  calc->vdwParamB.assign(m * m, 0.0);
  calc->vdwParamC.assign(3 * m * m, 0.0);
}

// R* and well depth of the class pair a, b, stored both ways round.
inline void setVdwPair(mm::MmCalcData* calc, std::size_t a, std::size_t b, std::size_t m, double R,
                       double eps) {
  calc->vdwParamA[a * m + b] = calc->vdwParamA[b * m + a] = R;
  calc->vdwParamB[a * m + b] = calc->vdwParamB[b * m + a] = eps;
}

// The van der Waals switching range of the record's cut-offs; on only for a real range.
struct VdwTaper {
  explicit VdwTaper(const mm::MmCalcData* calc)
      : rOn(calc->cutoffs.cutVdwOn), rOff(calc->cutoffs.cutVdwOff), on(rOn > 0 && rOn < rOff) {}
  double rOn, rOff;
  bool on;
};

// The pair tables of classes whose pair R* is the sum of the two classes' radii and whose well
// depth is the geometric mean of theirs (0 where the depths' signs differ), with the switching fits
// of the record's range. classType names each class to the fit; radius and depth are per class.
inline void setCombinedVdwPairs(mm::MmCalcData* calc, const std::vector<std::int32_t>& classType,
                                const std::vector<double>& radius, const std::vector<double>& depth) {
  const std::size_t m = classType.size();
  calc->vdwTypeCount = static_cast<std::int32_t>(m);
  const VdwTaper taper(calc);
  bool marked = false;
  for (std::size_t a = 0; a < m; ++a)
    for (std::size_t b = a; b < m; ++b) {
      const double R = radius[a] + radius[b], eps = std::sqrt(std::max(0.0, depth[a] * depth[b]));
      setVdwPair(calc, a, b, m, R, eps);
      if (!taper.on || eps <= 0) continue;
      marked = fitPairSwitch(calc, a, b, m, R, eps, taper.rOn, taper.rOff, classType[a], classType[b], 2) || marked;
    }
  noteSwitchRange(marked, calc->verbosity, 1);
}

// The 1-4 pair list of a torsion builder, emptied and opened afresh in nbLists[0]; null (said)
// when it cannot be had.
inline mm::PairList* openOneFourPairs(mm::MmCalcData* calc) {
  mm::PairList& pairs = calc->nbLists[0];
  nonbonded::freePairList(&pairs);
  if (!nonbonded::initPairList(&pairs, calc->nAtoms, 16)) {
    common::jobPrintf("Could not allocate memory for list of 14 interactions\n");
    return nullptr;
  }
  return &pairs;
}

// Pairs already joined by a stretch or a bend are not 1-4 pairs (small rings).
inline void dropJoinedPairs(const mm::MmCalcData* calc, mm::PairList* pairs) {
  for (std::int32_t r = calc->nStretch; r < calc->nStretch + calc->nStretch2; ++r)
    nonbonded::delPair(pairs, calc->stretchAtoms[2 * static_cast<std::size_t>(r)],
                       calc->stretchAtoms[2 * static_cast<std::size_t>(r) + 1]);
  for (std::int32_t b = 0; b < calc->nHarmBend; ++b)
    nonbonded::delPair(pairs, calc->harmBendAtoms[5 * static_cast<std::size_t>(b) + 2],
                       calc->harmBendAtoms[5 * static_cast<std::size_t>(b) + 4]);
}

}  // namespace qv::params::detail
