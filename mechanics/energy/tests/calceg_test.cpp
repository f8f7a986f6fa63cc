// The dispatcher's request bits, counters, reused components, walls and field, reduced variables
// and pair-class changes.
#include "mmff_fixture.h"
#include "qv/energy/calceg.h"
#include "qv/energy/wall_field.h"
#include "qv/testing/job_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace qv;
using qv::energy::EG_RESORT;
using qv::energy::EG_SKIP_ANGLES;
using qv::energy::EG_SKIP_TORSIONS;
using qv::energy::EG_STRETCH_TO_6;
using qv::energy::energyAndGradient;
using qv::energy::ExternalPotential;
using qv::energy::formHessMap;
using qv::energy::Wallpotential;
using qv::mm::E_BEND;
using qv::mm::E_CONSTRAINT;
using qv::mm::E_ELEC14;
using qv::mm::E_OOP;
using qv::mm::E_SOFTWALL;
using qv::mm::E_SOLVATION;
using qv::mm::E_STRETCH;
using qv::mm::E_STRETCHBEND;
using qv::mm::E_TORSION;
using qv::mm::ForceField;
using qv::mm::MmCalcData;
using qv::mm::MOD_BOUNDARY_MASK;
using qv::mm::MOD_EXTFIELD;
using qv::mm::MOD_SOLVMODEL_MASK;
using qv::mm::setField;
using namespace qvtest;

