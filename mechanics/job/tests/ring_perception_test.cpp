// Rings, ring systems and fragments against networkx on bridged, fused, cage, spiro, large-ring
// and 1200-atom molecules.
#include "qv/mm/ring_perception.h"

#include "qv/mm/bond_table.h"
#include "qv/mm/mm_molecule.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

using namespace qv;

namespace {

// One expected result. Bonds and rings hold atom numbers from 1, while systems is indexed from 0,
// so atom a is at a - 1.
struct RingFixture {
  const char* name;
  int atoms;
  std::vector<std::array<int, 2>> bonds;
  std::vector<std::vector<int>> rings;
  std::vector<int> systems;
  int fragments;
};

const RingFixture kMolecules[] = {
#include "ring_fixture.inc"
};

// Gives every bond the same order. The default of 1 makes each a ring bond; tests that need
// another order add that link themselves.
std::unique_ptr<BondTable> tableOf(const RingFixture& m, std::int32_t order = 1) {
  auto t = mallocBondTable(m.atoms, 4, 2.0f);
  for (const auto& b : m.bonds) {
    std::int32_t a = b[0], c = b[1];
    EXPECT_EQ(add_bondType_(t.get(), &a, &c, &order), 0);
  }
  return t;
}

// Systems compared as partitions: networkx numbers them by smallest atom, as we do.
TEST(RingPerception, AgreesWithNetworkx) {
  for (const auto& m : kMolecules) {
    auto t = tableOf(m);
    std::int32_t count = 0, fragments = 0;
    std::vector<MmRing> rings;
    std::vector<std::int32_t> pairs, order;
    ASSERT_EQ(find_rings(m.atoms, t.get(), 8, &count, &rings, 0, nullptr, &fragments, &pairs, &order), 0) << m.name;
    // The sets below would merge a ring reported twice; this count catches it.
    EXPECT_EQ(count, static_cast<std::int32_t>(m.rings.size())) << m.name;
    std::set<std::vector<int>> got, expected(m.rings.begin(), m.rings.end());
    for (std::size_t k = 0; k < rings.size(); ++k) {
      got.insert(std::vector<int>(rings[k].atoms.begin(), rings[k].atoms.end()));
      EXPECT_EQ(rings[k].atomCount, static_cast<std::int32_t>(rings[k].atoms.size()));
      if (k > 0) {
        const auto& p = rings[k - 1].atoms;
        const auto& q = rings[k].atoms;
        // No ring may sort before its predecessor by the first three atoms, while ties are
        // allowed. Reading three atoms is valid because find_rings stores no ring with fewer.
        EXPECT_FALSE(std::lexicographical_compare(q.begin(), q.begin() + 3, p.begin(), p.begin() + 3)) << m.name;
      }
    }
    EXPECT_EQ(got, expected) << m.name;
    EXPECT_EQ(fragments, m.fragments) << m.name;
    const auto systems = ringSystems(m.atoms, t.get());
    for (int a = 1; a <= m.atoms; ++a) EXPECT_EQ(systems[a], m.systems[a - 1]) << m.name << " atom " << a;
  }
}

// Atom 1 has the neighbours 5 and 6. The stored ring goes on to 5, the smaller, and ends with 6,
// whatever the order of the bonds in the table.
TEST(RingPerception, BenzeneIsStoredFromItsSmallestAtomTowardsTheSmallerNeighbour) {
  // Numbered 1, 5, 3, 4, 2, 6 around the ring.
  RingFixture m{"benzene", 6, {{{1, 5}}, {{5, 3}}, {{3, 4}}, {{4, 2}}, {{2, 6}}, {{6, 1}}}, {}, {}, 1};
  auto t = tableOf(m);
  std::int32_t count = 0, fragments = 0;
  std::vector<MmRing> rings;
  find_rings(6, t.get(), 8, &count, &rings, 0, nullptr, &fragments, nullptr, nullptr);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(rings[0].atoms, (std::vector<std::int32_t>{1, 5, 3, 4, 2, 6}));
  free_Ring(&count, &rings);
  EXPECT_TRUE(rings.empty());
}

// The same three atoms are tried with two link orders. With order 0 between 3 and 1 they are a
// chain, so no ring is found, and atom 4 makes the second fragment.
TEST(RingPerception, ZeroOrderLinksJoinFragmentsButCloseNoRing) {
  // A triangle closed by a zero-order link to a point, and a lone atom.
  RingFixture m{"linked", 4, {{{1, 2}}, {{2, 3}}}, {}, {}, 0};
  auto t = tableOf(m);
  std::int32_t a = 3, b = 1, zero = 0;
  add_bondType_(t.get(), &a, &b, &zero);
  std::int32_t count = 0, fragments = 0;
  std::vector<MmRing> rings;
  find_rings(4, t.get(), 8, &count, &rings, 0, nullptr, &fragments, nullptr, nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(fragments, 2);
  std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
  std::vector<std::int32_t> atoms;
  find_fragments(4, t.get(), &fragments, &pairs, &atoms);
  EXPECT_EQ(fragments, 2);
  EXPECT_EQ(atoms, (std::vector<std::int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(pairs[1].first, 3);
  // The closing pair: its first value is the number of atoms listed, which ends the last fragment.
  EXPECT_EQ(pairs[2].first, 4);
  // Lone-pair links do count for rings.
  std::int32_t lp = -100;
  // The pair 3 and 1 is added again with order -100, which neighbours() keeps as a ring bond, so
  // the triangle now closes.
  add_bondType_(t.get(), &a, &b, &lp);
  find_rings(4, t.get(), 8, &count, &rings, 0, nullptr, &fragments, nullptr, nullptr);
  EXPECT_EQ(count, 1);
}

// The counts start at 5 to show that an empty molecule sets them to 0 and does not leave them
// alone. Mode 2 is refused with status 4.
TEST(RingPerception, EmptyMoleculeAndLayoutMode) {
  auto t = mallocBondTable(4, 4, 2.0f);
  std::int32_t count = 5, fragments = 5;
  std::vector<MmRing> rings;
  EXPECT_EQ(find_rings(0, t.get(), 8, &count, &rings, 0, nullptr, &fragments, nullptr, nullptr), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(fragments, 0);
  EXPECT_EQ(find_rings(2, t.get(), 8, &count, &rings, 2, nullptr, &fragments, nullptr, nullptr), 4);
}

// With one hint given, index 0 is the only valid one; the indices on either side of it must return
// null.
TEST(RingPerception, HintStringsAreBoundedByTheHintCount) {
  std::int32_t status = 0;
  MmMoleculePtr m(createMmMolecule(2, 0, "FFHINT=CR", &status));
  ASSERT_NE(getHintStr(0, m.get()), nullptr);
  EXPECT_STREQ(getHintStr(0, m.get()), "CR");
  EXPECT_EQ(getHintStr(1, m.get()), nullptr);  // inside the slots, beyond the hints
  EXPECT_EQ(getHintStr(-1, m.get()), nullptr);
}

}  // namespace
