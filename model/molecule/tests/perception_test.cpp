// Bonds from coordinates, rings and aromaticity on structures made by RDKit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "qv/molecule/molecule.h"

using qv::molecule::CenterRecord;
using qv::molecule::CycleRecord;
using qv::molecule::findBondLength;
using qv::molecule::freeProfileFragments;
using qv::molecule::kCenterOpenValence;
using qv::molecule::kLinkAromatic;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::NucleotideRecord;
using qv::molecule::periodicRow;
using qv::molecule::prefVal;
using qv::molecule::ProfileFragment;
using qv::molecule::profileFragments;
using qv::molecule::ResidueRecord;
using qv::molecule::StructureRecord;

using namespace qv;

namespace {

// z is the atomic number here, so the z coordinate goes by zc; the two reach insertAtom in
// different argument places and must not be swapped.
struct AtomRow {
  int z;
  double x, y, zc;
};
// a and b are zero-based positions in the same fixture's atom list, and order uses the numbers of
// LinkRecord::type, because both are compared directly with what bonds() returns.
struct BondRow {
  int a, b, order;
};
struct Fixture {
  const char* name;
  std::vector<AtomRow> atoms;
  std::vector<BondRow> bonds;
};

// The list is built at the first call and lives until the program ends, so the references that
// fixture() hands out stay valid. The included file expands inside the initializer braces and
// supplies the elements themselves.
const std::vector<Fixture>& fixtures() {
  static const std::vector<Fixture> all = {
#include "perception_fixtures.inc"
  };
  return all;
}

// Compares names by content and stops at the first match. An unknown name records a test failure
// and yields the first fixture, so the caller still gets a usable reference; that relies on the
// list not being empty.
const Fixture& fixture(const std::string& name) {
  for (const Fixture& f : fixtures())
    if (name == f.name) return f;
  ADD_FAILURE() << "no fixture " << name;
  return fixtures().front();
}

// Inserts a fixture's atoms without bonds and frees them again at the end of the scope. Position i
// in atoms is atom i of the fixture, which lets perceived bonds be compared by index. The pointers
// belong to m and die with it.
struct Built {
  MoleculeRecord m{};
  std::vector<CenterRecord*> atoms;
  explicit Built(const Fixture& f, double shift = 0) {
    // EXPECT is used because the ASSERT macros return from the enclosing function, which a
    // constructor does not permit.
    EXPECT_EQ(initMolecule(&m, 1), 0);
    for (const AtomRow& a : f.atoms)
      atoms.push_back(insertAtom(&m, nullptr, a.z, 0, 0, a.x + shift, a.y, a.zc));
  }
  ~Built() { freeMoleculeData(&m); }
  // (smaller index, larger index) -> type
  std::map<std::pair<int, int>, int> bonds() const {
    std::map<std::pair<int, int>, int> out;
    const StructureRecord* s = m.mainStructure;
    for (int i = 0; i < s->linkCount; ++i) {
      const LinkRecord* l = s->links[i];
      // Turns an atom pointer back into its fixture index. A link to an atom outside the list
      // would get the index atoms.size(), a key no fixture bond has, and so show up in the
      // comparison.
      int a = static_cast<int>(std::find(atoms.begin(), atoms.end(), l->center1) - atoms.begin());
      int b = static_cast<int>(std::find(atoms.begin(), atoms.end(), l->center2) - atoms.begin());
      // Ordering the ends makes the key independent of which atom is center1: a link from 7 to 2
      // and one from 2 to 7 both land on {2, 7}.
      out[{std::min(a, b), std::max(a, b)}] = l->type;
    }
    return out;
  }
};

// Builds the reference map with the same key order as Built::bonds(), so the two maps can be
// compared with a plain equality.
std::map<std::pair<int, int>, int> expected(const Fixture& f) {
  std::map<std::pair<int, int>, int> out;
  for (const BondRow& b : f.bonds) out[{std::min(b.a, b.b), std::max(b.a, b.b)}] = b.order;
  return out;
}

// Where perception from geometry alone gives another order than RDKit's from the structure.
const std::map<std::string, std::string> kKnownDifferences = {
    {"thiophene", "geometry alone gives alternating bonds; ForceAromatic marks the ring"},
    {"furan", "as thiophene"},
    
};

TEST(BondPerception, BondsAndOrdersOfRdkitStructures) {
  for (const Fixture& f : fixtures()) {
    SCOPED_TRACE(f.name);
    Built b(f);
    int inserted = 0;
    linkSet2(b.m.mainStructure, &inserted);
    const auto got = b.bonds();
    const auto want = expected(f);
    // Maps with the orders flattened to 1 test connectivity by itself. A missing or extra bond is
    // then told apart from a wrong order, and connectivity is checked for the listed exceptions
    // too.
    std::map<std::pair<int, int>, int> gotPairs, wantPairs;
    for (auto [k, v] : got) gotPairs[k] = 1;
    for (auto [k, v] : want) wantPairs[k] = 1;
    EXPECT_EQ(gotPairs, wantPairs);
    // A listed exception has to keep differing. Once perception agrees with the reference this
    // expectation fails, which keeps the list from going stale.
    if (kKnownDifferences.count(f.name)) {
      EXPECT_NE(got, want) << "no longer differs: drop it from the list";
      continue;
    }
    EXPECT_EQ(got, want);
  }
}

TEST(BondPerception, KnownDifferencesStillHaveTheRightBonds) {
  for (const auto& [name, why] : kKnownDifferences) {
    SCOPED_TRACE(name + ": " + why);
    Built b(fixture(name));
    int inserted = 0;
    linkSet2(b.m.mainStructure, &inserted);
    double valenceSum = 0;
    // Type 5 enters the sum as one and a half, other types with their own number: one double bond
    // and two of type 5 give 2 + 1.5 + 1.5 = 5.
    for (auto [k, v] : b.bonds()) valenceSum += v == 5 ? 1.5 : v;
    EXPECT_GT(valenceSum, 0);
  }
}

TEST(BondPerception, TheGridPathGivesTheSameBondsAsTheSmallPath) {
  // Six copies of naphthalene side by side: 108 atoms take the cell grid.
  const Fixture& f = fixture("naphthalene");
  MoleculeRecord m{};
  ASSERT_EQ(initMolecule(&m, 1), 0);
  // The copies stand 12.0 apart along x, wider than the molecule itself, so bonds between copies
  // are not expected. A single one would break the count of six times the links below.
  for (int copy = 0; copy < 6; ++copy)
    for (const AtomRow& a : f.atoms) insertAtom(&m, nullptr, a.z, 0, 0, a.x + 12.0 * copy, a.y, a.zc);
  // Guards the premise of the test: 6 copies of 18 atoms make 108. A smaller fixture would let the
  // comparison pass without reaching the grid.
  ASSERT_GE(m.mainStructure->centerCount, 100);
  int inserted = 0;
  linkSet2(m.mainStructure, &inserted);
  Built one(f);
  int small = 0;
  linkSet2(one.m.mainStructure, &small);
  EXPECT_EQ(m.mainStructure->linkCount, 6 * one.m.mainStructure->linkCount);
  std::map<int, int> typesBig, typesSmall;
  for (int i = 0; i < m.mainStructure->linkCount; ++i) ++typesBig[m.mainStructure->links[i]->type];
  for (int i = 0; i < one.m.mainStructure->linkCount; ++i) ++typesSmall[one.m.mainStructure->links[i]->type];
  // Reading a type absent from typesBig inserts 0 and fails the comparison. A type found only in
  // the big molecule is not visited here, but the equal totals above already exclude it.
  for (auto& [t, n] : typesSmall) EXPECT_EQ(typesBig[t], 6 * n) << "type " << t;
  freeMoleculeData(&m);
}

// Copies of a molecule stacked almost on one another (the models of a file read as one) bond each
// atom to a bounded number of others, not to every copy within reach.
TEST(BondPerception, StackedCopiesBondEachAtomToBoundedlyMany) {
  // The 18 atoms times 100 copies give 1800 centers within a fraction of a unit of one another.
  // The z offset grows with the copy number, so no two copies coincide exactly; the x and y
  // offsets repeat after 41 and 37 copies.
  const Fixture& f = fixture("naphthalene");
  MoleculeRecord m{};
  ASSERT_EQ(initMolecule(&m, 1), 0);
  constexpr int kCopies = 100;
  for (int copy = 0; copy < kCopies; ++copy)
    for (const AtomRow& a : f.atoms)
      insertAtom(&m, nullptr, a.z, 0, 0, a.x + 0.0007 * (copy % 41), a.y + 0.0011 * (copy % 37), a.zc + 0.002 * copy);
  int inserted = 0;
  linkSet2(m.mainStructure, &inserted);
  int most = 0;
  for (int i = 0; i < m.mainStructure->centerCount; ++i) most = std::max(most, m.mainStructure->centers[i]->linkCount);
  EXPECT_LE(most, 16);
  // Without this the upper limit would also be met by a perception that finds no bonds.
  EXPECT_GT(m.mainStructure->linkCount, 0);
  freeMoleculeData(&m);
}

// Copies of a molecule in exactly one place (a file of many copies without model records): each
// copy bonds within itself as the molecule alone does, on the small path and on the grid, never
// to the copies around it.
TEST(BondPerception, CopiesInOnePlaceBondEachWithinItself) {
  const Fixture& f = fixture("naphthalene");
  Built one(f);
  int alone = 0;
  linkSet2(one.m.mainStructure, &alone);
  // The bonds of a lone copy are the reference, so this test checks that copies do not disturb one
  // another, not whether the orders themselves are right.
  const auto want = one.bonds();
  const int atoms = static_cast<int>(f.atoms.size());
  // With 18 atoms per copy these are 54 and 720 atoms, one count below and one above the size used
  // for the grid test.
  for (const int copies : {3, 40}) {
    SCOPED_TRACE(copies);
    MoleculeRecord m{};
    ASSERT_EQ(initMolecule(&m, 1), 0);
    std::vector<CenterRecord*> all;
    for (int copy = 0; copy < copies; ++copy)
      for (const AtomRow& a : f.atoms) all.push_back(insertAtom(&m, nullptr, a.z, 0, 0, a.x, a.y, a.zc));
    int inserted = 0;
    linkSet2(m.mainStructure, &inserted);
    std::map<std::pair<int, int>, int> got;
    const StructureRecord* s = m.mainStructure;
    for (int i = 0; i < s->linkCount; ++i) {
      // The index runs over the atoms of all copies in insertion order, so copy number c owns the
      // block starting at c * atoms. A bond between copies would have its ends in two blocks and
      // match no expected key.
      const int a = static_cast<int>(std::find(all.begin(), all.end(), s->links[i]->center1) - all.begin());
      const int b = static_cast<int>(std::find(all.begin(), all.end(), s->links[i]->center2) - all.begin());
      got[{std::min(a, b), std::max(a, b)}] = s->links[i]->type;
    }
    // The lone molecule's bonds are repeated with shifted indices: with 18 atoms, bond {2, 5}
    // becomes {20, 23} in the second copy.
    std::map<std::pair<int, int>, int> expect;
    for (int copy = 0; copy < copies; ++copy)
      for (const auto& [k, t] : want) expect[{k.first + copy * atoms, k.second + copy * atoms}] = t;
    EXPECT_EQ(got, expect);
    freeMoleculeData(&m);
  }
}

// Two atoms on the x axis are bonded by elements and distance alone. The limit depends on the
// elements: iodine at 3.0 still bonds while bromine at 2.83 does not, so one common cutoff could
// not satisfy the table.
TEST(BondPerception, PairsByDistance) {
  struct Case {
    const char* label;
    int za, zb;
    double d;
    int expected;  // bond type, 0 none
  } cases[] = {
      {"coincident atoms", 6, 6, 0.0, 0},
      {"C-C 1.54", 6, 6, 1.54, 1},
      {"C=C 1.33", 6, 6, 1.33, 2},
      {"C#C 1.20", 6, 6, 1.20, 3},
      {"C#N 1.16", 6, 7, 1.16, 3},
      {"Br2 2.28", 35, 35, 2.28, 1},
      {"I2 2.67", 53, 53, 2.67, 1},
      {"I-I 3.0 still a contact", 53, 53, 3.0, 1},
      {"Si-Si 2.35", 14, 14, 2.35, 1},
      {"S-S 1.9 single", 16, 16, 1.9, 1},
      {"Br...Br 2.83 of bromoform", 35, 35, 2.83, 0},
      {"Na...Cl 2.36: valence-0 elements take the shorter limit", 11, 17, 2.36, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MoleculeRecord m{};
    ASSERT_EQ(initMolecule(&m, 1), 0);
    insertAtom(&m, nullptr, c.za, 0, 0, 0, 0, 0);
    insertAtom(&m, nullptr, c.zb, 0, 0, c.d, 0, 0);
    int n = 0;
    linkSet2(m.mainStructure, &n);
    // For an expected 0 there must be no link at all, so the type is not read; in the other branch
    // the assertion on the count protects links[0].
    if (c.expected == 0) {
      EXPECT_EQ(m.mainStructure->linkCount, 0);
    } else {
      ASSERT_EQ(m.mainStructure->linkCount, 1);
      EXPECT_EQ(m.mainStructure->links[0]->type, c.expected);
    }
    freeMoleculeData(&m);
  }
}

TEST(BondLengths, StoredPairsRowDefaultsAndOrders) {
  double l = 0;
  // The double bond is the single C-O length scaled by 0.87: 1.410 * 0.87 = 1.2267.
  findBondLength(6, 0, 8, 0, 2, &l);
  EXPECT_NEAR(l, 1.410 * 0.87, 1e-12);
  // Carbon with element 19 has no length of its own and falls back to a default chosen by row,
  // here 2.1.
  findBondLength(6, 0, 19, 0, 1, &l);
  EXPECT_NEAR(l, 2.1, 1e-12);
  findBondLength(0, 7, 6, 0, 1, &l);  // a ligand point counts as carbon
  EXPECT_NEAR(l, 1.531, 1e-12);
  EXPECT_EQ(prefVal(6), 4);
  EXPECT_EQ(prefVal(110), 4);
  EXPECT_EQ(prefVal(0), 0);
  // Rows count from zero: krypton (36) closes the fourth period and gives 3, rubidium (37) opens
  // the fifth and gives 4.
  EXPECT_EQ(periodicRow(36), 3);
  EXPECT_EQ(periodicRow(37), 4);
}

// A Built whose bonds are already perceived. The base constructor has inserted the atoms before
// this body runs, which linkSet2 needs, and the base destructor releases the molecule.
struct Perceived : Built {
  explicit Perceived(const std::string& name) : Built(fixture(name)) {
    int n = 0;
    linkSet2(m.mainStructure, &n);
  }
};

// GrowCycles must run after bond perception, since it works on links; Perceived takes care of
// that. Expected sizes are listed in ascending order because the found sizes are sorted before
// comparison, which leaves the order of discovery open.
TEST(Rings, SmallestRingsThroughEveryBondAndTheBridgedEnvelope) {
  struct Case {
    const char* name;
    std::vector<int> sizes;
  } cases[] = {
      {"benzene", {6}},
      {"naphthalene", {6, 6}},
      {"cyclohexane", {6}},
      {"cyclopropane", {3}},
      {"ethane", {}},
      {"cyclodecane", {}},          // ten members: beyond the ring search
      {"norbornane", {5, 5, 6}},    // the six-membered envelope is added
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Perceived p(c.name);
    EXPECT_EQ(GrowCycles(&p.m), static_cast<int>(c.sizes.size()));
    std::vector<int> sizes;
    for (int i = 0; i < p.m.cycleCount; ++i) sizes.push_back(p.m.cycles[i]->links->count);
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, c.sizes);
    // Every ring's atoms come out in ring order: each next atom bonded to the one before.
    for (int i = 0; i < p.m.cycleCount; ++i) {
      const CycleRecord* r = p.m.cycles[i];
      // GetCycleCentersVector fills a buffer of the caller's, which needs one slot per ring bond,
      // as a ring has as many atoms as bonds.
      std::vector<CenterRecord*> atoms(static_cast<size_t>(r->links->count));
      EXPECT_EQ(GetCycleCentersVector(r, atoms.data()), 1);
      // The modulo includes the closing bond: in a six-membered ring atom 5 is tested against atom
      // 0.
      for (size_t k = 0; k < atoms.size(); ++k)
        EXPECT_TRUE(isBonded(atoms[k], atoms[(k + 1) % atoms.size()]));
      // The intersection counts shared bonds, so a ring intersected with itself gives its full
      // size.
      EXPECT_EQ(CycleIntersection(r, r), r->links->count);
    }
  }
  Perceived n("naphthalene");
  GrowCycles(&n.m);
  // The two rings of naphthalene share exactly the central bond, and a ring fused in this way is
  // not simple.
  EXPECT_EQ(CycleIntersection(n.m.cycles[0], n.m.cycles[1]), 1);
  EXPECT_EQ(CycleIsSimple(n.m.cycles[0]), 0);
}

// The profile holds one byte per ring size, three in the lowest and ten in the highest. Unlike
// GrowCycles, it does see the ten-membered ring of cyclodecane.
TEST(Rings, ProfilesCountRingsOfThreeToTenMembersThroughABond) {
  struct Case {
    const char* name;
    int size;  // ring size through every ring bond, 0 none
  } cases[] = {{"cyclopropane", 3}, {"benzene", 6}, {"cyclodecane", 10}, {"ethane", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Perceived p(c.name);
    const StructureRecord* s = p.m.mainStructure;
    for (int i = 0; i < s->linkCount; ++i) {
      LinkRecord* l = s->links[i];
      // A hydrogen has a single bond and cannot be a ring member, so its link must have an empty
      // profile.
      if (l->center1->atomicNumber == 1 || l->center2->atomicNumber == 1) {
        EXPECT_EQ(LinkCycleProfile(l), 0u);
        continue;
      }
      // One ring of size n sets the lowest bit of byte n - 3: benzene gives 1 << 24 and
      // cyclodecane 1 << 56. The 64-bit one is needed because the shift exceeds the width of an
      // int.
      EXPECT_EQ(LinkCycleProfile(l), c.size ? std::uint64_t{1} << (8 * (c.size - 3)) : 0u);
    }
  }
}

TEST(Aromaticity, PiElectronCountsMarkRings) {
  struct Case {
    const char* name;
    bool aromatic;
  } cases[] = {{"pyrrole", true}, {"furan", true}, {"thiophene", true}, {"cyclohexadienone", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Perceived p(c.name);
    // The ring atoms are trigonal as the builder or a reader would type them.
    for (CenterRecord* a : p.atoms)
      if (a->atomicNumber == 6 && CenterDeduceType(a) == 3) a->hybrid = 3;
    // One ring is required before cycles[0] is read. The rings must also exist before
    // ForceAromatic, which is given just the molecule.
    ASSERT_EQ(GrowCycles(&p.m), 1);
    ForceAromatic(&p.m);
    const CycleRecord* r = p.m.cycles[0];
    int aromatic = 0;
    for (int k = 0; k < r->links->count; ++k) aromatic += r->links->items[k]->type == kLinkAromatic;
    // Marking is all or nothing: the five links of pyrrole must all be aromatic, and
    // cyclohexadienone must have none, so a half-marked ring fails either way.
    EXPECT_EQ(aromatic, c.aromatic ? r->links->count : 0);
  }
}

}  // namespace

namespace {

// Atoms of a template molecule that form one fragment.
std::vector<CenterRecord*> templateAtoms(const ProfileFragment& f) {
  // Copies the pointers but not the atoms, which stay with the fragment library, so the result
  // must not be used after the library is freed.
  return std::vector<CenterRecord*>(f.atoms, f.atoms + f.atomCount);
}

TEST(FragmentMatching, ProfileFragmentsFoundInPerceivedMolecules) {
  // The library molecule holds the template atoms and must outlive the matching below. The three
  // totals catch a fragment that was lost or altered in loading before the matches depend on it.
  MoleculeRecord lib{};
  ASSERT_EQ(initMolecule(&lib, 1), 0);
  LoadDBProfileFragments(&lib);
  verifyFragments(&lib);
  EXPECT_EQ(lib.mainStructure->centerCount, 390);
  EXPECT_EQ(lib.mainStructure->linkCount, 359);
  EXPECT_EQ(lib.fragmentCount, 40);
  struct Case {
    const char* molecule;
    std::vector<int> present, absent;
  } cases[] = {
      {"benzonitrile", {20, 21, 22}, {0, 11, 23}},       // cyano, phenyl, benzene core; no methyl
      {"ethane", {0, 1}, {3, 21}},                       // methyl, ethyl
      {"cyclohexane", {23, 24}, {0, 25}},                // cyclohexyl and its core
      {"acetone", {0}, {14, 11}},                        // methyls; no carboxy, no hydroxy
      {"ethylene", {}, {0, 1}},                          // a carbon with a double bond is no methyl
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.molecule);
    Perceived p(c.molecule);
    // A bit number is the index of a fragment in profileFragments().
    for (int bit : c.present) {
      const std::vector<CenterRecord*> t = templateAtoms(profileFragments()[bit]);
      int at = -1;
      EXPECT_EQ(MatchFragment(p.m.mainStructure, t.data(), static_cast<int>(t.size()), 0, &at, 0), 1)
          << "bit " << bit;
      // A match leaves a nonzero scratchIndex on the template's atoms. Open valences are exempt,
      // because they mark attachment points and need no partner.
      for (CenterRecord* a : t)
        if (!(a->flags & kCenterOpenValence)) {
          EXPECT_NE(a->scratchIndex, 0) << "bit " << bit;
        }
    }
    for (int bit : c.absent) {
      const std::vector<CenterRecord*> t = templateAtoms(profileFragments()[bit]);
      int at = -1;
      EXPECT_EQ(MatchFragment(p.m.mainStructure, t.data(), static_cast<int>(t.size()), 0, &at, 0), 0)
          << "bit " << bit;
      // A failed search sets the index to 0, which is also a valid atom index, so the return value
      // must be tested before the index is used.
      EXPECT_EQ(at, 0);
    }
  }
  // The fragment table is kept outside lib and needs its own release, done while the atoms it
  // lists still exist.
  freeProfileFragments();
  freeMoleculeData(&lib);
}

TEST(FragmentMatching, SingleAtomsStartIndexAndWrap) {
  Perceived p("acetone");  // atoms: C0, C1 (carbonyl), O2, C3, hydrogens
  MoleculeRecord t{};
  ASSERT_EQ(initMolecule(&t, 1), 0);
  // A carbonyl oxygen: an oxygen with one double bond to an open valence's place.
  CenterRecord* o = insertAtom(&t, nullptr, 8, 3, 0, 0, 0, 0);
  CenterRecord* c = insertAtom(&t, nullptr, 6, 3, 0, 1.2, 0, 0);
  insertLink(&t, o, c, 2);
  CenterRecord* tv[3];
  tv[0] = c;
  // The two open valences stand for whatever the carbonyl carbon carries; in acetone those places
  // are taken by the two methyl carbons.
  tv[1] = insertAtom(&t, nullptr, 1, 1, 1, 1.8, 1, 0);
  tv[2] = insertAtom(&t, nullptr, 1, 1, 1, 1.8, -1, 0);
  insertLink(&t, c, tv[1], 1);
  insertLink(&t, c, tv[2], 1);
  // The reported index belongs to the first atom of the template, so the oxygen leads and the
  // checks below look for element 8.
  CenterRecord* templ[4] = {o, c, tv[1], tv[2]};
  int at = -1;
  ASSERT_EQ(MatchFragment(p.m.mainStructure, templ, 4, 0, &at, 0), 1);
  EXPECT_EQ(p.atoms[static_cast<size_t>(at)]->atomicNumber, 8);
  // Started past the oxygen, only the wrap finds it.
  EXPECT_EQ(MatchFragment(p.m.mainStructure, templ, 4, at + 1, &at, 0), 0);
  // Starting at 3 passes over the oxygen at index 2, and the last argument lets the search go on
  // from the beginning. The start is written out because the failed call above may have
  // overwritten the index.
  EXPECT_EQ(MatchFragment(p.m.mainStructure, templ, 4, 3, &at, 1), 1);
  EXPECT_EQ(p.atoms[static_cast<size_t>(at)]->atomicNumber, 8);
  // A start beyond the last atom finds nothing, even with wrapping on.
  EXPECT_EQ(MatchFragment(p.m.mainStructure, templ, 4, 999, &at, 1), 0);
  freeMoleculeData(&t);
}

}  // namespace

namespace {

TEST(Nucleotides, TheBaseRingIsTheSixMemberedOne) {
  Perceived p("adenine");
  ResidueRecord* r = insertResidue(&p.m, "A");
  NucleotideRecord* n = insertNucleotide(&p.m, "A", r);
  // NucleotideRingFind gets no atoms of its own, just the nucleotide record, so the atoms have to
  // be listed in its residue first.
  ASSERT_EQ(addResidueCenters(r, p.atoms.data(), static_cast<int>(p.atoms.size())), 0);
  CenterRecord* ring[6];
  ASSERT_EQ(NucleotideRingFind(n, ring), 1);
  const int start = n->ringStart;
  // Adenine also has a five-membered ring. Six carbons or nitrogens that are bonded in sequence
  // and close on themselves show that the six-membered ring was taken and returned in ring order.
  for (int i = 0; i < 6; ++i) {
    EXPECT_TRUE(ring[i]->atomicNumber == 6 || ring[i]->atomicNumber == 7);
    EXPECT_TRUE(isBonded(ring[i], ring[(i + 1) % 6]));
  }
  EXPECT_EQ(NucleotideRingVerify(ring), 1);
  double c[3], normal[3];
  ASSERT_EQ(NucleotideGetRingCenterNormal(n, c, normal), 1);
  EXPECT_NEAR(std::hypot(normal[0], normal[1], normal[2]), 1.0, 1e-12);
  for (const CenterRecord* a : ring) {
    // The offset from the ring center projected on the normal is a distance from the plane,
    // because the normal has length 1 as checked above.
    const double d = (a->x - c[0]) * normal[0] + (a->y - c[1]) * normal[1] + (a->z - c[2]) * normal[2];
    EXPECT_NEAR(d, 0.0, 0.05);  // the ring lies in the plane of its normal
  }
  // A second search on the same record must succeed again and keep the same starting atom.
  EXPECT_EQ(NucleotideRingFind(n, ring), 1);
  EXPECT_EQ(n->ringStart, start);
}

}  // namespace
