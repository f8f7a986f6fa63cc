// The generic term rules and the X force field: geometry-code rules, the 6-12 switching fit, and
// whole molecules through the XONLY fill with their energies against hand evaluations.
#include "ff_fixture.h"

#include "qv/energy/terms.h"
#include "qv/nonbonded/pair_list_ops.h"
#include "qv/params/fill_ff.h"
#include "qv/params/generic_terms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace qv;
using qv::mm::add_bondType_;
using qv::mm::MmCalcData;
using qv::mm::PairList;
using qv::params::fitSixTwelveSwitch;
using qv::params::genericBend;
using qv::params::genericOutOfPlane;
using qv::params::genericTorsion;

namespace {

constexpr double kPi = 3.14159265358979323846;

struct BendCase {
  std::int32_t end1, centre, end2;
  double angle, theta0, kb;
  std::uint32_t keys;
};

TEST(GenericRules, BendsByCentreCode) {
  const BendCase cases[] = {
      {1, 2, 1, 175, 180, 0.08, 0},      {1, 3, 1, 118, 120, 0.02, 0},    {1, 4, 1, 104, 109.471, 0.02, 0},
      {1, 5, 1, 172, 180, 0.08, 0},      {1, 5, 1, 92, 90, 0.05, 0},      {1, 5, 1, 115, 120, 0.05, 0},
      {1, 6, 1, 92, 90, 0.05, 0},        {1, 6, 1, 178, 180, 0.08, 0},    {1, 7, 1, 97.5, 97.5, 0.16, 0},
      {1, 50, 1, 120, 60, 0, 0},         {1, 50, 1, 120, 120, 0.12, 0x40}, {1, 50, 1, 171, 180, 0.24, 0x40},
      {50, 4, 1, 104, 180, 0, 0},        {1, 4, 50, 104, 180, 0, 0},      {1, 0, 1, 100, 60, 0.005, 0},
      {1, 1, 1, 100, 60, 0.005, 0},
  };
  for (const BendCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.end1 << "-" << c.centre << "-" << c.end2 << " at " << c.angle);
    const std::int32_t a = 0;
    double theta0 = -1, kb = -1;
    genericBend(&a, &a, &a, &c.end1, &c.centre, &c.end2, &c.angle, &theta0, &kb, &c.keys);
    EXPECT_DOUBLE_EQ(theta0, c.theta0);
    EXPECT_DOUBLE_EQ(kb, c.kb);
  }
}

TEST(GenericRules, OutOfPlaneOnlyAtTrigonalCentresOfRealAtoms) {
  const struct {
    std::int32_t a, b, c, d, code;
    double k;
  } cases[] = {{1, 6, 1, 8, 3, 480}, {1, 6, 1, 8, 4, 0}, {0, 6, 1, 8, 3, 0}, {1, 6, 1, 0, 3, 0}, {1, 6, 1, 8, 2, 0}};
  for (const auto& c : cases) {
    double k = -1;
    genericOutOfPlane(&c.a, &c.b, &c.c, &c.d, &c.code, &k);
    EXPECT_DOUBLE_EQ(k, c.k) << c.a << c.b << c.c << c.d << " code " << c.code;
  }
}

TEST(GenericRules, TorsionsByCodesAnglesAndOrder) {
  const struct {
    std::int32_t i, j, k, l;
    double angleJ, angleK;
    std::int32_t order, n;
    double v;
  } cases[] = {
      {1, 4, 4, 1, 109, 109, 1, 3, 0.2},  // ethane-like
      {1, 3, 3, 1, 120, 120, 1, 2, 8.0},  // between two trigonal atoms
      {1, 3, 4, 1, 120, 109, 2, 2, 8.0},  // double bond, row 4 column 3
      {1, 4, 3, 1, 109, 120, 1, 2, 0.2},  // row 3 column 4
      {1, 4, 4, 1, 176, 109, 1, 3, 0},    // near-linear angle at j
      {1, 4, 4, 1, 109, 175.5, 1, 3, 0},  // ... or at k
      {7, 4, 4, 1, 109, 109, 1, 3, 0},    // a ligand point
      {1, 4, 4, 50, 109, 109, 1, 3, 0},   // unclassifiable
      {1, 1, 4, 1, 109, 109, 1, 0, 0.2},  // a terminal code at j: periodicity 0
      {1, 6, 6, 1, 90, 90, 1, 4, 0.2},    // octahedral codes read as 7
      {1, 5, 4, 1, 90, 109, 1, 4, 0.2},   // code 5 at 90 degrees reads as 6: row 4, column 6
      {1, 5, 4, 1, 120, 109, 1, 3, 0.2},  // code 5 elsewhere stays 5
      {1, 9, 4, 1, 109, 109, 1, 3, 0.2},  // a code past the table
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.i << c.j << c.k << c.l << " " << c.angleJ << "/" << c.angleK);
    std::int32_t n = -1;
    double v = -1;
    genericTorsion(&c.i, &c.j, &c.k, &c.l, &c.angleJ, &c.angleK, &c.order, &n, &v);
    EXPECT_EQ(n, c.n);
    EXPECT_DOUBLE_EQ(v, c.v);
  }
}

