// Ring perception on fused, bridged and spiro molecules against RDKit's ring info and networkx's
// simple-cycle count (tests/data/rings_reference.txt, made by tests/reference/chem), and the
// tie-breaks the callers depend on.
#include "qv/chem/rings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

using qv::chem::RingGraph;

namespace {

struct Reference {
  std::string name;
  int atoms = 0;
  std::vector<std::pair<int, int>> bonds;
  std::map<std::string, std::vector<int>>
      rows;  // sssr, atomMin, bondMin, atomInRing, bondInRing, simpleRings8
};

std::vector<Reference> readReference() {
  std::ifstream in("tests/data/rings_reference.txt");
  std::vector<Reference> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "molecule") {
      out.emplace_back();
      words >> out.back().name >> out.back().atoms;
    } else if (key == "bonds") {
      std::string pair;
      while (words >> pair) {
        const auto dash = pair.find('-');
        out.back().bonds.emplace_back(std::stoi(pair.substr(0, dash)), std::stoi(pair.substr(dash + 1)));
      }
    } else {
      int v;
      while (words >> v) out.back().rows[key].push_back(v);
    }
  }
  return out;
}

RingGraph graphOf(const Reference& r) {
  RingGraph g(r.atoms);
  for (const auto& [a, b] : r.bonds) g.addBond(a, b);
  return g;
}

TEST(Rings, AgreeWithRdkitOnFusedBridgedAndSpiroMolecules) {
  const std::vector<Reference> refs = readReference();
  ASSERT_EQ(refs.size(), 7u) << "tests/data/rings_reference.txt missing or cut short";
  for (const Reference& ref : refs) {
    SCOPED_TRACE(ref.name);
    const RingGraph g = graphOf(ref);

    const auto sssr = qv::chem::smallestSetOfSmallestRings(g);
    std::vector<int> sizes;
    for (const auto& ring : sssr) {
      sizes.push_back(static_cast<int>(ring.size()));
      // Each ring is a closed walk over bonds of the graph.
      for (std::size_t k = 0; k < ring.size(); ++k) {
        const int a = ring[k], b = ring[(k + 1) % ring.size()];
        const auto& steps = g.steps(a);
        EXPECT_TRUE(std::any_of(steps.begin(), steps.end(), [&](const auto& s) { return s.atom == b; }));
      }
    }
    EXPECT_EQ(sizes, ref.rows.at("sssr"));

    const auto perAtom = qv::chem::ringSizesOfAtoms(g, sssr);
    const auto membership = qv::chem::ringMembership(g);
    for (int a = 0; a < ref.atoms; ++a) {
      const auto& s = perAtom[static_cast<std::size_t>(a)];
      EXPECT_EQ(s.empty() ? 0 : *std::min_element(s.begin(), s.end()), ref.rows.at("atomMin")[a])
          << "atom " << a;
      EXPECT_EQ(membership.atomInRing(a), ref.rows.at("atomInRing")[a] != 0) << "atom " << a;
    }

    // The smallest ring through each bond, by both searches the callers use; one walker for all
    // bonds, so a search that left marks behind would spoil the next.
    qv::chem::RingWalker walker(g);
    for (int b = 0; b < g.bondCount(); ++b) {
      const int expected = ref.rows.at("bondMin")[b];
      const auto [x, y] = ref.bonds[static_cast<std::size_t>(b)];
      const auto detour = qv::chem::shortestDetour(g, x, y);
      EXPECT_EQ(detour.empty() ? 0 : static_cast<int>(detour.size()) + 1, expected) << "bond " << b;
      const auto along = walker.smallestRingAlong({y, x}, {b}, 9, [](int) { return true; });
      EXPECT_EQ(static_cast<int>(along.size()), expected) << "bond " << b;
      EXPECT_EQ(membership.ringBond[static_cast<std::size_t>(b)] != 0, ref.rows.at("bondInRing")[b] != 0);
    }

    EXPECT_EQ(static_cast<int>(qv::chem::simpleRings(g, 8).size()), ref.rows.at("simpleRings8")[0]);
  }
}

TEST(Rings, RingSystemsJoinFusedBridgedAndSpiroRingsOnly) {
  // Spiro[4.5]decane with a methyl on C1, then biphenyl's two rings: one system, one carbon on no
  // ring, two separate systems joined by a chain bond.
  RingGraph spiro(11);
  const int rings[][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 0}};
  for (const auto& b : rings) spiro.addBond(b[0], b[1]);
  spiro.addBond(1, 9);  // 9 and 10 are a side chain
  spiro.addBond(9, 10);
  const auto m = qv::chem::ringMembership(spiro);
  EXPECT_EQ(m.systems, 1);
  for (int a = 0; a <= 8; ++a) EXPECT_EQ(m.system[static_cast<std::size_t>(a)], 1);
  EXPECT_EQ(m.system[9], 0);
  EXPECT_EQ(qv::chem::smallestSetOfSmallestRings(spiro).size(), 2u);

  RingGraph biphenyl(12);
  for (int r = 0; r < 2; ++r)
    for (int k = 0; k < 6; ++k) biphenyl.addBond(6 * r + k, 6 * r + (k + 1) % 6);
  const int link = biphenyl.addBond(0, 6);
  const auto bm = qv::chem::ringMembership(biphenyl);
  EXPECT_EQ(bm.systems, 2);
  EXPECT_EQ(bm.system[0], 1);
  EXPECT_EQ(bm.system[6], 2);
  EXPECT_FALSE(bm.ringBond[static_cast<std::size_t>(link)]);
}

