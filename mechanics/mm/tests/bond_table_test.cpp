// The connection table against a plain map of bonds, and its header and overflow layout.
#include "qv/mm/bond_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <utility>

using namespace qv;
using qv::mm::addOneBond;
using qv::mm::bondOrderAt;
using qv::mm::BondTable;
using qv::mm::clearBondTable;
using qv::mm::connectedAtoms;
using qv::mm::dupBondTable;
using qv::mm::freeBondTable;
using qv::mm::kMaxConnected;
using qv::mm::mallocBondTable;

namespace {

// The table functions take their arguments by address, so these wrappers let the tests pass plain
// numbers. Status 0 means the bond was stored.
std::int32_t add(BondTable* t, std::int32_t a, std::int32_t b, std::int32_t order) {
  return add_bondType_(t, &a, &b, &order);
}
// Returns 1 when a bond was removed and 0 when there was none.
std::int32_t del(BondTable* t, std::int32_t a, std::int32_t b) { return del_bond_(t, &a, &b); }
std::int32_t conn(const BondTable* t, std::int32_t a, std::int32_t b) { return bondOrderAt(t, &a, &b); }
// Atom numbers are 1-based. The status of connectedAtoms is dropped here, so the test for more
// than thirty neighbours calls it directly.
std::vector<std::int32_t> neighbours(const BondTable* t, std::int32_t a) {
  std::int32_t list[kMaxConnected] = {};
  std::int32_t count = 0;
  connectedAtoms(t, &a, &count, list);
  return {list, list + count};
}
// A row holds two words per slot, the neighbour's number first. With 4 slots, row 28 slot 1 is
// word 28 * 8 + 2 = 226. Row 0 overlaps the header words, so atom rows start at 1.
std::int32_t row(const BondTable* t, std::int32_t r, std::int32_t slot) { return t->words[r * 2 * t->slots() + 2 * slot]; }

TEST(BondTable, HeaderAndSizeFollowTheAtomCountAndGrowth) {
  auto t = mallocBondTable(10, 4, 2.0f);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->words[0], 14);
  EXPECT_EQ(t->words[1], 29);
  EXPECT_EQ(t->words[2], 4);
  EXPECT_EQ(t->words[3], 0);
  // The fifth header word is the table length in words: 992 words of 4 bytes make 3968 bytes.
  EXPECT_EQ(t->words[4], 992);
  EXPECT_EQ(t->words.size() * sizeof(std::int32_t), 3968u);
  // Three slots per atom are refused with an empty pointer, while four are accepted above.
  EXPECT_FALSE(mallocBondTable(10, 3, 2.0f));
}

TEST(BondTable, FifthNeighbourMovesIntoTheTopOverflowRow) {
  auto t = mallocBondTable(10, 4, 2.0f);
  // Atom 1 fills its four slots with 2 to 5. Adding 6 then moves 5 out to row 28, the last before
  // words[1] = 29, and leaves -1 in slot 3 as the marker.
  for (int b = 2; b <= 6; ++b) ASSERT_EQ(add(t.get(), 1, b, b == 6 ? 2 : 1), 0);
  EXPECT_EQ(row(t.get(), 1, 3), -1);
  EXPECT_EQ(row(t.get(), 28, 0), 5);
  EXPECT_EQ(row(t.get(), 28, 1), 6);
  // The overflow row is read in place of the marker, so the neighbours keep the order in which
  // they were added.
  EXPECT_EQ(neighbours(t.get(), 1), (std::vector<std::int32_t>{2, 3, 4, 6 - 1, 6}));
  EXPECT_EQ(conn(t.get(), 1, 6), 2);
  EXPECT_EQ(conn(t.get(), 6, 1), 2);

  // Deleting from the overflow row empties it, then the marker goes and the slot is reused.
  EXPECT_EQ(del(t.get(), 1, 6), 1);
  EXPECT_EQ(row(t.get(), 28, 1), 0);
  EXPECT_EQ(row(t.get(), 28, 0), 5);
  EXPECT_EQ(del(t.get(), 1, 5), 1);
  EXPECT_EQ(row(t.get(), 28, 0), 0);
  EXPECT_EQ(row(t.get(), 1, 3), 0);
  ASSERT_EQ(add(t.get(), 1, 7, 1), 0);
  EXPECT_EQ(row(t.get(), 1, 3), 7);
  // The overflow count stays at 1 although row 28 is empty again; this word is not the bond count,
  // which would be 4 here.
  EXPECT_EQ(t->words[3], 1);
}

TEST(BondTable, ReAddingABondChangesItsOrderInBothRowsAndCountsAgain) {
  auto t = mallocBondTable(5, 4, 2.0f);
  add(t.get(), 1, 2, 1);
  add(t.get(), 1, 2, 3);
  EXPECT_EQ(conn(t.get(), 1, 2), 3);
  EXPECT_EQ(conn(t.get(), 2, 1), 3);
  EXPECT_EQ(neighbours(t.get(), 1).size(), 1u);
  // bondCount counts successful adds less deletions, not distinct bonds: two adds of one pair give
  // 2, and deleting it leaves 1 with no bond stored.
  EXPECT_EQ(t->bondCount(), 2);
  EXPECT_EQ(del(t.get(), 3, 4), 0);
  EXPECT_EQ(t->bondCount(), 2);
  EXPECT_EQ(del(t.get(), 1, 2), 1);
  EXPECT_EQ(t->bondCount(), 1);
}

