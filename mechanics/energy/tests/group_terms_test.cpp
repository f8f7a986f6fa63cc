// The turn-on step, the group switch at its ends and the neighbour lists of the group terms.
#include "mmff_fixture.h"
#include "qv/energy/group_terms.h"
#include "qv/nonbonded/verlet.h"

#include <gtest/gtest.h>

using namespace qv;
using qv::energy::EGnb4;
using qv::energy::smoothStep9;
using qv::mm::MmCalcData;
using qv::mm::MmMolecule;
using qv::mm::MOD_BOUNDARY_MASK;
using qv::mm::setField;
using qv::nonbonded::addPair;
using qv::nonbonded::initPairList;
using qv::nonbonded::verletlist;
using qv::nonbonded::verletlist1;
using qv::nonbonded::verletlist1_new;
using qv::nonbonded::VerletRows;
using namespace qvtest;

namespace {

TEST(Fswitching, EndsAndMiddle) {
  EXPECT_EQ(smoothStep9(0, 1000), 0.0);
  EXPECT_EQ(smoothStep9(-3, 1000), 0.0);
  EXPECT_NEAR(smoothStep9(500, 1000), 0.5, 1e-15);
  EXPECT_EQ(smoothStep9(1000, 1000), 1.0);
  for (int a : {10, 137, 420}) EXPECT_NEAR(smoothStep9(a, 1000) + smoothStep9(1000 - a, 1000), 1.0, 1e-12);
  EXPECT_LT(smoothStep9(10, 1000), 126e-10);  // flat start: below 126 c^5
}

// Two one-atom groups: inside switchOn the pair is whole, at switchOff it is gone.
struct TwoGroups {
  std::unique_ptr<Calc> c = mmffCalc(k_nma);
  std::vector<double> x = std::vector<double>(36, 0.0);
  TwoGroups() {
    MmMolecule& m = c->mol;
    m.groupCount = 2;
    m.groupFirst = {0, 1};
    m.groupLast = {0, 1};
    c->cd.nAtoms = 2;
    c->cd.shortRangePairs.count = 0;
    c->cd.cutoffs.cutVdwOn = 3.0;
    c->cd.cutoffs.cutVdwOff = 6.0;
    c->cd.vdwParamA[1] = 3.5;  // the pair (0, 1)
    c->cd.vdwParamB[1] = 0.1;
  }
  double at(double r, double* eE = nullptr) {
    x[3] = r;
    double ee = 0, ev = 0;
    std::vector<double> g(6, 0.0);
    c->mol.groupTerms.reference.clear();
    c->cd.nbLists[1].nbrRows = 0;  // fresh neighbour list
    EXPECT_EQ(EGnb4(x.data(), 1.0, &ee, &ev, g.data(), &c->cd), 0);
    if (eE) *eE = ee;
    return ee + ev;
  }
};

TEST(GroupTerms, SwitchRunsFromWholeToNothing) {
  TwoGroups t;
  const double q = 332.0716 * t.c->cd.partialCharges[0] * t.c->cd.partialCharges[1];
  double ee;
  t.at(2.5, &ee);
  EXPECT_NEAR(ee, q / 2.55, 1e-12);
  EXPECT_EQ(t.at(6.0), 0.0);  // exactly at the cut-off: skipped
  EXPECT_LT(std::fabs(t.at(6.0 - 1e-4)), 1e-6);
  t.c->mol.groupTerms.elecOn = 0;
  t.at(2.5, &ee);
  EXPECT_EQ(ee, 0.0);
}

TEST(GroupTerms, TurnOnRampsAndEnds) {
  TwoGroups t;
  const double full = t.at(3.5);
  t.c->mol.groupTerms.turnOn = 2;
  t.c->mol.stepCount = 500;
  EXPECT_NEAR(t.at(3.5), 0.5 * full, 1e-12);
  t.c->mol.stepCount = 1000;
  EXPECT_NEAR(t.at(3.5), full, 1e-12);
  EXPECT_EQ(t.c->mol.groupTerms.turnOn, 0);
}

TEST(VerletLists, InclusiveCutoffImagesAndExclusions) {
  auto c = mmffCalc(k_nma);
  MmCalcData& cd = c->cd;
  cd.nAtoms = 4;
  cd.cutoffs.cutVdwOff = 3.0;
  std::vector<double> x = {1, 0, 0, 19, 0, 0, 1, 5.0, 0, 1, 0, 2.0};
  initPairList(&cd.shortRangePairs, 4, 0);
  addPair(&cd.shortRangePairs, 0, 3);
  VerletRows rows;
  ASSERT_EQ(verletlist1(&cd, x.data(), 2.0, &rows), 0);  // cut-off 5: atom 2 exactly at it
  ASSERT_EQ(rows.start.size(), 5u);
  EXPECT_EQ(std::vector<std::int32_t>(rows.partners.begin() + rows.start[0], rows.partners.begin() + rows.start[1]),
            std::vector<std::int32_t>({2}));  // 19 is 18 away; 3 excluded
  c->mol.boxSize[0] = c->mol.boxSize[1] = c->mol.boxSize[2] = 20.0;
  setField(cd.modelFlags, MOD_BOUNDARY_MASK, 1);
  ASSERT_EQ(verletlist1(&cd, x.data(), 2.0, &rows), 0);
  EXPECT_EQ(rows.partners[rows.start[0]], 1);  // 2 apart through the wall
  c->mol.periodicAxes[0] = 0;
  ASSERT_EQ(verletlist1(&cd, x.data(), 2.0, &rows), 0);
  EXPECT_EQ(rows.partners[rows.start[0]], 2);
  EXPECT_EQ(rows.start[3], rows.start[4]);  // the last atom has no row of its own
  ASSERT_EQ(verletlist(&cd, x.data(), 4, 2.0, &rows), 0);
  for (int g = 0; g < 4; ++g) EXPECT_EQ(rows.partners[rows.start[g]], g);
}

}  // namespace

