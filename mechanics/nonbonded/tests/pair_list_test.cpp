// Pair lists against std::set under random edits, the growth rule, 64-bit keys beyond 46 340
// atoms, comparisons, partner walks and the linked pair records.
#include "qv/nonbonded/pair_list_ops.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>

using namespace qv;
using qv::mm::freePairNodes;
using qv::mm::PairList;
using qv::mm::PairNode;
using qv::nonbonded::addPair;
using qv::nonbonded::addPairNode;
using qv::nonbonded::cmp2PairLists;
using qv::nonbonded::delPair;
using qv::nonbonded::delPairs;
using qv::nonbonded::freePairList;
using qv::nonbonded::initPairList;
using qv::nonbonded::isPair;
using qv::nonbonded::mergePairLists;
using qv::nonbonded::modifyPairLists;
using qv::nonbonded::pairings;

namespace {

using PairSet = std::set<std::pair<int, int>>;

// Undoes the key packing, smaller atom x stride + larger atom: with stride 40 the pair (3, 7) has
// key 127, and 127 / 40 = 3, 127 % 40 = 7. A set hides duplicate keys, so the order of the keys
// needs its own check.
PairSet contents(const PairList& l) {
  PairSet s;
  for (std::int64_t k = 0; k < l.count; ++k)
    s.emplace(static_cast<int>(l.keys[k] / l.stride), static_cast<int>(l.keys[k] % l.stride));
  return s;
}

std::pair<int, int> ordered(int a, int b) { return a < b ? std::make_pair(a, b) : std::make_pair(b, a); }

TEST(PairList, RandomEditsMatchASet) {
  std::mt19937 rng(1234);
  const int n = 40;
  std::uniform_int_distribution<int> atom(0, n - 1);
  PairList l, other, adds, removes;
  // Success is 1 here, while addPair and the merging calls report it as 0.
  ASSERT_EQ(initPairList(&l, n, 5), 1);
  initPairList(&other, n, 0);
  PairSet ref, refOther;
  for (int step = 0; step < 3000; ++step) {
    int a = atom(rng), b = atom(rng);
    if (a == b) continue;
    // Of seven steps, four add to l, one deletes from it and two collect pairs in other for the
    // next bulk edit.
    const int op = step % 7;
    if (op < 4) {
      ASSERT_EQ(addPair(&l, a, b), 0);
      ref.insert(ordered(a, b));
    } else if (op == 4) {
      delPair(&l, a, b);
      ref.erase(ordered(a, b));
    } else {
      addPair(&other, a, b);
      refOther.insert(ordered(a, b));
    }
    // The atoms are passed in swapped order to show that a look-up does not depend on it.
    ASSERT_EQ(isPair(&l, b, a), ref.count(ordered(a, b)) ? 1 : 0);
    if (step % 500 == 499) {
      // Bulk edits alternate: steps 499, 1499 and 2499 merge other into l, steps 999, 1999 and
      // 2999 remove its pairs. A step that drew a == b skips its bulk edit, and other then keeps
      // its pairs until the next one.
      if ((step / 500) % 2 == 0) {
        ASSERT_EQ(mergePairLists(&l, &other), 0);
        ref.insert(refOther.begin(), refOther.end());
      } else {
        delPairs(&l, &other);
        for (const auto& p : refOther) ref.erase(p);
      }
      // Resetting the count empties the list but keeps its storage and stride, so it can be filled
      // again without another initPairList.
      other.count = 0;
      refOther.clear();
    }
    ASSERT_LE(l.count, l.capacity);
  }
  EXPECT_EQ(contents(l), ref);
  // Strictly rising keys prove both the sorting and the absence of duplicates.
  for (std::int64_t k = 1; k < l.count; ++k) ASSERT_LT(l.keys[k - 1], l.keys[k]);

  // (l minus removals) plus additions, in one pass.
  initPairList(&adds, n, 0);
  initPairList(&removes, n, 0);
  PairSet expect = ref;
  int r = 0;
  // Every third pair of ref is removed, and the additions below are pairs ref lacks. The two lists
  // are therefore disjoint, and the expected result does not depend on which is applied first.
  for (const auto& p : ref)
    if (r++ % 3 == 0) {
      addPair(&removes, p.first, p.second);
      expect.erase(p);
    }
  for (int a = 0; a < n; ++a)
    for (int b = a + 1; b < n; b += 7)
      if (!ref.count({a, b})) {
        addPair(&adds, a, b);
        expect.insert({a, b});
      }
  ASSERT_EQ(modifyPairLists(&l, &adds, &removes), 0);
  EXPECT_EQ(contents(l), expect);
}

TEST(PairList, GrowthFollowsTheRule) {
  PairList l;
  initPairList(&l, 0, 0);
  // With an atom count of 0 the stride falls back to 32768.
  EXPECT_EQ(l.stride, 32768);
  EXPECT_EQ(l.capacity, 0);
  addPair(&l, 0, 1);
  EXPECT_EQ(l.capacity, 10);
  // These ten pairs bring the count to 11, one more than the first block of 10 holds, which forces
  // the second growth.
  for (int b = 2; b <= 11; ++b) addPair(&l, 0, b);
  EXPECT_EQ(l.capacity, 22);
  // Both calls name the same pair, so the count rises by one only, from 11 to 12.
  addPair(&l, 5, 2);
  addPair(&l, 2, 5);
  EXPECT_EQ(l.count, 12);
}

TEST(PairList, KeysStayDistinctBeyondThirtyTwoBitProducts) {
  const int n = 100000;
  PairList l;
  initPairList(&l, n, 0);
  addPair(&l, n - 2, n - 1);
  // The key is 46341 x 100000 + 99999 = 4634199999, more than 32 bits can hold; a truncated
  // product could collide with another pair's key.
  addPair(&l, 46341, 99999);
  addPair(&l, 0, 1);
  EXPECT_EQ(l.count, 3);
  EXPECT_EQ(isPair(&l, n - 1, n - 2), 1);
  EXPECT_EQ(isPair(&l, 99999, 46341), 1);
  EXPECT_EQ(isPair(&l, 46340, 99999), 0);
  std::int32_t out[4];
  ASSERT_EQ(pairings(&l, n - 2, out), 1);
  EXPECT_EQ(out[0], n - 1);
}

TEST(PairList, Comparison) {
  PairList a, b;
  initPairList(&a, 10, 0);
  initPairList(&b, 10, 0);
  EXPECT_EQ(cmp2PairLists(&a, &b), 0);
  addPair(&b, 1, 2);
  EXPECT_EQ(cmp2PairLists(&a, &b), -1);
  addPair(&a, 1, 2);
  EXPECT_EQ(cmp2PairLists(&a, &b), 0);
  addPair(&b, 3, 4);
  // A list that is only the beginning of the other compares as smaller.
  EXPECT_EQ(cmp2PairLists(&a, &b), -1);
  addPair(&a, 3, 5);
  EXPECT_EQ(cmp2PairLists(&a, &b), 1);  // b's second key is the smaller
  EXPECT_EQ(cmp2PairLists(&b, &a), -1);
}

TEST(PairList, PairingsListOnlyLargerPartners) {
  PairList l;
  initPairList(&l, 10, 0);
  addPair(&l, 7, 3);
  std::int32_t out[10];
  // The pair was added as (7, 3) but is listed under 3 alone, so a walk over all atoms meets each
  // pair once.
  EXPECT_EQ(pairings(&l, 3, out), 1);
  EXPECT_EQ(out[0], 7);
  EXPECT_EQ(pairings(&l, 7, out), 0);
  freePairList(&l);
  EXPECT_EQ(pairings(&l, 3, out), 0);
  // Freeing empties the list but leaves the stride as it was set.
  EXPECT_EQ(l.stride, 10);
}

TEST(PairNodes, PushAndFree) {
  PairNode* head = nullptr;
  addPairNode(&head, 1, 2, 3, 4, 1, -1, 0, 0.5);
  EXPECT_EQ(head->index, 0);
  // Directions 1 and -1 in the first two places set the bits 32 and 4; a 0 adds nothing.
  EXPECT_EQ(head->image, 32 + 4);
  addPairNode(&head, 0, 0, 5, 6, 0, 0, -1, 1.0);
  addPairNode(&head, 0, 0, 7, 8, 2, 0, 1, 1.0);  // 2 is no direction
  EXPECT_EQ(head->index, 2);
  // Only the last direction, 1, counts here and sets bit 2; the invalid 2 leaves no bit behind.
  EXPECT_EQ(head->image, 2);
  EXPECT_EQ(head->next->prev, head);
  // New records go in at the head, so the first one pushed, with atomA 3, is now last.
  EXPECT_EQ(head->next->next->atomA, 3);
  freePairNodes(&head);
  EXPECT_EQ(head, nullptr);
}

}  // namespace
