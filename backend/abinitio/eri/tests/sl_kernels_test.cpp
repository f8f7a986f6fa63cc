// Kernels of classes 1 to 6 against the reference evaluator on a table of geometries, and their
// screening at the cut-offs.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kernel_fixture.h"
#include "qv/eri/boys_function.h"

using namespace qv;
using namespace qv::eri_test;

namespace {

struct SlKernels : ::testing::Test {
  static void SetUpTestSuite() { boysini(); }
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
  // from pairgeo's frame (another rotation, a dropped small offset) would show in the last bits.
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
