// The far level: which pairs the all-pairs scan leaves out, tracking beyond the cut-off, and the
// Lennard-Jones kernel's sorting.
#include "qv/mm/mm_molecule.h"
#include "qv/nonbonded/nb_far.h"
#include "qv/nonbonded/pair_list_ops.h"

#include <gtest/gtest.h>

using namespace qv;
using qv::mm::MmCalcData;
using qv::mm::MmMolecule;
using qv::mm::PairList;
using qv::mm::RUN_USEFROZEN;
using qv::nonbonded::addPair;
using qv::nonbonded::EGnb1;
using qv::nonbonded::EGnbFar;
using qv::nonbonded::EGtrackFar;
using qv::nonbonded::initPairList;
using qv::nonbonded::isPair;

namespace {

// Four atoms on a line 3 Angstrom apart, unit charges of alternating sign.
struct Chain {
  MmMolecule mol;
  MmCalcData cd;
  std::vector<double> x{0, 0, 0, 3, 0, 0, 6, 0, 0, 9, 0, 0};
  std::vector<double> q{1, -1, 1, -1};
  PairList track;
  Chain() {
    // cd points at the mol beside it, so a copied Chain would still refer to the first one's
    // molecule.
    cd.mol = &mol;
    cd.nAtoms = 4;
    // Cut-offs this large leave all six pairs counted and the Coulomb term unsmoothed.
    cd.cutoffs.cutElecOn = cd.cutoffs.cutElecOff = 1e33;
    initPairList(&cd.shortRangePairs, 4, 0);
    for (auto& l : cd.nbLists) initPairList(&l, 4, 0);
    initPairList(&track, 4, 0);
  }
  // Energy and gradient start from zero in each call, but track keeps its entries between calls.
  double far(std::vector<double>* g = nullptr, bool trackOn = false, double dist = 0) {
    double e = 0;
    std::vector<double> gg(12, 0.0), h(24, 0.0);
    EXPECT_EQ(EGnbFar(4, x.data(), q.data(), 1, 1, trackOn, &track, dist, &e, gg.data(), h.data(), &cd), 0);
    if (g) *g = gg;
    return e;
  }
};

// The 0.05 added to r keeps the energy finite for coincident atoms; neighbours with qq = -1 give
// -332.0716 / 3.05, about -108.9.
double coulomb(double qq, double r) { return 332.0716 * qq / (r + 0.05); }

TEST(FarLevel, SkipsExcludedPairsAndListedOnesOnceSorted) {
  Chain c;
  const double all = c.far();
  double expect = 0;
  for (int a = 0; a < 4; ++a)
    for (int b = a + 1; b < 4; ++b) expect += coulomb(c.q[a] * c.q[b], 3.0 * (b - a));
  EXPECT_NEAR(all, expect, 1e-10);
  addPair(&c.cd.shortRangePairs, 0, 1);
  addPair(&c.cd.nbLists[2], 2, 3);
  EXPECT_NEAR(c.far(), expect - coulomb(-1, 3.0), 1e-10);  // listed pairs count until sorted
  // From here the scan leaves out pairs held in nbLists as well, so 2-3 drops out along with the
  // excluded 0-1.
  c.cd.reuseMark = 1;
  EXPECT_NEAR(c.far(), expect - 2 * coulomb(-1, 3.0), 1e-10);
  for (int a = 0; a < 4; ++a)
    for (int b = a + 1; b < 4; ++b) addPair(&c.cd.shortRangePairs, a, b);
  std::vector<double> g;
  // With all six pairs excluded nothing is summed, so the zeros are exact.
  EXPECT_EQ(c.far(&g), 0.0);
  for (double v : g) EXPECT_EQ(v, 0.0);
}

TEST(FarLevel, FrozenAndGroupedPairs) {
  Chain c;
  c.mol.runFlags |= RUN_USEFROZEN;
  c.mol.movable = {0, 0, 1, 1};  // 0-1 both frozen; 2-3 both free
  const double e = c.far();
  double expect = 0;
  for (int a = 0; a < 4; ++a)
    for (int b = a + 1; b < 4; ++b)
      if (!(a == 0 && b == 1)) expect += coulomb(c.q[a] * c.q[b], 3.0 * (b - a));
  EXPECT_NEAR(e, expect, 1e-10);
  // Atoms 0 and 1 share the value 5 and move as one body, so their pair drops out. The value 1
  // forms no such group: in the case above, atoms 2 and 3 both had it and their pair still
  // counted.
  c.mol.movable = {5, 5, 1, -2};  // one rigid group: 0-1 out
  EXPECT_NEAR(c.far(), expect, 1e-10);
}

TEST(FarLevel, TrackingReachesBeyondTheCutoff) {
  Chain c;
  c.cd.cutoffs.cutElecOn = 4.0;
  c.cd.cutoffs.cutElecOff = 5.0;
  c.cd.smoothCoef[0] = c.cd.smoothCoef[1] = c.cd.smoothCoef[2] = 0;
  // The cut-off is 5 but tracking reaches 6.5, so 0-2 and 1-3, 6 apart, are recorded although they
  // lie beyond the cut-off.
  c.far(nullptr, true, 6.5);
  EXPECT_EQ(c.track.count, 5);  // every pair but 0-3 (9 apart), those at 6 included
  EXPECT_EQ(isPair(&c.track, 0, 2), 1);
  // EGtrackFar adds to the list, so it is emptied first. A reach of 3.5 then leaves only the three
  // neighbours.
  c.track.count = 0;
  ASSERT_EQ(EGtrackFar(4, c.x.data(), &c.track, 3.5, &c.cd), 0);
  EXPECT_EQ(c.track.count, 3);
}

TEST(LennardJones, PairsAtOrBeyondTheCutoffGoFarByRelativeThreshold) {
  Chain c;
  c.cd.vdwTypeCount = 1;
  const std::vector<std::int32_t> types(4, 0);
  const std::vector<double> R{3.0}, eps{0.2}, taper{0, 0, 0};
  c.cd.cutoffs.cutVdwOn = 4.0;
  c.cd.cutoffs.cutVdwOff = 6.0;
  PairList all, nearL, farL;
  initPairList(&all, 4, 0);
  initPairList(&nearL, 4, 0);
  initPairList(&farL, 4, 0);
  for (int a = 0; a < 4; ++a)
    for (int b = a + 1; b < 4; ++b) addPair(&all, a, b);
  double ev = 0;
  std::vector<double> g(12, 0.0);
  // A far threshold of -100 holds back no pair, so the cut-off of 6 alone decides: the pairs at 3
  // stay out of farL, and a pair exactly at 6 counts as beyond. The charge table and electrostatic
  // energy are null because this kernel is run for van der Waals terms only.
  EGnb1(&all, c.x.data(), {nullptr, types.data(), R.data(), eps.data(), taper.data()}, {1, 0, 0}, 0,
        {1, &nearL, &farL, 0, -100.0}, {nullptr, &ev, g.data()}, &c.cd);
  EXPECT_EQ(farL.count, 3);  // 6, 6 and 9 apart
  EXPECT_NEAR(ev, 3 * -0.2, 1e-8);  // the three neighbours sit at the minimum
}

}  // namespace