// The fitted polynomial takes over the 6-12 form at the inner radius with its value, slope and
// curvature and vanishes with two derivatives at the outer one.
TEST(SwitchFit, JoinsTheSixTwelveFormSmoothly) {
  const struct {
    double R, eps, rOn, rOff;
  } cases[] = {{3.8, 0.1, 8, 10}, {2.4, 0.12, 7.5, 9.5}, {4.2, 0.2, 4.5, 6}, {1.0, 0.01, 3, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "R " << c.R << " on " << c.rOn);
    double abc[3];
    bool value = false, slope = false;
    ASSERT_EQ(fitSixTwelveSwitch(c.R, c.eps, c.rOn, c.rOff, abc, &value, &slope), 0);
    auto poly = [&](double r, int d) {
      const double x = c.rOff - r, A = abc[0], B = abc[1], C = abc[2];
      // -A (x^3 + B x^4 + B C x^5) and its derivatives in r (dx/dr = -1).
      if (d == 0) return -A * (x * x * x + B * x * x * x * x + B * C * x * x * x * x * x);
      if (d == 1) return A * (3 * x * x + 4 * B * x * x * x + 5 * B * C * x * x * x * x);
      return -A * (6 * x + 12 * B * x * x + 20 * B * C * x * x * x);
    };
    const double s = std::pow(c.R / c.rOn, 6);
    const double E = c.eps * s * (s - 2), E1 = -12 * c.eps * s * (s - 1) / c.rOn,
                 E2 = 12 * c.eps * s * (13 * s - 7) / (c.rOn * c.rOn);
    EXPECT_NEAR(poly(c.rOn, 0), E, 1e-12 * std::fabs(E) + 1e-18);
    EXPECT_NEAR(poly(c.rOn, 1), E1, 1e-10 * std::fabs(E1) + 1e-18);
    EXPECT_NEAR(poly(c.rOn, 2), E2, 1e-9 * std::fabs(E2) + 1e-18);
    for (int d = 0; d < 3; ++d) EXPECT_EQ(poly(c.rOff, d), 0.0);
  }
}

TEST(SwitchFit, DegenerateFitsStoreZeros) {
  double abc[3] = {1, 1, 1};
  bool value = true, slope = true;
  EXPECT_EQ(fitSixTwelveSwitch(3.0, 0.0, 8, 10, abc, &value, &slope), 1);  // no well
  EXPECT_EQ(abc[0], 0.0);
  EXPECT_EQ(abc[2], 0.0);
  EXPECT_EQ(fitSixTwelveSwitch(3.0, 0.1, 10, 10, abc, &value, &slope), 1);  // no range
  EXPECT_FALSE(value || slope);
}

// ---- whole molecules through the XONLY fill

struct Filled {
  fftest::Prepared p;
  std::int32_t rc = -1, notice = -1;
};

Filled fillX(const std::vector<std::int32_t>& z, const std::vector<double>& xyz,
             const std::vector<std::array<std::int32_t, 3>>& bonds) {
  Filled f;
  f.p = fftest::prepare(z, xyz, bonds, "XONLY");
  f.rc = params::fillFF(fftest::tables(), f.p.mol.get(), f.p.calc.get(), f.p.mol->coords.data(), &f.notice);
  return f;
}

double distance(const std::vector<double>& x, int a, int b) {
  double s = 0;
  for (int c = 0; c < 3; ++c) s += (x[3 * a + c] - x[3 * b + c]) * (x[3 * a + c] - x[3 * b + c]);
  return std::sqrt(s);
}

double angleDeg(const std::vector<double>& x, int a, int b, int c) {
  double u[3], v[3], uv = 0, uu = 0, vv = 0;
  for (int k = 0; k < 3; ++k) {
    u[k] = x[3 * a + k] - x[3 * b + k];
    v[k] = x[3 * c + k] - x[3 * b + k];
    uv += u[k] * v[k];
    uu += u[k] * u[k];
    vv += v[k] * v[k];
  }
  return std::acos(uv / std::sqrt(uu * vv)) * 180 / kPi;
}

const std::vector<double> kWaterXyz{0.0, 0.0, 0.117790, 0.0, 0.755453, -0.471161, 0.0, -0.755453, -0.471161};

