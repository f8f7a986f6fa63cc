// Rings, ring systems and fragments against networkx on bridged, fused, cage, spiro, large-ring
// and 1200-atom molecules.
#include "qv/mm/ring_perception.h"

#include "qv/mm/bond_table.h"
#include "qv/mm/mm_molecule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace qv;
using qv::mm::add_bondType_;
using qv::mm::bondOrderAt;
using qv::mm::BondTable;
using qv::mm::createMmMolecule;
using qv::mm::find_fragments;
using qv::mm::findSimpleRings;
using qv::mm::free_Ring;
using qv::mm::mallocBondTable;
using qv::mm::MmMoleculePtr;
using qv::mm::MmRing;
using qv::mm::ringSystems;
using qv::mm::typeHintText;

namespace {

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

struct LayoutFixture {
  const char* name;
  std::vector<std::int32_t> elements;
  std::vector<std::array<int, 3>> bonds;
  std::vector<int> ringCounts, systems;
  std::vector<std::array<int, 3>> distances;
  std::vector<int> fragmentSizes;
};

const LayoutFixture kLayouts[] = {
#include "layout_fixture.inc"
};

struct Layout {
  std::int32_t status = -1, ringCount = 0, fragments = 0;
  std::vector<MmRing> rings;
  std::vector<std::int32_t> pairs, order;
};

Layout layoutOf(const LayoutFixture& m, std::unique_ptr<BondTable>& t) {
  const auto n = static_cast<std::int32_t>(m.elements.size());
  t = mallocBondTable(n, 4, 2.0f);
  for (const auto& b : m.bonds) {
    std::int32_t a = b[0], c = b[1], order = b[2];
    EXPECT_EQ(add_bondType_(t.get(), &a, &c, &order), 0);
  }
  Layout l;
  l.status = findSimpleRings(n, t.get(), 8, &l.ringCount, &l.rings, 2, m.elements.data(), &l.fragments,
                             &l.pairs, &l.order);
  return l;
}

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
    ASSERT_EQ(findSimpleRings(m.atoms, t.get(), 8, &count, &rings, 0, nullptr, &fragments, &pairs, &order), 0)
        << m.name;
    EXPECT_EQ(count, static_cast<std::int32_t>(m.rings.size())) << m.name;
    std::set<std::vector<int>> got, expected(m.rings.begin(), m.rings.end());
    for (std::size_t k = 0; k < rings.size(); ++k) {
      got.insert(std::vector<int>(rings[k].atoms.begin(), rings[k].atoms.end()));
      EXPECT_EQ(rings[k].atomCount, static_cast<std::int32_t>(rings[k].atoms.size()));
      if (k > 0) {
        const auto& p = rings[k - 1].atoms;
        const auto& q = rings[k].atoms;
        EXPECT_FALSE(std::lexicographical_compare(q.begin(), q.begin() + 3, p.begin(), p.begin() + 3)) << m.name;
      }
    }
    EXPECT_EQ(got, expected) << m.name;
    EXPECT_EQ(fragments, m.fragments) << m.name;
    const auto systems = ringSystems(m.atoms, t.get());
    for (int a = 1; a <= m.atoms; ++a) EXPECT_EQ(systems[a], m.systems[a - 1]) << m.name << " atom " << a;
    // The layout mode finds the same rings and places every atom once (cages, the large molecule).
    std::int32_t count2 = 0, fragments2 = 0;
    std::vector<MmRing> rings2;
    ASSERT_EQ(findSimpleRings(m.atoms, t.get(), 8, &count2, &rings2, 2, nullptr, &fragments2, &pairs, &order),
              0)
        << m.name;
    EXPECT_EQ(count2, count) << m.name;
    EXPECT_EQ(fragments2, fragments) << m.name;
    std::vector<std::int32_t> placed(order.begin(), order.begin() + m.atoms);
    std::sort(placed.begin(), placed.end());
    for (int a = 1; a <= m.atoms; ++a) ASSERT_EQ(placed[a - 1], a) << m.name;
  }
}

