// Kernels of classes 1 to 6 against the reference evaluator on a table of geometries, and their
// screening at the cut-offs.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "kernel_fixture.h"
#include "qv/boys_function.h"

using namespace qv;
using namespace qv::eri_test;

namespace {

struct SlKernels : ::testing::Test {
  static void SetUpTestSuite() { boysini(); }
};

// Kinds of classes 1 to 6 in canonical order.
const int kKinds[7][4] = {{}, {0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 1, 1},
                          {0, 1, 0, 1}, {0, 1, 1, 1}, {1, 1, 1, 1}};

TestShell shellOf(int type, std::array<double, 3> c, int variant) {
  // Two or three primitives with mixed-sign coefficients; exponents differ per variant.
  const double f = 1.0 + 0.37 * variant;
  TestShell s{type, c, {2.7 * f, 0.61 * f}, {0.45, 0.62}, {}};
  if (variant % 3 == 2) {
    s.e.push_back(0.19 * f);
    s.cs.push_back(-0.12);
  }
  if (type == 1) {
    s.cp = {0.52, 0.41};
    if (s.e.size() == 3) s.cp.push_back(0.23);
  }
  return s;
}

// Named geometries of the four centres A, B, C, D.
struct Geometry {
  std::string name;
  std::array<std::array<double, 3>, 4> c;
  // pairgeo drops a local y offset of C up to 1e-4: such a quartet is integrated as if C and D
  // lay in the plane of A and B (here y = 0).
  bool flattenForReference = false;
};

std::vector<Geometry> geometryTable() {
  std::vector<Geometry> g = {
      {"one atom", {{{0.3, -0.2, 0.1}, {0.3, -0.2, 0.1}, {0.3, -0.2, 0.1}, {0.3, -0.2, 0.1}}}},
      {"A=B", {{{0, 0, 0}, {0, 0, 0}, {0.4, 1.1, -0.3}, {-0.8, 0.2, 0.9}}}},
      {"C=D", {{{0.2, 0.1, 0}, {-0.5, 0.7, 1.2}, {1.0, -0.4, 0.6}, {1.0, -0.4, 0.6}}}},
      {"A=B, C=D", {{{0, 0, 0}, {0, 0, 0}, {1.1, 0.3, -0.7}, {1.1, 0.3, -0.7}}}},
      {"A=C, B=D", {{{0, 0, 0}, {0.3, 0.9, -0.4}, {0, 0, 0}, {0.3, 0.9, -0.4}}}},
      {"collinear z", {{{0, 0, -1}, {0, 0, 0.4}, {0, 0, 1.3}, {0, 0, 2.0}}}},
      {"collinear tilted", {{{0, 0, 0}, {0.6, 0.6, 0.3}, {1.2, 1.2, 0.6}, {-0.6, -0.6, -0.3}}}},
      {"AB parallel CD", {{{0, 0, 0}, {0.5, 0.2, 0.8}, {1.0, -0.6, 0.1}, {1.5, -0.4, 0.9}}}},
      {"coplanar +x", {{{0, 0, 0}, {0, 0, 1.2}, {0.9, 0, 0.3}, {1.4, 0, 1.0}}}},
      {"coplanar -x", {{{0, 0, 0}, {0, 0, 1.2}, {-0.9, 0, 0.3}, {-1.4, 0, 1.0}}}},
      {"Q on AB axis", {{{0, 0, 0}, {0, 0, 1.0}, {0.8, 0, 0.5}, {-0.8, 0, 1.5}}}},
      {"perpendicular", {{{0, 0, 0}, {1, 0, 0}, {0.3, 0.4, 0.5}, {0.3, 1.4, 0.5}}}},
      {"far apart (T >= 20)", {{{0, 0, 0}, {0.2, 0.1, 0.4}, {5.5, 3.0, -4.0}, {5.9, 3.2, -4.4}}}},
      {"yc just below 1e-4", {{{0, 0, 0}, {0, 0, 1}, {0.7, 0.99e-4, 0.2}, {0.7, 0.99e-4, 1.5}}}, true},
      {"yc just above 1e-4", {{{0, 0, 0}, {0, 0, 1}, {0.7, 1.01e-4, 0.2}, {0.7, 1.01e-4, 1.5}}}},
  };
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-1.5, 1.5);
  for (int n = 0; n < 6; ++n) {
    Geometry r{"random " + std::to_string(n), {}};
    for (auto& p : r.c)
      for (double& x : p) x = u(rng);
    g.push_back(r);
  }
  return g;
}

// Kernel equals the reference to 1e-12 relative, with 1e-10 absolute where the Boys spline
// (2e-11 relative at worst) limits it.
void expectBlocksMatch(const std::vector<double>& got, const std::vector<double>& want,
                       const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t e = 0; e < got.size(); ++e)
    EXPECT_NEAR(got[e], want[e], 1e-12 * std::fabs(want[e]) + 1e-10) << what << " element " << e;
}

}  // namespace

TEST_F(SlKernels, EveryClassMatchesTheReferenceOnTheGeometryTable) {
  double worst = 0;
  int variant = 0;
  for (int cls = 1; cls <= 6; ++cls)
    for (const Geometry& g : geometryTable()) {
      std::array<TestShell, 4> sh;
      for (int s = 0; s < 4; ++s) sh[s] = shellOf(kKinds[cls][s], g.c[s], variant++ % 5 + s);
      Screening sc;
      sc.cutpair = 0;
      sc.cutquart = 0;
      sc.multiplier = 0.75;
      const auto got = runKernel(cls, sh, sc);
      auto refShells = sh;
      if (g.flattenForReference)
        for (auto& s : refShells) s.c[1] = 0;
      const auto want = referenceBlock(refShells, sc.multiplier);
      expectBlocksMatch(got, want, "class " + std::to_string(cls) + " " + g.name);
      for (size_t e = 0; e < got.size(); ++e)
        worst = std::max(worst, std::fabs(got[e] - want[e]) / (std::fabs(want[e]) + 1e-3));
    }
  RecordProperty("worst", std::to_string(worst));
}
