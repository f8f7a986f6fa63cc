// The cell-grid nonbonded methods against the pair-list method and against an all-pairs sum.
// A box of waters with a few chain molecules and an ether (so that groups, 1-4 pairs, the pairs
// between neighbouring groups and a group with only bonded partners all occur), 6-12 forms:
// without a Coulomb cut-off every grid method must give the pair-list energy and gradient; with
// cut-offs the grid must give an all-pairs sum with the same group switch.
#include "grid_fixture.h"
#include "mmff_fixture.h"
#include "qv/nonbonded/grid_drivers.h"
#include "qv/nonbonded/grid_kernels.h"
#include "qv/nonbonded/nb_kernels.h"
#include "qv/nonbonded/nb_pairs.h"
#include "qv/nonbonded/nb_setup.h"
#include "qv/nonbonded/pair_list_ops.h"
#include "qv/common/messages.h"
#include "qv/minimiser/minimiser.h"
#include "qv/minimiser/sparse_hessian.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <set>
#include <string>

using namespace qv;
using qv::energy::EG_RESORT;
using qv::minimiser::denseStoredHessian;
using qv::minimiser::groupBlockElement;
using qv::minimiser::hessianTimesVector;
using qv::minimiser::hessSlot;
using qv::mm::E_ELECFAR;
using qv::mm::E_ELECNEAR;
using qv::mm::ForceField;
using qv::mm::kNoCutoff;
using qv::mm::MmCalcData;
using qv::mm::MmCutoffs;
using qv::mm::MmGridState;
using qv::mm::PairList;
using qv::nonbonded::calcEGnbGridCut;
using qv::nonbonded::calcEGnbPairs;
using qv::nonbonded::EGnb6_12s_e_GridPairList;
using qv::nonbonded::isPair;
using qv::nonbonded::NB_EXTRAPOLATE;
using qv::nonbonded::NB_FAR_FROM_SNAPSHOT;
using qv::nonbonded::NB_FAR_SNAPSHOT;
using qv::nonbonded::sortNonBonded;
using qv::nonbonded::vdw6_12;

namespace {

using namespace qvtest;

MmCutoffs noCoulombCutoff(double alpha = 0.5) {
  return {1.2, 8.5, 12.0, 0.1, 7.0, 9.0, kNoCutoff, 2 * kNoCutoff, 4.0, alpha};
}

struct Diff {
  double energy, grad;
};

Diff compare(double ea, const std::vector<double>& ga, double eb, const std::vector<double>& gb) {
  double gmax = 0, dmax = 0;
  for (std::size_t k = 0; k < gb.size(); ++k) {
    gmax = std::max(gmax, std::fabs(gb[k]));
    dmax = std::max(dmax, std::fabs(ga[k] - gb[k]));
  }
  return {std::fabs(ea - eb) / std::fabs(eb), dmax / gmax};
}

TEST(GridMethods, WithoutCoulombCutOffEqualThePairListMethod) {
  const Builder b = solvatedBox(10, 2024);
  // Three geometries, each atom shaken from the last; the pair-list method gives the reference.
  System lists(b, 0, noCoulombCutoff());
  ASSERT_EQ(sortNonBonded(&lists.cd, lists.x.data()), 0);
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> step(-0.1, 0.1);
  std::vector<std::vector<double>> geometries, refGrad;
  std::vector<double> refEnergy;
  for (int s = 0; s < 3; ++s) {
    if (s > 0)
      for (double& v : lists.x) v += step(rng);
    geometries.push_back(lists.x);
    refGrad.emplace_back();
    refEnergy.push_back(lists.evaluate(refGrad.back(), 1 | EG_RESORT));
  }
  // FARMPM 1 and 2 sum every far cell directly; 3 and 4 take far cells by multipoles of order 7,
  // whose error shrinks as the separation factor GRID_ALPHA grows.
  struct Case {
    std::uint32_t farmpm;
    double alpha, tolerance;
  };
  for (const Case c : {Case{1, 0.5, 1e-10}, Case{2, 0.5, 1e-10}, Case{3, 0.5, 5e-5}, Case{4, 2.0, 1e-5},
                       Case{3, 8.0, 1e-8}}) {
    System grid(b, c.farmpm, noCoulombCutoff(c.alpha));
    ASSERT_EQ(sortNonBonded(&grid.cd, grid.x.data()), 0);
    EXPECT_GT(grid.cd.pairs15x.count, 0);
    EXPECT_EQ(grid.cd.nNonbondedPairs, grid.pairCount);
    EXPECT_EQ(lists.cd.nNonbondedPairs, grid.pairCount);
    // The regrouping of the direct methods is followed over every step; multipoles, which cost more
    // per evaluation, are checked at the first and the last geometry.
    for (int s = 0; s < 3; ++s) {
      if (c.farmpm >= 3 && s == 1) continue;
      grid.x = geometries[s];
      std::vector<double> gg;
      const double eg = grid.evaluate(gg, 1 | EG_RESORT);
      ASSERT_EQ(grid.status, 0);
      const Diff d = compare(eg, gg, refEnergy[s], refGrad[s]);
      EXPECT_LE(d.energy, c.tolerance) << "FARMPM=" << c.farmpm << " alpha " << c.alpha << " step " << s;
      EXPECT_LE(d.grad, c.tolerance) << "FARMPM=" << c.farmpm << " alpha " << c.alpha << " step " << s;
      // Far cells were met, and taken by the method asked for.
      EXPECT_GT(grid.cd.gridState.levelPairCount[4], 0) << "FARMPM=" << c.farmpm;
      EXPECT_NE(grid.cd.energy[E_ELECFAR], 0.0) << "FARMPM=" << c.farmpm;
    }
  }
}

// MMFF94's pairs are buffered 14-7 and Coulomb over r + 0.05 on the grid as on the pair lists:
// the same box typed as MMFF94 gives the pair-list energy and gradient by every direct grid method.
TEST(GridMethods, BufferedFormsOfMmffEqualThePairListMethod) {
  const Builder b = solvatedBox(8, 77);
  System lists(b, 0, noCoulombCutoff());
  lists.mol.opts.forceField = ForceField::mmff94;
  ASSERT_EQ(sortNonBonded(&lists.cd, lists.x.data()), 0);
  std::vector<double> refGrad;
  const double refEnergy = lists.evaluate(refGrad, 1 | EG_RESORT);
  // The 6-12 forms give another energy: the comparison tells the forms apart.
  System sixTwelve(b, 0, noCoulombCutoff());
  ASSERT_EQ(sortNonBonded(&sixTwelve.cd, sixTwelve.x.data()), 0);
  std::vector<double> g612;
  EXPECT_GT(std::fabs(sixTwelve.evaluate(g612, 1 | EG_RESORT) - refEnergy), 1e-3 * std::fabs(refEnergy));
  struct Case {
    std::uint32_t farmpm;
    double alpha, tolerance;
  };
  // The multipoles expand the plain 1 / r: far pairs lose the buffer (0.05 / r of their energy).
  for (const Case c : {Case{1, 0.5, 1e-10}, Case{2, 0.5, 1e-10}, Case{3, 8.0, 2e-5}}) {
    System grid(b, c.farmpm, noCoulombCutoff(c.alpha));
    grid.mol.opts.forceField = ForceField::mmff94;
    ASSERT_EQ(sortNonBonded(&grid.cd, grid.x.data()), 0);
    EXPECT_GT(grid.cd.pairs15x.count, 0);
    std::vector<double> gg;
    const double eg = grid.evaluate(gg, 1 | EG_RESORT);
    ASSERT_EQ(grid.status, 0);
    const Diff d = compare(eg, gg, refEnergy, refGrad);
    EXPECT_LE(d.energy, c.tolerance) << "FARMPM=" << c.farmpm;
    EXPECT_LE(d.grad, c.tolerance) << "FARMPM=" << c.farmpm;
  }
}

// All pairs with the grid's group switch: single-atom groups, so the centroid distance is the
// pair distance and the cell classes cut nothing the switch keeps.
double bruteSwitched(const System& s, std::vector<double>& g, bool periodic, double L) {
  const MmCutoffs& c = s.cd.cutoffs;
  const int n = s.cd.nAtoms;
  g.assign(3 * n, 0.0);
  double e = 0;
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      double d[3];
      for (int k = 0; k < 3; ++k) {
        d[k] = s.x[3 * i + k] - s.x[3 * j + k];
        if (periodic) d[k] -= L * std::round(d[k] / L);
      }
      const double R = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      if (R > c.cutElecOff) continue;
      double S = 1, S1 = 0;
      if (R > c.cutElecOn) {
        const double nu = 1 / (c.cutElecOff - c.cutElecOn);
        const double l = 2 * nu * (R - 0.5 * (c.cutElecOn + c.cutElecOff));
        S = 0.5 + (10 * l * l * l - 3 * std::pow(l, 5) - 15 * l) / 16;
        S1 = nu * (-15 + 30 * l * l - 15 * std::pow(l, 4)) / 8;
      }
      const double r = R + 1e-16;
      const double Y = kCoulomb * s.cd.partialCharges[i] * s.cd.partialCharges[j];
      const double Z = Y / r - Y / c.cutElecOff;
      const int ti = s.cd.atomTypes[i], tj = s.cd.atomTypes[j];
      const int tp = std::max(ti, tj) + kTypes * std::min(ti, tj);
      double v[3] = {0, 0, 0};
      if (r <= c.cutVdwOn) {
        vdw6_12(r, s.cd.vdwParamA[tp], s.cd.vdwParamB[tp], v);
      } else if (r < c.cutVdwOff) {
        const double* t = &s.cd.vdwParamC[3 * tp];
        const double o = c.cutVdwOff - r;
        v[0] = -t[0] * o * o * o * (1 + t[1] * o * (1 + t[2] * o));
        v[1] = t[0] * o * o * (3 + 4 * t[1] * o + 5 * t[1] * t[2] * o * o);
      }
      e += S * Z + v[0];
      const double dEdr = S * (-Y / (r * r)) + S1 * Z + v[1];
      for (int k = 0; k < 3; ++k) {
        g[3 * i + k] += dEdr * d[k] / r;
        g[3 * j + k] -= dEdr * d[k] / r;
      }
    }
  return e;
}

