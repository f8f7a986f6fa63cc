// Conformer fold selection on small molecules, the conformer counts with their caps and the
// method choice, and the default folds the application makes from them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "qv/molecule/lists.h"
#include "qv/molecule/molecule.h"
#include "qv/toolkit/folds.h"
#include "qv/toolkit/stereo.h"

using qv::molecule::CenterRecord;
using qv::molecule::FoldRecord;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeRecord;
using qv::toolkit::C_bond;
using qv::toolkit::C_createMolecule;
using qv::toolkit::C_mol;
using qv::toolkit::GetDefaultFolds;
using qv::toolkit::createCMol;
using qv::toolkit::kMethodMonteCarlo;
using qv::toolkit::kMethodSystematic;
using qv::toolkit::kToolkitFailure;

using namespace qv;

namespace {

// A model molecule built atom by atom; hydrogens are placed around their atom (their places only
// matter for the planarity and linearity tests, which the builders below keep exact).
struct Built {
  MoleculeRecord m{};
  // Maps the indices returned by atom() to the model's records; bond() and the hydrogen helpers
  // take these indices.
  std::vector<CenterRecord*> a;
  Built() { EXPECT_EQ(initMolecule(&m, 1), 0); }
  ~Built() { freeMoleculeData(&m); }
  int atom(int z, double x, double y, double zc) {
    a.push_back(insertAtom(&m, nullptr, z, 4, 0, x, y, zc));
    return static_cast<int>(a.size()) - 1;
  }
  void bond(int i, int j, int type = 1) {
    insertLink(&m, a[static_cast<std::size_t>(i)], a[static_cast<std::size_t>(j)], type);
  }
  // Each hydrogen is shifted a little from the last, by 0.3 in x and 0.1 in z, so that no two
  // coincide. They lie at least 0.8 above their atom in z, which keeps a saturated carbon in the
  // plane z = 0 from looking planar.
  void hydrogens(int i, int n) {
    // The record pointer is copied out of the vector because atom() appends to that vector and may
    // move its storage.
    const CenterRecord* c = a[static_cast<std::size_t>(i)];
    for (int k = 0; k < n; ++k) bond(i, atom(1, c->x + 0.3 * k, c->y + 0.7, c->z + 0.8 + 0.1 * k));
  }
  // A hydrogen in the plane z = 0, so a trigonal atom stays planar.
  void planarHydrogen(int i, double dx, double dy) {
    const CenterRecord* c = a[static_cast<std::size_t>(i)];
    bond(i, atom(1, c->x + dx, c->y + dy, 0));
  }
};

// Folds indexed by bond position and by atom index; 0 means that the bond or atom is not turned.
struct Selection {
  std::vector<int> bonds, rings;
  int method = 0;
};

Selection select(Built& b) {
  C_mol* m = createCMol(b.m.mainStructure);
  Selection s;
  // The arrays are filled with -9 so that an entry the selection fails to write shows up: it is
  // nonzero and is therefore counted as folded by the tests.
  s.bonds.assign(static_cast<std::size_t>(m->bondCount), -9);
  s.rings.assign(static_cast<std::size_t>(m->atomCount), -9);
  EXPECT_EQ(C_selectBR(m, s.bonds.data(), s.rings.data(), &s.method), 1);
  C_freeMolecule(m);
  return s;
}

// Finds the position of the link between two atoms and reads the fold there. This works because
// conversion keeps link positions, so a model link and its toolkit bond share an index. Without
// such a link the result is -1, which matches no expected fold.
int foldOf(Built& b, const Selection& s, int i, int j) {
  const LinkRecord* l = GetLink(b.a[static_cast<std::size_t>(i)], b.a[static_cast<std::size_t>(j)]);
  for (int k = 0; k < b.m.mainStructure->linkCount; ++k)
    if (b.m.mainStructure->links[k] == l) return s.bonds[static_cast<std::size_t>(k)];
  return -1;
}

// Counts nonzero entries over the whole bond array, bonds to hydrogen included, so a fold on an
// unexpected bond fails the test even if no assertion names that bond.
int foldedBonds(const Selection& s) {
  int n = 0;
  for (int f : s.bonds) n += f != 0;
  return n;
}

// Of the three C-C bonds the outer two end in methyls, whose turning gives nothing new. That
// leaves the central bond, with the threefold rotation of its tetrahedral ends.
TEST(Folds, ButaneTurnsOnlyItsCentralBond) {
  Built b;
  const int c[4] = {b.atom(6, 0, 0, 0), b.atom(6, 1.5, 0, 0), b.atom(6, 2, 1.4, 0), b.atom(6, 3.5, 1.4, 0)};
  for (int i = 0; i < 3; ++i) b.bond(c[i], c[i + 1]);
  b.hydrogens(c[0], 3), b.hydrogens(c[1], 2), b.hydrogens(c[2], 2), b.hydrogens(c[3], 3);
  const Selection s = select(b);
  EXPECT_EQ(foldOf(b, s, c[1], c[2]), 3);
  EXPECT_EQ(foldOf(b, s, c[0], c[1]), 0) << "a methyl is a symmetric top";
  EXPECT_EQ(foldedBonds(s), 1);
}

TEST(Folds, PlanarCarbonylEndCountsTwo) {
  // Propanal: CH3-CH2-CH=O with the aldehyde carbon planar.
  Built b;
  // The aldehyde carbon, its two heavy neighbours and its hydrogen all have z = 0, which makes
  // that end exactly planar. The CH2 carbon gets out-of-plane hydrogens and stays tetrahedral.
  const int c1 = b.atom(6, -1.5, 0, 0), c2 = b.atom(6, 0, 0, 0), c3 = b.atom(6, 1.5, 0, 0),
            o = b.atom(8, 2.2, 1.0, 0);
  b.bond(c1, c2), b.bond(c2, c3), b.bond(c3, o, 2);
  b.planarHydrogen(c3, 0.5, -1.0);
  b.hydrogens(c1, 3), b.hydrogens(c2, 2);
  C_mol* m = createCMol(b.m.mainStructure);
  // bondFold is called directly here, without C_selectBR, so the test builds the bond links itself
  // first.
  ASSERT_EQ(createBondlink(m), 1);
  const C_bond* bond = getBond(m, c2, c3);
  ASSERT_NE(bond, nullptr);
  EXPECT_EQ(bondFold(m, bond), 3) << "the tetrahedral end counts 3";
  C_freeMolecule(m);
  const Selection s = select(b);
  // The full selection must agree with the direct bondFold call above.
  EXPECT_EQ(foldOf(b, s, c2, c3), 3);
  EXPECT_EQ(foldedBonds(s), 1);
}

TEST(Folds, AmideAndAlkyneBondsStay) {
  // N-methylacetamide: CH3-C(=O)-N(H)-CH3, all heavy atoms and the N-H in one plane.
  Built b;
  const int ca = b.atom(6, -1.5, 0, 0), c = b.atom(6, 0, 0, 0), o = b.atom(8, 0.6, 1.0, 0),
            n = b.atom(7, 0.7, -1.2, 0), cm = b.atom(6, 2.1, -1.2, 0);
  b.bond(ca, c), b.bond(c, o, 2), b.bond(c, n), b.bond(n, cm);
  b.planarHydrogen(n, -0.5, -0.9);
  b.hydrogens(ca, 3), b.hydrogens(cm, 3);
  C_mol* m = createCMol(b.m.mainStructure);
  ASSERT_EQ(createBondlink(m), 1);
  // Both bonds contain the nitrogen, but only the one to the carbonyl carbon is an amide bond; the
  // bond to the N-methyl carbon must not be taken for one.
  EXPECT_EQ(isBondAmide(m, getBond(m, c, n)), 1);
  EXPECT_EQ(isBondAmide(m, getBond(m, n, cm)), 0);
  C_freeMolecule(m);
  const Selection s = select(b);
  EXPECT_EQ(foldOf(b, s, c, n), 0);
  // Nothing turns in this molecule: C-N is held as an amide and the two other single bonds between
  // heavy atoms end in methyls.
  EXPECT_EQ(foldedBonds(s), 0);

  // But-1-yne: CH3-CH2-C#CH along a straight line from the CH2.
  Built y;
  // Atoms y2, y3 and y4 and the end hydrogen lie on the x axis, so the angle at y3 is exactly 180
  // degrees and turning about y2-y3 moves nothing beyond it. The methyl carbon y1 lies off the
  // axis.
  const int y1 = y.atom(6, -1.0, 1.2, 0), y2 = y.atom(6, 0, 0, 0), y3 = y.atom(6, 1.46, 0, 0),
            y4 = y.atom(6, 2.66, 0, 0);
  y.bond(y1, y2), y.bond(y2, y3), y.bond(y3, y4, 3);
  y.bond(y4, y.atom(1, 3.72, 0, 0));
  y.hydrogens(y1, 3), y.hydrogens(y2, 2);
  const Selection t = select(y);
  EXPECT_EQ(foldOf(y, t, y2, y3), 0) << "linear at the alkyne carbon";
}

// Places n carbons as a regular polygon of radius 1.5 in the plane z = 0 and appends their indices
// to atoms. The index (i + 1) % n closes the ring, for n = 6 by joining atom 5 to atom 0.
void ring(Built& b, int n, int type, std::vector<int>& atoms) {
  for (int i = 0; i < n; ++i)
    atoms.push_back(b.atom(6, 1.5 * std::cos(2 * M_PI * i / n), 1.5 * std::sin(2 * M_PI * i / n), 0));
  for (int i = 0; i < n; ++i)
    b.bond(atoms[static_cast<std::size_t>(i)], atoms[static_cast<std::size_t>((i + 1) % n)], type);
}

TEST(Folds, RingsFlexOnlyWhenSixMemberedAndSaturated) {
  struct Case {
    int size, type;
    // Counts nonzero ring entries, whatever their value: two for the saturated six-membered ring,
    // none for the five-membered and the type 5 ring, and seven, one per ring atom, for the
    // saturated seven-membered ring.
    int ringFolds;  // atoms that carry a ring fold
  } cases[] = {{6, 1, 2}, {5, 1, 0}, {6, 5, 0}, {7, 1, 7}};
  for (const Case& k : cases) {
    Built b;
    std::vector<int> atoms;
    ring(b, k.size, k.type, atoms);
    // Two hydrogens on a ring atom with single bonds and one with type 5 bonds fill up the
    // carbon's valence.
    for (int i : atoms) b.hydrogens(i, k.type == 1 ? 2 : 1);
    const Selection s = select(b);
    int folded = 0;
    for (int f : s.rings) folded += f != 0;
    EXPECT_EQ(folded, k.ringFolds) << k.size << " " << k.type;
    // Ring bonds must not be selected as turning bonds, even where the ring itself flexes.
    EXPECT_EQ(foldedBonds(s), 0) << k.size;
    if (k.size == 6 && k.type == 1) {
      EXPECT_EQ(s.rings[static_cast<std::size_t>(atoms[0])], 3);
      EXPECT_EQ(s.rings[static_cast<std::size_t>(atoms[3])], 3) << "the opposite atom";
    }
  }
}

TEST(Folds, CyclohexaneCountsItsRingPairOnce) {
  Built b;
  std::vector<int> atoms;
  ring(b, 6, 1, atoms);
  for (int i : atoms) b.hydrogens(i, 2);
  C_mol* m = createCMol(b.m.mainStructure);
  int method = 0;
  long cycles = 0;
  // The two null arrays show that a caller may ask for just the method and the count.
  ASSERT_EQ(C_getCyclesBR(m, nullptr, nullptr, &method, &cycles), 1);
  ASSERT_EQ(m->selectedRingCount, 1);
  // The opposite atoms 0 and 3 both carry a ring fold but form one selected entry joined through
  // partner. Counting them as two separate entries would multiply the systematic count twice.
  EXPECT_NE(m->selectedRings[0]->partner, nullptr);
  EXPECT_EQ(getCycles(m, kMethodSystematic), 2);
  EXPECT_EQ(getCycles(m, kMethodMonteCarlo), 4);
  EXPECT_EQ(method, kMethodSystematic);
  // The returned count belongs to the chosen method: 2 for systematic, not the 4 of Monte Carlo.
  EXPECT_EQ(cycles, 2);
  C_freeMolecule(m);
}

TEST(Folds, ConformerCountsAndTheMethod) {
  // The chain of 15 carbons has no hydrogens because the folds are handed in directly, not derived
  // from the structure.
  C_mol* m = C_createMolecule(0, 0, 0, 0);
  for (int i = 0; i < 15; ++i) addAtom(m, 1.5 * i, 0, 0, 6);
  for (int i = 0; i < 14; ++i) addBond(m, i, i + 1, 1);
  // The systematic count is the product of the folds, 3^4 = 81 and 3^8 = 6561; 3^13 = 1594323 is
  // cut to the cap of 1000000. The Monte Carlo values equal the square of the summed folds, for
  // example (4 * 3)^2 = 144. In these cases the method with the smaller count is chosen.
  const struct {
    int bonds;
    long systematic, monteCarlo;
    int method;
  } cases[] = {{4, 81, 144, kMethodSystematic},
               {8, 6561, 576, kMethodMonteCarlo},
               {13, 1000000, 1521, kMethodMonteCarlo}};
  for (const auto& c : cases) {
    std::vector<int> folds(14, 0);
    for (int i = 0; i < c.bonds; ++i) folds[static_cast<std::size_t>(i)] = 3;
    // The same molecule serves all cases, so BRToMol has to replace the earlier selection. If it
    // added to it, the second case would not give 3^8.
    ASSERT_EQ(BRToMol(m, folds.data(), nullptr), 1);
    EXPECT_EQ(getCycles(m, kMethodSystematic), c.systematic) << c.bonds;
    EXPECT_EQ(getCycles(m, kMethodMonteCarlo), c.monteCarlo) << c.bonds;
    EXPECT_EQ(getMethodBR(m), c.method) << c.bonds;
  }
  std::vector<int> rings(15, 0);
  // Atom 4 belongs to an open chain, so a ring fold on it is refused.
  rings[4] = 3;
  EXPECT_EQ(BRToMol(m, nullptr, rings.data()), kToolkitFailure);
  C_freeMolecule(m);
}

TEST(Folds, DefaultFoldsOfTheApplication) {
  Built b;
  std::vector<int> atoms;
  ring(b, 6, 1, atoms);
  // Propyl on ring atom 1: its CH2-CH2 bond turns; the ring flexes on atoms 0 and 3.
  const int p1 = b.atom(6, 2.5, 2.5, 0), p2 = b.atom(6, 3.5, 3.5, 0), p3 = b.atom(6, 4.5, 4.8, 0);
  b.bond(atoms[1], p1), b.bond(p1, p2), b.bond(p2, p3);
  b.hydrogens(p1, 2), b.hydrogens(p2, 2), b.hydrogens(p3, 3);
  for (int i : atoms) b.hydrogens(i, i == atoms[1] ? 1 : 2);
  // A fold of 5 on ring atom 0 stands in for an earlier choice; the check for 3 on the same atom
  // further down proves that it is gone.
  newFold(&b.m, b.a[0], nullptr, 5);  // replaced
  const char* method = GetDefaultFolds(&b.m);
  ASSERT_NE(method, nullptr);
  EXPECT_STREQ(method, "SYSTEMATIC");
  int bondFolds = 0, atomFolds = 0;
  // A fold with a second centre belongs to a bond; one without belongs to a ring atom.
  for (const FoldRecord* f = b.m.folds; f; f = f->next) (f->center2 ? bondFolds : atomFolds)++;
  EXPECT_EQ(atomFolds, 2) << "the two opposite ring atoms";
  EXPECT_EQ(b.a[0]->foldCount, 3);
  EXPECT_EQ(b.a[static_cast<std::size_t>(atoms[3])]->foldCount, 3);
  EXPECT_EQ(b.a[static_cast<std::size_t>(atoms[1])]->foldCount, 1);
  EXPECT_EQ(bondFolds, 2) << "ring-propyl and CH2-CH2; the methyl is a top";
  ASSERT_NE(b.m.folds, nullptr);
  // New folds go to the head of the list, so the atom folds made after the bond folds are met
  // first.
  EXPECT_EQ(b.m.folds->center2, nullptr) << "atom folds are made last";
  // The centres are given in the reverse of the order in which the bond was made; the lookup has
  // to find the fold all the same.
  EXPECT_NE(findFold(&b.m, b.a[static_cast<std::size_t>(p2)], b.a[static_cast<std::size_t>(p1)]), nullptr);
  for (int i = 0; i < b.m.mainStructure->linkCount; ++i) {
    const LinkRecord* l = b.m.mainStructure->links[i];
    const FoldRecord* f = findFold(&b.m, l->center1, l->center2);
    // The count stored on a link must agree with the fold list, and a link without a fold holds 1,
    // the neutral factor, not 0.
    EXPECT_EQ(l->foldCount, f ? f->foldCount : 1);
  }
}

}  // namespace
