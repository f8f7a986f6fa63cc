// Kernels of classes 1 to 6 against the reference evaluator on a table of geometries, and their
// screening at the cut-offs.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kernel_fixture.h"
#include "qv/eri/boys_function.h"

using qv::eri::boysint;
using qv::eri::boysLarge;
using qv::eri::buildBoysTables;
using qv::eri::isSet;
using qv::eri::kFalse;
using qv::eri::kTrue;
using qv::eri::kTwoPiToFiveHalves;

using namespace qv;
using namespace qv::eri_test;

namespace {

struct SlKernels : ::testing::Test {
  static void SetUpTestSuite() { buildBoysTables(); }
};

}  // namespace

TEST_F(SlKernels, EveryClassMatchesTheReferenceOnTheGeometryTable) {
  for (int cls = 1; cls <= 6; ++cls) checkClassOnGeometryTable(cls, 0.75);
}

TEST_F(SlKernels, ArgumentExactlyTwentyTakesTheLargeArgumentFormWithoutAStep) {
  // A = B and C = D three bohr apart, zeta = 4, eta = 5: T = 9/(1/4 + 1/5) = 20 exactly.
  auto quartet = [](double z) {
    std::array<TestShell, 4> sh = {TestShell{0, {0, 0, 0}, {1.5}, {1.0}, {}},
                                   TestShell{0, {0, 0, 0}, {2.5}, {1.0}, {}},
                                   TestShell{0, {0, 0, z}, {2.0}, {1.0}, {}},
                                   TestShell{0, {0, 0, z}, {3.0}, {1.0}, {}}};
    return sh;
  };
  const double pre = kTwoPiToFiveHalves / (4.0 * 5.0) / std::sqrt(9.0);
  double F[1];
  boysLarge(20.0, F, 1);
  const double large = pre * F[0];
  boysint(std::nextafter(20.0, 0.0), F, 1);
  const double interpolated = pre * F[0];
  // Both forms are exact, so the switch leaves no step in the integrals.
  const double exact = pre * eri::ref::boysReference(0, 20.0);
  EXPECT_NEAR(large, exact, 1e-15 * exact);
  EXPECT_NEAR(interpolated, exact, 1e-15 * exact);
  const double at = runKernel(1, quartet(3.0), ScreenSettings{})[0];
  EXPECT_NEAR(at, large, 1e-15 * large);
  const double below = runKernel(1, quartet(std::nextafter(3.0, 0.0)), ScreenSettings{})[0];
  EXPECT_NEAR(below, interpolated, 1e-14 * large);
}

TEST_F(SlKernels, AQuartetWithoutItsFrameGivesTheSameBitsAsOneWithIt) {
  // The kernels build the local axes from the centres when the caller has none; any difference
  // from pairGeometry's frame (another rotation, a dropped small offset) would show in the last bits.
  int variant = 0;
  for (const Geometry& g : geometryTable())
    for (int cls = 1; cls <= 6; ++cls) {
      std::array<TestShell, 4> sh;
      for (int s = 0; s < 4; ++s) sh[s] = shellOf(kKernelKinds[cls][s], g.c[s], variant++ % 5 + s);
      const std::int32_t same12 = (cls == 2 || cls == 3) && variant % 2 ? kTrue : kFalse;
      if (isSet(same12)) sh[1] = sh[0];
      EXPECT_EQ(runKernel(cls, sh, ScreenSettings{}, same12, false),
                runKernel(cls, sh, ScreenSettings{}, same12, true))
          << "class " << cls << " " << g.name;
    }
}

TEST_F(SlKernels, AKetPairThatFailsEveryQuartetTestAddsNothingWhereverItSits) {
  // Classes 5 and 6 test each primitive quartet. A ket primitive with tiny coefficients fails
  // every test; the block must then carry the same bits as with that primitive's coefficients
  // zero, which drops its pairs from the ket list and so moves the other pairs to other places
  // among the ket pairs handled together. With the test off, the same primitive changes the bits.
  struct Case {
    int cls, deadShell, deadPrim, n3, n4;
  };
  const Case cases[] = {{5, 3, 0, 3, 3}, {5, 3, 1, 3, 2}, {5, 2, 2, 3, 3}, {5, 2, 0, 2, 3},
                        {6, 3, 1, 3, 3}, {6, 3, 2, 2, 3}, {6, 2, 0, 3, 3}, {6, 2, 1, 2, 2}};
  const std::array<std::array<double, 3>, 4> c = {
      {{0.1, -0.2, 0.0}, {0.4, 0.5, 1.3}, {-0.7, 0.9, 0.3}, {0.8, -0.1, 1.6}}};
  for (const Case& k : cases) {
    auto quartet = [&](double dead) {
      std::array<TestShell, 4> sh;
      const int n[4] = {2, 2, k.n3, k.n4};
      for (int s = 0; s < 4; ++s) {
        sh[s] = TestShell{kKernelKinds[k.cls][s], c[s], {}, {}, {}};
        for (int p = 0; p < n[s]; ++p) {
          const bool isDead = s == k.deadShell && p == k.deadPrim;
          sh[s].e.push_back(0.3 + 0.9 * p + 0.2 * s);
          sh[s].cs.push_back(isDead ? dead : 0.6 - 0.25 * p);
          if (sh[s].type == 1) sh[s].cp.push_back(isDead ? dead : 0.35 + 0.2 * p);
        }
      }
      return sh;
    };
    ScreenSettings sc;
    sc.cutpair = 0;
    sc.cutquart = 1e-5;
    const std::string what = "class " + std::to_string(k.cls) + " dead shell " +
                             std::to_string(k.deadShell + 1) + " primitive " + std::to_string(k.deadPrim + 1);
    const std::vector<double> dropped = runKernel(k.cls, quartet(0.0), sc);
    EXPECT_EQ(runKernel(k.cls, quartet(1e-7), sc), dropped) << what;
    sc.cutquart = 0;
    EXPECT_NE(runKernel(k.cls, quartet(1e-7), sc), runKernel(k.cls, quartet(0.0), sc)) << what;
  }
}