TEST(GridMethods, WithCutOffsEqualAllPairsWithTheGroupSwitch) {
  // Touch 1.2 R*, van der Waals 5..7 A, Coulomb switched from 7.5 to 11 A, 3.75 A cells.
  const MmCutoffs cut = {1.2, 8.5, 12.0, 0.1, 5.0, 7.0, 7.5, 11.0, 3.75, 0.5};
  struct Case {
    bool periodic;
    const char* name;
  };
  for (const Case c : {Case{false, "open"}, Case{true, "periodic"}}) {
    const double L = 30.0;
    const Builder b = ionFluid(700, L, 5);
    System grid(b, 1, cut);
    if (c.periodic) {
      grid.cd.modelFlags |= 1u << 16;
      for (int k = 0; k < 3; ++k) grid.mol.boxSize[k] = L;
    }
    ASSERT_EQ(sortNonBonded(&grid.cd, grid.x.data()), 0) << c.name;
    EXPECT_GT(grid.cd.gridState.touchingGroupPairs.count, 0) << c.name;
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> step(-0.3, 0.3);
    for (int s = 0; s < 3; ++s) {
      if (s > 0)
        for (double& v : grid.x) v += step(rng);
      std::vector<double> gg, gb;
      const double eg = grid.evaluate(gg, 1 | EG_RESORT);
      ASSERT_EQ(grid.status, 0) << c.name;
      const double eb = bruteSwitched(grid, gb, c.periodic, L);
      const Diff d = compare(eg, gg, eb, gb);
      EXPECT_LE(d.energy, 1e-10) << c.name << " step " << s;
      EXPECT_LE(d.grad, 1e-10) << c.name << " step " << s;
      EXPECT_NE(grid.cd.energy[E_ELECFAR], 0.0) << c.name;
    }
  }
}

