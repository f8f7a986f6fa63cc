// Work-memory estimate and the core-orbital count it uses; the memory check's stop is in
// exit_test.cpp.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "qv/common/memest.h"

using qv::common::checkWorkMemory;
using qv::common::estimateWorkMemory;
using qv::common::intsPerWord;
using qv::common::nbfsum;

using namespace qv;

namespace {

struct Job {
  std::int32_t A = 1, N = 1, B = 1, S = 1, P = 3, sym = 0, G = 1, charge = 0, mult = 2;
  std::vector<std::int32_t> Z = {1};
  std::vector<std::int32_t> shells = {0, 3, 1, 1, 0};  // one S shell of three primitives
  std::int32_t mp2Level = 0, memoryModel = -1, extraWords = 0;  // memory model not yet settled
  std::int32_t estimate(std::int32_t mode) {
    qv::common::WorkMemoryJob job{A, N, Z.data(), B, S, shells.data(), P, sym, G, charge, mult};
    job.mp2Level = mp2Level;
    job.memoryModel = memoryModel;
    job.smallMemory = true;
    job.extraWords = extraWords;
    return estimateWorkMemory(job, mode);
  }
};

TEST(MemoryEstimate, HydrogenAtom) {
  Job h;
  EXPECT_EQ(h.estimate(1), 404488);
  EXPECT_EQ(h.estimate(2), 400488);
  h.extraWords = 1000;  // EXTRAMEM is added as it is
  EXPECT_EQ(h.estimate(1), 405488);
}

TEST(MemoryEstimate, LargeJobsDoNotWrap) {
  // 32-bit terms overflow here (3 N^2 (N - 1) and B^4-sized MP2 terms); the estimate stays
  // positive and is held at the largest count, so the memory check refuses the job.
  Job big;
  big.A = big.N = 2000;
  big.Z.assign(2000, 6);
  big.B = big.S = 30000;
  big.P = 30000;
  big.shells.clear();
  for (int s = 0; s < big.S; ++s) big.shells.insert(big.shells.end(), {0, 1, s + 1, 1, 0});
  big.mult = 1;
  big.mp2Level = 1;     // MP2 energy
  big.memoryModel = 0;  // in-core, so the MP2 terms count
  EXPECT_EQ(big.estimate(1), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(big.estimate(3), std::numeric_limits<std::int32_t>::max());
}

TEST(MemoryEstimate, CoreOrbitals) {
  const std::vector<std::int32_t> Z = {0, 1, 2, 3, 10, 11, 18, 19, 30, 31, 36, 37, 48, 49, 54, 55, 92};
  const std::vector<std::int32_t> core = {0, 0, 0, 1, 1, 5, 5, 9, 9, 14, 14, 18, 18, 23, 23, 0, 0};
  std::int32_t total = 0;
  for (std::size_t i = 0; i < Z.size(); ++i) {
    const std::int32_t one = 1;
    EXPECT_EQ(nbfsum(&one, &Z[i]), core[i]) << Z[i];
    total += core[i];
  }
  const std::int32_t n = static_cast<std::int32_t>(Z.size()), none = 0;
  EXPECT_EQ(nbfsum(&n, Z.data()), total);
  EXPECT_EQ(nbfsum(&none, Z.data()), 0);
  EXPECT_EQ(intsPerWord(), 2);
}

TEST(MemoryEstimate, CheckPassesWhenEnough) {
  const std::int32_t need = 1000, have = 1000;
  checkWorkMemory(&need, &have);  // returns
  SUCCEED();
}

}  // namespace
