// Canonical order, classes and permutation codes; the unordered-quartet key.
#include "qv/eri/quartet_class.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using qv::eri::eriClassTable;
using qv::eri::kClassBlockSize;
using qv::eri::kComponents;
using qv::eri::pairidx;
using qv::eri::qclass;

using namespace qv;
using qv::chem::ShellRecord;

TEST(QuartetClass, CanonicalOrderClassAndCode) {
  // Shells 1..4 of types given per case.
  struct Case {
    std::array<int, 4> types;
    std::array<int, 4> order;
    int cls, code;
  };
  const Case cases[] = {
      {{2, 0, 0, 0}, {3, 4, 2, 1}, 7, 6},   // (D S | S S)
      {{0, 0, 0, 0}, {1, 2, 3, 4}, 1, 1},   // (S S | S S)
      {{1, 1, 0, 2}, {1, 2, 3, 4}, 11, 1},  // (L L | S D) stays
      {{0, 2, 1, 1}, {3, 4, 1, 2}, 11, 5},  // (S D | L L) exchanged
      {{0, 1, 0, 1}, {1, 2, 3, 4}, 4, 1},   // (S L | S L) keeps the bra first
      {{1, 0, 2, 1}, {2, 1, 4, 3}, 10, 4},  // (L S | D L): both pairs swapped
      {{2, 2, 1, 2}, {3, 4, 1, 2}, 20, 5},  // (D D | L D) exchanged to (L D | D D)
  };
  for (const Case& c : cases) {
    std::vector<ShellRecord> sh;
    for (int t : c.types) sh.push_back({t, 1, 1, 1, 0});
    std::int32_t ord[4], cls = 0, code = 0;
    qclass(1, 2, 3, 4, sh.data(), ord, cls, code);
    EXPECT_EQ((std::array<int, 4>{ord[0], ord[1], ord[2], ord[3]}), c.order);
    EXPECT_EQ(cls, c.cls);
    EXPECT_EQ(code, c.code);
  }
}

TEST(QuartetClass, TableHoldsTwentyOneClassesAtCanonicalCombinations) {
  int nonzero = 0;
  for (int i = 0; i < 81; ++i) nonzero += eriClassTable[i] != 0;
  EXPECT_EQ(nonzero, 21);
  EXPECT_EQ(eriClassTable[1 * 27 + 1 * 9 + 0 * 3 + 2], 11);
  EXPECT_EQ(eriClassTable[0 * 27 + 2 * 9 + 1 * 3 + 1], 0);  // (S D | L L) is not canonical
  EXPECT_EQ(eriClassTable[80], 21);
  // Every type combination reaches a class through qclass, with the block size of its kinds.
  for (int t = 0; t < 81; ++t) {
    std::vector<ShellRecord> sh = {{t / 27, 1, 1, 1, 0}, {t / 9 % 3, 1, 1, 1, 0},
                                   {t / 3 % 3, 1, 1, 1, 0}, {t % 3, 1, 1, 1, 0}};
    std::int32_t ord[4], cls = 0, code = 0;
    qclass(1, 2, 3, 4, sh.data(), ord, cls, code);
    ASSERT_GE(cls, 1);
    int size = 1;
    for (int k = 0; k < 4; ++k) size *= kComponents[sh[ord[k] - 1].type];
    EXPECT_EQ(size, kClassBlockSize[cls]);
  }
}

TEST(QuartetClass, PairKeyIsEqualUnderExchanges) {
  const std::int32_t M = 500;
  const std::int64_t k = pairidx(7, 3, 9, 2, M);
  EXPECT_EQ(pairidx(3, 7, 9, 2, M), k);
  EXPECT_EQ(pairidx(9, 2, 7, 3, M), k);
  EXPECT_EQ(pairidx(2, 9, 3, 7, M), k);
  EXPECT_NE(pairidx(7, 3, 9, 1, M), k);
  // Keys order quartets by (U1, U2, V1, V2), and stay exact far beyond 32 bits.
  EXPECT_LT(pairidx(9, 2, 7, 3, M), pairidx(9, 3, 1, 1, M));
  const std::int32_t big = 50000;  // M^4 below 2^63, as pairidx requires
  EXPECT_LT(pairidx(big - 1, big - 2, big - 1, big - 3, big),
            pairidx(big - 1, big - 1, 1, 1, big));
}