// Van der Waals terms are cut by the atom distance, groups are filed into cells by their
// centroids: every pair inside the cut-off counts, whatever the cells of its groups. Charges off,
// so the energy is the van der Waals sum alone, against all pairs: 1-4 pairs scaled, pairs of
// touching groups in the full form, all others tapered by their distance.
TEST(GridMethods, CutOffVanDerWaalsKeepsEveryPairInsideTheCutOff) {
  // 3 A cells: the near cells end at 6 A, where groups of a heavy atom and its hydrogens put atom
  // pairs inside the cut-off into cells further apart. The second set switches Coulomb off
  // before the van der Waals cut-off: groups beyond it keep their van der Waals pairs.
  const MmCutoffs cuts[] = {{1.2, 8.5, 12.0, 0.1, 4.5, 6.0, 6.5, 9.0, 3.0, 0.5},
                            {1.2, 8.5, 12.0, 0.1, 4.5, 6.0, 4.0, 5.0, 3.0, 0.5}};
  for (const MmCutoffs& cut : cuts) {
    SCOPED_TRACE(cut.cutElecOff);
    const Builder b = solvatedBox(6, 31);
    System grid(b, 1, cut);
    std::fill(grid.cd.partialCharges.begin(), grid.cd.partialCharges.end(), 0.0);
    const int n = grid.cd.nAtoms;
    const PairList excluded = grid.cd.shortRangePairs, pairs14 = grid.cd.nbLists[0];
    ASSERT_EQ(sortNonBonded(&grid.cd, grid.x.data()), 0);
    std::vector<double> g;
    const double eg = grid.evaluate(g, 1 | EG_RESORT);
    ASSERT_EQ(grid.status, 0);
    const MmCalcData& cd = grid.cd;
    const MmGridState& s = cd.gridState;
    double e = 0;
    int tapered = 0;
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j) {
        const bool is14 = isPair(&pairs14, i, j);
        if (isPair(&excluded, i, j) && !is14) continue;
        const double r = std::hypot(grid.x[3 * i] - grid.x[3 * j], grid.x[3 * i + 1] - grid.x[3 * j + 1],
                                    grid.x[3 * i + 2] - grid.x[3 * j + 2]);
        const int ti = cd.atomTypes[i], tj = cd.atomTypes[j];
        const int tp = std::max(ti, tj) + kTypes * std::min(ti, tj);
        const int gi = s.atomGroup[i], gj = s.atomGroup[j];
        const bool touching = gi != gj && isPair(&s.touchingGroupPairs, std::min(gi, gj), std::max(gi, gj));
        double v[3] = {0, 0, 0};
        if (is14 || touching || r <= cut.cutVdwOn) {
          vdw6_12(r, cd.vdwParamA[tp], cd.vdwParamB[tp], v);
          if (is14) v[0] *= cd.vdw14FactorUsed;
        } else if (r < cut.cutVdwOff) {
          const double* t = &cd.vdwParamC[3 * tp];
          const double o = cut.cutVdwOff - r;
          v[0] = -t[0] * o * o * o * (1 + t[1] * o * (1 + t[2] * o));
          ++tapered;
        }
        e += v[0];
      }
    EXPECT_GT(tapered, 0);
    EXPECT_NEAR(eg, e, 1e-10 * std::fabs(e));
  }
}

TEST(GridMethods, CutOffGradientAgreesWithTheEnergyOfChargeGroups) {
  // Waters and solutes switched as groups: the switch derivative is spread over each group.
  const MmCutoffs cut = {1.2, 8.5, 12.0, 0.1, 5.0, 7.0, 6.0, 9.0, 4.0, 0.5};
  const Builder b = solvatedBox(5, 9);
  System grid(b, 1, cut);
  ASSERT_EQ(sortNonBonded(&grid.cd, grid.x.data()), 0);
  std::vector<double> g, scratch;
  grid.evaluate(g);
  const double h = 1e-5;
  std::mt19937 rng(1);
  std::uniform_int_distribution<int> pick(0, static_cast<int>(grid.x.size()) - 1);
  for (int t = 0; t < 40; ++t) {
    const int k = pick(rng);
    const double keep = grid.x[k];
    grid.x[k] = keep + h;
    const double ep = grid.evaluate(scratch, 0);
    grid.x[k] = keep - h;
    const double em = grid.evaluate(scratch, 0);
    grid.x[k] = keep;
    const double fd = (ep - em) / (2 * h);
    EXPECT_NEAR(g[k], fd, 1e-6 + 1e-5 * std::fabs(fd)) << "coordinate " << k;
  }
}

TEST(GridMethods, RefusalsAndMessages) {
  const MmCutoffs cut = {1.2, 8.5, 12.0, 0.1, 5.0, 7.0, 7.5, 11.0, 3.75, 0.5};
  {
    // Multipoles need the whole Coulomb sum: with cut-offs they are refused and nothing changes.
    const Builder b = ionFluid(60, 20.0, 2);
    System grid(b, 3, cut);
    ASSERT_EQ(sortNonBonded(&grid.cd, grid.x.data()), 0);
    grid.cd.energy[E_ELECNEAR] = 7.0;
    EXPECT_EQ(calcEGnbGridCut(grid.cd.nAtoms, 0, 1, 0, grid.x.data(), nullptr, 1, 5, &grid.cd), 1);
    EXPECT_EQ(grid.cd.energy[E_ELECNEAR], 7.0);
  }
  {
    // A periodic cell of two cells per axis would meet cell pairs twice.
    const Builder b = ionFluid(2, 5.0, 2);
    System grid(b, 1, cut);
    grid.cd.modelFlags |= 1u << 16;
    for (int k = 0; k < 3; ++k) grid.mol.boxSize[k] = 5.0;
    EXPECT_EQ(sortNonBonded(&grid.cd, grid.x.data()), 12);
  }
  {
    // A cut-off that reaches half the periodic cell is refused rather than counted twice.
    const MmCutoffs longCut = {1.2, 8.5, 12.0, 0.1, 5.0, 7.0, 11.0, 14.5, 3.75, 0.5};
    const Builder b = ionFluid(200, 30.0, 4);
    System grid(b, 1, longCut);
    grid.cd.modelFlags |= 1u << 16;
    for (int k = 0; k < 3; ++k) grid.mol.boxSize[k] = 30.0;
    ASSERT_EQ(sortNonBonded(&grid.cd, grid.x.data()), 0);
    EXPECT_EQ(calcEGnbGridCut(grid.cd.nAtoms, 0, 1, 0, grid.x.data(), nullptr, 1, 5, &grid.cd), 12);
  }
}