TEST(RingPerception, BenzeneIsStoredFromItsSmallestAtomTowardsTheSmallerNeighbour) {
  // Numbered 1, 5, 3, 4, 2, 6 around the ring.
  RingFixture m{"benzene", 6, {{{1, 5}}, {{5, 3}}, {{3, 4}}, {{4, 2}}, {{2, 6}}, {{6, 1}}}, {}, {}, 1};
  auto t = tableOf(m);
  std::int32_t count = 0, fragments = 0;
  std::vector<MmRing> rings;
  findSimpleRings(6, t.get(), 8, &count, &rings, 0, nullptr, &fragments, nullptr, nullptr);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(rings[0].atoms, (std::vector<std::int32_t>{1, 5, 3, 4, 2, 6}));
  free_Ring(&count, &rings);
  EXPECT_TRUE(rings.empty());
}

TEST(RingPerception, ZeroOrderLinksJoinFragmentsButCloseNoRing) {
  // A triangle closed by a zero-order link to a point, and a lone atom.
  RingFixture m{"linked", 4, {{{1, 2}}, {{2, 3}}}, {}, {}, 0};
  auto t = tableOf(m);
  std::int32_t a = 3, b = 1, zero = 0;
  add_bondType_(t.get(), &a, &b, &zero);
  std::int32_t count = 0, fragments = 0;
  std::vector<MmRing> rings;
  findSimpleRings(4, t.get(), 8, &count, &rings, 0, nullptr, &fragments, nullptr, nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(fragments, 2);
  std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
  std::vector<std::int32_t> atoms;
  find_fragments(4, t.get(), &fragments, &pairs, &atoms);
  EXPECT_EQ(fragments, 2);
  EXPECT_EQ(atoms, (std::vector<std::int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(pairs[1].first, 3);
  EXPECT_EQ(pairs[2].first, 4);
  // Lone-pair links do count for rings.
  std::int32_t lp = -100;
  add_bondType_(t.get(), &a, &b, &lp);
  findSimpleRings(4, t.get(), 8, &count, &rings, 0, nullptr, &fragments, nullptr, nullptr);
  EXPECT_EQ(count, 1);
}

TEST(RingPerception, EmptyMoleculeAndLoneAtoms) {
  auto t = mallocBondTable(4, 4, 2.0f);
  std::int32_t count = 5, fragments = 5;
  std::vector<MmRing> rings;
  EXPECT_EQ(findSimpleRings(0, t.get(), 8, &count, &rings, 0, nullptr, &fragments, nullptr, nullptr), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(fragments, 0);
  // Two lone atoms: two fragments, each its own backbone of one atom.
  const std::int32_t z[2] = {6, 8};
  std::vector<std::int32_t> pairs, order;
  EXPECT_EQ(findSimpleRings(2, t.get(), 8, &count, &rings, 2, z, &fragments, &pairs, &order), 0);
  EXPECT_EQ(fragments, 2);
  EXPECT_EQ(pairs, (std::vector<std::int32_t>{0, 1, 1, 1, 2, 0}));
  EXPECT_EQ(order, (std::vector<std::int32_t>{1, 2, 0, 0, 0}));
}

TEST(RingPerception, HintStringsAreBoundedByTheHintCount) {
  std::int32_t status = 0;
  MmMoleculePtr m(createMmMolecule(2, 0, "FFHINT=CR", &status));
  ASSERT_NE(typeHintText(0, m.get()), nullptr);
  EXPECT_STREQ(typeHintText(0, m.get()), "CR");
  EXPECT_EQ(typeHintText(1, m.get()), nullptr);  // inside the slots, beyond the hints
  EXPECT_EQ(typeHintText(-1, m.get()), nullptr);
}

}  // namespace

namespace {

// Against RDKit: ring counts per atom (SSSR, where every ring of up to eight atoms is one), ring
// systems, and the backbone of every fragment: a path over bonds that crosses each ring system
// along one of the shortest paths between where it enters and where it leaves.
TEST(FragmentLayout, BackbonesAreBondedPathsCrossingRingSystemsShortest) {
  for (const auto& m : kLayouts) {
    SCOPED_TRACE(m.name);
    std::unique_ptr<BondTable> t;
    const Layout l = layoutOf(m, t);
    ASSERT_EQ(l.status, 0);
    const auto n = static_cast<int>(m.elements.size());
    std::vector<int> counts(static_cast<std::size_t>(n) + 1, 0);
    for (const MmRing& r : l.rings)
      for (std::int32_t a : r.atoms) ++counts[a];
    const auto systems = ringSystems(n, t.get());
    std::map<std::pair<int, int>, int> distance;
    for (const auto& d : m.distances) distance[{d[0], d[1]}] = distance[{d[1], d[0]}] = d[2];
    for (int a = 1; a <= n; ++a) {
      EXPECT_EQ(counts[a], m.ringCounts[a - 1]) << "atom " << a;
      EXPECT_EQ(systems[a], m.systems[a - 1]) << "atom " << a;
    }
    ASSERT_EQ(l.fragments, static_cast<std::int32_t>(m.fragmentSizes.size()));
    ASSERT_EQ(l.order.size(), static_cast<std::size_t>(n) + 3);
    std::vector<std::int32_t> sorted(l.order.begin(), l.order.begin() + n);
    std::sort(sorted.begin(), sorted.end());
    for (int a = 1; a <= n; ++a) EXPECT_EQ(sorted[a - 1], a);
    std::multiset<int> sizes(m.fragmentSizes.begin(), m.fragmentSizes.end()), got;
    EXPECT_EQ(l.pairs[2 * l.fragments], n);
    for (int f = 0; f < l.fragments; ++f) {
      const int start = l.pairs[2 * f], length = l.pairs[2 * f + 1], end = l.pairs[2 * f + 2];
      got.insert(end - start);
      ASSERT_GE(length, 2);
      ASSERT_LE(start + length, end);
      std::vector<std::int32_t> rest(l.order.begin() + start + length, l.order.begin() + end);
      EXPECT_TRUE(std::is_sorted(rest.begin(), rest.end()));
      for (int p = start + 1; p < start + length; ++p) {
        std::int32_t a = l.order[p - 1], b = l.order[p];
        EXPECT_GT(bondOrderAt(t.get(), &a, &b), 0) << a << "-" << b << " in the backbone";
      }
      // Each stretch of the backbone inside one ring system is as short as the system allows.
      for (int p = start; p < start + length;) {
        const int s = systems[l.order[p]];
        int q = p;
        while (q + 1 < start + length && s && systems[l.order[q + 1]] == s) ++q;
        if (s && q > p) {
          EXPECT_EQ(q - p, distance.at({l.order[p], l.order[q]})) << "from atom " << l.order[p];
        }
        p = q + 1;
      }
    }
    EXPECT_EQ(got, sizes);
  }
}

// Backbones worked by hand from the scores (hydrogen 1000, heavier atoms 2000 Z, 100000 more per
// level): the walk starts at atom 1, the best node is the one whose two best branches weigh most,
// and the backbone runs from the far end of the better branch through it to the other's end.
// Ethanol: hydroxyl H, O, both carbons, the first methyl H. p-Xylene (rooted at a methyl carbon):
// the other methyl's H and carbon, across the ring to the para carbon, the first methyl, its H.
TEST(FragmentLayout, BackboneIsTheLongestWeightedChain) {
  const struct {
    const char* name;
    std::vector<std::int32_t> backbone;
  } cases[] = {
      {"ethanol and water", {10, 3, 2, 1, 5}},
      {"p-xylene", {14, 6, 5, 4, 3, 2, 1, 9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LayoutFixture* m = nullptr;
    for (const auto& f : kLayouts)
      if (std::string(f.name) == c.name) m = &f;
    ASSERT_NE(m, nullptr);
    std::unique_ptr<BondTable> t;
    const Layout l = layoutOf(*m, t);
    ASSERT_EQ(l.status, 0);
    std::vector<std::int32_t> backbone(l.order.begin(), l.order.begin() + l.pairs[1]);
    EXPECT_EQ(backbone, c.backbone);
  }
}

}  // namespace
