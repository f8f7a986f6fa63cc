/*
 * Computes non-bonded energies, gradients and second derivatives by distance level, and keeps the
 * pair lists behind those levels up to date. calcEGnbPairs runs list 0 (the 1-4 pairs), then lists
 * 1 to 3 (touching, near, mid), then the far level, which has no list. Each level has its own
 * gradient segment and its own two energy slots. With tracking on, pairs that cross a level
 * boundary go into the movedPairs lists, and moveNBpairs afterwards carries them over to the level
 * lists. Polarisation runs after the listed levels because it needs the field they build up.
 */
#include "qv/nonbonded/nb_pairs.h"

#include "qv/common/messages.h"
#include "qv/mm/mm_molecule.h"
#include "qv/nonbonded/nb_far.h"
#include "qv/nonbonded/nb_kernels.h"
#include "qv/nonbonded/pair_list_ops.h"
#include "qv/nonbonded/polarisation.h"

#include <algorithm>

using qv::common::jobPrintf;
using qv::mm::MOD_BOUNDARY_MASK;
using qv::mm::MmCalcData;
using qv::mm::MmGridState;
using qv::mm::PairList;
using qv::mm::getField;

namespace qv::nonbonded {

namespace {

// gradByKind is cut into nine stretches of 3 * nAtoms doubles, and s (0 to 8) picks one. With 100
// atoms, segment 2 starts at element 600. The array may move when it grows, so an older pointer
// holds only while nAtoms has not risen since.
double* segment(MmCalcData* cd, int s) {
  const std::size_t len = 3 * static_cast<std::size_t>(cd->nAtoms);
  if (cd->gradByKind.size() < 9 * len) cd->gradByKind.resize(9 * len, 0.0);
  return cd->gradByKind.data() + s * len;
}

// The van der Waals index takes precedence; without one, the plain atom types index the parameter
// tables.
const std::int32_t* vdwTypes(const MmCalcData* cd) {
  return cd->vdwIndex.empty() ? cd->atomTypes.data() : cd->vdwIndex.data();
}

// The far level: Coulomb over every pair no list covers, the far->mid crossings tracked; or,
// on request, from its snapshot.
std::int32_t farLevel(std::int32_t n, std::int32_t track, std::int32_t wantGrad, std::int32_t wantHess,
                      const double* x, std::int32_t request, bool sybyl, bool sixTwelve, MmCalcData* cd) {
  // Segments follow the levels: list 0 uses segment 1, lists 1 to 3 use segments 2 to 4, and the
  // far level uses 5.
  double* g = segment(cd, 5);
  const std::size_t n3 = 3 * static_cast<std::size_t>(n);
  MmGridState& snap = cd->gridState;
  const double h = cd->cutoffs.cutBuffer, midL = cd->cutoffs.cutFar;
  // The snapshot is used only if its coordinates and the diagonal blocks fit the present atom
  // count; otherwise the request falls through to the full calculation.
  if ((request & NB_FAR_FROM_SNAPSHOT) && snap.farSnapCoords.size() == n3 &&
      cd->hessFarDiag.size() >= 6 * static_cast<std::size_t>(n)) {
    // The far level from its snapshot: the saved gradient moved on by the diagonal blocks.
    double e = snap.farSnapEnergy;
    for (std::int32_t k = 0; k < n; ++k) {
      // Six values hold one symmetric 3x3 block in the order xx, xy, xz, yy, yz, zz, so hd is the
      // block times the atom's displacement d since the snapshot.
      const double* H = &cd->hessFarDiag[6 * static_cast<std::size_t>(k)];
      double d[3], hd[3];
      for (int c = 0; c < 3; ++c) d[c] = x[3 * k + c] - snap.farSnapCoords[3 * k + c];
      hd[0] = H[0] * d[0] + H[1] * d[1] + H[2] * d[2];
      hd[1] = H[1] * d[0] + H[3] * d[1] + H[4] * d[2];
      hd[2] = H[2] * d[0] + H[4] * d[1] + H[5] * d[2];
      for (int c = 0; c < 3; ++c) {
        const double gk = snap.farSnapGrad[3 * k + c];
        e += d[c] * (gk + hd[c]);
        if (wantGrad) g[3 * k + c] = gk + hd[c];
      }
    }
    cd->energy[14] = e;
    cd->energy[15] = 0;
    // This path leaves movedPairs[5] as it was: far to mid crossings are found only by the full
    // calculation.
    return 0;
  }
  if (wantGrad) std::fill(g, g + 3 * static_cast<std::size_t>(n), 0.0);
  const bool farHess = wantHess && !(request & NB_NO_FAR_HESSIAN);
  // Sized even when no Hessian is wanted, because the far kernels are handed its data pointer
  // either way.
  if (cd->hessFarDiag.size() < 6 * static_cast<std::size_t>(n))
    cd->hessFarDiag.assign(6 * static_cast<std::size_t>(n), 0.0);
  // Cleared only when new blocks are about to be computed. Under NB_NO_FAR_HESSIAN the earlier
  // blocks stay, and the snapshot path can go on using them.
  if (farHess)
    std::fill(cd->hessFarDiag.begin(), cd->hessFarDiag.begin() + 6 * static_cast<std::ptrdiff_t>(n), 0.0);
  // A far pair has to come inside (1 - h) * midL to be listed, while a mid pair leaves only beyond
  // (1 + h) * midL. With h = 0.1 and midL = 10 these are 9 and 11, so a pair hovering around 10
  // does not change lists at every step.
  const double trackDist = track ? (1 - h) * midL : 0.0;
  cd->energy[14] = cd->energy[15] = 0;
  std::int32_t st = 0;
  // With van der Waals-only terms, or a Coulomb cutoff that ends within the mid range, the far
  // level has no energy to add. The walk is then made only to find pairs coming into the mid
  // range.
  if (sybyl || cd->cutoffs.cutElecOff <= midL)
    st = track ? EGtrackFar(n, x, &cd->movedPairs[5], trackDist, cd) : 0;
  else
    st = (sixTwelve ? EGnbFar2 : EGnbFar)(n, x, cd->partialCharges.data(), wantGrad, farHess, track,
                                          &cd->movedPairs[5], trackDist, &cd->energy[14], g,
                                          cd->hessFarDiag.data(), cd);
  // Saved only after a successful run, so a failed one leaves the previous snapshot whole.
  if (st == 0 && (request & NB_FAR_SNAPSHOT)) {
    snap.farSnapCoords.assign(x, x + n3);
    snap.farSnapGrad.assign(g, g + n3);
    snap.farSnapEnergy = cd->energy[14];
  }
  return st;
}

}  // namespace

// The levels argument sets how far out the sum goes: 1 gives the 1-4 pairs alone, 2 adds the
// touching pairs, 3 the near ones, and 4 the mid and far levels. The return value is 0 or the
// status of the far level.
std::int32_t calcEGnbPairs(std::int32_t n, std::int32_t track, std::int32_t wantGrad, std::int32_t wantHess, const double* x,
                   double* hess, std::int32_t request, std::int32_t levels, MmCalcData* cd) {
  const mm::ForceField code = cd->mol ? cd->mol->opts.forceField : mm::ForceField::none;
  const bool sixTwelve = isSixTwelve(code);
  bool hessOn = wantHess && cd->hessLevel >= 2;
  const double h = cd->cutoffs.cutBuffer, touch = cd->cutoffs.cutTouch, nearL = cd->cutoffs.cutNear,
               midL = cd->cutoffs.cutFar;
  const std::int32_t* types = vdwTypes(cd);
  if (cd->hessMidDiag.size() < 6 * static_cast<std::size_t>(n)) cd->hessMidDiag.assign(6 * static_cast<std::size_t>(n), 0.0);
  double* hessDiag = cd->hessMidDiag.data();
  // The 1-4 factors in force, as the fill entry settled them from the options.
  const double e14 = cd->elec14FactorUsed, v14 = cd->vdw14FactorUsed;
  // The generic field (XONLY) shares SYBYL's van der Waals-only pair terms.
  const bool sybyl = mm::traitsOf(code).sybylPairs;
  // Counted from amber98, so that field and all non-Amber fields give 0, which switches the
  // polarisation branches off.
  const std::int32_t polMode =
      mm::traitsOf(code).amber ? mm::codeOf(code) - mm::codeOf(mm::ForceField::amber98) : 0;
  double* field = nullptr;
  double* fieldGrad = nullptr;
  std::int64_t recordOffset[5] = {0, 0, 0, 0, 0};
  if (polMode != 0) {
    // Each listed pair owns 12 doubles, laid out list after list. Counts of 10, 100, 200 and 300
    // give offsets 0, 120, 1320, 3720 and 7320. calcPol finds a record by a running pair number
    // over the same lists, so the lists must not change between the kernels and calcPol.
    for (int l = 0; l < 4; ++l) recordOffset[l + 1] = recordOffset[l] + 12 * cd->nbLists[l].count;
    cd->mpFieldA.assign(3 * static_cast<std::size_t>(n), 0.0);
    cd->mpFieldB.assign(6 * static_cast<std::size_t>(n), 0.0);
    cd->amberPairBlocks.assign(static_cast<std::size_t>(recordOffset[4]), 0.0);
    // Kept between calls while the atom count stays the same, because calcPol starts its iteration
    // from values left in the last quarter of this array.
    if (cd->ffWork2.size() != 12 * static_cast<std::size_t>(n)) cd->ffWork2.assign(12 * static_cast<std::size_t>(n), 0.0);
    // Atoms without a polarizability get 0 and so never carry an induced dipole.
    if (cd->atomPolarizability.size() < static_cast<std::size_t>(n)) cd->atomPolarizability.resize(n, 0.0);
    field = cd->mpFieldA.data();
    fieldGrad = cd->mpFieldB.data();
  }
  auto records = [&](int level) { return cd->amberPairBlocks.data() + recordOffset[level]; };
  const bool periodic = getField(cd->modelFlags, MOD_BOUNDARY_MASK) == 1;
  if (!(request & NB_SKIP_14) && levels > 0) {
    double* g = segment(cd, 1);
    if (sybyl) {
      // The SYBYL kernel is given no Coulomb output (null), so the slot is zeroed here or it would
      // keep an old value.
      cd->energy[6] = 0;
      EGnb1(&cd->nbLists[0], x,
            {nullptr, types, cd->vdwParamA.data(), cd->vdwParamB.data(), cd->vdwParamC.data()},
            {wantGrad, hessOn, 1}, periodic, {}, {nullptr, &cd->energy[7], g, hess, hessDiag}, cd);
    } else if (polMode != 0)
      EGnb6_12_eds(&cd->nbLists[0], x, e14, v14,
                   {cd->partialCharges.data(), types, cd->vdwParamA.data(), cd->vdwParamB.data()},
                   {field, fieldGrad, records(0)}, {wantGrad, hessOn, 1},
                   {&cd->energy[6], &cd->energy[7], g, hess, hessDiag}, cd);
    else if (sixTwelve)
      EGnb6_12_es(&cd->nbLists[0], x, e14, v14,
                  {cd->partialCharges.data(), types, cd->vdwParamA.data(), cd->vdwParamB.data()},
                  {wantGrad, hessOn, 1}, {&cd->energy[6], &cd->energy[7], g, hess, hessDiag}, cd);
    else
      EGnb2(&cd->nbLists[0], x, 0.75,
            {cd->partialCharges.data(), types, cd->vdwParamA.data(), cd->vdwParamB.data(),
             cd->vdwParamC.data()},
            {wantGrad, hessOn, 1}, {}, {&cd->energy[6], &cd->energy[7], g, hess, hessDiag}, cd);
  }
  // Where a kernel puts pairs that leave its level: nearList with limit nearT for those moving
  // inwards, farList with farT for those moving outwards.
  struct Sorting {
    PairList* nearList;
    double nearT;
    PairList* farList;
    double farT;
  };
  // Rows are list levels. The outward and inward limits around a boundary are kept apart: with h =
  // 0.1 and nearL = 6, a near pair leaves at 6.6 and a mid pair returns at 5.4. Limits built on
  // cutTouch are passed as negative numbers; sortNonBonded likewise treats touching apart, scaling
  // it by the pair's vdwParamA entry.
  const Sorting sorting[4] = {{nullptr, 0, nullptr, 0},
                              {nullptr, 0, &cd->movedPairs[0], -(1 + h) * touch},
                              {&cd->movedPairs[1], -touch, &cd->movedPairs[2], (1 + h) * nearL},
                              {&cd->movedPairs[3], (1 - h) * nearL, &cd->movedPairs[4], (1 + h) * midL}};
  for (std::int32_t level = 1; level < std::min(levels, 4); ++level) {
    double* g = segment(cd, level + 1);
    if (wantGrad) std::fill(g, g + 3 * static_cast<std::size_t>(n), 0.0);
    // Touching pairs are always sparse, near pairs from hessLevel 6 and mid pairs from 7.
    // moveNBpairs keeps pcgList by the same two levels, so change both together.
    const bool sparse = level == 1 || level <= cd->hessLevel - 4;
    // Once off, the Hessian stays off for the rest of the loop. No sparse level is lost by that,
    // since none can follow a level that is not sparse.
    if (!sparse && wantHess && (request & NB_NO_FAR_HESSIAN)) hessOn = false;
    const Sorting& s = sorting[level];
    // Slots run in pairs, Coulomb then van der Waals: level 1 has 8 and 9, level 3 has 12 and 13,
    // and the far level goes on with 14 and 15.
    double* eE = &cd->energy[6 + 2 * level];
    double* eV = &cd->energy[7 + 2 * level];
    if (sybyl) {
      *eE = 0;
      EGnb1(&cd->nbLists[level], x,
            {nullptr, types, cd->vdwParamA.data(), cd->vdwParamB.data(), cd->vdwParamC.data()},
            {wantGrad, hessOn, sparse}, periodic, {track, s.nearList, s.farList, s.nearT, s.farT},
            {nullptr, eV, g, hess, hessDiag}, cd);
    } else if (polMode != 0)
      EGnbs6_12_sed(&cd->nbLists[level], x,
                    {cd->partialCharges.data(), types, cd->vdwParamA.data(), cd->vdwParamB.data(),
                     cd->vdwParamC.data()},
                    {field, fieldGrad, records(level)}, {wantGrad, hessOn, sparse},
                    {track, s.nearList, s.farList, s.nearT, s.farT}, {eE, eV, g, hess, hessDiag}, cd);
    else if (sixTwelve)
      EGnbs6_12_se(&cd->nbLists[level], x,
                   {cd->partialCharges.data(), types, cd->vdwParamA.data(), cd->vdwParamB.data(),
                    cd->vdwParamC.data()},
                   {wantGrad, hessOn, sparse}, {track, s.nearList, s.farList, s.nearT, s.farT},
                   {eE, eV, g, hess, hessDiag}, cd);
    else
      EGnb2(&cd->nbLists[level], x, 1.0,
            {cd->partialCharges.data(), types, cd->vdwParamA.data(), cd->vdwParamB.data(),
             cd->vdwParamC.data()},
            {wantGrad, hessOn, sparse}, {track, s.nearList, s.farList, s.nearT, s.farT},
            {eE, eV, g, hess, hessDiag}, cd);
  }
  cd->energy[21] = 0;
  if (polMode != 0) {
    // All four lists go in even when fewer levels were run. The records of levels not run are
    // still zero from the assign above, and the running pair number stays in step.
    const PairList* lists[4] = {&cd->nbLists[0], &cd->nbLists[1], &cd->nbLists[2], &cd->nbLists[3]};
    calcPol(n, x, cd->atomPolarizability.data(), field, fieldGrad, cd->amberPairBlocks.data(), cd->ffWork2.data(),
            lists, segment(cd, 1), &cd->energy[21], cd);
  }
  if (levels < 4) return 0;
  return farLevel(n, track, wantGrad, wantHess, x, request, sybyl, sixTwelve, cd);
}

// Each movedPairs list stands for one crossing and is emptied once handled, so that no move is
// applied twice. Returns 0, or the status of the first merge that failed.
std::int32_t moveNBpairs(MmCalcData* cd) {
  PairList* m = cd->movedPairs;
  bool any = false;
  for (int k = 0; k < 6; ++k) any = any || m[k].count > 0;
  if (!any) return 0;
  PairList& touch = cd->nbLists[1];
  PairList& nearL = cd->nbLists[2];
  PairList& mid = cd->nbLists[3];
  PairList& hl = cd->pcgList;
  const std::int32_t L = cd->hessLevel;
  std::int32_t st = 0;
  // After a failed merge the remaining moves do nothing. A null from or to stands for the far
  // level, which has no list.
  auto move = [&](PairList& moved, PairList* from, PairList* to) {
    if (st) return;
    if (from) delPairs(from, &moved);
    if (to) st = mergePairLists(to, &moved);
  };
  move(m[0], &touch, &nearL);
  m[0].count = 0;
  move(m[1], &nearL, &touch);
  m[1].count = 0;
  move(m[2], &nearL, &mid);
  // At hessLevel 6 pcgList follows the near/mid boundary, at 7 the mid/far one. Crossings between
  // touching and near leave it alone, as both sides are inside it.
  if (!st && L == 6) delPairs(&hl, &m[2]);
  m[2].count = 0;
  move(m[3], &mid, &nearL);
  if (!st && L == 6) st = mergePairLists(&hl, &m[3]);
  m[3].count = 0;
  move(m[4], &mid, nullptr);
  if (!st && L == 7) delPairs(&hl, &m[4]);
  m[4].count = 0;
  move(m[5], nullptr, &mid);
  if (!st && L == 7) st = mergePairLists(&hl, &m[5]);
  m[5].count = 0;
  if (st) return st;
  if (cd->verbosity >= 3) {
    jobPrintf("\n Sorted Non-bonded interactions:\n");
    jobPrintf("Touching  : %4lld  Mid Pairs: %4lld\n", static_cast<long long>(touch.count),
              static_cast<long long>(mid.count));
    // Far pairs are stored nowhere, so their number is the total less the three lists.
    jobPrintf("Near Pairs: %4lld  Far Pairs: %4lld\n", static_cast<long long>(nearL.count),
              static_cast<long long>(cd->nNonbondedPairs - touch.count - nearL.count - mid.count));
  }
  return 0;
}

}  // namespace qv::nonbonded