TEST(GridMethods, TouchingListAndPerAtomEnergies) {
  const MmCutoffs cut = {1.2, 8.5, 12.0, 0.1, 5.0, 7.0, 6.0, 9.0, 4.0, 0.5};
  const Builder b = solvatedBox(5, 9);
  System grid(b, 1, cut);
  ASSERT_EQ(sortNonBonded(&grid.cd, grid.x.data()), 0);
  MmGridState& s = grid.cd.gridState;
  // Every listed pair once, never a group with itself nor an ignored group pair; the close mark
  // agrees with the closest atom pair.
  std::set<std::pair<int, int>> seen;
  int close = 0;
  for (int row = 0; row < s.touchRowCount; ++row)
    for (int p = s.touchRowStart[row]; p < s.touchRowStart[row + 1]; ++p) {
      const int g = s.touchRowGroup[row], h = s.touchPartner[p];
      EXPECT_NE(g, h);
      EXPECT_TRUE(seen.insert({std::min(g, h), std::max(g, h)}).second);
      EXPECT_FALSE(isPair(&grid.cd.groupPairs, g, h));
      double rmin = 1e30, lim = 0;
      for (int a = s.groupFirst[g]; a <= s.groupLast[g]; ++a)
        for (int c = s.groupFirst[h]; c <= s.groupLast[h]; ++c) {
          const double r = std::hypot(grid.x[3 * a] - grid.x[3 * c], grid.x[3 * a + 1] - grid.x[3 * c + 1],
                                      grid.x[3 * a + 2] - grid.x[3 * c + 2]);
          const int ta = grid.cd.atomTypes[a], tc = grid.cd.atomTypes[c];
          const double R = grid.cd.vdwParamA[std::max(ta, tc) + kTypes * std::min(ta, tc)];
          if (r - 1.2 * R < rmin - lim) rmin = r, lim = 1.2 * R;
        }
      EXPECT_EQ(s.touchClose[p] != 0, rmin < lim);
      close += s.touchClose[p] != 0;
    }
  EXPECT_EQ(close, s.touchingGroupPairs.count);
  // Modes 1 and 2 split the list; per-atom energies sum to the totals.
  const int N = grid.cd.nAtoms;
  std::vector<double> g(3 * N, 0.0), ae(2 * N, 0.0), diag(6 * N, 0.0);
  std::int32_t c0 = 0, c1 = 0, c2 = 0;
  double e0[2], e1[2], e2[2];
  const std::int32_t* types = grid.cd.atomTypes.data();
  auto run = [&](int mode, std::int32_t* count, double* e, double* atomE) {
    const qv::nonbonded::PairTables tables{grid.cd.partialCharges.data(), types, grid.cd.vdwParamA.data(),
                                           grid.cd.vdwParamB.data(), grid.cd.vdwParamC.data()};
    EGnb6_12s_e_GridPairList(
        mode, count, grid.x.data(), tables, {1, 0, 0, 0}, 0,
        {&e[0], &e[1], g.data(), nullptr, diag.data(), nullptr, s.groupBlockStart.data(), atomE}, &grid.cd);
  };
  run(0, &c0, e0, ae.data());
  run(1, &c1, e1, nullptr);
  run(2, &c2, e2, nullptr);
  EXPECT_EQ(c0, c1 + c2);
  EXPECT_NEAR(e0[0], e1[0] + e2[0], 1e-9 * std::fabs(e0[0]));
  EXPECT_NEAR(e0[1], e1[1] + e2[1], 1e-9 * std::fabs(e0[1]));
  double se = 0, sv = 0;
  for (int a = 0; a < N; ++a) se += ae[a], sv += ae[N + a];
  EXPECT_NEAR(se, e0[0], 1e-9 * std::fabs(e0[0]));
  EXPECT_NEAR(sv, e0[1], 1e-9 * std::fabs(e0[1]));
}

}  // namespace

namespace {

using namespace qvtest;

// Snapshots of every level, then evaluations of the lower levels only with the rest extrapolated.
TEST(GridMethods, SnapshotsAndExtrapolation) {
  const MmCutoffs cut = {1.2, 8.5, 12.0, 0.1, 5.0, 7.0, 6.0, 9.0, 4.0, 0.5};
  const Builder b = solvatedBox(5, 9);
  System grid(b, 1, cut);
  ASSERT_EQ(sortNonBonded(&grid.cd, grid.x.data()), 0);
  MmCalcData& cd = grid.cd;
  cd.hessLevel = 2;
  const std::int32_t N = cd.nAtoms;
  const std::size_t n3 = 3 * static_cast<std::size_t>(N);
  const std::int32_t snapAll = 0xf << 20;
  cd.gradByKind.assign(9 * n3, 0.0);
  auto run = [&](std::int32_t request, std::int32_t levels, std::vector<double>* g) {
    for (int s = 1; s <= 5; ++s) std::fill_n(cd.gradByKind.begin() + s * static_cast<std::ptrdiff_t>(n3), n3, 0.0);
    EXPECT_EQ(calcEGnbGridCut(N, 0, 1, 1, grid.x.data(), nullptr, request, levels, &cd), 0);
    g->assign(n3, 0.0);
    double e = 0;
    for (int k = 6; k <= 15; ++k) e += cd.energy[k];
    for (int k = 25; k <= 29; ++k) e += cd.energy[k];
    for (int s = 1; s <= 5; ++s)
      for (std::size_t i = 0; i < n3; ++i) (*g)[i] += cd.gradByKind[s * n3 + i];
    return e;
  };
  std::vector<double> g0, g;
  const double e0 = run(snapAll, 5, &g0);
  // The per-atom energies of each level sum to its energies.
  const MmGridState& s = cd.gridState;
  for (int k = 1; k <= 4; ++k) {
    double se = 0, sv = 0;
    for (int a = 0; a < N; ++a) se += s.atomEnergy[2 * N * k + a], sv += s.atomEnergy[2 * N * k + N + a];
    EXPECT_NEAR(se, cd.energy[6 + 2 * k], 1e-9 * (1 + std::fabs(se))) << "level " << k;
    EXPECT_NEAR(sv, cd.energy[7 + 2 * k], 1e-9 * (1 + std::fabs(sv))) << "level " << k;
  }
  // Nothing moved: every extrapolated level returns its snapshot exactly.
  for (std::int32_t levels : {1, 2, 3, 4}) {
    const double e = run(NB_EXTRAPOLATE, levels, &g);
    EXPECT_NEAR(e, e0, 1e-9 * std::fabs(e0)) << "levels " << levels;
    for (std::size_t i = 0; i < n3; ++i) ASSERT_NEAR(g[i], g0[i], 1e-9 * (1 + std::fabs(g0[i]))) << i;
    for (int k = std::max(levels, 1); k <= 4; ++k) {
      EXPECT_EQ(s.energyEstimate[k], 0.0);
      EXPECT_EQ(s.maxMove[k], 0.0);
      EXPECT_EQ(s.maxForceDev[k], 0.0);
    }
  }
  // A small move: levels 2 to 4 extrapolated stay far closer to the full evaluation than the
  // snapshot gradient does.
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> step(-0.01, 0.01);
  for (double& v : grid.x) v += step(rng);
  std::vector<double> gFull;
  run(0, 5, &gFull);
  run(NB_EXTRAPOLATE, 2, &g);
  double errExtrap = 0, errSnap = 0;
  for (std::size_t i = 0; i < n3; ++i) {
    errExtrap += (g[i] - gFull[i]) * (g[i] - gFull[i]);
    errSnap += (g0[i] - gFull[i]) * (g0[i] - gFull[i]);
  }
  EXPECT_LT(std::sqrt(errExtrap), 0.5 * std::sqrt(errSnap));
  EXPECT_GT(s.maxMove[3], 0.0);
  EXPECT_GT(s.levelPairCount[2], 0) << "no touching atom pair was coupled";
}

}  // namespace

