// The per-pass non-bonded set-up: the smoothing of each force field, the classes, the group
// neighbour list of the neighbour-list mode and the dropped cut-off grid.
#include "qv/nonbonded/nb_kernels.h"
#include "qv/nonbonded/nb_ranges.h"
#include "qv/nonbonded/pair_list_ops.h"

#include <gtest/gtest.h>

using namespace qv;
using qv::mm::MmCalcData;
using qv::mm::MmMolecule;
using qv::mm::MOD_MASANB;
using qv::mm::PairList;
using qv::nonbonded::initPairList;
using qv::nonbonded::isPair;
using qv::nonbonded::resetNbRanges;
using qv::nonbonded::setCoulombSmoothing;
using qv::nonbonded::seteqsm_ub;

namespace {

// Three atoms on the x axis at 0, 3 and 20, all of one type with R* 3.0, give one close pair and
// two distant ones. cd.mol points at the mol member of the same object, so a copied Pass would
// still refer to the molecule of its source.
struct Pass {
  MmMolecule mol;
  MmCalcData cd;
  std::vector<double> x{0, 0, 0, 3, 0, 0, 20, 0, 0};
  Pass() {
    cd.mol = &mol;
    cd.nAtoms = 3;
    cd.vdwTypeCount = 1;
    cd.atomTypes = {0, 0, 0};
    cd.vdwParamA = {3.0};
    mol.coords = x;
    mol.cutoffs = {1.2, 8.5, 12.0, 0.1, 7.0, 9.5, 6.0, 8.0, 4.0, 0.5};
    // The exclusion list starts empty, so no pair is withheld from the classes.
    initPairList(&cd.shortRangePairs, 3, 0);
  }
};

TEST(ResetNbRanges, SmoothingFollowsTheForceField) {
  // Codes 11, 40 and 54 must match seteqsm_ub, the others setCoulombSmoothing. Each code gets a
  // fresh Pass, so no coefficients carry over from the code before.
  for (std::int32_t code : {0, 10, 20, 11, 40, 54}) {
    Pass p;
    p.mol.opts.forceField = qv::mm::ForceField{code};
    ASSERT_EQ(resetNbRanges(p.x.data(), &p.mol, &p.cd), 0);
    MmCalcData ref;
    (code == 11 || code == 40 || code == 54 ? seteqsm_ub : setCoulombSmoothing)(6.0, 8.0, &ref);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(p.cd.smoothCoef[k], ref.smoothCoef[k]) << code;
    EXPECT_EQ(p.cd.cutoffs.cutVdwOff, 9.5);
  }
}

TEST(ResetNbRanges, ClassesAndTheDroppedGrid) {
  Pass p;
  ASSERT_EQ(resetNbRanges(p.x.data(), &p.mol, &p.cd), 0);
  // The touching limit is 1.2 x 3.0 = 3.6, and the pair is 3 apart.
  EXPECT_EQ(isPair(&p.cd.nbLists[1], 0, 1), 1);  // 3 apart, within 1.2 R*: touching
  EXPECT_EQ(isPair(&p.cd.nbLists[3], 1, 2), 0);  // 17 apart: far
  p.cd.cutRecsA.assign(24, 1);
  p.cd.nCutRecsA = 2;
  p.cd.cutIndexB = {1, 2};
  // The records planted above must go even though the classes were already built by the first
  // call.
  ASSERT_EQ(resetNbRanges(p.x.data(), &p.mol, &p.cd), 0);
  EXPECT_TRUE(p.cd.cutRecsA.empty());
  EXPECT_EQ(p.cd.nCutRecsA, 0);
  EXPECT_TRUE(p.cd.cutIndexB.empty());
}

TEST(ResetNbRanges, NeighbourListModeListsGroupsWithinReach) {
  Pass p;
  p.cd.modelFlags |= MOD_MASANB;
  p.mol.groupCount = 2;
  p.mol.groupFirst = {0, 2};
  p.mol.groupLast = {1, 2};
  ASSERT_EQ(resetNbRanges(p.x.data(), &p.mol, &p.cd), 0);
  const PairList& l = p.cd.nbLists[1];
  // perAtom holds start offsets into scratch, so the difference of two neighbouring entries is a
  // group's neighbour count.
  ASSERT_EQ(l.perAtom.size(), 3u);
  // Group 0 (centre 1.5) reaches itself only: group 1 sits 18.5 away, beyond 9.5 + 2.
  EXPECT_EQ(l.perAtom[1] - l.perAtom[0], 1);
  EXPECT_EQ(l.scratch[0], 0);
  EXPECT_EQ(l.nbrRows, 3);
}

}  // namespace
