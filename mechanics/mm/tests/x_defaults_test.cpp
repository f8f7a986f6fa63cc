// Generic bond and van der Waals defaults, and the allocation counter's text.
#include "qv/mm/x_defaults.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qv;
using qv::mm::fprintMallocRSize;
using qv::mm::genericStretch;
using qv::mm::genericVdw;
using qv::mm::gMechanicsBytesAllocated;
using qv::mm::initGenericStretchTable;
using qv::mm::kXTableSide;

namespace {

struct BondCase {
  int zi, zj, order, classJ;
  double r0, k;
};

TEST(GenericDefaults, BondLengthsAndForceConstants) {
  std::vector<double> table(kXTableSide * kXTableSide);
  initGenericStretchTable(table.data());
  // Expected k varies around 640: order 2 doubles it, order -100 leaves a fifth (128), and the
  // 82-1 row works out to r0 = 1.404 and k = 1408.
  const BondCase cases[] = {
      {6, 6, 1, 0, 1.5, 640},   {6, 6, 2, 0, 1.305, 1280}, {6, 6, 5, 0, 1.365, 1440},
      {1, 1, 1, 0, 0.75, 640},  {6, 35, 1, 0, 2.1, 640},   {53, 53, 1, 0, 2.6, 640},
      {6, 8, 1, 7, 2.5, 640},   {6, 8, -100, 7, 2.5, 128}, {82, 1, 3, 0, 1.8 * 0.78, 640 * 2.2},
  };
  for (const auto& c : cases) {
    const std::int32_t elements[2] = {c.zi, c.zj};
    // The atoms sit 2.5 apart, the r0 that the classJ 7 rows expect; change the two together.
    const double coords[6] = {0, 0, 0, 0, 2.5, 0};
    // Atom numbers count from 1, so 1 and 2 select entries 0 and 1 of elements.
    const std::int32_t i = 1, j = 2, ci = 0;
    double r0 = 0, k = 0;
    genericStretch(&i, &j, elements, &ci, &c.classJ, &c.order, coords, &r0, &k, table.data());
    EXPECT_NEAR(r0, c.r0, 1e-12) << c.zi << "-" << c.zj << " order " << c.order;
    EXPECT_NEAR(k, c.k, 1e-9) << c.zi << "-" << c.zj << " order " << c.order;
  }
}

TEST(GenericDefaults, VanDerWaalsPairs) {
  const std::int32_t c = 6, o = 8, plain = 0, special = 7;
  double d = 0, e = 0;
  genericVdw(&c, &o, &plain, &plain, &d, &e);
  EXPECT_NEAR(d, 3.22, 1e-12);
  EXPECT_DOUBLE_EQ(e, 0.12);
  // d and e still hold 3.22 and 0.12, so the checks below also prove that both are overwritten.
  genericVdw(&c, &o, &special, &plain, &d, &e);
  EXPECT_DOUBLE_EQ(d, 10.0);
  EXPECT_DOUBLE_EQ(e, 0.0);
}

TEST(GenericDefaults, AllocationSizeText) {
  const std::int64_t kept = gMechanicsBytesAllocated;
  // Units step by 1024 and the number is padded to six characters: 5000 / 1024 = 4.88, hence two
  // leading spaces.
  const struct { std::int64_t bytes; const char* text; } cases[] = {
      {1000, "1000 bytes"}, {5000, "  4.88 Kb"}, {3LL << 20, "  3.00 Mb"}, {5LL << 30, "  5.00 Gb"}};
  for (const auto& c : cases) {
    gMechanicsBytesAllocated = c.bytes;
    char buffer[64];
    fprintMallocRSize(buffer);
    EXPECT_EQ(std::string(buffer), c.text);
  }
  // The counter is global; EXPECT_EQ does not return on failure, so this restore is still reached,
  // whereas a failing ASSERT_EQ would skip it.
  gMechanicsBytesAllocated = kept;
}

}  // namespace