namespace {

using namespace qvtest;

// Every pair fully weighted: each atom's diagonal block is the sum of its pair blocks, which is
// its own 3 x 3 block of the true Hessian.
TEST(GridMethods, CutOffDiagonalBlocksEqualDifferencesOfTheGradient) {
  const MmCutoffs cut = {1.2, 8.5, 12.0, 0.1, 5.0, 7.0, 30.0, 40.0, 4.0, 0.5};
  const Builder b = ionFluid(80, 16.0, 8);
  System grid(b, 1, cut);
  ASSERT_EQ(sortNonBonded(&grid.cd, grid.x.data()), 0);
  MmCalcData& cd = grid.cd;
  cd.hessLevel = 2;
  const std::int32_t N = cd.nAtoms;
  const std::size_t n3 = 3 * static_cast<std::size_t>(N);
  cd.gradByKind.assign(9 * n3, 0.0);
  auto gradient = [&](std::vector<double>* g, bool hess) {
    for (int s = 1; s <= 5; ++s) std::fill_n(cd.gradByKind.begin() + s * static_cast<std::ptrdiff_t>(n3), n3, 0.0);
    EXPECT_EQ(calcEGnbGridCut(N, 0, 1, hess, grid.x.data(), nullptr, 1, 5, &cd), 0);
    g->assign(n3, 0.0);
    for (int s = 1; s <= 5; ++s)
      for (std::size_t i = 0; i < n3; ++i) (*g)[i] += cd.gradByKind[s * n3 + i];
  };
  std::vector<double> g, gp, gm;
  gradient(&g, true);
  EXPECT_GT(cd.gridState.touchingGroupPairs.count, 0);
  const std::vector<double> diag = cd.hessMidDiag;
  static constexpr int kRow[6] = {0, 0, 0, 1, 1, 2}, kCol[6] = {0, 1, 2, 1, 2, 2};
  const double h = 1e-5;
  for (int a : {0, 17, 42, 79})
    for (int k = 0; k < 6; ++k) {
      const std::size_t at = 3 * static_cast<std::size_t>(a);
      const double keep = grid.x[at + kCol[k]];
      grid.x[at + kCol[k]] = keep + h;
      gradient(&gp, false);
      grid.x[at + kCol[k]] = keep - h;
      gradient(&gm, false);
      grid.x[at + kCol[k]] = keep;
      const double fd = (gp[at + kRow[k]] - gm[at + kRow[k]]) / (2 * h);
      EXPECT_NEAR(diag[6 * a + k], fd, 1e-4 * (1 + std::fabs(fd))) << "atom " << a << " element " << k;
    }
}

}  // namespace

