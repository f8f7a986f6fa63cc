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

}  // namespace

TEST_F(SlKernels, EveryClassMatchesTheReferenceOnTheGeometryTable) {
  for (int cls = 1; cls <= 6; ++cls) checkClassOnGeometryTable(cls, 0.75);
}
