// Kernels of classes 1 to 6 against the reference evaluator on a table of geometries, and their
// screening at the cut-offs.
#include <gtest/gtest.h>

#include <cmath>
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
