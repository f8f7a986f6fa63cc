/*
 * Tests the angle and dihedral derivatives, the convergence decision of conconv and the report of
 * confinal on tiny hand-made inputs. Derivatives from the library are compared entry by entry with
 * numeric differences built on angleOf. The convergence tests look at the returned result, at the
 * variables conconv changes in place and at the lines captured from unit 6. A termination request
 * lives outside conconv's arguments, so the test that raises it also clears it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <numbers>
#include <string>
#include <vector>

#include "qv/common/signals.h"
#include "qv/constraints/constraints.h"
#include "qv/testing/unit6_capture.h"

using qv::common::clearSoftKill;
using qv::common::onSigterm;
using qv::constraints::angleDerivatives;
using qv::constraints::ConstraintTable;
using qv::constraints::ConvergenceResult;
using qv::constraints::ConvergenceTest;
using qv::constraints::dihedralDerivatives;
using qv::constraints::kDistance;

using namespace qv;

namespace {

using Coords = std::vector<double>;

// The number of atoms picks the routine: three give an angle, anything else is read as four for a
// dihedral. Atom numbers count from 1.
double angleOf(const Coords& x, const std::vector<std::int32_t>& atoms) {
  std::vector<double> d(x.size());
  double v = 0.0;
  if (atoms.size() == 3)
    angleDerivatives(static_cast<std::int32_t>(x.size()), atoms[0], atoms[1], atoms[2], x.data(), v,
                     d.data());
  else
    dihedralDerivatives(static_cast<std::int32_t>(x.size()), atoms[0], atoms[1], atoms[2], atoms[3], x.data(),
                        v, d.data());
  return v;
}

// Minus the central-difference derivative (h = 1e-5), as the routines give it.
std::vector<double> minusDifferences(Coords x, const std::vector<std::int32_t>& atoms) {
  std::vector<double> g(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double keep = x[i];
    x[i] = keep + 1e-5;
    const double up = angleOf(x, atoms);
    x[i] = keep - 1e-5;
    const double down = angleOf(x, atoms);
    x[i] = keep;
    double diff = up - down;
    // A dihedral jumps by a full turn at 180 degrees. With up at -3.14159 and down at 3.14159 the
    // raw difference is about -6.28318; adding 2 pi leaves the tiny true change.
    if (diff > std::numbers::pi) diff -= 2 * std::numbers::pi;
    if (diff < -std::numbers::pi) diff += 2 * std::numbers::pi;
    g[i] = -diff / 2e-5;
  }
  return g;
}

struct Case {
  const char* name;
  Coords x;
  std::vector<std::int32_t> atoms;
  double degrees;  // expected value; NAN: not checked
};

TEST(ConstraintCoordinates, DerivativesMatchDifferences) {
  // Fifteen numbers make five atoms, so a case can name atom 5.
  const Coords fourAtoms = {1.1, -0.3, 0.4, 0.1, 0.2, -0.1, -0.2, 0.3, 2.7, 1.3, 1.9, 3.4, 0.5, 0.5, 0.5};
  Coords mirrored = fourAtoms;
  for (std::size_t i = 0; i < mirrored.size(); i += 3) mirrored[i] = -mirrored[i];
  const Case cases[] = {
      {"right-handed example", {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1}, {1, 2, 3, 4}, 90.0},
      {"example reversed", {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1}, {4, 3, 2, 1}, 90.0},
      {"example mirrored", {-1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1}, {1, 2, 3, 4}, -90.0},
      {"general dihedral", fourAtoms, {1, 2, 3, 4}, NAN},
      {"general dihedral, other atoms", fourAtoms, {5, 1, 2, 4}, NAN},
      {"mirrored dihedral", mirrored, {1, 2, 3, 4}, NAN},
      {"general angle", fourAtoms, {1, 2, 3}, NAN},
      {"angle, other atoms", fourAtoms, {4, 5, 2}, NAN},
      {"right angle", {1, 0, 0, 0, 0, 0, 0, 2, 0}, {1, 2, 3}, 90.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The 7.0 filler shows whether the routine writes every entry: atoms outside the constraint
    // must come back as 0, as the differences give for them.
    std::vector<double> d(c.x.size(), 7.0);
    double v = 0.0;
    const auto L = static_cast<std::int32_t>(c.x.size());
    if (c.atoms.size() == 3) {
      angleDerivatives(L, c.atoms[0], c.atoms[1], c.atoms[2], c.x.data(), v, d.data());
    } else {
      ASSERT_TRUE(
          dihedralDerivatives(L, c.atoms[0], c.atoms[1], c.atoms[2], c.atoms[3], c.x.data(), v, d.data()));
    }
    if (!std::isnan(c.degrees)) {
      EXPECT_NEAR(v * 180.0 / std::numbers::pi, c.degrees, 1e-10);
    }
    const std::vector<double> fd = minusDifferences(c.x, c.atoms);
    for (std::size_t i = 0; i < d.size(); ++i) EXPECT_NEAR(d[i], fd[i], 1e-7) << i;
  }
  // The mirror image of a dihedral has the opposite sign.
  EXPECT_NEAR(angleOf(fourAtoms, {1, 2, 3, 4}), -angleOf(mirrored, {1, 2, 3, 4}), 1e-14);
}

TEST(ConstraintCoordinates, StraightAtomsGiveNoDirection) {
  // Atoms 1, 2 and 3 lie on the x axis. Their angle is pi with a sine of 0, so a derivative that
  // divides by the sine has no finite value; zeros are expected instead.
  const Coords line = {-1.2, 0, 0, 0, 0, 0, 2.0, 0, 0, 2.0, 1.0, 0};
  std::vector<double> d(12, 7.0);
  double v = 0.0;
  angleDerivatives(12, 1, 2, 3, line.data(), v, d.data());
  EXPECT_DOUBLE_EQ(v, std::numbers::pi);
  for (double x : d) EXPECT_EQ(x, 0.0);
  // Refilled so that the zeros checked next must come from the dihedral call.
  d.assign(12, 7.0);
  EXPECT_FALSE(dihedralDerivatives(12, 1, 2, 3, 4, line.data(), v, d.data()));
  for (double x : d) EXPECT_EQ(x, 0.0);
  EXPECT_FALSE(std::isnan(v));
}

// Convergence needs a small gradient plus either a small step or a small energy change. The second
// case passes with a step of 0.01 because its energies differ by 1e-6, under 5e-6; the third has
// the same energies but a gradient of 1e-3 and goes on.
struct Cycle {
  const char* name;
  std::vector<double> gradient, step;
  double energy, previous;
  std::int32_t partial;
  bool converged, energyHalt;
};

TEST(ConstraintConvergence, DecidesAndStepsOnlyWhatMayMove) {
  // Two atoms and one multiplier; tolerances 3e-4 (gradient), 1.2e-3 (change), 5e-6 (energy).
  const Cycle cases[] = {
      {"far from converged", {0.01, 0, 0, 0, 0, 0, 0.02}, {0.01, 0, 0, 0.02, 0, 0, 0.1}, -1.0, -1.1, 0, false, false},
      {"energy difference halts", {1e-4, 0, 0, 0, 0, 0, 0}, {0.01, 0, 0, 0, 0, 0, 0}, -1.0, -1.000001, 0, true, true},
      {"energy close but gradient large", {1e-3, 0, 0, 0, 0, 0, 0}, {0.01, 0, 0, 0, 0, 0, 0}, -1.0, -1.000001, 0, false, false},
      {"both met", {1e-4, 0, 0, 0, 0, 0, 1e-5}, {1e-4, 0, 0, 0, 0, 0, 1e-4}, -1.0, -1.1, 0, true, false},
      {"first atom frozen", {0.01, 0, 0, 0, 0, 0, 0.02}, {0.01, 0.01, 0.01, 0.02, 0, 0, 0.1}, -1.0, -1.1, 1, false, false},
  };
  const std::int32_t freeFlags[2] = {0, 1};
  for (const Cycle& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> vars = {1, 2, 3, 4, 5, 6, 0.5};
    const std::vector<double> start = vars;
    ConvergenceTest test{3e-4, 1.2e-3, 5e-6, c.energy, c.previous, 2};
    ConvergenceResult r;
    const std::vector<std::string> out = qvtest::unit6Lines([&] {
      r = conconv(7, test, c.gradient.data(), c.step.data(), vars.data(), c.partial != 0, 2, freeFlags);
    });
    EXPECT_EQ(r.converged, c.converged);
    EXPECT_FALSE(r.terminationRequested);
    const bool halted = std::find(out.begin(), out.end(),
                                  "     Energy difference below 0.50E-05     ** HALTING OPTIMIZATION **") != out.end();
    EXPECT_EQ(halted, c.energyHalt);
    for (int i = 0; i < 7; ++i) {
      // A converged cycle moves nothing. Otherwise the flags count only when partial is set, and
      // entry 6, the multiplier, moves regardless. Testing i >= 6 first also keeps i / 3 = 2 from
      // indexing past the two flags.
      const bool moves = !c.converged && (c.partial == 0 || i >= 6 || freeFlags[i / 3] == 1);
      EXPECT_DOUBLE_EQ(vars[i], start[i] + (moves ? c.step[i] : 0.0)) << i;
    }
  }
}

TEST(ConstraintConvergence, PrintsTheTableAndATerminationRequest) {
  std::vector<double> vars(3, 0.0);
  // The step has an RMS of 0.1 / sqrt(3) = 0.05774 and a maximum of 0.1; the table shows them in
  // angstroms, times 0.529177, as 0.03055 and 0.05292. The gradient is printed unconverted:
  // sqrt(0.0005 / 3) = 0.01291.
  const std::vector<double> g = {0.02, -0.01, 0.0}, s = {0.1, 0.0, 0.0};
  ConvergenceTest test{3e-4, 1.2e-3, 5e-6, -1.0, -2.0, 2};
  std::vector<std::string> out =
      qvtest::unit6Lines([&] { conconv(3, test, g.data(), s.data(), vars.data(), false, 1, nullptr); });
  ASSERT_GE(out.size(), 7u);
  EXPECT_EQ(out[2], "                                RMS      Maximum   Tolerance   Cnvged?");
  EXPECT_EQ(out[5], "     Gradient                  0.01291    0.02000    0.00030      no");
  EXPECT_EQ(out[6], "     Coordinate changes        0.03055    0.05292    0.00120      no");

  onSigterm(SIGTERM);
  ConvergenceResult r;
  // The first call moved vars[0] by 0.1. Starting again from zeros lets the last check show that a
  // terminated cycle moves nothing, though it reports converged with a gradient of 0.02.
  vars.assign(3, 0.0);
  test.printLevel = 1;
  out = qvtest::unit6Lines([&] { r = conconv(3, test, g.data(), s.data(), vars.data(), false, 1, nullptr); });
  // Cleared before the checks, or a later conconv in this process would see the request too.
  clearSoftKill();
  EXPECT_TRUE(r.converged);
  EXPECT_TRUE(r.terminationRequested);
  EXPECT_EQ(out, (std::vector<std::string>{"", "  Termination request received"}));
  EXPECT_EQ(vars, std::vector<double>(3, 0.0));
}

TEST(ConstraintReport, NamesEveryConstraint) {
  std::int32_t type[1] = {kDistance}, a[1] = {1}, b[1] = {2}, c[1] = {0}, d[1] = {0};
  double target[1] = {0}, weight[1] = {0};
  const ConstraintTable t{type, target, weight, a, b, c, d};
  // Unlike the steps given to conconv, these coordinates are already in angstroms: 1.25 is printed
  // as 1.250000.
  const double coords[6] = {0, 0, 0, 0, 0, 1.25};
  double scratch[4];
  const std::vector<std::string> out = qvtest::unit6Lines([&] { confinal(2, 1, t, coords, scratch); });
  EXPECT_EQ(out, (std::vector<std::string>{"", "** Final Values for requested Constraints **",
                                            "  Distance         1  2       is   1.250000 Angstroms"}));
}

}  // namespace