namespace {

using namespace qvtest;

// The group switch moves with each group's centroid, so it couples every two atoms of a group
// although their own pair is excluded: those blocks of the Hessian, kept per group beside the
// sparse blocks, carry what the differences of the gradient show.
TEST(GridMethods, CutOffGroupSwitchCouplesTheAtomsOfEachGroup) {
  const MmCutoffs cut = {1.2, 8.5, 12.0, 0.1, 5.0, 7.0, 6.0, 9.0, 4.0, 0.5};
  const Builder b = solvatedBox(5, 9);
  System grid(b, 1, cut);
  MmCalcData& cd = grid.cd;
  cd.hessLevel = 4;
  ASSERT_EQ(sortNonBonded(&cd, grid.x.data()), 0);
  ASSERT_EQ(energy::formHessMap(&cd), 0);
  std::vector<double> g, gp, gm;
  grid.evaluate(g, 2);
  ASSERT_EQ(grid.status, 0);
  const MmGridState& s = cd.gridState;
  ASSERT_EQ(cd.hessGroupBlocks.size(), 9 * static_cast<std::size_t>(s.groupPairTotal));
  const std::vector<double> H = denseHessian(cd);
  const std::vector<double> blocks = cd.hessGroupBlocks;
  const int n3 = 3 * cd.nAtoms;
  const double h = 1e-5;
  int checked = 0;
  double largest = 0, errWith = 0, errWithout = 0;
  for (std::int32_t grp = 0; grp < s.nGroups && checked < 6; grp += 7) {
    if (s.groupBlockStart[grp] < 0) continue;
    const int f = s.groupFirst[grp], l = s.groupLast[grp];
    std::size_t block = static_cast<std::size_t>(s.groupBlockStart[grp]);
    for (int a1 = f; a1 <= l; ++a1)
      for (int a2 = a1 + 1; a2 <= l; ++a2, ++block)
        for (int c = 0; c < 3; ++c) {
          const double keep = grid.x[3 * a2 + c];
          grid.x[3 * a2 + c] = keep + h;
          grid.evaluate(gp, 1);
          grid.x[3 * a2 + c] = keep - h;
          grid.evaluate(gm, 1);
          grid.x[3 * a2 + c] = keep;
          for (int r = 0; r < 3; ++r) {
            const double fd = (gp[3 * a1 + r] - gm[3 * a1 + r]) / (2 * h);
            const double v = H[static_cast<std::size_t>(3 * a1 + r) * n3 + 3 * a2 + c] + blocks[9 * block + 3 * r + c];
            const double without = H[static_cast<std::size_t>(3 * a1 + r) * n3 + 3 * a2 + c];
            errWith += std::fabs(v - fd);
            errWithout += std::fabs(without - fd);
            largest = std::max(largest, std::fabs(fd));
          }
        }
    ++checked;
  }
  EXPECT_GT(checked, 0);
  EXPECT_GT(largest, 1e-3);  // the switch is felt
  // The switch's second derivatives are approximate (about 4 % of these elements stay, against
  // all of them without the blocks).
  EXPECT_LT(errWith, 0.1 * errWithout);
}

// The dense Hessian that frequencies take is the one the minimiser works with: its product with a
// vector is the minimiser's, and within each charge group it carries the group switch's blocks,
// which the differences of the gradient show and the pair blocks alone miss.
TEST(GridMethods, DenseHessianCarriesTheGroupBlocks) {
  const MmCutoffs cut = {1.2, 8.5, 12.0, 0.1, 5.0, 7.0, 6.0, 9.0, 4.0, 0.5};
  const Builder b = solvatedBox(5, 9);
  System grid(b, 1, cut);
  MmCalcData& cd = grid.cd;
  cd.hessLevel = 4;
  ASSERT_EQ(sortNonBonded(&cd, grid.x.data()), 0);
  ASSERT_EQ(energy::formHessMap(&cd), 0);
  std::vector<double> g, gp, gm;
  grid.evaluate(g, 2);
  ASSERT_EQ(grid.status, 0);
  ASSERT_FALSE(cd.hessGroupBlocks.empty());
  const int n3 = 3 * cd.nAtoms;
  std::vector<double> dense(static_cast<std::size_t>(n3) * n3);
  denseStoredHessian(cd, dense.data());
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> v(static_cast<std::size_t>(n3)), hv(v.size()), product(v.size(), 0.0);
  for (double& e : v) e = u(rng);
  hessianTimesVector(n3, v.data(), hv.data(), grid.x.data(), nullptr, &cd);
  double scale = 0;
  for (int r = 0; r < n3; ++r) {
    for (int c = 0; c < n3; ++c) product[r] += dense[static_cast<std::size_t>(r) * n3 + c] * v[c];
    scale = std::max(scale, std::fabs(hv[r]));
  }
  for (int r = 0; r < n3; ++r) ASSERT_NEAR(product[r], hv[r], 1e-10 * scale) << "row " << r;
  const std::vector<double> pairsOnly = denseHessian(cd);
  const MmGridState& s = cd.gridState;
  const double h = 1e-5;
  double errDense = 0, errPairsOnly = 0;
  for (std::int32_t grp = 0; grp < s.nGroups; grp += 11) {
    if (s.groupBlockStart[grp] < 0) continue;
    const int f = s.groupFirst[grp], l = s.groupLast[grp];
    for (int c = 0; c < 3; ++c) {
      const double keep = grid.x[3 * l + c];
      grid.x[3 * l + c] = keep + h;
      grid.evaluate(gp, 1);
      grid.x[3 * l + c] = keep - h;
      grid.evaluate(gm, 1);
      grid.x[3 * l + c] = keep;
      for (int a = f; a < l; ++a)
        for (int r = 0; r < 3; ++r) {
          const double fd = (gp[3 * a + r] - gm[3 * a + r]) / (2 * h);
          const std::size_t at = static_cast<std::size_t>(3 * a + r) * n3 + 3 * l + c;
          errDense += std::fabs(dense[at] - fd);
          errPairsOnly += std::fabs(pairsOnly[at] - fd);
        }
    }
  }
  EXPECT_GT(errPairsOnly, 0.0);
  EXPECT_LT(errDense, 0.1 * errPairsOnly);
}

// The pair-list method's far level kept at a snapshot and reused: unchanged coordinates give the
// snapshot back; a move adds the first-order change (no far blocks were formed here).
TEST(PairMethods, FarLevelSnapshotIsReused) {
  const Builder b = solvatedBox(5, 4);
  System lists(b, 0, noCoulombCutoff());
  lists.cd.cutoffs.cutFar = lists.cd.cutoffs.cutNear = 6.0;  // a far level with pairs in it
  ASSERT_EQ(sortNonBonded(&lists.cd, lists.x.data()), 0);
  MmCalcData& cd = lists.cd;
  const std::int32_t n = cd.nAtoms;
  const std::size_t n3 = 3 * static_cast<std::size_t>(n);
  ASSERT_EQ(calcEGnbPairs(n, 0, 1, 0, lists.x.data(), nullptr, NB_FAR_SNAPSHOT, 4, &cd), 0);
  const double eFar = cd.energy[E_ELECFAR];
  ASSERT_NE(eFar, 0.0);
  const std::vector<double> gFar(cd.gradByKind.begin() + 5 * n3, cd.gradByKind.begin() + 6 * n3);
  ASSERT_EQ(calcEGnbPairs(n, 0, 1, 0, lists.x.data(), nullptr, NB_FAR_FROM_SNAPSHOT, 4, &cd), 0);
  EXPECT_EQ(cd.energy[E_ELECFAR], eFar);
  for (std::size_t i = 0; i < n3; ++i) ASSERT_EQ(cd.gradByKind[5 * n3 + i], gFar[i]);
  lists.x[4] += 0.01;
  ASSERT_EQ(calcEGnbPairs(n, 0, 1, 0, lists.x.data(), nullptr, NB_FAR_FROM_SNAPSHOT, 4, &cd), 0);
  EXPECT_NEAR(cd.energy[E_ELECFAR], eFar + 0.01 * gFar[4], 1e-12 * std::fabs(eFar));
}

}  // namespace

