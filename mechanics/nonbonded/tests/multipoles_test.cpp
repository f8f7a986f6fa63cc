// Solid harmonics against scipy and the shift of an expansion against a fresh one.
#include "qv/nonbonded/multipoles.h"
#include "qv/nonbonded/pair_list_ops.h"
#include "qv/nonbonded/sort_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace qv;
using qv::mm::MmCalcData;
using qv::mm::OctGrid;
using qv::mm::OctLevel;
using qv::mm::OctNode;
using qv::mm::PairList;
using qv::nonbonded::addPair;
using qv::nonbonded::allLeafs;
using qv::nonbonded::evalLocal;
using qv::nonbonded::fillM;
using qv::nonbonded::generateMultipoles;
using qv::nonbonded::GroupRanges;
using qv::nonbonded::initPairList;
using qv::nonbonded::L2P;
using qv::nonbonded::M2M;
using qv::nonbonded::multipoleToLocal;
using qv::nonbonded::p2m;
using qv::nonbonded::P2P;
using qv::nonbonded::setupFMA;
using qv::nonbonded::setupSortGrid;

namespace {

#include "solid_harmonics.inc"

TEST(Multipoles, SolidHarmonicsMatchScipy) {
  setupFMA();
  for (const auto& v : kSolidHarmonics) {
    // The 72 doubles are 36 complex coefficients, l from 0 to 7 and m from 0 to l, with the real
    // part of (l, m) at 2 * (l * (l + 1) / 2 + m). The last one, l = m = 7, takes 70 and 71.
    double R[72];
    fillM(v[0], v[1], v[2], R);
    // A table row holds the point in v[0] to v[2] and the 72 expected values after it. The
    // tolerance is relative for values above 1 and absolute below, so that tiny coefficients do
    // not demand impossible precision.
    for (int k = 0; k < 72; ++k) EXPECT_NEAR(R[k], v[3 + k], 1e-12 * std::max(1.0, std::fabs(v[3 + k]))) << k;
  }
  double R[72];
  // At the origin only the l = 0 term survives, since the higher ones are polynomials in x, y and
  // z without a constant term.
  fillM(0, 0, 0, R);
  EXPECT_EQ(R[0], 1.0);
  for (int k = 1; k < 72; ++k) EXPECT_EQ(R[k], 0.0);
}

// Moving the expansion of a few charges gives the expansion taken about the new centre.
TEST(Multipoles, ShiftedExpansionEqualsTheDirectOne) {
  setupFMA();
  const std::vector<double> x = {0.3, -0.2, 0.5, -0.4, 0.6, 0.1, 0.2, 0.3, -0.7, -0.1, -0.5, -0.2};
  const std::vector<double> q = {0.4, -0.7, 0.5, -0.2};
  const std::int32_t atoms[4] = {0, 1, 2, 3};
  const double c0[3] = {0.1, 0.0, -0.1}, shift[3] = {0.8, -0.5, 0.3};
  const double c1[3] = {c0[0] + shift[0], c0[1] + shift[1], c0[2] + shift[2]};
  // moved starts uninitialised, so M2M has to set all 72 coefficients and not add to what is
  // there.
  double a[72] = {}, b[72] = {}, moved[72];
  p2m(4, atoms, x.data(), q.data(), c0, a);
  p2m(4, atoms, x.data(), q.data(), c1, b);
  // The shift runs from the old centre to the new one. Cutting off at l = 7 costs nothing here,
  // because a shifted multipole coefficient of order l depends only on orders up to l; hence the
  // tolerance covers rounding alone.
  M2M(a, moved, shift);
  for (int k = 0; k < 72; ++k) EXPECT_NEAR(moved[k], b[k], 1e-12) << k;
  const double none[3] = {0, 0, 0};
  // A zero shift must copy to the bit. moved still holds the previous result, so adding instead of
  // setting would show up here.
  M2M(a, moved, none);
  for (int k = 0; k < 72; ++k) EXPECT_EQ(moved[k], a[k]);
}

}  // namespace

