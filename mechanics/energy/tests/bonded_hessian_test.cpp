// Second derivatives of single torsion, torsion-restraint, Wilson out-of-plane and MMFF94 bend rows against central differences of their
// gradients, over geometries that reach the guards: planar cis and trans torsions, a bond angle
// just clear of the torsion switch, a bend near 180 degrees, stretched and squeezed arms.
#include "mmff_fixture.h"
#include "qv/energy/calceg.h"
#include "qv/energy/restraints.h"
#include "qv/energy/terms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace qv;
using qv::energy::EGbend3;
using qv::energy::EGoopW;
using qv::energy::EGtor1;
using qv::energy::EGtor3;
using qv::energy::formHessMap;
using qv::mm::MmCalcData;
using namespace qvtest;

namespace {

struct Rows {
  MmCalcData cd;
  std::vector<std::int32_t> tor = {0, 1, 2, 3, -1, -1, -1, 0};
  std::vector<double> torP = {0.8, -1.3, 0.45, 0.2};
  std::vector<std::int32_t> bend = {0, 1, 0, 1, 2, 1, 2, 1, 2, 3};
  std::vector<double> bendP = {1.91, 0.85, 0.3, 0.25, 2.0, 0.6, -0.2, 0.4};
  std::vector<double> r0 = {1.45, 1.52, 1.4};
  std::vector<std::int32_t> oop = {0, 1, 2, 3, 0, 0, 0, 0};  // Wilson angles about atom 1
  std::vector<double> oopK = {0.9};
  std::vector<double> restraintP = {0.0, std::cos(1.1), std::sin(1.1), 3.5};  // k (1 - cos(phi - 1.1))
  Rows() {
    cd.nAtoms = 4;
    cd.torsionAtoms = tor;
    cd.nTorsion = 1;
    cd.bendAtoms = bend;
    cd.bendSlots = cd.nBend = 2;
    cd.hessLevel = 3;
    EXPECT_EQ(formHessMap(&cd), 0);
  }
  // Energy of the torsion (which 0), the bends (1), a torsion restraint (2) or Wilson angles (3); gradient, and the
  // sparse Hessian when asked.
  double eval(int which, const std::vector<double>& x, std::vector<double>& g, bool hess, int wantGrad = 1) {
    g.assign(12, 0.0);
    std::fill(cd.hessValues.begin(), cd.hessValues.end(), 0.0);
    std::vector<double> cache(8, 0.0);
    double e = 0, es = 0;
    if (which == 0)
      EGtor3(1, x.data(), tor.data(), torP.data(), wantGrad, hess, cache.data(), &e, g.data(), cd.hessValues.data(), &cd);
    else if (which == 3)
      EGoopW(1, x.data(), oop.data(), oopK.data(), wantGrad, hess, cache.data(), &e, g.data(), cd.hessValues.data(), &cd);
    else if (which == 2)
      EGtor1(1, x.data(), tor.data(), restraintP.data(), wantGrad, hess, cache.data(), &e, g.data(), cd.hessValues.data(),
             &cd);
    else
      EGbend3({2, 0, 2, bend.data(), bendP.data()}, x.data(), r0.data(), wantGrad, hess, cache.data(), &e,
              &es, g.data(), cd.hessValues.data(), &cd);
    return e + es;
  }
};

struct Geometry {
  const char* name;
  std::vector<double> x;
  bool torsion = true;  // false: a bond angle within 0.001 of linear drops the torsion row
};

class BondedHessian : public ::testing::TestWithParam<Geometry> {};

TEST_P(BondedHessian, MatchesDifferencesOfTheGradient) {
  for (int which = 0; which < 4; ++which) {
    Rows r;
    const std::vector<double> x0 = GetParam().x;
    std::vector<double> g0, gp, gm;
    r.eval(which, x0, g0, true);
    const std::vector<double> h0 = denseHessian(r.cd);
    double hmax = 0;
    for (double v : h0) hmax = std::max(hmax, std::fabs(v));
    if (which == 0 && !GetParam().torsion) {
      EXPECT_EQ(hmax, 0.0);
      continue;
    }
    ASSERT_GT(hmax, 1e-3) << "no term in " << GetParam().name;
    const double step = 1e-6;
    std::vector<double> x = x0;
    for (int k = 0; k < 12; ++k) {
      x[k] = x0[k] + step;
      r.eval(which, x, gp, false);
      x[k] = x0[k] - step;
      r.eval(which, x, gm, false);
      x[k] = x0[k];
      for (int l = 0; l < 12; ++l)
        EXPECT_NEAR(h0[12 * k + l], (gp[l] - gm[l]) / (2 * step), 2e-6 * hmax)
            << (which == 1 ? "bends " : which == 2 ? "restraint " : which == 3 ? "out-of-plane " : "torsion ") << k << "," << l;
    }
    // Symmetric, and no net force or torque on the row.
    for (int k = 0; k < 12; ++k)
      for (int l = 0; l < k; ++l) EXPECT_NEAR(h0[12 * k + l], h0[12 * l + k], 1e-12 * hmax);
    for (int l = 0; l < 12; ++l) {
      double s[3] = {0, 0, 0};
      for (int k = 0; k < 12; ++k) s[k % 3] += h0[12 * k + l];
      for (double v : s) EXPECT_NEAR(v, 0.0, 1e-11 * hmax);
    }
  }
}

// The minimiser keeps the energy and gradient of an evaluation made with the Hessian where the
// line search made one without: each row must give the same numbers, bit for bit, whatever the
// request.
TEST_P(BondedHessian, EnergyAndGradientDoNotDependOnTheRequest) {
  static const char* kNames[4] = {"torsion", "bends", "restraint", "out-of-plane"};
  for (int which = 0; which < 4; ++which) {
    Rows r;
    std::vector<double> gh, gp, ge;
    const double eh = r.eval(which, GetParam().x, gh, true);
    const double ep = r.eval(which, GetParam().x, gp, false);
    const double e0 = r.eval(which, GetParam().x, ge, false, 0);
    EXPECT_EQ(eh, ep) << kNames[which];
    EXPECT_EQ(eh, e0) << kNames[which];
    for (int k = 0; k < 12; ++k) {
      EXPECT_EQ(gh[k], gp[k]) << kNames[which] << " " << k;
      EXPECT_EQ(ge[k], 0.0) << kNames[which] << " " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, BondedHessian,
    ::testing::Values(Geometry{"gauche", chain(1.5, 1.53, 1.49, 111, 109, 63)},
                      Geometry{"trans", chain(1.5, 1.53, 1.49, 112, 110, 180)},
                      Geometry{"cis", chain(1.45, 1.5, 1.47, 118, 121, 0)},
                      Geometry{"nearSwitch", chain(1.5, 1.53, 1.49, 174.8, 100, 37)},
                      Geometry{"nearLinearBend", chain(1.2, 1.6, 1.3, 179.9, 95, -80), false},
                      Geometry{"strainedArms", chain(1.9, 1.1, 1.7, 85, 140, -150)}),
    [](const ::testing::TestParamInfo<Geometry>& i) { return std::string(i.param.name); });

}  // namespace