TEST(BondTable, ZeroOrderLinkReadsAsNoBond) {
  auto t = mallocBondTable(5, 4, 2.0f);
  add(t.get(), 1, 2, 0);
  // Order 0 cannot be told from a missing bond through bondOrderAt; the neighbour list still shows
  // the link.
  EXPECT_EQ(conn(t.get(), 1, 2), 0);
  EXPECT_EQ(neighbours(t.get(), 1), (std::vector<std::int32_t>{2}));
}

TEST(BondTable, RefusesWhenOverflowRowsRunOutWithoutTouchingOtherRows) {
  // Four atoms leave rows 1..7 for atoms and five overflow rows; a complete graph on seven
  // atoms needs one overflow row per atom.
  auto t = mallocBondTable(4, 4, 2.0f);
  std::map<std::pair<int, int>, int> stored;
  std::int32_t status = 0;
  for (int a = 1; a <= 7 && status == 0; ++a)
    for (int b = a + 1; b <= 7 && status == 0; ++b) {
      // Each atom needs its overflow row at the fifth neighbour. Atoms 1 to 5 take the five rows,
      // so the pair 5-6 is the first refused, as atom 6 would need a sixth.
      status = add(t.get(), a, b, 1);
      if (status == 0) stored[{a, b}] = 1;
    }
  EXPECT_EQ(status, 12);
  for (const auto& [k, o] : stored) {
    EXPECT_EQ(conn(t.get(), k.first, k.second), o);
    EXPECT_EQ(conn(t.get(), k.second, k.first), o);
  }
  // Atom 8 lies just past the atom rows 1..7, and atom 0 would fall on the header.
  const std::int32_t a = 1, outside = 8, zero = 0, order = 1;
  EXPECT_EQ(addOneBond(t.get(), &a, &outside, &order), 12);
  EXPECT_EQ(addOneBond(t.get(), &zero, &a, &order), 12);
}

TEST(BondTable, MoreThanThirtyNeighboursAreReportedAndCutAtThirty) {
  auto t = mallocBondTable(40, 4, 2.0f);
  // Atom 1 gets 32 neighbours and the table stores them all; the limit of 30 is in the caller's
  // list. The thirtieth entry is atom 31, as numbering starts at 2.
  for (int b = 2; b <= 33; ++b) ASSERT_EQ(add(t.get(), 1, b, 1), 0);
  std::int32_t list[kMaxConnected] = {};
  std::int32_t count = 0;
  const std::int32_t atom = 1;
  EXPECT_EQ(connectedAtoms(t.get(), &atom, &count, list), 12);
  EXPECT_EQ(count, 30);
  EXPECT_EQ(list[29], 31);
}

// Random additions, order changes and deletions on crowded atoms, checked after every step
// against a map: neighbours, orders and the symmetric storage must agree.
TEST(BondTable, AgreesWithAMapOracleUnderRandomEdits) {
  constexpr int kAtoms = 12;
  auto t = mallocBondTable(kAtoms, 4, 2.0f);
  std::map<std::pair<int, int>, int> oracle;
  // The fixed seed repeats the same generator sequence on each run, so a reported step can be
  // reproduced with the same standard library.
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> atom(1, kAtoms), orderDist(1, 5), op(0, 2);
  for (int step = 0; step < 3000; ++step) {
    int a = atom(rng), b = atom(rng);
    if (a == b) continue;
    // minmax returns references to a and b here, so neither may change before the step ends.
    // Sorting the pair gives a bond one key in either direction.
    const auto key = std::minmax(a, b);
    if (op(rng) < 2) {
      const int order = orderDist(rng);
      const std::int32_t status = add(t.get(), a, b, order);
      if (status != 0) {
        // Overflow rows are never given back; once they run out the table refuses politely.
        EXPECT_EQ(status, 12);
        break;
      }
      oracle[key] = order;
    } else {
      // The map's erase count is the expected return value, so deleting a missing bond is tested
      // as well.
      EXPECT_EQ(del(t.get(), a, b), oracle.erase(key) ? 1 : 0) << "step " << step;
    }
    for (int i = 1; i <= kAtoms; ++i) {
      std::set<int> expected;
      for (const auto& [k, o] : oracle) {
        if (k.first == i) expected.insert(k.second);
        if (k.second == i) expected.insert(k.first);
      }
      const auto got = neighbours(t.get(), i);
      ASSERT_EQ(std::set<int>(got.begin(), got.end()), expected) << "atom " << i << " step " << step;
      // The set comparison above would hide a neighbour listed twice; the size check catches it.
      ASSERT_EQ(got.size(), expected.size()) << "duplicate neighbour, atom " << i;
      for (int j : expected) ASSERT_EQ(conn(t.get(), i, j), oracle.at(std::minmax(i, j)));
    }
  }
  // Guards against an early refusal ending the loop before the atoms have become crowded.
  EXPECT_GT(oracle.size(), 10u);
}

TEST(BondTable, CopyAndClearKeepTheHeader) {
  auto t = mallocBondTable(6, 5, 2.0f);
  add(t.get(), 1, 2, 1);
  auto copy = dupBondTable(t.get());
  ASSERT_TRUE(copy);
  EXPECT_EQ(conn(copy.get(), 2, 1), 1);
  clearBondTable(t.get());
  EXPECT_EQ(conn(t.get(), 1, 2), 0);
  EXPECT_EQ(t->words[2], 5);
  EXPECT_EQ(t->words[0], 10);
  EXPECT_EQ(t->bondCount(), 0);
  // The copy owns its words, so clearing the source leaves its bond in place.
  EXPECT_EQ(conn(copy.get(), 1, 2), 1);
  // The pointer is taken by reference and is empty afterwards.
  freeBondTable(copy);
  EXPECT_FALSE(copy);
}

}  // namespace
