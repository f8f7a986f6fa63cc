/*
 * Adds the long-range Coulomb energy over atom pairs that no list covers, and a tapered 12-6 van
 * der Waals energy over the pairs of one list, each with optional gradient and second derivatives.
 * The far routines share one walk over the uncovered pairs, which hands a visitor the displacement
 * and stops at its first nonzero status. The lists must be sorted by key, row times stride plus
 * partner, because they are read forward only. Coulomb cut-offs and smoothing coefficients come
 * from the calculation data and must be set before a far sum runs.
 */
#include "qv/nonbonded/nb_far.h"

#include "qv/mm/mm_molecule.h"
#include "qv/mm/read_keys.h"
#include "qv/nonbonded/hess_map.h"
#include "qv/nonbonded/nb_kernels.h"
#include "qv/nonbonded/pair_list_ops.h"

#include <algorithm>
#include <cmath>
#include <vector>

using qv::mm::getField;
using qv::mm::MmCalcData;
using qv::mm::MmMolecule;
using qv::mm::MOD_BOUNDARY_MASK;
using qv::mm::PairList;
using qv::mm::RUN_USEFROZEN;

namespace qv::nonbonded {

namespace {

// Forward cursor over one sorted list, asked about keys in increasing order.
struct Cursor {
  const PairList* l;
  std::int64_t at = 0;
  bool holds(std::int32_t a, std::int32_t b) {
    if (!l || l->count == 0 || l->stride < 1) return false;
    // Widened before multiplying, since atom times stride can exceed 32 bits. With stride 100 the
    // pair (2, 5) has key 205.
    const std::int64_t key = static_cast<std::int64_t>(a) * l->stride + b;
    while (at < l->count && l->keys[at] < key) ++at;
    return at < l->count && l->keys[at] == key;
  }
};

// Brings d into [-L/2, L/2] by repeated steps: with L = 10, 7 becomes -3. L must be positive or
// the loops need not end, so callers test the box edge first.
void fold(double& d, double L) {
  while (d > 0.5 * L) d -= L;
  while (d < -0.5 * L) d += L;
}

// Visits every uncovered pair a < b in key order. Each row's covered partners are marked from the
// lists' runs for that row, so a pair costs one look at its mark rather than a probe of every list.
template <class Visit>
std::int32_t uncoveredPairs(std::int32_t n, const double* x, const MmCalcData* cd, Visit visit) {
  const MmMolecule* mol = cd->mol;
  const bool periodic = mol && getField(cd->modelFlags, MOD_BOUNDARY_MASK) == 1;
  const bool frozenOn = mol && (mol->runFlags & RUN_USEFROZEN) && !mol->movable.empty();
  // The four level lists count as covering only while reuseMark is set; otherwise just the
  // short-range pairs are left out.
  const bool sorted = cd->reuseMark != 0;
  const PairList* lists[5] = {&cd->shortRangePairs, nullptr, nullptr, nullptr, nullptr};
  int nLists = 1;
  if (sorted)
    for (int l = 0; l < 4; ++l) lists[nLists++] = &cd->nbLists[l];
  // A stride below the atom count folds keys of one row into the next: only the per-pair probe
  // reads such lists as written.
  bool byRow = true;
  // With n = 8 and stride 4, pairs (0, 6) and (1, 2) both have key 6, so a row's run of keys would
  // not be its own. Empty lists and strides below 1 cover nothing and don't matter here.
  for (int l = 0; l < nLists; ++l)
    if (lists[l]->count > 0 && lists[l]->stride >= 1 && lists[l]->stride < n) byRow = false;
  auto pairOf = [&](std::int32_t a, std::int32_t b) -> std::int32_t {
    if (frozenOn) {
      // Two atoms are skipped when they share a movable value other than 1 or a negative one: 0
      // with 0 is skipped, while 0 with 2 and 1 with 1 are visited.
      const std::int32_t fa = mol->movable[a];
      if (fa == mol->movable[b] && fa >= 0 && fa != 1) return 0;
    }
    double d[3];
    for (int c = 0; c < 3; ++c) {
      d[c] = x[3 * a + c] - x[3 * b + c];
      if (periodic && mol->boxSize[c] > 0) fold(d[c], mol->boxSize[c]);
    }
    return visit(a, b, d);
  };
  if (!byRow) {
    Cursor excl{&cd->shortRangePairs};
    Cursor levels[4] = {{&cd->nbLists[0]}, {&cd->nbLists[1]}, {&cd->nbLists[2]}, {&cd->nbLists[3]}};
    for (std::int32_t a = 0; a + 1 < n; ++a)
      for (std::int32_t b = a + 1; b < n; ++b) {
        if (b == a + 1 && (a & 63) == 0) mm::stopEvaluationIfAsked();
        if (excl.holds(a, b)) continue;
        if (sorted) {
          bool listed = false;
          for (auto& c : levels) listed = c.holds(a, b) || listed;
          if (listed) continue;
        }
        const std::int32_t st = pairOf(a, b);
        if (st != 0) return st;
      }
    return 0;
  }
  std::vector<unsigned char> covered(static_cast<std::size_t>(std::max(n, 0)), 0);
  // One read position per list, carried from row to row, so the whole walk passes over each list
  // once.
  std::int64_t at[5] = {0, 0, 0, 0, 0};
  for (std::int32_t a = 0; a + 1 < n; ++a) {
    // Every pair of a large molecule takes seconds: a stop request is looked at as it goes.
    if ((a & 63) == 0) mm::stopEvaluationIfAsked();
    for (int l = 0; l < nLists; ++l) {
      const PairList* list = lists[l];
      if (list->count == 0 || list->stride < 1) continue;
      const std::int64_t row = static_cast<std::int64_t>(a) * list->stride;
      // Bounds of the keys for partners a + 1 to n - 1. For a = 2 and stride = n = 10 they are 23
      // and 30, so keys 23 to 29 mark partners 3 to 9.
      const std::int64_t lo = row + a + 1, hi = row + n;
      std::int64_t k = at[l];
      while (k < list->count && list->keys[k] < lo) ++k;
      for (; k < list->count && list->keys[k] < hi; ++k) covered[static_cast<std::size_t>(list->keys[k] - row)] = 1;
      at[l] = k;
    }
    for (std::int32_t b = a + 1; b < n; ++b) {
      if (covered[b]) {
        // Clearing the mark on reading leaves the array all zero for the next row, without a
        // separate reset.
        covered[b] = 0;
        continue;
      }
      const std::int32_t st = pairOf(a, b);
      if (st != 0) return st;
    }
  }
  return 0;
}

std::int32_t farCoulomb(double delta, std::int32_t n, const double* x, const double* q, std::int32_t wantGrad,
                        std::int32_t wantHess, std::int32_t track, PairList* trackList, double trackDist,
                        double* eElec, double* grad, double* hessDiag, MmCalcData* cd) {
  const double rs = cd->cutoffs.cutElecOn, rc = cd->cutoffs.cutElecOff;
  // These belong to one value of delta: setCoulombSmoothing derives them for 0.05 and seteqsm_ub
  // for 0.
  const double se = cd->smoothCoef[0], sf = cd->smoothCoef[1], shift = cd->smoothCoef[2];
  double sum = 0;
  const std::int32_t st = uncoveredPairs(n, x, cd, [&](std::int32_t a, std::int32_t b, const double* d) -> std::int32_t {
    const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const bool beyond = r > rc;
    if (beyond && !track) return 0;
    // Tracking comes before the cut-off and charge tests, so uncharged pairs and pairs beyond rc
    // are recorded too when trackDist reaches them.
    if (track && r < trackDist && addPair(trackList, a, b) != 0) return 12;
    const double J = 332.0716 * q[a] * q[b];
    if (beyond || J == 0 || r == 0) return 0;  // coincident atoms: no direction, no finite plain form
    const double u = 1 / (r + delta);
    double e = J * u, e1 = -J * u * u, e2 = 2 * J * u * u * u;
    if (r > rs) {
      // The added terms vanish at rs, so energy, slope and curvature join the plain form there.
      // With the coefficients from smoothing, all three, the shift included, reach zero at rc.
      const double B = r - rs;
      e += J * se * B * B * B * (1 + sf * B);
      e1 += J * se * B * B * (3 + 4 * sf * B);
      e2 += J * se * B * (6 + 12 * sf * B);
    }
    sum += e - J * shift;
    if (!wantGrad) return 0;
    const double g = e1 / r;
    for (int c = 0; c < 3; ++c) {
      grad[3 * a + c] += g * d[c];
      grad[3 * b + c] -= g * d[c];
    }
    if (wantHess) {
      // Second derivatives are g I + h d d^T. Only the atoms' own blocks are kept, as xx, xy, xz,
      // yy, yz, zz, and both atoms gain the same values because the sign of d cancels.
      const double h = (e2 - g) / (r * r);
      static constexpr int kR[6] = {0, 0, 0, 1, 1, 2}, kC[6] = {0, 1, 2, 1, 2, 2};
      for (int k = 0; k < 6; ++k) {
        const double v = g * (kR[k] == kC[k]) + h * d[kR[k]] * d[kC[k]];
        hessDiag[6 * a + k] += v;
        hessDiag[6 * b + k] += v;
      }
    }
    return 0;
  });
  *eElec = sum;
  // The sum is stored even when the walk stopped early; a nonzero status then marks it as partial.
  return st;
}

}  // namespace

std::int32_t EGnbFar(std::int32_t n, const double* x, const double* charges, std::int32_t wantGrad,
                     std::int32_t wantHess, std::int32_t track, PairList* trackList, double trackDist, double* eElec,
                     double* grad, double* hessDiag, MmCalcData* cd) {
  return farCoulomb(0.05, n, x, charges, wantGrad, wantHess, track, trackList, trackDist, eElec, grad, hessDiag, cd);
}

std::int32_t EGnbFar2(std::int32_t n, const double* x, const double* charges, std::int32_t wantGrad,
                      std::int32_t wantHess, std::int32_t track, PairList* trackList, double trackDist, double* eElec,
                      double* grad, double* hessDiag, MmCalcData* cd) {
  return farCoulomb(0.0, n, x, charges, wantGrad, wantHess, track, trackList, trackDist, eElec, grad, hessDiag, cd);
}

std::int32_t EGtrackFar(std::int32_t n, const double* x, PairList* trackList, double trackDist, MmCalcData* cd) {
  // Compares squares to spare a root per pair, and passes on addPair's own status, where
  // farCoulomb turns a failure into 12.
  return uncoveredPairs(n, x, cd, [&](std::int32_t a, std::int32_t b, const double* d) -> std::int32_t {
    if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] < trackDist * trackDist) return addPair(trackList, a, b);
    return 0;
  });
}

