// The grid path of the nonbonded set-up: the groups in use, the group pairs the pair kernels keep
// (their atom pairs form the 1-5x list), the periodic box and cell edge, and the grid itself.
#include "qv/common/messages.h"
#include "qv/mm/mm_molecule.h"
#include "qv/nonbonded/grid_drivers.h"
#include "qv/nonbonded/multipoles.h"
#include "qv/nonbonded/pair_list_ops.h"
#include "qv/nonbonded/sort_grid.h"

#include <algorithm>
#include <cmath>
#include <new>

using qv::common::jobPrintf;
using qv::mm::MOD_BOUNDARY_MASK;
using qv::mm::MOD_FARMPM_MASK;
using qv::mm::MmCalcData;
using qv::mm::MmGridState;
using qv::mm::MmMolecule;
using qv::mm::PairList;
using qv::mm::getField;

namespace qv::nonbonded {

namespace {

// The molecule's charge groups when they tile the atoms in order; otherwise one group per atom
// (correct, only slower), since the kernels need every group's atoms consecutive.
void chooseGroups(MmCalcData* cd) {
  MmGridState& s = cd->gridState;
  const std::int32_t n = cd->nAtoms;
  const MmMolecule* mol = cd->mol;
  bool usable = mol && mol->groupCount > 0 && static_cast<std::int32_t>(mol->groupFirst.size()) >= mol->groupCount &&
                static_cast<std::int32_t>(mol->groupLast.size()) >= mol->groupCount;
  if (usable) {
    std::int32_t next = 0;
    for (std::int32_t g = 0; g < mol->groupCount && usable; ++g) {
      usable = mol->groupFirst[g] == next && mol->groupLast[g] >= next;
      next = mol->groupLast[g] + 1;
    }
    usable = usable && next == n;
    for (std::size_t p = 0; p < mol->chargeGroupOrder.size() && usable; ++p)
      usable = mol->chargeGroupOrder[p] == static_cast<std::int32_t>(p);
  }
  if (usable) {
    s.nGroups = mol->groupCount;
    s.groupFirst.assign(mol->groupFirst.begin(), mol->groupFirst.begin() + s.nGroups);
    s.groupLast.assign(mol->groupLast.begin(), mol->groupLast.begin() + s.nGroups);
    if (static_cast<std::int32_t>(mol->chargeGroupRange.size()) >= s.nGroups)
      s.groupFragment.assign(mol->chargeGroupRange.begin(), mol->chargeGroupRange.begin() + s.nGroups);
    else
      s.groupFragment.assign(static_cast<std::size_t>(s.nGroups), 0);
  } else {
    s.nGroups = n;
    s.groupFirst.resize(static_cast<std::size_t>(n));
    s.groupLast.resize(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) s.groupFirst[i] = s.groupLast[i] = i;
    // Without fragment data every group counts as one fragment: the filter then always asks the
    // ignored list, which only ever holds groups of one molecule.
    s.groupFragment.assign(static_cast<std::size_t>(n), 0);
  }
  s.atomGroup.assign(static_cast<std::size_t>(n), 0);
  s.groupCharge.assign(static_cast<std::size_t>(s.nGroups), 0.0);
  s.groupWeight.assign(static_cast<std::size_t>(s.nGroups), 0.0);
  s.groupCentroid.assign(3 * static_cast<std::size_t>(s.nGroups) + 3, 0.0);
  s.groupBlockStart.assign(static_cast<std::size_t>(s.nGroups), -1);
  s.groupPairTotal = 0;
  for (std::int32_t g = 0; g < s.nGroups; ++g) {
    const std::int32_t m = s.groupLast[g] - s.groupFirst[g] + 1;
    for (std::int32_t a = s.groupFirst[g]; a <= s.groupLast[g]; ++a) {
      s.atomGroup[a] = g;
      if (!cd->partialCharges.empty()) s.groupCharge[g] += cd->partialCharges[a];
    }
    s.groupWeight[g] = 1.0 / m;
    if (m > 1) {
      s.groupBlockStart[g] = s.groupPairTotal;
      s.groupPairTotal += m * (m - 1) / 2;
    }
  }
}

// Group pairs holding an excluded or a 1-4 atom pair are left to the pair kernels: the grid
// kernels skip them, and their remaining atom pairs (and any pair inside one group that is neither
// excluded nor 1-4) form the 1-5x list. Every group pair with such a pair counts, not only those
// with a 1-4 pair: a group next to a bonded group without 1-4 pairs between them (the oxygen of
// an ether and a methyl) would otherwise have its bonded pairs evaluated by the grid.
std::int32_t buildGroupPairs(MmCalcData* cd) {
  MmGridState& s = cd->gridState;
  const std::int32_t n = cd->nAtoms;
  const PairList& excl = cd->shortRangePairs;
  const PairList& p14 = cd->nbLists[0];
  if (!initPairList(&cd->groupPairs, std::max(s.nGroups, 1), 0)) return 12;
  if (!initPairList(&cd->pairs15x, n, 0)) return 12;
  auto excluded = [&](std::int32_t a, std::int32_t b) {
    return (excl.count > 0 && isPair(&excl, a, b)) || (p14.count > 0 && isPair(&p14, a, b));
  };
  for (const PairList* l : {&excl, &p14})
    for (std::int64_t k = 0; k < l->count; ++k) {
      const auto a = static_cast<std::int32_t>(l->keys[k] / l->stride), b = static_cast<std::int32_t>(l->keys[k] % l->stride);
      if (a >= n || b >= n) continue;
      const std::int32_t ga = s.atomGroup[a], gb = s.atomGroup[b];
      if (ga != gb && addPair(&cd->groupPairs, ga, gb) != 0) return 12;
    }
  for (std::int32_t g = 0; g < s.nGroups; ++g)
    for (std::int32_t a = s.groupFirst[g]; a <= s.groupLast[g]; ++a)
      for (std::int32_t b = a + 1; b <= s.groupLast[g]; ++b)
        if (!excluded(a, b) && addPair(&cd->pairs15x, a, b) != 0) return 12;
  const PairList& gp = cd->groupPairs;
  for (std::int64_t k = 0; k < gp.count; ++k) {
    const auto g = static_cast<std::int32_t>(gp.keys[k] / gp.stride), h = static_cast<std::int32_t>(gp.keys[k] % gp.stride);
    for (std::int32_t a = s.groupFirst[g]; a <= s.groupLast[g]; ++a)
      for (std::int32_t b = s.groupFirst[h]; b <= s.groupLast[h]; ++b)
        if (!excluded(a, b) && addPair(&cd->pairs15x, a, b) != 0) return 12;
  }
  if (cd->verbosity >= 3) {
    jobPrintf("\nIgnored Group Pairs\n");
    for (std::int64_t k = 0; k < gp.count; ++k) {
      const long long g = gp.keys[k] / gp.stride, h = gp.keys[k] % gp.stride;
      jobPrintf("%5lld: %3lld - %3lld ", static_cast<long long>(k) + 1, g + 1, h + 1);
      if ((k + 1) % 5 == 0) jobPrintf("\n");
    }
    jobPrintf("\n");
  }
  return 0;
}

}  // namespace

std::int32_t initOffDiagGridVars(MmCalcData* cd) {
  MmGridState& s = cd->gridState;
  if (getField(cd->modelFlags, MOD_FARMPM_MASK) == 0 || cd->cutoffs.cutElecOn >= 2e16 || s.touchPairCap > 0)
    return 0;
  const std::int32_t n = cd->nAtoms;
  try {
    s.touchPairCount = s.touchBlockCount = s.touchRowCount = 0;
    s.touchPairCap = 20 * n + 100;
    s.touchBlockCap = 9 * s.touchPairCap;
    s.touchBlocks.assign(9 * static_cast<std::size_t>(s.touchBlockCap), 0.0);
    s.touchClose.assign(static_cast<std::size_t>(s.touchPairCap), 0);
    const std::size_t rows = static_cast<std::size_t>(std::max(s.nGroups, n));
    s.touchRowGroup.assign(rows, 0);
    s.touchPartner.assign(static_cast<std::size_t>(s.touchPairCap), 0);
    s.touchPairBlock.assign(static_cast<std::size_t>(s.touchPairCap), 0);
    s.touchRowStart.assign(rows + 1, 0);
  } catch (const std::bad_alloc&) {
    s.touchPairCap = 0;
    jobPrintf("Unable to allocate memory for near/touch Grid list and hessian\n");
    return 12;
  }
  return 0;
}

std::int32_t setupNonBondedGrid(MmCalcData* cd, const double* x) {
  MmMolecule* mol = cd->mol;
  const std::int32_t n = cd->nAtoms;
  MmGridState& s = cd->gridState;
  s.ready = false;
  const bool periodic = mol && getField(cd->modelFlags, MOD_BOUNDARY_MASK) == 1;
  const bool cut = cd->cutoffs.cutElecOn < 2e16;
  double bounds[6];
  const std::uint32_t farmpm = getField(cd->modelFlags, MOD_FARMPM_MASK);
  if (periodic && !cut && (farmpm == 3 || farmpm == 4) && cd->verbosity > 0)
    jobPrintf(" Multipoles sum the periodic images cube by cube, as in vacuum (no conducting surroundings)\n");
  if (periodic) {
    double* L = mol->boxSize;
    if (L[0] != L[1] || L[0] != L[2]) {
      jobPrintf("Require square boundary %f x %f x %f \n", L[0], L[1], L[2]);
      const double m = (L[0] + L[1] + L[2]) / 3;
      L[0] = L[1] = L[2] = m;
    }
    const double q = L[0] / cd->cutoffs.cutGridStep;
    const auto k = static_cast<std::int32_t>(q);
    if (q > k) {
      cd->cutoffs.cutGridStep = L[0] / (k + 1);
      mol->cutoffs.cutGridStep = cd->cutoffs.cutGridStep;
    }
    for (int c = 0; c < 3; ++c) bounds[c] = -0.5 * L[c], bounds[3 + c] = 0.5 * L[c];
  }
  try {
    chooseGroups(cd);
  } catch (const std::bad_alloc&) {
    jobPrintf(" Out of Memory (in reorder atoms)\n");
    return 12;
  }
  if (buildGroupPairs(cd) != 0) {
    jobPrintf("Unable to allocate memory for group lists\n");
    return 12;
  }
  setupFMA();
  if (setupSortGrid(&cd->octGrid, s.nGroups, s.groupFirst.data(), s.groupLast.data(), n, x, cd->cutoffs.cutGridStep,
                    periodic ? bounds : nullptr, 1, periodic) != 0)
    return 12;
  // The whole-grid walk wraps around a periodic cell; with fewer than three cells along an axis
  // it would meet some cell pairs twice.
  if (periodic && (cd->octGrid.nx < 3 || cd->octGrid.ny < 3 || cd->octGrid.nz < 3)) {
    jobPrintf(" ERROR: A periodic cell needs at least 3 grid cells along each axis (GRID_STEP %f, box %f)\n",
              cd->cutoffs.cutGridStep, mol->boxSize[0]);
    return 12;
  }
  for (std::int32_t g = 0; g < s.nGroups; ++g) {
    double c3[3] = {0, 0, 0};
    for (std::int32_t a = s.groupFirst[g]; a <= s.groupLast[g]; ++a)
      for (int c = 0; c < 3; ++c) c3[c] += x[3 * a + c];
    for (int c = 0; c < 3; ++c) s.groupCentroid[3 * g + c] = c3[c] * s.groupWeight[g];
  }
  // The set-up sorted by the raw centroids; in a periodic cell each group is filed by its image
  // inside the box.
  s.ready = true;
  if (periodic) resortCutGrid2(cd, x);
  const std::int64_t all = static_cast<std::int64_t>(n) * (n - 1) / 2;
  cd->nNonbondedPairs = static_cast<std::int32_t>(all - cd->shortRangePairs.count);
  s.ready = true;
  if (cut) {
    if (!initPairList(&s.touchingGroupPairs, std::max(s.nGroups, 1), 2 * static_cast<std::int64_t>(n))) return 12;
    if (!initPairList(&s.touchScratch, std::max(s.nGroups, 1), 0)) return 12;
    if (cd->nbLists[1].stride != n && !initPairList(&cd->nbLists[1], n, 0)) return 12;
    s.touchPairCap = 0;
    if (initOffDiagGridVars(cd) != 0) return 12;
    // A new grouping: the previous touching pairs say nothing about it.
    cd->nbLists[1].count = 0;
    if (resortGrid2TouchNear(cd, x, 1, nullptr) != 0) return 12;
  }
  return 0;
}

}  // namespace qv::nonbonded