namespace {

using namespace qvtest;

// A dummy site's type pair can carry a 0/0 well depth: such a pair has no van der Waals term, in
// every grid method, instead of turning the whole energy into NaN.
TEST(GridMethods, TypePairWithoutAWellHasNoVanDerWaalsTerm) {
  const MmCutoffs cut = {1.2, 8.5, 12.0, 0.1, 5.0, 7.0, 7.5, 11.0, 3.75, 0.5};
  const int ionPair = 3 + kTypes * 3;
  for (const MmCutoffs& c : {cut, noCoulombCutoff()}) {
    const Builder b = ionFluid(120, 20.0, 6);
    System undefined(b, 1, c), none(b, 1, c);
    undefined.cd.vdwParamB[ionPair] = std::nan("");
    none.cd.vdwParamB[ionPair] = 0.0;
    ASSERT_EQ(sortNonBonded(&undefined.cd, undefined.x.data()), 0);
    ASSERT_EQ(sortNonBonded(&none.cd, none.x.data()), 0);
    std::vector<double> gu, gn;
    const double eu = undefined.evaluate(gu), en = none.evaluate(gn);
    EXPECT_TRUE(std::isfinite(eu));
    EXPECT_DOUBLE_EQ(eu, en);
    EXPECT_EQ(gu, gn);
  }
}

}  // namespace

namespace {

using namespace qvtest;

// Through the dispatcher with the sparse map at hessLevel 4: the close touching pairs carry their
// blocks in the map, and each atom's diagonal (map plus the grid levels' diagonal blocks) is its
// own block of the Hessian.
TEST(GridMethods, CutOffSparseBlocksOfCloseTouchingPairs) {
  const MmCutoffs cut = {1.2, 8.5, 12.0, 0.1, 5.0, 7.0, 30.0, 40.0, 4.0, 0.5};
  const Builder b = ionFluid(80, 16.0, 8);
  System grid(b, 1, cut);
  MmCalcData& cd = grid.cd;
  cd.hessLevel = 4;
  ASSERT_EQ(sortNonBonded(&grid.cd, grid.x.data()), 0);
  ASSERT_GT(cd.nbLists[1].count, 0);
  ASSERT_EQ(energy::formHessMap(&cd), 0);
  std::vector<double> g, gp, gm;
  grid.evaluate(g, 2);
  ASSERT_EQ(grid.status, 0);
  const std::vector<double> H = denseHessian(cd);
  const std::vector<double> diag = cd.hessMidDiag;
  const int n3 = 3 * cd.nAtoms;
  static constexpr int kRow[6] = {0, 0, 0, 1, 1, 2}, kCol[6] = {0, 1, 2, 1, 2, 2};
  const double h = 1e-5;
  const PairList& close = cd.nbLists[1];
  for (std::int64_t p = 0; p < std::min<std::int64_t>(close.count, 6); ++p) {
    const int i = static_cast<int>(close.keys[p] / close.stride), j = static_cast<int>(close.keys[p] % close.stride);
    for (int c = 0; c < 3; ++c) {
      const double keep = grid.x[3 * j + c];
      grid.x[3 * j + c] = keep + h;
      grid.evaluate(gp, 1);
      grid.x[3 * j + c] = keep - h;
      grid.evaluate(gm, 1);
      grid.x[3 * j + c] = keep;
      for (int r = 0; r < 3; ++r) {
        const double fd = (gp[3 * i + r] - gm[3 * i + r]) / (2 * h);
        EXPECT_NEAR(H[static_cast<std::size_t>(3 * i + r) * n3 + 3 * j + c], fd, 1e-4 * (1 + std::fabs(fd)))
            << "pair " << i << "," << j;
      }
      for (int k = 0; k < 6; ++k) {
        if (kCol[k] != c) continue;
        const double fd = (gp[3 * j + kRow[k]] - gm[3 * j + kRow[k]]) / (2 * h);
        const double v = H[static_cast<std::size_t>(3 * j + kRow[k]) * n3 + 3 * j + c] + diag[6 * j + k];
        EXPECT_NEAR(v, fd, 1e-4 * (1 + std::fabs(fd))) << "atom " << j << " element " << k;
      }
    }
  }
}

}  // namespace