namespace {

// A unit charge seen through multipoleToLocal: the axis coefficients of 1 / (D + zeta), and at general
// points near the target the Coulomb potential and its gradient.
TEST(Multipoles, LocalExpansionOfAChargeGivesItsPotential) {
  setupFMA();
  double O[72] = {}, L[72];
  O[0] = 1;
  const double d[3] = {0, 0, 6.0};
  // d is target centre minus source centre. For the charge at distance 6 the series is 1/(6 + z) =
  // 1/6 - z/36 + z * z/216 and so on, so the m = 0 coefficients alternate in sign: L[0] = 1/6,
  // L[2] = -1/36, L[6] = 1/216. Symmetry about the z axis makes the terms with m > 0 vanish.
  multipoleToLocal(O, L, d);
  for (int l = 0; l <= 7; ++l) {
    EXPECT_NEAR(L[l * (l + 1)], (l % 2 ? -1.0 : 1.0) / std::pow(6.0, l + 1), 1e-14) << l;
    for (int m = 1; m <= l; ++m) EXPECT_NEAR(L[2 * (l * (l + 1) / 2 + m)], 0.0, 1e-14);
  }
  // A cluster of charges about the source, the potential near a target 7 away.
  const std::vector<double> x = {0.3, -0.2, 0.5, -0.4, 0.6, 0.1, 0.2, 0.3, -0.7};
  const std::vector<double> q = {0.4, -0.7, 0.5};
  const std::int32_t atoms[3] = {0, 1, 2};
  const double src[3] = {0, 0, 0}, tgt[3] = {4.0, -3.5, 4.2};
  double M[72] = {};
  p2m(3, atoms, x.data(), q.data(), src, M);
  const double dd[3] = {tgt[0] - src[0], tgt[1] - src[1], tgt[2] - src[2]};
  multipoleToLocal(M, L, dd);
  // The second and third offsets lie on the z axis, where the azimuth is undefined, so the
  // gradient must not divide by the distance from that axis.
  for (const auto& off : std::vector<std::vector<double>>{{0.4, -0.3, 0.2}, {0, 0, 0.5}, {0, 0, 0}, {-0.6, 0.1, -0.3}}) {
    double exact = 0, eg[3] = {0, 0, 0};
    for (int a = 0; a < 3; ++a) {
      double v[3], r2 = 0;
      for (int c = 0; c < 3; ++c) v[c] = tgt[c] + off[c] - x[3 * a + c], r2 += v[c] * v[c];
      const double r = std::sqrt(r2);
      exact += q[a] / r;
      // The gradient of q / r with respect to the field point is -q * v / r^3, with v pointing
      // from the charge to that point.
      for (int c = 0; c < 3; ++c) eg[c] -= q[a] * v[c] / (r2 * r);
    }
    double g[3];
    const double phi = evalLocal(L, off.data(), g);
    // The series stops at l = 7, so a small truncation error remains. The gradient has lost one
    // power of the offset and gets the looser bound.
    EXPECT_NEAR(phi, exact, 1e-7);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(g[c], eg[c], 1e-6) << c;
    // The gradient is the derivative of the expansion itself.
    const double h = 1e-6;
    // This comparison is free of truncation error, because both sides come from the same L: a
    // gradient that disagrees with its own potential fails here even if it is close to the exact
    // one.
    for (int c = 0; c < 3; ++c) {
      std::vector<double> a = off, b = off;
      a[c] += h;
      b[c] -= h;
      EXPECT_NEAR(g[c], (evalLocal(L, a.data(), nullptr) - evalLocal(L, b.data(), nullptr)) / (2 * h), 1e-8);
    }
  }
  const double zero[3] = {0, 0, 0};
  double Z[72];
  // With no separation 1 / r has no expansion, and the agreed result is all zeros, written over
  // the uninitialised Z.
  multipoleToLocal(M, Z, zero);
  for (double v : Z) EXPECT_EQ(v, 0.0);
}

}  // namespace