namespace {

std::int32_t call(Calc& c, const std::vector<double>& x, std::int32_t flags, double* e, double* g,
                  std::int32_t* changed = nullptr) {
  std::int32_t n = static_cast<std::int32_t>(x.size()), ch = 0;
  return energyAndGradient(&n, x.data(), e, g, nullptr, nullptr, nullptr, &flags, changed ? changed : &ch,
                           &c.cd);
}

TEST(Calceg, EnergyOnlyLeavesTheGradientAloneAndCountsCalls) {
  auto c = mmffCalc(k_nma);
  ASSERT_EQ(formHessMap(&c->cd), 0);
  double e[30];
  std::vector<double> g(c->x.size(), 7.0);
  call(*c, c->x, 0, e, g.data());
  for (double v : g) EXPECT_EQ(v, 7.0);
  EXPECT_NEAR(e[0], k_nma.total, 1e-4);
  call(*c, c->x, 2, e, g.data());
  c->cd.nHessPairs = -1;
  call(*c, c->x, 2, e, g.data());  // no map: a gradient call
  EXPECT_EQ(c->cd.nEnergyEvals, 3);
  EXPECT_EQ(c->cd.nGradEvals, 2);
  EXPECT_EQ(c->cd.nHessEvals, 1);
}

TEST(Calceg, SkippedGroupsKeepTheirComponentsAndGradient) {
  auto c = mmffCalc(k_cyanobenzamide);
  double e0[30], e1[30];
  std::vector<double> g0(c->x.size()), g1(c->x.size());
  call(*c, c->x, 1, e0, g0.data());
  std::vector<double> x = c->x;
  for (std::size_t k = 0; k < x.size(); ++k) x[k] += 0.01 * std::sin(static_cast<double>(k));
  double fresh[30];
  std::vector<double> gf(x.size());
  auto ref = mmffCalc(k_cyanobenzamide);
  call(*ref, x, 1, fresh, gf.data());
  // Stretches to segment 6, bends and out-of-plane kept from the call before.
  call(*c, x, 1 | EG_STRETCH_TO_6 | EG_SKIP_ANGLES, e1, g1.data());
  EXPECT_NEAR(e1[E_STRETCH], fresh[E_STRETCH], 1e-12);
  EXPECT_EQ(e1[E_BEND], e0[E_BEND]);
  EXPECT_EQ(e1[E_STRETCHBEND], e0[E_STRETCHBEND]);
  EXPECT_EQ(e1[E_OOP], e0[E_OOP]);
  double total = 0;
  for (int k = 1; k < 30; ++k) total += e1[k];
  EXPECT_DOUBLE_EQ(e1[0], total);
  // Torsions (and the 1-4 pairs with them) skipped: their energies stay.
  call(*c, x, 1 | EG_SKIP_TORSIONS, e1, g1.data());
  EXPECT_EQ(e1[E_TORSION], e0[E_TORSION]);
  EXPECT_EQ(e1[E_ELEC14], e0[E_ELEC14]);
  EXPECT_NEAR(e1[E_BEND], fresh[E_BEND], 1e-12);
}

// A restraint released between two calls leaves nothing of its gradient in the second.
TEST(Calceg, ReleasedRestraintsLeaveNoGradientBehind) {
  auto c = mmffCalc(k_nma);
  double e0[30], e1[30];
  std::vector<double> free(c->x.size()), restrained(c->x.size()), released(c->x.size());
  call(*c, c->x, 1, e0, free.data());
  // One distance restraint between the first two atoms, far from its target.
  const std::int32_t first = c->cd.nStretch + c->cd.nStretch2;
  c->cd.stretchAtoms.resize(2 * static_cast<std::size_t>(first) + 2);
  c->cd.stretchR0.resize(static_cast<std::size_t>(first) + 1);
  c->cd.stretchK.resize(static_cast<std::size_t>(first) + 1);
  c->cd.stretchAtoms[2 * first] = 0;
  c->cd.stretchAtoms[2 * first + 1] = 1;
  c->cd.stretchR0[first] = 3.0;
  c->cd.stretchK[first] = 500;
  c->cd.nConsStretch = 1;
  call(*c, c->x, 1, e1, restrained.data());
  EXPECT_GT(e1[E_CONSTRAINT], 1.0);
  EXPECT_GT(std::fabs(restrained[0] - free[0]), 1.0);
  c->cd.nConsStretch = 0;
  call(*c, c->x, 1, e1, released.data());
  EXPECT_EQ(e1[0], e0[0]);
  for (std::size_t k = 0; k < free.size(); ++k) EXPECT_NEAR(released[k], free[k], 1e-12) << k;
}

// A solvation model switched off between two calls (the final solvation single point of one
// stage, then the next stage without it) leaves nothing of its gradient or energy behind.
TEST(Calceg, ASolvationPassLeavesNoGradientBehind) {
  auto c = mmffCalc(k_nma);
  const std::int32_t n = static_cast<std::int32_t>(c->x.size() / 3);
  double e0[30], e1[30];
  std::vector<double> free(c->x.size()), solvated(c->x.size()), after(c->x.size());
  call(*c, c->x, 1, e0, free.data());
  // Made-up surface tensions: only the bookkeeping between the calls is under test.
  c->cd.solvParams.assign(10 * static_cast<std::size_t>(n), 0.0);
  for (std::int32_t i = 0; i < n; ++i) {
    c->cd.solvParams[10 * static_cast<std::size_t>(i)] = 1.7;
    c->cd.solvParams[10 * static_cast<std::size_t>(i) + 1] = 1.0;
    c->cd.solvParams[10 * static_cast<std::size_t>(i) + 2] = 0.03;
  }
  setField(c->cd.modelFlags, MOD_SOLVMODEL_MASK, 1);
  call(*c, c->x, 1, e1, solvated.data());
  ASSERT_GT(std::fabs(e1[E_SOLVATION]), 1e-3);
  double moved = 0;
  for (std::size_t k = 0; k < free.size(); ++k) moved = std::max(moved, std::fabs(solvated[k] - free[k]));
  ASSERT_GT(moved, 1e-3);
  setField(c->cd.modelFlags, MOD_SOLVMODEL_MASK, 0);
  call(*c, c->x, 1, e1, after.data());
  EXPECT_EQ(e1[E_SOLVATION], 0);
  EXPECT_NEAR(e1[0], e0[0], 1e-12);
  for (std::size_t k = 0; k < free.size(); ++k) EXPECT_NEAR(after[k], free[k], 1e-12) << k;
}

TEST(Calceg, Mm4CodesReportOnEveryCall) {
  MessageCapture capture;
  auto c = mmffCalc(k_nma);
  c->mol.opts.forceField = ForceField::mm4Internal2;
  double e[30];
  call(*c, c->x, 0, e, nullptr);
  call(*c, c->x, 0, e, nullptr);
  const std::string& text = capturedMessages();
  const std::string line = "Unimplmented FF_MM4_mode 82 in calcEG\n";
  ASSERT_NE(text.find(line), std::string::npos) << text;
  EXPECT_NE(text.find(line, text.find(line) + 1), std::string::npos);
}

struct Boxed {
  std::unique_ptr<Calc> c = mmffCalc(k_nma);
  Boxed() {
    MmCalcData& cd = c->cd;
    cd.nStretch = cd.nBend = cd.nLinear = cd.nOop = cd.nTorsion = 0;
    for (auto& l : cd.nbLists) l.count = 0;
    cd.cutoffs.cutElecOff = 0;  // no far-level Coulomb either
    c->mol.boxSize[0] = c->mol.boxSize[1] = c->mol.boxSize[2] = 20.0;
    c->mol.opts.wallSigma = 1.0;
    c->mol.opts.wallEps = 0.5;
  }
};

TEST(Walls, AtTheCentreEachAxisSeesOneFace) {
  Boxed b;
  setField(b.c->cd.modelFlags, MOD_BOUNDARY_MASK, 2);
  std::vector<double> x(3 * 12, 0.0);
  for (int i = 1; i < 12; ++i) x[3 * i] = 5.0;  // the others off-centre
  double e[30];
  std::vector<double> g(x.size());
  call(*b.c, x, 1, e, g.data());
  const MmCalcData& cd = b.c->cd;
  const double rt = cd.vdwParamA[0];
  const double A = 0.5 * std::pow((rt + 1.0) / 2, 12);
  double expect = 3 * A * std::pow(2 / 20.0, 12);
  for (int i = 1; i < 12; ++i) {
    const double ri = cd.vdwParamA[i + 12 * i];
    const double Ai = 0.5 * std::pow((ri + 1.0) / 2, 12);
    expect += Ai / std::pow(5.0, 12) + 2 * Ai * std::pow(2 / 20.0, 12);
  }
  EXPECT_NEAR(e[E_SOFTWALL], expect, 1e-12 * expect);
  for (int ax = 0; ax < 3; ++ax) EXPECT_NEAR(g[ax], 12 * A * std::pow(2 / 20.0, 13), 1e-15);
}

TEST(Walls, NearAFaceAndBeyondItTheAtomIsPushedBack) {
  Boxed b;
  std::vector<double> x(36, 0.0), g(36, 0.0);
  double v = 0;
  for (double q : {9.8, 9.995, 10.0, 10.5}) {
    x[0] = q;
    std::fill(g.begin(), g.end(), 0.0);
    const std::vector<std::int32_t> types(12, 0);
    const double e = Wallpotential(x.data(), g.data(), 3, 1.0, 0.5, types.data(), 20, 20, 20, &v, nullptr, &b.c->cd);
    EXPECT_TRUE(std::isfinite(e)) << q;
    EXPECT_GT(g[0], 0.0) << q;  // dE/dx > 0: the minimiser moves it towards the centre
  }
}

TEST(Field, GravityElectricAndUnknownModes) {
  Boxed b;
  std::vector<double> x(36, 0.0), g(36, 0.0);
  x[2] = -10.0;  // atom 0 on the bottom face
  x[5] = 3.0;
  std::vector<double> w(12, 2.0), q(12, 0.0);
  q[1] = 0.5;
  EXPECT_NEAR(ExternalPotential(x.data(), g.data(), 6, 1.5, 1, 20.0, q.data(), w.data(), &b.c->cd),
              2.0 * 1.5 * (0 + 13.0), 1e-12);
  EXPECT_EQ(g[2], 3.0);
  std::fill(g.begin(), g.end(), 0.0);
  EXPECT_NEAR(ExternalPotential(x.data(), g.data(), 6, 1.5, 2, 20.0, q.data(), w.data(), &b.c->cd), 0.5 * 1.5 * 3.0,
              1e-12);
  EXPECT_EQ(g[5], 0.75);
  std::fill(g.begin(), g.end(), 0.0);
  EXPECT_EQ(ExternalPotential(x.data(), g.data(), 6, 1.5, 3, 20.0, q.data(), w.data(), &b.c->cd), 0.0);
  for (double v : g) EXPECT_EQ(v, 0.0);
}

TEST(Field, WallsOffFieldOnStillReachesTheGradient) {
  Boxed b;
  b.c->cd.modelFlags |= MOD_EXTFIELD;
  b.c->mol.opts.fieldKind = 2;
  b.c->mol.opts.fieldStrength = 0.25;
  double e[30];
  std::vector<double> g(36);
  call(*b.c, b.c->x, 1, e, g.data());
  double expect = 0;
  for (int i = 0; i < 12; ++i) {
    expect += b.c->cd.partialCharges[i] * 0.25 * b.c->x[3 * i + 2];
    EXPECT_NEAR(g[3 * i + 2], b.c->cd.partialCharges[i] * 0.25, 1e-15);
  }
  EXPECT_NEAR(e[E_SOFTWALL], expect, 1e-12);
}

// Two atoms mirrored through the xy plane, one variable triple; the fixed z gets no gradient.
TEST(Calceg, ReducedVariablesWeightAndFixAxes) {
  auto c = mmffCalc(k_nma);
  MmCalcData& cd = c->cd;
  cd.nAtoms = 2;
  cd.nStretch = 1;
  cd.stretchAtoms = {0, 1};
  cd.stretchR0 = {1.0};
  cd.stretchK = {5.0};
  cd.nBend = cd.nLinear = cd.nOop = cd.nTorsion = 0;
  for (auto& l : cd.nbLists) l.count = 0;
  cd.symActive = 1;
  // Atom 0 is the unique atom (kind 5, unique index 0); the mirror makes atom 1 of it.
  cd.coordDefA = {5, 0, 0};
  cd.uniqueImages = {-1, 1};
  static const double ops[18] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, -1};
  cd.symOps = ops;
  cd.nUniqueAtoms = 1;
  cd.symOrder = 2;
  cd.symWeight = {2.0};
  cd.symAtomFlags = {4};
  const std::vector<double> v = {0.3, 0.2, 0.8};
  double e[30], g[3];
  call(*c, v, 1, e, g);
  EXPECT_EQ(cd.cartScratch[5], -0.8);  // the image rebuilt by the dispatcher itself
  EXPECT_NEAR(e[E_STRETCH], 71.96625 * 5 * 0.6 * 0.6 * (1 - 2 * 0.6 + 2.333333333333 * 0.36), 1e-12);
  EXPECT_EQ(g[0], 0.0);  // the stretch pulls along z only
  EXPECT_EQ(g[2], 0.0);  // z fixed by symmetry
  EXPECT_GT(cd.kindSumA[0], 0.0);
}