namespace {

using namespace qvtest;

// A periodic cell without a Coulomb cut-off: every pair at its minimum image, by the pair lists
// and by the oct-tree grid with direct far cells (single-atom groups, so both take the same image).
TEST(GridMethods, PeriodicOctTreeEqualsThePairListMethod) {
  const double L = 30.0;
  const Builder b = ionFluid(500, L, 12);
  System lists(b, 0, noCoulombCutoff()), grid(b, 1, noCoulombCutoff());
  for (System* s : {&lists, &grid}) {
    s->cd.modelFlags |= 1u << 16;
    for (double& side : s->mol.boxSize) side = L;
    ASSERT_EQ(sortNonBonded(&s->cd, s->x.data()), 0);
  }
  std::vector<double> gl, gg;
  const double el = lists.evaluate(gl), eg = grid.evaluate(gg);
  ASSERT_EQ(grid.status, 0);
  const Diff d = compare(eg, gg, el, gl);
  EXPECT_LE(d.energy, 1e-10);
  EXPECT_LE(d.grad, 1e-10);
  // The images matter: the open cluster has another energy.
  System open(b, 1, noCoulombCutoff());
  ASSERT_EQ(sortNonBonded(&open.cd, open.x.data()), 0);
  std::vector<double> go;
  EXPECT_GT(std::fabs(open.evaluate(go) - eg), 1.0);
}

#include "periodic_water.inc"

// Waters at the given coordinates (O, H, H per water), shifted so that the box runs from -L/2 to
// L/2 as the periodic grid does; every third water moved by whole box lengths when asked.
Builder waterBox(const double* xyz, std::size_t values, double L, bool displaced) {
  Builder b;
  for (std::size_t w = 0; 9 * w < values; ++w) {
    const double move = displaced && w % 3 == 0 ? (w % 2 ? L : -2 * L) : 0.0;
    const double* p = xyz + 9 * w;
    const int o = b.add(p[0] - L / 2 + move, p[1] - L / 2, p[2] - L / 2 - move, 0, -0.8);
    b.add(p[3] - L / 2 + move, p[4] - L / 2, p[5] - L / 2 - move, 1, 0.4);
    b.add(p[6] - L / 2 + move, p[7] - L / 2, p[8] - L / 2 - move, 1, 0.4);
    b.bonds.push_back({o, o + 1});
    b.bonds.push_back({o, o + 2});
    b.group(o, o + 2);
    ++b.fragments;
  }
  return b;
}

double coulomb(const System& s) {
  const double* e = s.cd.energy;
  return e[mm::E_ELEC14] + e[mm::E_ELECTOUCH] + e[E_ELECNEAR] + e[mm::E_ELECMID] + e[E_ELECFAR];
}

// The multipoles in a periodic cell sum the Coulomb energy of the whole lattice of images, cube by
// cube (the stored reference: Ewald plus the surface term of that order). The direct methods take
// the minimum images only, which here is plainly another energy.
TEST(GridMethods, PeriodicMultipolesSumTheLatticeOfImages) {
  struct Case {
    const char* name;
    const double* xyz;
    std::size_t values;
    double L, lattice;
    bool displaced;
    double alpha, tolerance;  // separation factor; relative tolerance
  };
  // The expansions' truncation error shrinks as the separation factor grows; the images add far
  // field that the open box does not have, so the default factor leaves a larger share of it.
  const std::size_t small = std::size(kSmallWaters), large = std::size(kLargeWaters);
  for (const Case c : {Case{"27 waters", kSmallWaters, small, kSmallBox, kSmallLattice, false, 0.5, 1e-4},
                       Case{"27 waters, some outside the box", kSmallWaters, small, kSmallBox, kSmallLattice, true,
                            0.5, 1e-4},
                       Case{"216 waters", kLargeWaters, large, kLargeBox, kLargeLattice, false, 0.5, 5e-3},
                       Case{"216 waters, wide separation", kLargeWaters, large, kLargeBox, kLargeLattice, false,
                            4.0, 1e-5}}) {
    const Builder b = waterBox(c.xyz, c.values, c.L, c.displaced);
    System direct(b, 1, noCoulombCutoff(c.alpha)), expanded(b, 3, noCoulombCutoff(c.alpha));
    static std::string said;
    said.clear();
    const common::OutputCB keep = qv::common::activeRun().output.sink;
    qv::common::activeRun().output.sink = [](const char* text) { said += text; };
    expanded.cd.verbosity = 1;
    for (System* s : {&direct, &expanded}) {
      s->cd.modelFlags |= 1u << 16;
      for (double& side : s->mol.boxSize) side = c.L;
      ASSERT_EQ(sortNonBonded(&s->cd, s->x.data()), 0) << c.name;
    }
    qv::common::activeRun().output.sink = keep;
    // The run's note on the boundary says what the sum is.
    EXPECT_NE(said.find("Multipoles sum the periodic images cube by cube"), std::string::npos) << said;
    EXPECT_EQ(said.find("no periodic images"), std::string::npos) << said;
    std::vector<double> gd, ge;
    direct.evaluate(gd);
    expanded.evaluate(ge);
    ASSERT_EQ(expanded.status, 0) << c.name;
    EXPECT_NEAR(coulomb(expanded), c.lattice, c.tolerance * std::fabs(c.lattice)) << c.name;
    EXPECT_GT(std::fabs(coulomb(direct) - c.lattice), 0.05 * std::fabs(c.lattice)) << c.name;
    // A lattice sum exerts no net force, and its gradient is that of its energy.
    double net[3] = {0, 0, 0}, gmax = 0;
    for (std::size_t k = 0; k < ge.size(); ++k) net[k % 3] += ge[k], gmax = std::max(gmax, std::fabs(ge[k]));
    for (double f : net) EXPECT_LE(std::fabs(f), 1e-4 * gmax) << c.name;
    if (c.alpha > 1) continue;  // the gradient's check costs six more evaluations
    for (const std::size_t k : {std::size_t{0}, std::size_t{4}, ge.size() - 2}) {
      const double keep = expanded.x[k], h = 1e-4;
      std::vector<double> scratch;
      expanded.x[k] = keep + h;
      const double ep = expanded.evaluate(scratch);
      expanded.x[k] = keep - h;
      const double em = expanded.evaluate(scratch);
      expanded.x[k] = keep;
      EXPECT_NEAR(ge[k], (ep - em) / (2 * h), 1e-3 * gmax) << c.name << " coordinate " << k;
    }
  }
}

}  // namespace

namespace {

using namespace qvtest;

// Pairs of one charge group (and of groups joined by an exclusion) are summed apart from the cells
// and add their blocks to the sparse map; a map laid out anew after the touching pairs change must
// still hold them, or their second derivatives are lost.
TEST(GridMethods, CutOffMapKeepsTheBlocksOfPairsWithinGroups) {
  const MmCutoffs cut = {1.2, 8.5, 12.0, 0.1, 5.0, 7.0, 6.0, 9.0, 4.0, 0.5};
  const Builder b = solvatedBox(5, 9);
  System grid(b, 1, cut);
  MmCalcData& cd = grid.cd;
  cd.hessLevel = 4;
  ASSERT_EQ(sortNonBonded(&cd, grid.x.data()), 0);
  ASSERT_GT(cd.pairs15x.count, 0);
  ASSERT_EQ(energy::formHessMap(&cd), 0);
  std::vector<double> g, gp, gm;
  grid.evaluate(g, 2);
  ASSERT_EQ(grid.status, 0);
  const std::vector<double> H = denseHessian(cd);
  const int n3 = 3 * cd.nAtoms;
  const double h = 1e-5;
  const PairList& within = cd.pairs15x;
  double largest = 0;
  for (std::int64_t p = 0; p < within.count; p += std::max<std::int64_t>(1, within.count / 5)) {
    const int i = static_cast<int>(within.keys[p] / within.stride), j = static_cast<int>(within.keys[p] % within.stride);
    EXPECT_GE(hessSlot(cd, i, 0, j, 0), 0) << "pair " << i << "," << j;
    for (int c = 0; c < 3; ++c) {
      const double keep = grid.x[3 * j + c];
      grid.x[3 * j + c] = keep + h;
      grid.evaluate(gp, 1);
      grid.x[3 * j + c] = keep - h;
      grid.evaluate(gm, 1);
      grid.x[3 * j + c] = keep;
      for (int r = 0; r < 3; ++r) {
        const double fd = (gp[3 * i + r] - gm[3 * i + r]) / (2 * h);
        largest = std::max(largest, std::fabs(fd));
        const double v = H[static_cast<std::size_t>(3 * i + r) * n3 + 3 * j + c] + groupBlockElement(cd, i, r, j, c);
        EXPECT_NEAR(v, fd, 0.05 * (1 + std::fabs(fd))) << "pair " << i << "," << j;
      }
    }
  }
  EXPECT_GT(largest, 1e-3);  // the pairs are felt
}

}  // namespace