TEST(XForceField, WaterHasTwoStretchesAndOneTetrahedralBend) {
  Filled f = fillX({8, 1, 1}, kWaterXyz, {{1, 2, 1}, {1, 3, 1}});
  ASSERT_EQ(f.rc, 0);
  EXPECT_EQ(f.notice, 0);  // the field asked for: no extension notice
  const MmCalcData& d = *f.p.calc;
  EXPECT_EQ(d.nStretch, 0);
  ASSERT_EQ(d.nStretch2, 2);
  ASSERT_EQ(d.nHarmBend, 1);
  EXPECT_EQ(d.nOop, 0);
  EXPECT_EQ(d.nTorsion, 0);
  EXPECT_EQ(d.nbLists[0].count, 0);
  EXPECT_NEAR(d.harmBendParams[0] * 180 / kPi, 109.471, 1e-8);
  EXPECT_EQ(d.harmBendAtoms[3], 0);  // the oxygen is the centre
  EXPECT_EQ(std::string(&d.typeNames[0], 4), "O.4_");
  EXPECT_EQ(std::string(&d.typeNames[8], 4), "H.1_");
  // One van der Waals entry per element; the H-H pair from the element radii.
  EXPECT_EQ(d.vdwTypeCount, 2);
  EXPECT_EQ(d.vdwIndex, (std::vector<std::int32_t>{0, 1, 1}));
  EXPECT_DOUBLE_EQ(d.vdwParamA[3], 2.4);
  EXPECT_DOUBLE_EQ(d.vdwParamB[3], 0.12);
  EXPECT_DOUBLE_EQ(d.partialCharges[1], 0.0);

  // Hand evaluation: O-H rows have r0 = 1.0 A and 640 md/A (320 dr^2 kcal/mol each), the bend
  // 0.02 md A/rad^2 in degrees (0.01 dtheta^2).
  const std::vector<double>& x = f.p.mol->coords;
  const double dr = distance(x, 0, 1) - 1.0, dt = angleDeg(x, 1, 0, 2) - 109.471;
  std::vector<double> cache(4), grad(9, 0.0);
  double es = 0, eb = 0;
  energy::EGbond1(d.nStretch2, x.data(), d.stretchAtoms.data(), d.stretchR0.data(), d.stretchK.data(), 0, 0,
                  cache.data(), &es, grad.data(), nullptr, f.p.calc.get());
  energy::EGbend1(d.nHarmBend, x.data(), d.harmBendAtoms.data(), d.harmBendParams.data(), 0, 0, cache.data(), &eb,
                  grad.data(), nullptr, f.p.calc.get());
  EXPECT_NEAR(es, 2 * 320 * dr * dr, 1e-9 * es);
  EXPECT_NEAR(eb, 0.01 * dt * dt, 1e-9 * eb);
}

TEST(XForceField, HydrogenMoleculeBondLength) {
  Filled f = fillX({1, 1}, {0, 0, 0, 0.7, 0, 0}, {{1, 2, 1}});
  ASSERT_EQ(f.rc, 0);
  ASSERT_EQ(f.p.calc->nStretch2, 1);
  EXPECT_DOUBLE_EQ(f.p.calc->stretchR0[0], 0.75);
  EXPECT_EQ(f.p.calc->nHarmBend, 0);
}

// Ethylene: trigonal carbons carry an out-of-plane row each and the four H-C=C-H torsions are
// twofold with 8 kcal/mol; bends at 120 degrees.
TEST(XForceField, EthyleneOutOfPlaneAndTwofoldTorsions) {
  const std::vector<double> xyz{0.667, 0, 0, -0.667, 0, 0, 1.237, 0.923, 0, 1.237, -0.923, 0,
                                -1.237, 0.923, 0, -1.237, -0.923, 0};
  Filled f = fillX({6, 6, 1, 1, 1, 1}, xyz, {{1, 2, 2}, {1, 3, 1}, {1, 4, 1}, {2, 5, 1}, {2, 6, 1}});
  ASSERT_EQ(f.rc, 0);
  const MmCalcData& d = *f.p.calc;
  EXPECT_EQ(d.nStretch2, 5);
  EXPECT_EQ(d.nHarmBend, 6);
  for (std::int32_t r = 0; r < d.nHarmBend; ++r) EXPECT_NEAR(d.harmBendParams[2 * r] * 180 / kPi, 120, 1e-8);
  ASSERT_EQ(d.nOop, 2);
  EXPECT_DOUBLE_EQ(d.oopK[0], 240);
  EXPECT_EQ(d.oopAtoms[1] + d.oopAtoms[8 + 1], 1);  // one row per carbon, the centre second
  ASSERT_EQ(d.nTorsion, 4);
  for (std::int32_t r = 0; r < d.nTorsion; ++r) {
    EXPECT_DOUBLE_EQ(d.torsionParams[4 * r + 1], 8.0);
    EXPECT_EQ(d.torsionParams[4 * r] + d.torsionParams[4 * r + 2] + d.torsionParams[4 * r + 3], 0.0);
    EXPECT_EQ(d.torsionAtoms[8 * r + 5], 0);  // the C=C row is row 0, a real row
  }
  EXPECT_EQ(d.nbLists[0].count, 4);
  // Out of plane by 0.3 A: the plane-distance energy k d^2 of that centre.
  std::vector<double> bent = xyz;
  bent[2] = 0.3;
  const std::int32_t row = d.oopAtoms[1] == 0 ? 0 : 1;
  double eo = 0;
  std::vector<double> grad(18, 0.0);
  energy::EGoopPl(1, bent.data(), &d.oopAtoms[8 * static_cast<std::size_t>(row)], &d.oopK[static_cast<std::size_t>(row)], 0, 0,
                  &eo, grad.data(), nullptr, f.p.calc.get());
  // Atom 1 sits 0.3 A above the plane of its three neighbours (all at z = 0).
  EXPECT_NEAR(eo, 240 * 0.09, 1e-9);
}

