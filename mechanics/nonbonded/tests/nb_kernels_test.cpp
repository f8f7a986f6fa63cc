// The nonbonded forms and their derivatives, the taper fit, the Coulomb smoothing and the kernel
// loop's own rules (periodic folding, frozen pairs, sorting, empty lists, a long list as the sum
// of its pairs).
#include "qv/mm/mm_molecule.h"
#include "qv/nonbonded/nb_kernels.h"
#include "qv/nonbonded/pair_list_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace qv;
using qv::mm::MmCalcData;
using qv::mm::MmMolecule;
using qv::mm::MOD_BOUNDARY_MASK;
using qv::mm::PairList;
using qv::mm::RUN_USEFROZEN;
using qv::mm::setField;
using qv::nonbonded::addPair;
using qv::nonbonded::EGnb2;
using qv::nonbonded::EGnb6_12_es;
using qv::nonbonded::EGnbs6_12_se;
using qv::nonbonded::fitSmooth;
using qv::nonbonded::initPairList;
using qv::nonbonded::setCoulombSmoothing;
using qv::nonbonded::vdw14_7;
using qv::nonbonded::vdw6_12;

namespace {

using Form = std::function<void(double, double*)>;

struct FormCase {
  const char* name;
  Form f;
};

class Forms : public ::testing::TestWithParam<FormCase> {};

// First and second derivatives of each radial form agree with differences of the one below.
TEST_P(Forms, DerivativesAgreeWithDifferences) {
  const double h = 1e-5;
  for (double r : {0.9, 2.1, 2.7, 3.4, 4.4, 6.0}) {
    double a[3], p[3], m[3];
    GetParam().f(r, a);
    GetParam().f(r + h, p);
    GetParam().f(r - h, m);
    EXPECT_NEAR(a[1], (p[0] - m[0]) / (2 * h), 1e-6 * std::max(1.0, std::fabs(a[1]))) << r;
    EXPECT_NEAR(a[2], (p[1] - m[1]) / (2 * h), 1e-6 * std::max(1.0, std::fabs(a[2]))) << r;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Nonbonded, Forms,
    ::testing::Values(FormCase{"Buffered14_7", [](double r, double* o) { vdw14_7(r, 3.2, 0.07, o); }},
                      FormCase{"SixTwelveWithWall", [](double r, double* o) { vdw6_12(r, 3.0, 0.1, o); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The buffers make the well depth -eps at R* (the minimum itself lies slightly beyond).
TEST(Forms, FourteenSevenIsMinusEpsAtRStar) {
  double v[3];
  vdw14_7(3.5, 3.5, 0.2, v);
  EXPECT_NEAR(v[0], -0.2, 1e-9);
  EXPECT_GT(v[1], 0.0);
}

// A taper fitted to a form matches value, slope and curvature at rt and vanishes to second
// order at rv.
TEST(FitSmooth, TaperJoinsTheFormAndVanishesAtTheCutoff) {
  for (int form = 0; form < 2; ++form) {
    const double rt = 3.0, rv = 5.0;
    double v[3], c[3];
    (form == 0 ? vdw14_7 : vdw6_12)(rt, 3.6, 0.1, v);
    fitSmooth(rt, rv, v[0], v[1], v[2], c, 0);
    auto taper = [&](double r, double out[3]) {
      const double o = rv - r;
      out[0] = -c[0] * o * o * o * (1 + c[1] * o * (1 + c[2] * o));
      out[1] = c[0] * o * o * (3 + 4 * c[1] * o + 5 * c[1] * c[2] * o * o);
      out[2] = -c[0] * o * (6 + 12 * c[1] * o + 20 * c[1] * c[2] * o * o);
    };
    double t[3];
    taper(rt, t);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(t[k], v[k], 1e-10 * std::max(1.0, std::fabs(v[k]))) << form << k;
    taper(rv, t);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(t[k], 0.0);
  }
}

TEST(FitSmooth, DegenerateFitStoresZeros) {
  double c[3] = {1, 1, 1};
  EXPECT_FALSE(fitSmooth(3.0, 5.0, 0.0, 0.0, 0.0, c, 0));
  EXPECT_EQ(c[0], 0.0);
  EXPECT_EQ(c[1], 0.0);
  EXPECT_EQ(c[2], 0.0);
}

struct TwoAtoms {
  MmMolecule mol;
  MmCalcData cd;
  PairList list;
  std::vector<double> x{0, 0, 0, 2.0, 0, 0};
  std::vector<double> q{0.4, -0.3};
  std::vector<std::int32_t> types{0, 1};
  std::vector<double> rStar{3.0, 3.1, 3.1, 3.2}, eps{0.1, 0.12, 0.12, 0.15}, taper = std::vector<double>(12, 0.0);
  TwoAtoms() {
    cd.mol = &mol;
    cd.nAtoms = 2;
    cd.vdwTypeCount = 2;
    cd.cutoffs.cutVdwOn = cd.cutoffs.cutVdwOff = 1e30;
    cd.cutoffs.cutElecOn = cd.cutoffs.cutElecOff = 1e33;
    initPairList(&list, 2, 0);
    addPair(&list, 0, 1);
  }
  void place(double dx) { x[3] = dx; }
  double coulombSmoothed(double r) {
    place(r);
    double ee, ev, g[6] = {};
    EGnb2(&list, x.data(), 1.0, {q.data(), types.data(), rStar.data(), eps.data(), taper.data()}, {1, 0, 0},
          {}, {&ee, &ev, g, nullptr, nullptr}, &cd);
    return ee;
  }
};

// The smoothed Coulomb potential and its slope fall to zero at rc; below rs it is the buffered
// form less the shift.
TEST(Smoothing, CoulombVanishesAtTheCutoff) {
  TwoAtoms t;
  t.cd.cutoffs.cutElecOn = 4.0;
  t.cd.cutoffs.cutElecOff = 7.0;
  setCoulombSmoothing(4.0, 7.0, &t.cd);
  const double J = 332.0716 * 0.4 * -0.3;
  EXPECT_NEAR(t.coulombSmoothed(3.0), J / 3.05 - J * t.cd.smoothCoef[2], 1e-12);
  EXPECT_NEAR(t.coulombSmoothed(7.0 - 1e-9), 0.0, 1e-9);
  EXPECT_EQ(t.coulombSmoothed(7.2), 0.0);
  const double h = 1e-6;
  EXPECT_NEAR((t.coulombSmoothed(7.0 - h) - t.coulombSmoothed(7.0 - 2 * h)) / h, 0.0, 1e-5);
  // Continuous with its slope at rs.
  EXPECT_NEAR(t.coulombSmoothed(4.0 + 1e-9), t.coulombSmoothed(4.0), 1e-8);
}

TEST(Smoothing, NoSmoothingBeyondTheSentinel) {
  TwoAtoms t;
  t.cd.smoothCoef[2] = 5.0;
  setCoulombSmoothing(2e32, 8.0, &t.cd);
  EXPECT_EQ(t.cd.smoothCoef[2], 0.0);
  const double J = 332.0716 * 0.4 * -0.3;
  EXPECT_NEAR(t.coulombSmoothed(20.0), J / 20.05, 1e-12);
}

// EGnb2 folds a half-box difference by rounding to -L/2; the other kernels keep +L/2.
TEST(Kernels, MinimumImageConventions) {
  TwoAtoms t;
  t.mol.boxSize[0] = t.mol.boxSize[1] = t.mol.boxSize[2] = 10.0;
  setField(t.cd.modelFlags, MOD_BOUNDARY_MASK, 1);
  t.place(5.0);
  double ee, ev, g[6] = {};
  EGnb2(&t.list, t.x.data(), 1.0, {t.q.data(), t.types.data(), t.rStar.data(), t.eps.data(), t.taper.data()},
        {1, 0, 0}, {}, {&ee, &ev, g, nullptr, nullptr}, &t.cd);
  const double gx2 = g[3];
  t.place(-5.0);  // the same geometry seen from the other side
  double g2[6] = {};
  EGnb2(&t.list, t.x.data(), 1.0, {t.q.data(), t.types.data(), t.rStar.data(), t.eps.data(), t.taper.data()},
        {1, 0, 0}, {}, {&ee, &ev, g2, nullptr, nullptr}, &t.cd);
  EXPECT_NEAR(g2[3], -gx2, 1e-12);  // -L/2 becomes +L/2 and +L/2 becomes -L/2
  t.place(5.0);
  double g3[6] = {};
  EGnb6_12_es(&t.list, t.x.data(), 1.0, 1.0, {t.q.data(), t.types.data(), t.rStar.data(), t.eps.data()},
              {1, 0, 0}, {&ee, &ev, g3, nullptr, nullptr}, &t.cd);
  EXPECT_LT(g3[3] * gx2, 0.0) << "-L/2 kept: the other image, the opposite pull on atom 1";
}

TEST(Kernels, FrozenPairsSkippedExceptInTheMmffKernel) {
  TwoAtoms t;
  t.mol.runFlags |= RUN_USEFROZEN;
  t.mol.movable = {0, 0};
  double ee, ev, g[6] = {};
  EGnb6_12_es(&t.list, t.x.data(), 1.0, 1.0, {t.q.data(), t.types.data(), t.rStar.data(), t.eps.data()},
              {1, 0, 0}, {&ee, &ev, g, nullptr, nullptr}, &t.cd);
  EXPECT_EQ(ee, 0.0);
  EXPECT_EQ(ev, 0.0);
  EXPECT_EQ(g[0], 0.0);
  EGnb2(&t.list, t.x.data(), 1.0, {t.q.data(), t.types.data(), t.rStar.data(), t.eps.data(), t.taper.data()},
        {1, 0, 0}, {}, {&ee, &ev, g, nullptr, nullptr}, &t.cd);
  EXPECT_NE(ee, 0.0);
}

TEST(Kernels, CoincidentAtomsStayFinite) {
  TwoAtoms t;
  t.place(0.0);
  double ee, ev, g[6] = {};
  EGnb2(&t.list, t.x.data(), 1.0, {t.q.data(), t.types.data(), t.rStar.data(), t.eps.data(), t.taper.data()},
        {1, 0, 0}, {}, {&ee, &ev, g, nullptr, nullptr}, &t.cd);
  EXPECT_NEAR(ee, 332.0716 * 0.4 * -0.3 / 0.05, 1e-9);
  EXPECT_TRUE(std::isfinite(ev));
  for (double v : g) EXPECT_TRUE(std::isfinite(v));
}

TEST(Kernels, SortingFilesPairsByThreshold) {
  TwoAtoms t;
  PairList nearL, farL;
  initPairList(&nearL, 2, 0);
  initPairList(&farL, 2, 0);
  double ee, ev, g[6] = {};
  auto run = [&](double r, double tn, double tf) {
    nearL.count = farL.count = 0;
    t.place(r);
    EGnb2(&t.list, t.x.data(), 1.0,
          {t.q.data(), t.types.data(), t.rStar.data(), t.eps.data(), t.taper.data()}, {0, 0, 0},
          {1, &nearL, &farL, tn, tf}, {&ee, &ev, g, nullptr, nullptr}, &t.cd);
  };
  run(2.0, 2.5, 9.0);
  EXPECT_EQ(nearL.count, 1);
  EXPECT_EQ(farL.count, 0);
  run(9.4, 2.5, 9.35);
  EXPECT_EQ(nearL.count, 0);
  EXPECT_EQ(farL.count, 1);
  run(2.9, -1.0, 0.0);  // relative to R* = 3.1
  EXPECT_EQ(nearL.count, 1);
  run(9.2, 2.5, 9.35);
  EXPECT_EQ(nearL.count + farL.count, 0);
}

TEST(Kernels, EmptyListGivesZeroAndTouchesNothing) {
  TwoAtoms t;
  t.list.count = 0;
  double ee = 7, ev = 7, g[6] = {1, 1, 1, 1, 1, 1};
  EGnb2(&t.list, t.x.data(), 1.0, {t.q.data(), t.types.data(), t.rStar.data(), t.eps.data(), t.taper.data()},
        {1, 0, 0}, {}, {&ee, &ev, g, nullptr, nullptr}, &t.cd);
  EXPECT_EQ(ee, 0.0);
  EXPECT_EQ(ev, 0.0);
  for (double v : g) EXPECT_EQ(v, 1.0);
}

// A list of a few hundred pairs over every range of the switches (plain forms, Coulomb smoothing
// and cut-off, van der Waals taper and cut-off, nearly coincident atoms, zero charges and well
// depths) gives the sum of its pairs taken one by one: the energies and gradient to the bit (the
// same sums in the same order), the second derivatives to rounding.
TEST(Kernels, ALongListIsTheSumOfItsPairs) {
  const int n = 40;
  MmMolecule mol;
  MmCalcData cd;
  cd.mol = &mol;
  cd.nAtoms = n;
  cd.vdwTypeCount = 4;
  cd.cutoffs.cutVdwOn = 4.0, cd.cutoffs.cutVdwOff = 6.5;
  cd.cutoffs.cutElecOn = 5.0, cd.cutoffs.cutElecOff = 8.0;
  std::vector<double> x(3 * n), q(n);
  std::vector<std::int32_t> types(n);
  for (int a = 0; a < n; ++a) {
    // A loose spiral from 0.9 to 11 A across; atom 7 nearly on atom 6.
    const double t = 0.9 * a;
    x[3 * a] = (0.6 + 0.12 * a) * std::cos(t), x[3 * a + 1] = (0.6 + 0.12 * a) * std::sin(t),
          x[3 * a + 2] = 0.25 * a;
    q[a] = a % 5 == 0 ? 0.0 : 0.35 * std::sin(1.7 * a);
    types[a] = a % 4;
  }
  for (int c = 0; c < 3; ++c) x[21 + c] = x[18 + c] + (c == 0 ? 0.01 : 0.0);
  // Type 3 has no well (its pairs keep only their Coulomb term).
  std::vector<double> rStar(16), eps(16), taper(48);
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b) {
      rStar[4 * a + b] = 3.0 + 0.1 * (a + b);
      eps[4 * a + b] = a == 3 || b == 3 ? 0.0 : 0.05 + 0.02 * (a + b);
      for (int k = 0; k < 3; ++k) taper[3 * (4 * a + b) + k] = 0.001 * (1 + a + b) * (k + 1);
    }
  PairList all;
  initPairList(&all, n, 0);
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      if ((i + 2 * j) % 3 != 0) addPair(&all, i, j);
  ASSERT_GT(all.count, 500);
  struct Kernel {
    const char* name;
    std::function<void(const PairList*, double*, double*, double*, double*)> run;
  };
  const qv::nonbonded::PairTables tables{q.data(), types.data(), rStar.data(), eps.data(), taper.data()};
  const Kernel kernels[] = {
      {"buffered 14-7",
       [&](const PairList* l, double* ee, double* ev, double* g, double* hd) {
         EGnb2(l, x.data(), 0.75, tables, {1, 1, 0}, {}, {ee, ev, g, nullptr, hd}, &cd);
       }},
      {"tapered 6-12",
       [&](const PairList* l, double* ee, double* ev, double* g, double* hd) {
         EGnbs6_12_se(l, x.data(), tables, {1, 1, 0}, {}, {ee, ev, g, nullptr, hd}, &cd);
       }},
      {"plain 6-12",
       [&](const PairList* l, double* ee, double* ev, double* g, double* hd) {
         EGnb6_12_es(l, x.data(), 0.8, 0.9, tables, {1, 1, 0}, {ee, ev, g, nullptr, hd}, &cd);
       }},
  };
  for (const Kernel& k : kernels) {
    SCOPED_TRACE(k.name);
    setCoulombSmoothing(5.0, 8.0, &cd);
    double ee = 0, ev = 0;
    std::vector<double> g(3 * n, 0.0), hd(6 * n, 0.0);
    k.run(&all, &ee, &ev, g.data(), hd.data());
    double sumE = 0, sumV = 0;
    std::vector<double> gs(3 * n, 0.0), hs(6 * n, 0.0);
    PairList one;
    initPairList(&one, n, 0);
    for (std::int64_t p = 0; p < all.count; ++p) {
      const auto i = static_cast<std::int32_t>(all.keys[p] / n),
                 j = static_cast<std::int32_t>(all.keys[p] % n);
      one.count = 0;
      addPair(&one, i, j);
      double e1 = 0, v1 = 0;
      std::vector<double> g1(3 * n, 0.0), h1(6 * n, 0.0);
      k.run(&one, &e1, &v1, g1.data(), h1.data());
      sumE += e1, sumV += v1;
      for (int c = 0; c < 3; ++c) gs[3 * i + c] += g1[3 * i + c], gs[3 * j + c] += g1[3 * j + c];
      for (int c = 0; c < 6; ++c) hs[6 * i + c] += h1[6 * i + c], hs[6 * j + c] += h1[6 * j + c];
    }
    EXPECT_NE(ee, 0.0);
    EXPECT_NE(ev, 0.0);
    EXPECT_EQ(ee, sumE);
    EXPECT_EQ(ev, sumV);
    for (int c = 0; c < 3 * n; ++c) EXPECT_EQ(g[c], gs[c]) << c;
    double hMax = 0;
    for (double v : hs) hMax = std::max(hMax, std::fabs(v));
    for (int c = 0; c < 6 * n; ++c) EXPECT_NEAR(hd[c], hs[c], 1e-13 * hMax) << c;
  }
}

}  // namespace