namespace {

TEST(VerletLists, FragmentRowsComeWholeOnceOneAtomIsInRange) {
  // Fragments {0, 1}, {2, 3, 4}, {5}: atom 0 reaches atom 3 only (cut-off 3, no skin), so the
  // whole second fragment joins its row except the excluded pair (0, 4); atom 1 starts its own
  // fragment's scan after itself.
  auto c = std::make_unique<Calc>();
  MmCalcData& cd = c->cd;
  cd.mol = &c->mol;
  cd.nAtoms = 6;
  cd.cutoffs.cutVdwOff = 3.0;
  c->mol.fragmentCount = 3;
  c->mol.fragmentFirst = {0, 2, 5};
  c->mol.fragmentLast = {1, 4, 5};
  const std::vector<double> x = {0, 0, 0, 1, 0, 0, 9, 0, 0, 2.5, 0, 0, 8, 0, 0, 20, 0, 0};
  initPairList(&cd.shortRangePairs, 6, 0);
  addPair(&cd.shortRangePairs, 0, 4);
  VerletRows rows;
  ASSERT_EQ(verletlist1_new(&cd, x.data(), &rows), 0);
  auto row = [&](int a) {
    return std::vector<std::int32_t>(rows.partners.begin() + rows.start[a], rows.partners.begin() + rows.start[a + 1]);
  };
  EXPECT_EQ(row(0), std::vector<std::int32_t>({1, 2, 3}));
  EXPECT_EQ(row(1), std::vector<std::int32_t>({2, 3, 4}));
  EXPECT_EQ(row(2), std::vector<std::int32_t>({3, 4}));
  EXPECT_EQ(row(4), std::vector<std::int32_t>());
  EXPECT_EQ(rows.start[5], rows.start[6]);
}

}  // namespace
