/*
 * Sorts every pair of atoms that is not excluded into the touching, near or mid list by distance,
 * and merely counts the rest as far. It visits all pairs in a double loop, unless the model flags
 * choose the grid set-up, which then takes over the whole task. reuseMark records that the lists
 * are ready, and a later call returns early while it is set.
 */
#include "qv/nonbonded/nb_setup.h"

#include "qv/common/messages.h"
#include "qv/mm/mm_molecule.h"
#include "qv/mm/read_keys.h"
#include "qv/nonbonded/grid_drivers.h"
#include "qv/nonbonded/pair_list_ops.h"

#include <algorithm>

using qv::common::jobPrintf;
using qv::mm::MOD_BOUNDARY_MASK;
using qv::mm::MOD_FARMPM_MASK;
using qv::mm::MmCalcData;
using qv::mm::MmMolecule;
using qv::mm::PairList;
using qv::mm::getField;

namespace qv::nonbonded {

std::int32_t sortNonBonded(MmCalcData* cd, const double* x) {
  const std::int32_t n = cd->nAtoms;
  const MmMolecule* mol = cd->mol;
  const bool periodic = mol && getField(cd->modelFlags, MOD_BOUNDARY_MASK) == 1;
  double L[3] = {0, 0, 0};
  if (periodic)
    for (int c = 0; c < 3; ++c) L[c] = mol->boxSize[c];
  if (cd->reuseMark) return 0;
  const PairList& excl = cd->shortRangePairs;
  if (getField(cd->modelFlags, MOD_FARMPM_MASK) != 0) return setupNonBondedGrid(cd, x);
  // Room for 2n pairs is only a start; addPair grows a list when needed.
  for (int level = 1; level <= 3; ++level)
    if (!initPairList(&cd->nbLists[level], n, 2 * static_cast<std::int64_t>(n))) return 12;
  const std::int32_t* types = cd->vdwIndex.empty() ? cd->atomTypes.data() : cd->vdwIndex.data();
  if (cd->vdwTypeCount <= 0 || cd->vdwParamA.empty()) {
    // A typing-only run fills no van der Waals tables: there is nothing to sort.
    cd->reuseMark = 1;
    cd->nNonbondedPairs = 0;
    return 0;
  }
  const std::int64_t S = cd->vdwTypeCount;
  const double touch2 = cd->cutoffs.cutTouch * cd->cutoffs.cutTouch;
  const double near2 = cd->cutoffs.cutNear * cd->cutoffs.cutNear, mid2 = cd->cutoffs.cutFar * cd->cutoffs.cutFar;
  // Pairs are visited in increasing key order and the exclusion keys are sorted, so one cursor
  // that only moves forward finds every exclusion without searching.
  std::int64_t cursor = 0, far = 0;
  const std::int64_t exStride = excl.stride;
  for (std::int32_t i = 0; i < n; ++i)
    for (std::int32_t j = i + 1; j < n; ++j) {
      // Every pair: seconds for a large molecule, so a stop request is looked at as it goes.
      if (j == i + 1 && (i & 63) == 0) mm::stopSetupIfAsked();
      // The exclusion keys use their own stride; compare pairs, not keys.
      const std::int64_t key = static_cast<std::int64_t>(i) * exStride + j;
      while (cursor < excl.count && excl.keys[cursor] < key) ++cursor;
      if (cursor < excl.count && excl.keys[cursor] == key) continue;
      double d[3], r2 = 0;
      for (int c = 0; c < 3; ++c) {
        // In a periodic box the nearest image counts: with a box edge of 20, a difference of 13
        // becomes -7.
        d[c] = x[3 * i + c] - x[3 * j + c];
        if (L[c] > 0) {
          while (d[c] > 0.5 * L[c]) d[c] -= L[c];
          while (d[c] < -0.5 * L[c]) d[c] += L[c];
        }
        r2 += d[c] * d[c];
      }
      // Larger type plus S times the smaller makes the index independent of atom order: types 4
      // and 7 with S = 30 give 127 either way.
      const std::int64_t tp = std::max(types[i], types[j]) + S * std::min(types[i], types[j]);
      const double R = cd->vdwParamA[tp];
      PairList* target = nullptr;
      // The touching limit scales with the pair's table value R, the other two are plain
      // distances. It is tested first, so a pair with a large R is touching even beyond cutNear.
      if (r2 < touch2 * R * R) target = &cd->nbLists[1];
      else if (r2 < near2) target = &cd->nbLists[2];
      else if (r2 < mid2) target = &cd->nbLists[3];
      if (!target) {
        ++far;
        continue;
      }
      if (addPair(target, i, j) != 0) return 12;
    }
  cd->reuseMark = 1;
  // Excluded pairs are not in this total; moveNBpairs subtracts the lists from it to report the
  // far pairs.
  cd->nNonbondedPairs =
      static_cast<std::int32_t>(cd->nbLists[1].count + cd->nbLists[2].count + cd->nbLists[3].count + far);
  if (cd->verbosity >= 3) jobPrintf("\n Sorted Non-bonded interactions:\n");
  return 0;
}

}  // namespace qv::nonbonded
