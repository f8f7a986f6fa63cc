// The pair-list method against an all-pairs sum with the same forms: a box of 1000 waters is
// shaken step by step, pairs change class with hysteresis, and the class lists plus the far level
// must give the all-pairs energy and gradient every time.
#include "qv/energy/calceg.h"
#include "qv/mm/mm_molecule.h"
#include "qv/minimiser/sparse_hessian.h"
#include "qv/nonbonded/nb_kernels.h"
#include "qv/nonbonded/nb_setup.h"
#include "qv/nonbonded/pair_list_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace qv;
using qv::energy::EG_RESORT;
using qv::energy::energyAndGradient;
using qv::minimiser::setUpHessianStorage;
using qv::mm::E_ELEC14;
using qv::mm::E_VDWFAR;
using qv::mm::ForceField;
using qv::mm::MmCalcData;
using qv::mm::MmMolecule;
using qv::mm::PairList;
using qv::nonbonded::addPair;
using qv::nonbonded::EGnb2;
using qv::nonbonded::fitSmooth;
using qv::nonbonded::initPairList;
using qv::nonbonded::sortNonBonded;
using qv::nonbonded::vdw14_7;

namespace {

// Atoms come in threes: the oxygen of water w is atom 3w and its hydrogens are 3w + 1 and 3w + 2.
// The tests i % 3 and i / 3 below depend on that order. cd holds a pointer to the mol beside it,
// so a box must stay where it was built.
struct WaterBox {
  MmMolecule mol;
  MmCalcData cd;
  std::vector<double> x;
  PairList all;
  explicit WaterBox(int side) {
    const int nw = side * side * side, n = 3 * nw;
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> jitter(-0.3, 0.3);
    for (int a = 0; a < side; ++a)
      for (int b = 0; b < side; ++b)
        for (int c = 0; c < side; ++c) {
          // The fixed seed gives the same box on every run. Oxygens sit on a 3.1 grid and move by
          // at most 0.3 per axis, so grid neighbours stay at least 2.5 apart.
          const double o[3] = {3.1 * a + jitter(rng), 3.1 * b + jitter(rng), 3.1 * c + jitter(rng)};
          x.insert(x.end(), {o[0], o[1], o[2], o[0] + 0.96, o[1], o[2], o[0] - 0.24, o[1] + 0.93, o[2]});
        }
    mol.opts.forceField = ForceField::mmff94;
    mol.elec14Factor = mol.vdw14Factor = -1;
    cd.mol = &mol;
    cd.nAtoms = n;
    cd.atomTypes.resize(n);
    cd.partialCharges.resize(n);
    for (int i = 0; i < n; ++i) {
      cd.atomTypes[i] = i % 3 == 0 ? 0 : 1;
      // One oxygen and two hydrogens add up to zero: -0.86 + 2 * 0.43.
      cd.partialCharges[i] = i % 3 == 0 ? -0.86 : 0.43;
    }
    cd.vdwTypeCount = 2;
    cd.vdwParamA = {3.5, 2.6, 2.6, 1.9};
    cd.vdwParamB = {0.12, 0.03, 0.03, 0.01};
    cd.vdwParamC.assign(12, 0.0);
    cd.cutoffs = {1.2, 8.5, 12.0, 0.1, 7.0, 9.0, 1e33, 1e33, 4.0, 0.5};
    // Each table entry t owns three coefficients from 3 * t on. The fit runs from 7.0 to 9.0,
    // numbers that also stand in cd.cutoffs, so change them together.
    for (int t : {0, 1, 3}) {
      double v[3];
      vdw14_7(7.0, cd.vdwParamA[t], cd.vdwParamB[t], v);
      fitSmooth(7.0, 9.0, v[0], v[1], v[2], &cd.vdwParamC[3 * t], 0);
    }
    for (auto& l : cd.nbLists) initPairList(&l, n, 0);
    for (auto& l : cd.movedPairs) initPairList(&l, n, 20);
    initPairList(&cd.shortRangePairs, n, 3 * nw);
    // The three pairs inside each water go to the short-range list, 3 * nw in all. The all-pairs
    // list leaves out the same pairs by its j / 3 == i / 3 test; otherwise the two sums would
    // cover different pairs.
    for (int w = 0; w < nw; ++w) {
      addPair(&cd.shortRangePairs, 3 * w, 3 * w + 1);
      addPair(&cd.shortRangePairs, 3 * w, 3 * w + 2);
      addPair(&cd.shortRangePairs, 3 * w + 1, 3 * w + 2);
    }
    cd.nHessPairs = -1;
    // For 3000 atoms this is 3000 * 2999 / 2 = 4498500 pairs, of which 4495500 remain once the
    // 3000 pairs inside waters are skipped. The product is formed in 64 bits.
    initPairList(&all, n, static_cast<std::int64_t>(n) * (n - 1) / 2);
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j)
        if (!(j / 3 == i / 3)) addPair(&all, i, j);
  }
  // Nonbonded energy and gradient by the dispatcher; pairs re-sorted on the way.
  double listed(std::vector<double>& g, std::int32_t* changed) {
    double e[30];
    // The dispatcher takes the number of coordinates, three per atom, not the number of atoms.
    std::int32_t n = static_cast<std::int32_t>(x.size()), flags = 1 | EG_RESORT;
    g.assign(x.size(), 0.0);
    EXPECT_EQ(energyAndGradient(&n, x.data(), e, g.data(), nullptr, nullptr, nullptr, &flags, changed, &cd),
              0);
    double s = 0;
    // Summing a range of components relies on the nonbonded terms standing together in the enum
    // from E_ELEC14 to E_VDWFAR.
    for (int k = E_ELEC14; k <= E_VDWFAR; ++k) s += e[k];
    return s;
  }
  double brute(std::vector<double>& g) {
    double ee, ev;
    g.assign(x.size(), 0.0);
    // One kernel call over the unclassed list, with the charges and parameter tables that cd also
    // gives the dispatcher, so a difference points to the classing or the far level.
    EGnb2(&all, x.data(), 1.0,
          {cd.partialCharges.data(), cd.atomTypes.data(), cd.vdwParamA.data(), cd.vdwParamB.data(),
           cd.vdwParamC.data()},
          {1, 0, 0}, {}, {&ee, &ev, g.data(), nullptr, nullptr}, &cd);
    return ee + ev;
  }
};

