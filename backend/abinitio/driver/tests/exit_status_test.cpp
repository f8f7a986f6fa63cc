// The exit status of a finished job.
#include <gtest/gtest.h>

#include "qv/driver/hf_driver.h"

using qv::driver::abinitioExitStatus;

using namespace qv;

namespace {

// Checks the exit status table: a negative status loses its sign (-29 gives 29) except -99, which
// gives 2, while 0 and 99 count as success and a termination request gives 14.
TEST(HfExitStatus, OptimiserCodesNegativeStatusesAndTerminationRequest) {
  struct Case {
    std::int32_t jobStatus;
    bool terminate;
    std::int32_t exit;
  } cases[] = {{0, false, 0},  {99, false, 0}, {-99, false, 2}, {-5, false, 5},  {-2, false, 2},
               {-29, false, 29}, {1, false, 1}, {15, false, 15}, {0, true, 14},  {99, true, 14},
               {-29, true, 14}};
  for (const Case& c : cases)
    EXPECT_EQ(abinitioExitStatus(c.jobStatus, c.terminate), c.exit) << c.jobStatus << " " << c.terminate;
}

}  // namespace