// A near pair beyond (1 + h) x the near limit is moved to the mid class after the call.
TEST(Calceg, PairsChangingClassAreMovedAndReported) {
  MessageCapture capture;
  auto c = mmffCalc(k_nma);
  MmCalcData& cd = c->cd;
  cd.cutoffs.cutTouch = 0.0;
  cd.cutoffs.cutNear = 2.0;
  cd.cutoffs.cutFar = 50.0;
  cd.cutoffs.cutBuffer = 0.1;
  cd.verbosity = 3;
  // Every non-1-4 pair in the near class.
  std::swap(cd.nbLists[1], cd.nbLists[2]);
  const std::int64_t before = cd.nbLists[2].count;
  double e[30];
  std::vector<double> g(c->x.size());
  std::int32_t changed = -1;
  ASSERT_EQ(call(*c, c->x, 1 | EG_RESORT, e, g.data(), &changed), 0);
  EXPECT_EQ(changed, 1);
  EXPECT_GT(cd.nbLists[3].count, 0);
  EXPECT_EQ(cd.nbLists[2].count + cd.nbLists[3].count, before);
  EXPECT_NE(capturedMessages().find("atom-pairs have changed classes."), std::string::npos);
  EXPECT_NE(capturedMessages().find("near ->mid  : "), std::string::npos);
  for (const auto& l : cd.movedPairs) EXPECT_EQ(l.count, 0);
  // The same geometry again: nothing crosses any more.
  ASSERT_EQ(call(*c, c->x, 1 | EG_RESORT, e, g.data(), &changed), 0);
  EXPECT_EQ(changed, 0);
}