namespace {

// Groups of several atoms: the root's expansion is that of every atom of every group about the
// root's centre, and every non-empty leaf is found below the root.
TEST(Multipoles, UpwardPassWalksTheAtomsOfEachGroup) {
  setupFMA();
  std::vector<double> x;
  std::vector<double> q;
  std::vector<std::int32_t> first, last;
  for (int g = 0; g < 40; ++g) {
    const double c[3] = {0.37 * (g % 7) * 2.1, 0.53 * (g % 5) * 1.7, 0.29 * (g % 3) * 2.3};
    // first and last are inclusive atom indices: group 0 is atoms 0 to 2, group 1 atoms 3 to 5.
    first.push_back(static_cast<std::int32_t>(q.size()));
    x.insert(x.end(), {c[0], c[1], c[2], c[0] + 0.9, c[1], c[2], c[0], c[1] + 0.9, c[2]});
    // Each group carries a net charge of 0.01 * g, so the total is 0.01 * 780 = 7.8 and not zero;
    // a lost group other than group 0 changes the monopole.
    q.insert(q.end(), {-0.8, 0.4, 0.4 + 0.01 * g});
    last.push_back(static_cast<std::int32_t>(q.size()) - 1);
  }
  OctGrid grid;
  const std::int32_t n = static_cast<std::int32_t>(q.size());
  ASSERT_EQ(setupSortGrid(&grid, 40, first.data(), last.data(), n, x.data(), 1.5, nullptr, 1, 0), 0);
  generateMultipoles(&grid, x.data(), q.data(), GroupRanges{40, first.data(), last.data()});
  const OctNode& root = grid.treeLevels[0].nodes[0];
  std::vector<std::int32_t> all(n);
  for (int a = 0; a < n; ++a) all[a] = a;
  double direct[72] = {};
  p2m(n, all.data(), x.data(), q.data(), root.expCentre, direct);
  for (int k = 0; k < 72; ++k) EXPECT_NEAR(root.coef[k], direct[k], 1e-9 * std::max(1.0, std::fabs(direct[k]))) << k;
  double net = 0;
  for (double v : q) net += v;
  EXPECT_NEAR(root.sums[2], net, 1e-12);
  std::vector<std::int32_t> leaves;
  allLeafs(&grid, 0, 0, &leaves);
  std::int32_t occupied = 0;
  // A negative cellHead marks an empty cell, so this counts the leaves that allLeafs must return.
  for (std::int32_t c = 0; c < grid.nCells; ++c) occupied += grid.cellHead[c] >= 0;
  EXPECT_EQ(static_cast<std::int32_t>(leaves.size()), occupied);
}

// L2P: half the interaction energy of the leaf's charges with the far charges, and its forces.
TEST(Multipoles, L2PEnergyAndGradient) {
  setupFMA();
  const std::vector<double> x = {0.2, 0.1, -0.1, -0.3, 0.2, 0.25, 9.0, 1.0, 0.5};
  const std::vector<double> q = {0.5, -0.3, 0.7};
  OctGrid grid;
  const double box[6] = {-1, -1, -1, 11, 3, 3};
  ASSERT_EQ(setupSortGrid(&grid, 0, nullptr, nullptr, 3, x.data(), 2.0, box, 1, 1), 0);
  generateMultipoles(&grid, x.data(), q.data(), GroupRanges{});
  const OctLevel& leaves = grid.treeLevels[grid.levelCount - 1];
  const std::int32_t home = grid.groupCell[0], far = grid.groupCell[2];
  ASSERT_NE(home, far);
  ASSERT_EQ(grid.groupCell[1], home);
  double L[72];
  // Target minus source, the sign multipoleToLocal expects; swapping them would flip the odd
  // orders.
  const double d[3] = {leaves.nodes[home].expCentre[0] - leaves.nodes[far].expCentre[0],
                       leaves.nodes[home].expCentre[1] - leaves.nodes[far].expCentre[1],
                       leaves.nodes[home].expCentre[2] - leaves.nodes[far].expCentre[2]};
  multipoleToLocal(leaves.nodes[far].coef, L, d);
  double e = 0;
  std::vector<double> g(9, 0.0);
  L2P(&grid, grid.cellHead[home], leaves.nodes[home].expCentre, L, x.data(), q.data(), 1, &e, g.data(), GroupRanges{});
  double exact = 0;
  for (int a = 0; a < 2; ++a) {
    double r2 = 0;
    for (int c = 0; c < 3; ++c) r2 += (x[3 * a + c] - x[6 + c]) * (x[3 * a + c] - x[6 + c]);
    // The energy takes half of each pair, leaving the other half to the far cell's own pass. The
    // gradient below is whole, because each pass fills only its own atoms.
    exact += 0.5 * 332.0716 * q[a] * q[2] / std::sqrt(r2);
    double fx = 0;
    for (int c = 0; c < 1; ++c) fx = -332.0716 * q[a] * q[2] * (x[3 * a + c] - x[6 + c]) / (r2 * std::sqrt(r2));
    EXPECT_NEAR(g[3 * a], fx, 1e-5);
  }
  EXPECT_NEAR(e, exact, 1e-5);
  EXPECT_EQ(g[6], 0.0);  // only the leaf's own atoms
}

}  // namespace