namespace {

void lennardJones(const PairList* list, const double* x, const std::int32_t* types, const double* rStar,
                  const double* eps, const double* taper, std::int32_t wantGrad, std::int32_t wantHess,
                  std::int32_t sparse, std::int32_t periodic, std::int32_t sort, PairList* nearList,
                  PairList* farList, double nearThresh, double farThresh, double* eVdw, double* grad,
                  double* hess, double* hessDiag, MmCalcData* cd) {
  double sum = 0;
  const std::int64_t n = list->stride;
  const MmMolecule* mol = cd->mol;
  const std::int64_t S = cd->vdwTypeCount;
  const double rt = cd->cutoffs.cutVdwOn, rv = cd->cutoffs.cutVdwOff;
  for (std::int64_t k = 0; k < list->count && n > 0; ++k) {
    // Undoes the key: 205 with stride 100 gives atoms 2 and 5.
    const auto i = static_cast<std::int32_t>(list->keys[k] / n), j = static_cast<std::int32_t>(list->keys[k] % n);
    double d[3];
    for (int c = 0; c < 3; ++c) {
      d[c] = x[3 * i + c] - x[3 * j + c];
      if (periodic && mol && mol->boxSize[c] > 0) fold(d[c], mol->boxSize[c]);
    }
    // The small offset keeps the divisions by r finite for coincident atoms.
    const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) + 1e-10;
    // Larger type first makes the look-up independent of atom order: types 3 and 7 with S = 100
    // both ways give 307.
    const std::int64_t tp = std::max(types[i], types[j]) + S * std::min(types[i], types[j]);
    const double R = rStar[tp], ep = eps[tp];
    double v[3] = {0, 0, 0}, Rsort = R;
    if (r >= rv) {
      // With a negative farThresh, a zero radius sends every pair at or past the cut-off to the
      // far list and none to the near list by radius.
      Rsort = 0;
    } else if (r <= rt) {
      // At r = R the energy is -ep and the slope zero.
      const double u = R / r, u6 = u * u * u * u * u * u, u12 = u6 * u6;
      v[0] = ep * (u12 - 2 * u6);
      v[1] = -(12 * ep / r) * (u12 - u6);
      v[2] = (12 * ep / (r * r)) * (13 * u12 - 7 * u6);
    } else {
      const double* t = taper + 3 * tp;
      // Distance left to the cut-off. The tail starts at its cube, so value, slope and curvature
      // all end at zero at rv; the factored coefficients have the layout fitSmooth writes.
      const double o = rv - r;
      v[0] = -t[0] * o * o * o * (1 + t[1] * o * (1 + t[2] * o));
      v[1] = t[0] * o * o * (3 + 4 * t[1] * o + 5 * t[1] * t[2] * o * o);
      v[2] = -t[0] * o * (6 + 12 * t[1] * o + 20 * t[1] * t[2] * o * o);
    }
    sum += v[0];
    if (sort) {
      // A positive threshold is a distance, a negative one a multiple of Rsort, and zero turns the
      // test off: -1.5 with radius 4 means nearer than 6. Near is tested first, so a pair enters
      // at most one list.
      if ((nearThresh > 0 && r < nearThresh) || (nearThresh < 0 && r < -nearThresh * Rsort)) {
        if (addPair(nearList, i, j) != 0) break;
      } else if ((farThresh > 0 && r > farThresh) || (farThresh < 0 && r > -farThresh * Rsort)) {
        if (addPair(farList, i, j) != 0) break;
      }
    }
    if (!wantGrad) continue;
    const double g = v[1] / r;
    for (int c = 0; c < 3; ++c) {
      grad[3 * i + c] += g * d[c];
      grad[3 * j + c] -= g * d[c];
    }
    if (!wantHess) continue;
    const double h = (v[2] - g) / (r * r);
    double b[9];
    for (int p = 0; p < 3; ++p)
      for (int q = 0; q < 3; ++q) b[3 * p + q] = g * (p == q) + h * d[p] * d[q];
    if (sparse) {
      addHessDiag(hess, *cd, i, b);
      addHessDiag(hess, *cd, j, b);
      // The block between the two atoms is minus their own block, so the sign flips only after
      // both diagonal blocks are added.
      for (double& w : b) w = -w;
      addHessPair(hess, *cd, i, j, b);
    } else {
      // Positions of the upper triangle in the row-major 3 by 3 block.
      static constexpr int kU[6] = {0, 1, 2, 4, 5, 8};
      for (int q = 0; q < 6; ++q) hessDiag[6 * i + q] += b[kU[q]], hessDiag[6 * j + q] += b[kU[q]];
    }
  }
  *eVdw = sum;
}

}  // namespace

// Only the van der Waals energy is written; out.eElec stays untouched. Periodicity comes from the
// argument, not from the model flags the far walk reads.
void EGnb1(const PairList* list, const double* x, const PairTables& tables, const PairWants& wants,
           std::int32_t periodic, const PairSorting& sorting, const PairOutput& out, MmCalcData* cd) {
  lennardJones(list, x, tables.types, tables.rStar, tables.eps, tables.taper, wants.grad, wants.hess,
               wants.sparse, periodic, sorting.sort, sorting.nearList, sorting.farList, sorting.nearThresh,
               sorting.farThresh, out.eVdw, out.grad, out.hess, out.hessDiag, cd);
}

}  // namespace qv::nonbonded