// The pairs moved by a re-sort change the Hessian map: the call still returns its second
// derivatives, laid out in the new map (the same as a plain call there), not an emptied one.
TEST(Calceg, AReSortThatMovesPairsKeepsItsHessian) {
  auto c = mmffCalc(k_nma);
  MmCalcData& cd = c->cd;
  cd.cutoffs.cutTouch = 0.0;
  cd.cutoffs.cutNear = 2.0;
  cd.cutoffs.cutFar = 50.0;
  cd.cutoffs.cutBuffer = 0.1;
  std::swap(cd.nbLists[1], cd.nbLists[2]);
  cd.hessLevel = 7;  // near and mid pairs with their blocks
  ASSERT_EQ(formHessMap(&cd), 0);
  double e[30], plainE[30];
  std::vector<double> g(c->x.size()), plainG(c->x.size());
  std::int32_t changed = -1;
  ASSERT_EQ(call(*c, c->x, 2 | EG_RESORT, e, g.data(), &changed), 0);
  ASSERT_EQ(changed, 1);
  const std::vector<double> h = denseHessian(cd);
  ASSERT_EQ(call(*c, c->x, 2, plainE, plainG.data(), &changed), 0);
  const std::vector<double> plain = denseHessian(cd);
  double largest = 0, diff = 0;
  for (std::size_t k = 0; k < h.size(); ++k) {
    largest = std::max(largest, std::fabs(plain[k]));
    diff = std::max(diff, std::fabs(h[k] - plain[k]));
  }
  EXPECT_GT(largest, 100.0);
  EXPECT_LE(diff, 1e-12 * largest);
  EXPECT_NEAR(e[0], plainE[0], 1e-12 * std::fabs(plainE[0]));
  for (std::size_t k = 0; k < g.size(); ++k) EXPECT_NEAR(g[k], plainG[k], 1e-12 * largest) << k;
}

}  // namespace