namespace {

TEST(Multipoles, DirectCellPairsCountEachPairByHalves) {
  MmCalcData cd;
  cd.vdwTypeCount = 1;
  cd.cutoffs.cutVdwOn = 1.0;
  cd.cutoffs.cutVdwOff = 2.0;  // below 3: no van der Waals
  const std::vector<double> x = {0, 0, 0, 3, 0, 0}, q = {1.0, -1.0};
  const std::vector<std::int32_t> types = {0, 0};
  const std::vector<double> R = {3.0}, eps = {0.1}, taper = {0, 0, 0};
  const qv::nonbonded::PairTables tables{q.data(), types.data(), R.data(), eps.data(), taper.data()};
  OctGrid grid;
  const double box[6] = {-0.5, -0.5, -0.5, 3.5, 0.5, 0.5};
  ASSERT_EQ(setupSortGrid(&grid, 0, nullptr, nullptr, 2, x.data(), 1.0, box, 0, 1), 0);
  const std::int32_t c0 = grid.groupCell[0], c1 = grid.groupCell[1];
  // P2P adds to these totals, and they are not reset between the first two calls: ee goes from
  // about -55.3 after one pass to -110.7 after both.
  double ee = 0, ev = 0;
  std::vector<double> g(6, 0.0), h(12, 0.0);
  const std::int32_t other[1] = {grid.cellHead[c1]}, home[1] = {grid.cellHead[c0]};
  // Cells are passed by their head entries, not by cell numbers. The result is 1 for the one pair
  // evaluated, and 0 further down when the pair is excluded or the home cell is empty.
  EXPECT_EQ(P2P(&grid, grid.cellHead[c0], other, 1, nullptr, x.data(), tables, {1, 0},
                {.eElec = &ee, .eVdw = &ev, .grad = g.data(), .hessDiag = h.data()}, &cd, GroupRanges{}),
            1);
  EXPECT_NEAR(ee, -0.5 * 332.0716 / 3, 1e-12);
  EXPECT_EQ(g[3], 0.0);  // only the home cell's atom
  P2P(&grid, grid.cellHead[c1], home, 1, nullptr, x.data(), tables, {1, 0},
      {.eElec = &ee, .eVdw = &ev, .grad = g.data(), .hessDiag = h.data()}, &cd, GroupRanges{});
  EXPECT_NEAR(ee, -332.0716 / 3, 1e-12);
  EXPECT_EQ(ev, 0.0);
  EXPECT_NEAR(g[0], -g[3], 1e-12);
  PairList excl;
  initPairList(&excl, 2, 0);
  // The pair is given higher atom first, so the exclusion has to hold whichever way round it was
  // entered.
  addPair(&excl, 1, 0);
  double e2 = 0;
  EXPECT_EQ(P2P(&grid, grid.cellHead[c1], home, 1, &excl, x.data(), tables, {0, 0},
                {.eElec = &e2, .eVdw = &ev, .grad = g.data(), .hessDiag = h.data()}, &cd, GroupRanges{}),
            0);
  EXPECT_EQ(e2, 0.0);
  // A head of -1 stands for an empty home cell.
  EXPECT_EQ(P2P(&grid, -1, home, 1, nullptr, x.data(), tables, {0, 0},
                {.eElec = &e2, .eVdw = &ev, .grad = g.data(), .hessDiag = h.data()}, &cd, GroupRanges{}),
            0);
}

}  // namespace