TEST(Rings, TiesFollowTheStepOrder) {
  // Bicyclo[2.2.2]octane (bridgeheads 0 and 1, bridges 2-3, 4-5, 6-7): every bond lies on two
  // six-rings. The breadth-first detour takes the bridge listed first on the start atom; the
  // depth-first search keeps the first ring it closes. Listing 0's bridges the other way round
  // swaps both choices.
  auto build = [](bool reversed) {
    RingGraph g(8);
    std::vector<std::pair<int, int>> bonds = {{0, 2}, {0, 4}, {0, 6}, {2, 3}, {4, 5},
                                              {6, 7}, {3, 1}, {5, 1}, {7, 1}};
    if (reversed) std::swap(bonds[1], bonds[2]);
    for (const auto& [a, b] : bonds) g.addBond(a, b);
    return g;
  };
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed);
    const RingGraph g = build(reversed);
    // Through bond 2-3 (index 3): from 3 back to 2 without the bond, then the bridge via 0.
    const auto detour = qv::chem::shortestDetour(g, 2, 3);
    EXPECT_EQ(detour, (std::vector<int>{2, 0, reversed ? 6 : 4, reversed ? 7 : 5, 1}));
    const auto along = qv::chem::smallestRingAlong(g, {3, 2}, {3}, 9, [](int) { return true; });
    ASSERT_EQ(along.size(), 6u);
    const int bridge = reversed ? 6 : 4;  // the bridge 0 lists first after 0-2
    EXPECT_TRUE(std::any_of(along.begin(), along.end(),
                            [&](int b) { return g.bond(b).a == 0 && g.bond(b).b == bridge; }));
  }
  // A bond the walk may not take is not crossed: with 0-4 and 0-6 barred no ring runs through 2-3.
  const RingGraph g = build(false);
  EXPECT_TRUE(qv::chem::smallestRingAlong(g, {3, 2}, {3}, 9, [](int b) { return b != 1 && b != 2; }).empty());
  // The limit bounds the ring: six bonds do not fit in five.
  EXPECT_TRUE(qv::chem::smallestRingAlong(g, {3, 2}, {3}, 5, [](int) { return true; }).empty());
}

TEST(Rings, APathOfTwoBondsGivesTheEnvelopeOfABridgedSystem) {
  // Norbornane: C1 (0) to C6 (5) a six-ring, C7 (6) bridging C1 and C4 (3). Along C2-C1-C6 the
  // smallest ring is the six-ring, though each of the two bonds lies on a five-ring.
  RingGraph g(7);
  const int bonds[][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}, {0, 6}, {6, 3}};
  for (const auto& b : bonds) g.addBond(b[0], b[1]);
  qv::chem::RingWalker walker(g);
  const auto all = [](int) { return true; };
  EXPECT_EQ(walker.smallestRingAlong({1, 0}, {0}, 9, all), (std::vector<int>{0, 1, 2, 6, 7}));
  EXPECT_EQ(walker.smallestRingAlong({1, 0, 5}, {0, 5}, 9, all), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(walker.smallestRingAlong({5, 0}, {5}, 9, all), (std::vector<int>{3, 4, 5, 6, 7}));
}

TEST(Rings, SimpleRingsAreCanonicalAndOrderedByTheirFirstAtoms) {
  // Naphthalene: the two six-rings and their ten-ring envelope.
  RingGraph g(10);
  const int bonds[][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 9}, {9, 0},
                          {4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 9}};
  for (const auto& b : bonds) g.addBond(b[0], b[1]);
  const auto all = qv::chem::simpleRings(g, 10);
  ASSERT_EQ(all.size(), 3u);
  // Rings sharing their first three atoms stay in the order the walk found them.
  EXPECT_EQ(all[0], (std::vector<int>{0, 1, 2, 3, 4, 9}));
  EXPECT_EQ(all[1], (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(all[2], (std::vector<int>{4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(qv::chem::simpleRings(g, 8).size(), 2u);
  const auto sssr = qv::chem::smallestSetOfSmallestRings(g);
  ASSERT_EQ(sssr.size(), 2u);
  EXPECT_EQ(sssr[0], all[0]);
  EXPECT_EQ(sssr[1], all[2]);
}

TEST(Rings, NeighbourListsMakeOneBondPerPairAndKeepTheirOrder) {
  // Cyclopropane listed with atom 2's neighbours in reverse order, plus a repeated listing on both
  // ends of 0-1 (a parallel bond).
  const RingGraph g = RingGraph::fromNeighbours({{1, 2, 1}, {0, 2, 0}, {1, 0}});
  EXPECT_EQ(g.bondCount(), 4);
  EXPECT_EQ(g.steps(2)[0].atom, 1);
  EXPECT_EQ(g.steps(2)[1].atom, 0);
  EXPECT_EQ(g.steps(0)[0].bond, g.steps(1)[0].bond);
  EXPECT_EQ(g.steps(0)[2].bond, g.steps(1)[2].bond);
  EXPECT_NE(g.steps(0)[0].bond, g.steps(0)[2].bond);
  EXPECT_EQ(qv::chem::simpleRings(g, 8).size(), 1u);
  EXPECT_EQ(qv::chem::smallestSetOfSmallestRings(g).size(), 1u);
}

}  // namespace
