#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "qv/constraints/constraints.h"
#include "qv/testing/unit6_capture.h"

using qv::constraints::LagEigRequest;
using qv::constraints::LagStepRequest;
using qv::constraints::LagStepState;
using qv::constraints::LagrangeModes;
using qv::constraints::ModeGroup;

using namespace qv;

namespace {

// Modes along the unit vectors of U = 3 variables (2 coordinates, 1 multiplier in the last).
LagrangeModes unitModes(const std::vector<double>& b, std::int32_t constraintModes) {
  LagrangeModes m;
  m.U = static_cast<std::int32_t>(b.size());
  m.N = m.U;
  m.constraintModes = constraintModes;
  m.b = b;
  m.V.assign(static_cast<std::size_t>(m.U) * m.U, 0.0);
  for (std::int32_t k = 0; k < m.U; ++k) m.V[k + k * m.U] = 1.0;
  m.negative = 0;
  while (m.negative < m.N && m.b[m.negative] <= 0.0) ++m.negative;
  return m;
}

// The shifted step solves lambda = sum F_k^2 / (lambda - b_k) over its modes, and each component
// is F_k / (lambda - b_k): lambda comes back from every component and from sum F_k * step_k.
void expectShift(const LagrangeModes& m, const std::vector<double>& F, const std::vector<double>& step, int first,
                 int last, double& lambda) {
  lambda = F[first] / step[first] + m.b[first];
  double sum = 0.0;
  for (int k = first; k <= last; ++k) {
    EXPECT_NEAR(F[k] / step[k] + m.b[k], lambda, 1e-7) << k;
    sum += F[k] * step[k];
  }
  EXPECT_NEAR(sum, lambda, 1e-7);
}

TEST(ConstrainedStep, MaximisesAlongConstraintModesAndMinimisesAlongTheRest) {
  struct Case {
    const char* name;
    std::vector<double> b, F;
    std::int32_t constraintModes;
  };
  const Case cases[] = {
      {"one constraint, closed form", {-1.0, 2.0, 3.0}, {0.1, 0.2, 0.3}, 1},
      {"two constraints, iterated", {-2.0, -0.5, 1.5, 4.0}, {0.3, -0.2, 0.25, 0.1}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LagrangeModes m = unitModes(c.b, c.constraintModes);
    LagStepRequest r;
    r.expected = c.constraintModes;
    r.printLevel = 2;
    LagStepState s;
    std::vector<double> step(c.b.size());
    const std::vector<std::string> out = qvtest::unit6Lines([&] { conformd(r, s, m, c.F.data(), step.data()); });
    double lp = 0, ln = 0;
    expectShift(m, c.F, step, 0, c.constraintModes - 1, lp);
    expectShift(m, c.F, step, c.constraintModes, static_cast<int>(c.b.size()) - 1, ln);
    EXPECT_GT(lp, m.b[c.constraintModes - 1]);  // a maximum along the constraint modes
    EXPECT_LT(ln, std::min(0.0, m.b[c.constraintModes]));  // a minimum along the others
    if (c.constraintModes == 1) {
      EXPECT_NEAR(lp, (-1.0 + std::sqrt(1.0 + 0.04)) / 2.0, 1e-14);
    }
    EXPECT_NE(std::find(out.begin(), out.end(), "  Searching for Lambda that maximizes along the constraint modes"),
              out.end());
    EXPECT_NE(std::find(out.begin(), out.end(), "  Searching for Lambda that minimizes along all other modes"),
              out.end());
  }
}

TEST(ConstrainedStep, StepIsLimitedToTheTrustRadius) {
  const LagrangeModes m = unitModes({-0.01, 0.01, 0.02}, 1);
  const std::vector<double> G = {0.5, 0.4, 0.3};
  std::vector<double> F(3), step(3);
  LagStepRequest r;
  r.expected = 1;
  r.dmax = 0.3;
  LagStepState s;
  qvtest::unit6Lines([&] { lagstep(r, s, m, G.data(), F.data(), step.data()); });
  EXPECT_EQ(F, G);  // unit modes: F is the gradient
  EXPECT_NEAR(std::sqrt(step[0] * step[0] + step[1] * step[1] + step[2] * step[2]), 0.3, 1e-12);
}

TEST(ConstrainedModes, SwapPutsTheMultiplierModesFirst) {
  // Two coordinates, one multiplier; two negative modes: the second carries the multiplier.
  LagrangeModes m;
  m.U = 3;
  m.N = 3;
  m.constraintModes = 1;
  m.negative = 2;
  m.b = {-2.0, -1.0, 3.0};
  const double s = std::sqrt(0.5);
  m.V = {1, 0, 0, 0, s, s, 0, s, -s};
  std::vector<std::string> out = qvtest::unit6Lines([&] { modeswap(2, m); });
  EXPECT_EQ(out, (std::vector<std::string>{" ** Warning:  Exchanging modes   2 and   1 **"}));
  EXPECT_EQ(m.b, (std::vector<double>{-1.0, -2.0, 3.0}));
  EXPECT_EQ(std::vector<double>(m.V.begin(), m.V.begin() + 3), (std::vector<double>{0, s, s}));
  // Already in order: nothing printed, nothing moved.
  out = qvtest::unit6Lines([&] { modeswap(2, m); });
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(m.b, (std::vector<double>{-1.0, -2.0, 3.0}));
}

TEST(ConstrainedModes, BorderedHessianOfOneBondKeepsItsConstraintMode) {
  // H2 along z with its bond constrained: a stretch curvature of 0.5 only, one multiplier.
  const std::int32_t U = 7;
  std::vector<double> K(U * U, 0.0);
  const double B[6] = {0, 0, 1, 0, 0, -1};
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) K[i + j * U] = 0.25 * B[i] * B[j];
  for (int i = 0; i < 6; ++i) K[i + 6 * U] = K[6 + i * U] = B[i];
  const std::vector<double> z = {0, 0, 0, 0, 0, 1.4, 0.0};
  const std::int32_t Z[2] = {1, 1};
  LagEigRequest r;
  r.U = U;
  r.count = 1;
  r.freedom = 1;
  r.z = z.data();
  r.group = {2, Z, "DIH", 1, 1e-5};
  LagrangeModes m;
  std::vector<std::string> out = qvtest::unit6Lines([&] { lageig(K.data(), r, m); });
  EXPECT_EQ(m.N, 2);
  EXPECT_EQ(m.constraintModes, 1);
  EXPECT_EQ(m.negative, 1);
  EXPECT_LT(m.b[0], 0.0);
  EXPECT_GT(m.b[1], 0.0);
  // Counted as having two internal coordinates, one mode is missing. The missing one is a free
  // mode: the multiplier's negative mode is still there and still a constraint mode (counted as
  // none, the step minimised along it).
  r.freedom = 2;
  out = qvtest::unit6Lines([&] { lageig(K.data(), r, m); });
  EXPECT_EQ(m.constraintModes, 1);
  EXPECT_EQ(m.negative, 1);
  EXPECT_NE(std::find(out.begin(), out.end(), "    1 Unexpected near-zero eigenvalues found"), out.end());
}

TEST(ConstrainedModes, ModesThatBreakThePointGroupAreRecognised) {
  // Water in the yz plane (C2v): the symmetric stretch keeps the group, the antisymmetric one not.
  const std::int32_t Z[3] = {8, 1, 1};
  const std::vector<double> z = {0, 0, 0.22, 0, 1.43, -0.89, 0, -1.43, -0.89};
  const ModeGroup g{3, Z, "CNV", 2, 1e-5};
  const std::vector<double> symmetric = {0, 0, 0, 0, 0.6, -0.4, 0, -0.6, -0.4};
  const std::vector<double> antisymmetric = {0, 0, 0, 0, 0.6, -0.4, 0, 0.6, 0.4};
  EXPECT_TRUE(modekeep(g, z.data(), symmetric.data()));
  EXPECT_FALSE(modekeep(g, z.data(), antisymmetric.data()));
}

}  // namespace