// In a three-ring every torsion's end pair is bonded or geminal: only the H-H pairs across a ring
// bond stay 1-4 pairs.
TEST(XForceField, SmallRingPairsLeaveTheOneFourList) {
  const double h = 0.9;
  const std::vector<double> xyz{0.87, 0, 0, -0.435, 0.753, 0, -0.435, -0.753, 0,
                                1.4, 0, h, 1.4, 0, -h, -0.7, 1.212, h, -0.7, 1.212, -h, -0.7, -1.212, h, -0.7, -1.212, -h};
  Filled f = fillX({6, 6, 6, 1, 1, 1, 1, 1, 1}, xyz,
                   {{1, 2, 1}, {2, 3, 1}, {3, 1, 1}, {1, 4, 1}, {1, 5, 1}, {2, 6, 1}, {2, 7, 1}, {3, 8, 1}, {3, 9, 1}});
  ASSERT_EQ(f.rc, 0);
  const PairList& l = f.p.calc->nbLists[0];
  EXPECT_EQ(l.count, 12);
  for (std::int64_t k = 0; k < l.count; ++k) {
    const auto a = static_cast<std::int32_t>(l.keys[k] / l.stride), b = static_cast<std::int32_t>(l.keys[k] % l.stride);
    EXPECT_GE(a, 3);
    EXPECT_GE(b, 3);
    EXPECT_NE((a - 3) / 2, (b - 3) / 2) << "geminal hydrogens " << a + 1 << " " << b + 1;
  }
}

// Link orders outside 0..5 (eta bonds) are read as single bonds, not used as table indices.
TEST(XForceField, LinkOrdersOutsideTheTableReadAsSingle) {
  Filled f = fillX({1, 1}, {0, 0, 0, 0.7, 0, 0}, {{1, 2, 1}});
  ASSERT_EQ(f.rc, 0);
  for (std::int32_t order : {6, 9, -3}) {
    fftest::Prepared p = fftest::prepare({1, 1}, {0, 0, 0, 0.7, 0, 0}, {}, "XONLY");
    const std::int32_t a = 1, b = 2;
    ASSERT_EQ(add_bondType_(p.mol->bondTable.get(), &a, &b, &order), 0);
    std::int32_t notice = 0;
    ASSERT_EQ(params::fillFF(fftest::tables(), p.mol.get(), p.calc.get(), p.mol->coords.data(), &notice), 0)
        << order;
    ASSERT_EQ(p.calc->nStretch2, 1) << order;
    EXPECT_DOUBLE_EQ(p.calc->stretchR0[0], f.p.calc->stretchR0[0]) << order;
    EXPECT_DOUBLE_EQ(p.calc->stretchK[0], f.p.calc->stretchK[0]) << order;
  }
}

// Elements past the 86 of the bond-length table take its last row instead of reading past it.
TEST(XForceField, ElementsPastTheTableTakeItsLastRow) {
  for (std::int32_t z : {86, 92, 109}) {
    Filled f = fillX({z, 1}, {0, 0, 0, 1.8, 0, 0}, {{1, 2, 1}});
    ASSERT_EQ(f.rc, 0) << z;
    ASSERT_EQ(f.p.calc->nStretch2, 1);
    EXPECT_DOUBLE_EQ(f.p.calc->stretchR0[0], 1.8) << z;  // the sixth-row-to-hydrogen length
  }
}

}  // namespace
