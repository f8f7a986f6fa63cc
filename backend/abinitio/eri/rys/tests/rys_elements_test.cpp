// Which elements the identical-shell flags keep.
#include <gtest/gtest.h>

#include "../rys_elements.h"

namespace {

// D shells have 6 components and L shells 4. Without flags 6^4 = 1296 elements are computed. An
// equal pair keeps 21 of its 36 index pairs.
TEST(RysElements, FlagsKeepOneElementOfEachEqualSet) {
  const int dddd[4] = {2, 2, 2, 2};
  // 21*36 = 756 and 21*21 = 441; pair exchange alone keeps 36*37/2 = 666, and with either other
  // flag 21*22/2 = 231.
  const int expected[8] = {1296, 756, 756, 441, 666, 231, 231, 231};  // by flag bits 12, 34, pair
  for (unsigned f = 0; f < 8; ++f) {
    const qv::rys::RysElementSet s = qv::rys::buildElementSet(dddd, f);
    EXPECT_EQ(static_cast<int>(s.computed.size()), expected[f]) << f;
    EXPECT_EQ(s.computed.size() + s.copyTo.size(), 1296u);
  }
  // 21*6*4 = 504.
  const int lddd[4] = {2, 2, 2, 1};
  EXPECT_EQ(qv::rys::buildElementSet(lddd, qv::rys::kSame12).computed.size(), 504u);
  // 24 products a pair leave 24*25/2 = 300.
  const int ldld[4] = {2, 1, 2, 1};
  EXPECT_EQ(qv::rys::buildElementSet(ldld, qv::rys::kSamePair).computed.size(), 300u);
}

}  // namespace
