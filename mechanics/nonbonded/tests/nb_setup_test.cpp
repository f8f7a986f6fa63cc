// Distance classes of the pair-list method: strict boundaries, periodic images, exclusions.
#include "qv/mm/mm_molecule.h"
#include "qv/nonbonded/nb_setup.h"
#include "qv/nonbonded/pair_list_ops.h"

#include <gtest/gtest.h>

using namespace qv;
using qv::mm::MmCalcData;
using qv::mm::MmMolecule;
using qv::mm::MOD_BOUNDARY_MASK;
using qv::mm::setField;
using qv::nonbonded::addPair;
using qv::nonbonded::initPairList;
using qv::nonbonded::isPair;
using qv::nonbonded::sortNonBonded;

namespace {

// Atom 0 at the origin, the others along x at the given distances; R* 2.0 for every pair.
struct Line {
  MmMolecule mol;
  MmCalcData cd;
  std::vector<double> x;
  explicit Line(const std::vector<double>& dist) {
    const int n = static_cast<int>(dist.size()) + 1;
    cd.mol = &mol;
    cd.nAtoms = n;
    x.assign(3 * n, 0.0);
    for (int i = 1; i < n; ++i) x[3 * i + 1] = dist[i - 1];  // along y
    cd.vdwTypeCount = 1;
    cd.atomTypes.assign(n, 0);
    cd.vdwParamA = {2.0};
    cd.cutoffs.cutTouch = 1.25;
    cd.cutoffs.cutNear = 8.0;
    cd.cutoffs.cutFar = 12.0;
    initPairList(&cd.shortRangePairs, n, 0);
  }
  int classOf(int j) const {
    for (int level = 1; level <= 3; ++level)
      if (isPair(&cd.nbLists[level], 0, j)) return level;
    return 4;
  }
};

TEST(SortNonBonded, BoundariesAreStrict) {
  Line t({2.4999, 2.5, 7.9999, 8.0, 11.9999, 12.0});
  ASSERT_EQ(sortNonBonded(&t.cd, t.x.data()), 0);
  EXPECT_EQ(t.classOf(1), 1);
  EXPECT_EQ(t.classOf(2), 2);  // exactly 1.25 x R*: near
  EXPECT_EQ(t.classOf(3), 2);
  EXPECT_EQ(t.classOf(4), 3);  // exactly the near limit: mid
  EXPECT_EQ(t.classOf(5), 3);
  EXPECT_EQ(t.classOf(6), 4);  // exactly the mid limit: far
  EXPECT_EQ(t.cd.nNonbondedPairs, 7 * 6 / 2);
}

TEST(SortNonBonded, ExcludedPairsAreInNoClassAndNotCounted) {
  Line t({1.0, 5.0, 20.0});
  addPair(&t.cd.shortRangePairs, 0, 1);
  addPair(&t.cd.shortRangePairs, 2, 3);
  ASSERT_EQ(sortNonBonded(&t.cd, t.x.data()), 0);
  EXPECT_EQ(t.classOf(1), 4);
  EXPECT_EQ(isPair(&t.cd.nbLists[3], 2, 3) + isPair(&t.cd.nbLists[2], 2, 3) + isPair(&t.cd.nbLists[1], 2, 3), 0);
  EXPECT_EQ(t.cd.nNonbondedPairs, 4 * 3 / 2 - 2);
}

TEST(SortNonBonded, PeriodicPairsUseTheirImage) {
  Line t({18.0});
  t.mol.boxSize[0] = t.mol.boxSize[1] = t.mol.boxSize[2] = 20.0;
  setField(t.cd.modelFlags, MOD_BOUNDARY_MASK, 1);
  ASSERT_EQ(sortNonBonded(&t.cd, t.x.data()), 0);
  EXPECT_EQ(t.classOf(1), 1);  // 0.9 L apart is 0.1 L = 2 Angstrom
}

TEST(SortNonBonded, SecondCallChangesNothing) {
  Line t({3.0, 9.0});
  ASSERT_EQ(sortNonBonded(&t.cd, t.x.data()), 0);
  t.x[4] = 30.0;
  ASSERT_EQ(sortNonBonded(&t.cd, t.x.data()), 0);
  EXPECT_EQ(t.classOf(1), 2);
}

}  // namespace