TEST(PairMethods, ClassListsWithHysteresisEqualAllPairs) {
  WaterBox box(10);
  ASSERT_EQ(sortNonBonded(&box.cd, box.x.data()), 0);
  EXPECT_EQ(box.cd.nNonbondedPairs, box.all.count);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> step(-0.35, 0.35);
  int changedCalls = 0;
  for (int s = 0; s < 6; ++s) {
    // Step 0 measures the freshly sorted box. Later moves add up and also distort the waters,
    // which does no harm because only nonbonded terms are compared.
    if (s > 0)
      for (double& v : box.x) v += step(rng);
    std::vector<double> gl, gb;
    std::int32_t changed = 0;
    const double el = box.listed(gl, &changed);
    const double eb = box.brute(gb);
    changedCalls += changed != 0;
    EXPECT_NEAR(el, eb, 1e-10 * std::fabs(eb)) << "step " << s;
    double gmax = 0, dmax = 0;
    for (std::size_t k = 0; k < gb.size(); ++k) {
      gmax = std::max(gmax, std::fabs(gb[k]));
      dmax = std::max(dmax, std::fabs(gl[k] - gb[k]));
    }
    // The error is measured against the largest component, since a component near zero would fail
    // a relative test through rounding alone.
    EXPECT_LE(dmax, 1e-10 * gmax) << "step " << s;
    const std::int64_t classed = box.cd.nbLists[1].count + box.cd.nbLists[2].count + box.cd.nbLists[3].count;
    EXPECT_LE(classed, box.all.count);
  }
  EXPECT_GT(changedCalls, 0) << "no pair ever changed class: the test moved too little";
}

}  // namespace

namespace {

// The minimiser lays out its own sparse pattern (and counts its entries, not its pairs, in
// nHessPairs); the dispatcher must still fill it, with the Hessian its own map would get.
TEST(PairMethods, TheMinimisersPatternReceivesTheSameHessian) {
  auto hessianThrough = [](bool minimiserPattern, std::int32_t* evals) {
    // Each call builds its own box of 8 waters. The fixed seed makes both boxes identical, so the
    // diagonals can be compared atom by atom.
    WaterBox box(2);
    box.cd.hessLevel = 7;
    box.cd.hessLevelB = 7;
    std::vector<double> g;
    std::int32_t changed = 0;
    box.listed(g, &changed);  // sorts the pairs into their classes
    EXPECT_EQ(minimiserPattern ? setUpHessianStorage(&box.cd) : energy::formHessMap(&box.cd), 0);
    double e[30];
    std::int32_t n = static_cast<std::int32_t>(box.x.size()), flags = 2;
    g.assign(box.x.size(), 0.0);
    const std::int32_t before = box.cd.nHessEvals;
    EXPECT_EQ(energyAndGradient(&n, box.x.data(), e, g.data(), nullptr, nullptr, nullptr, &flags, &changed,
                                &box.cd),
              0);
    *evals = box.cd.nHessEvals - before;
    std::vector<double> diag;
    for (std::int32_t a = 0; a < box.cd.nAtoms; ++a) {
      // The first stored value of each atom's block serves as the sample of the Hessian.
      const double* o = box.cd.hessValues.data() + box.cd.hessValueStart[static_cast<std::size_t>(a)];
      diag.push_back(o[0]);
    }
    return diag;
  };
  std::int32_t ownEvals = 0, minEvals = 0;
  const std::vector<double> own = hessianThrough(false, &ownEvals), min = hessianThrough(true, &minEvals);
  EXPECT_EQ(ownEvals, 1);
  EXPECT_EQ(minEvals, 1);
  ASSERT_EQ(own.size(), min.size());
  for (std::size_t a = 0; a < own.size(); ++a) {
    // Without this check two patterns left at zero would agree and the test would pass.
    EXPECT_NE(own[a], 0.0) << a;
    EXPECT_NEAR(min[a], own[a], 1e-9 * std::max(1.0, std::fabs(own[a]))) << a;
  }
}

}  // namespace
