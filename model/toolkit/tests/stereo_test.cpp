// Rings, substituent ranking and R/S labels of the toolkit, against RDKit's labels, and the
// application's labelling and chirality toggle.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "qv/molecule/molecule.h"
#include "qv/toolkit/stereo.h"
#include "corpus.h"

using qv::molecule::CenterRecord;
using qv::molecule::MoleculeRecord;
using qv::toolkit::AtomList;
using qv::toolkit::C_atom;
using qv::toolkit::C_bond;
using qv::toolkit::C_createMolecule;
using qv::toolkit::C_mol;
using qv::toolkit::C_ring;
using qv::toolkit::ToggleChirality;
using qv::toolkit::checkChirality;

using namespace qv;
using namespace rscorpus;

namespace {

TEST(RSLabels, AgreeWithRDKitOnTheCorpusAndMirrorFlipsThem) {
  for (const CorpusMolecule& c : corpus()) {
    C_mol* m = toolkitOf(c);
    // The fill value -7 is no valid label, so an atom that C_getRS leaves unwritten fails the
    // comparison; unlabelled atoms must be set to 0.
    std::vector<int> labels(c.atoms.size(), -7);
    ASSERT_EQ(C_getRS(m, labels.data()), 1) << c.name;
    std::map<int, int> expected;
    // Atoms absent from the reference list are expected to be 0, so a label on an atom that is no
    // stereocentre fails as well.
    for (const CorpusLabel& l : c.labels) expected[l.atom] = l.rs;
    // Centres whose branches part only deeper, through the duplicated atoms of ring closures,
    // which our sphere-by-sphere ranking does not make: they stay unlabelled.
    for (const auto& [name, atom] : {std::pair<const char*, int>{"trans-decalin", 3}, {"trans-decalin", 8}})
      if (std::string(c.name) == name) expected.erase(atom);
    for (std::size_t i = 0; i < labels.size(); ++i) {
      const auto it = expected.find(static_cast<int>(i));
      EXPECT_EQ(labels[i], it == expected.end() ? 0 : it->second) << c.name << " atom " << i;
    }
    // Labels are stored on the atoms before mirroring, so that C_mirrorRS has something to
    // exchange.
    ASSERT_EQ(createRS(m, 2), 1);
    // Three coordinates per atom, in atom order; the mirror image is made by negating x.
    std::vector<double> xyz(3 * c.atoms.size());
    ASSERT_EQ(C_mirrorRS(m, xyz.data()), 1);
    std::vector<int> mirrored(c.atoms.size());
    ASSERT_EQ(C_getRS(m, mirrored.data()), 1);
    for (std::size_t i = 0; i < labels.size(); ++i) {
      // 3 - label exchanges 1 and 2. Unlabelled atoms are handled apart, since 3 - 0 would give 3.
      EXPECT_EQ(mirrored[i], labels[i] == 0 ? 0 : 3 - labels[i]) << c.name << " mirrored atom " << i;
      EXPECT_EQ(m->atoms[i].rs, mirrored[i]) << "mirrorRS exchanges the stored labels too";
      EXPECT_EQ(xyz[3 * i], -c.atoms[i].x);
    }
    C_freeMolecule(m);
  }
}

TEST(Ranking, BondMultiplicityAndTies) {
  // C0 bonded to O1 (double), N2 (aromatic), C3 (single), C4 (single); C3 and C4 are methyls.
  C_mol* m = C_createMolecule(0, 0, 0, 0);
  const int z[] = {6, 8, 7, 6, 6, 1, 1, 1, 1, 1, 1};
  for (int i = 0; i < 11; ++i) C_setAtom(m, i, z[i], 0, nullptr, i, 0, 0);
  addBond(m, 0, 1, 2);
  addBond(m, 0, 2, 5);
  addBond(m, 0, 3, 1);
  addBond(m, 0, 4, 1);
  for (int h = 0; h < 3; ++h) addBond(m, 3, 5 + h, 1), addBond(m, 4, 8 + h, 1);
  // The roots are passed out of order on purpose: cmpAtoms sorts them in place, highest rank
  // first.
  int roots[4] = {3, 4, 1, 2};
  // The result is the number of different ranks. Oxygen, nitrogen and the two methyls, which share
  // a rank, make 3 from four roots.
  EXPECT_EQ(cmpAtoms(m, roots, 4, 0), 3) << "two identical methyls";
  EXPECT_EQ(roots[0], 1);
  EXPECT_EQ(roots[1], 2);
  // Atom 0 has four neighbours, but the tie between the methyls leaves it without a label.
  EXPECT_EQ(getRS(m, 0, 2), 0);
  EXPECT_EQ(getRS(m, 1, 2), 0) << "one neighbour";
  int one[1] = {3};
  EXPECT_EQ(cmpAtoms(m, one, 1, 0), 1);
  C_freeMolecule(m);
}

TEST(Ranking, ListComparison) {
  C_mol* m = C_createMolecule(0, 0, 0, 0);
  for (int i = 0; i < 3; ++i) C_setAtom(m, i, 6 + i, 0, nullptr, 0, 0, 0);
  // Atoms 0, 1 and 2 are C, N and O. The first two lists agree on C and are decided by N against
  // O, 7 < 8.
  int a1[] = {0, 1}, a2[] = {0, 2}, a3[] = {0};
  const AtomList l1{a1, 0, 2}, l2{a2, 0, 2}, l3{a3, 0, 1}, l4{a3, 1, 1};
  EXPECT_EQ(cmpAtomList(m, &l1, &l2), -1);
  EXPECT_EQ(cmpAtomList(m, &l3, &l1), -1) << "a prefix compares lower";
  // The list with rank 1 wins although its atoms are only a prefix of the other's, so rank is
  // compared before the atoms.
  EXPECT_EQ(cmpAtomList(m, &l4, &l1), 1) << "rank first";
  EXPECT_EQ(cmpAtomList(m, &l1, &l1), 0);
  C_freeMolecule(m);
}

TEST(Rings, CyclohexaneFromEachAtom) {
  C_mol* m = C_createMolecule(0, 0, 0, 0);
  for (int i = 0; i < 6; ++i)
    C_setAtom(m, i, 6, 0, nullptr, std::cos(i * M_PI / 3), std::sin(i * M_PI / 3), 0);
  C_setAtom(m, 6, 1, 0, nullptr, 2, 0, 0);
  for (int i = 0; i < 6; ++i) addBond(m, i, (i + 1) % 6, 1);
  addBond(m, 0, 6, 1);
  ASSERT_EQ(createRings(m), 1);
  // There is one ring record for each starting atom, not one for the whole cycle: the six records
  // hold the same atoms, and each begins with its own atom.
  EXPECT_EQ(m->ringCount, 6);
  for (int i = 0; i < 6; ++i) {
    const C_ring* r = getRing(m, i);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->size, 6);
    EXPECT_EQ(r->atoms[0], i);
    for (int k = 0; k < 6; ++k) EXPECT_TRUE(inRing(r, k));
  }
  EXPECT_EQ(getRing(m, 6), nullptr);
  EXPECT_EQ(atomInRing(m, 6), nullptr);
  // This bond is not part of the molecule. It joins opposite corners of the hexagon and shows that
  // bondInRing goes by the two atoms' membership, not by a real ring bond.
  const C_bond across{0, 3, 0, 1};
  EXPECT_NE(bondInRing(m, &across), nullptr) << "two ring atoms that are not ring neighbours";
  EXPECT_EQ(checkRing(m, getRing(m, 0)), 1) << "a flat hexagon has 120-degree angles";
  C_freeMolecule(m);
}

TEST(Geometry, Measures) {
  // The points are (1,0,0), the origin, (0,1,0) and (0,1,1). About the y axis from b to c, a
  // points along x and d along z, which gives a dihedral of 90 degrees.
  C_atom a{6, 0, 0, nullptr, 1, 0, 0}, b{6, 0, 0, nullptr, 0, 0, 0}, c{6, 0, 0, nullptr, 0, 1, 0},
      d{6, 0, 0, nullptr, 0, 1, 1};
  EXPECT_DOUBLE_EQ(calcDist(&a, &c), std::sqrt(2.0));
  EXPECT_NEAR(calcAngle(&a, &b, &c), M_PI / 2, 1e-12);
  // The absolute value is taken so that the test does not depend on the sign convention.
  EXPECT_NEAR(std::fabs(calcDihedral(&a, &b, &c, &d)), M_PI / 2, 1e-12);
  EXPECT_EQ(calcIsomerism(&a, &b, &c, &d), -1);
  // Copies, because calcCenter also moves the atoms it is given: the centre of (1,0,0) and (0,1,0)
  // has x = 0.5, and the first atom ends at 1 - 0.5 = 0.5.
  C_atom atoms[2] = {a, c};
  double centre[3];
  calcCenter(atoms, 2, centre);
  EXPECT_DOUBLE_EQ(centre[0], 0.5);
  EXPECT_DOUBLE_EQ(atoms[0].x, 0.5);
  // An empty set gives a centre of 0, not the result of a division by zero.
  calcCenter(atoms, 0, centre);
  EXPECT_EQ(centre[0], 0);
}

// (R)-2-butanol from the corpus as a model molecule.
struct ModelButanol {
  MoleculeRecord m{};
  std::vector<CenterRecord*> atoms;
  // Takes any corpus molecule, and the tests below also pass limonene, decalin and menthol. Atoms
  // keep their corpus order, so label indices can be used on atoms directly.
  explicit ModelButanol(const CorpusMolecule& c) {
    EXPECT_EQ(initMolecule(&m, 1), 0);
    for (const CorpusAtom& a : c.atoms) atoms.push_back(insertAtom(&m, nullptr, a.z, 4, 0, a.x, a.y, a.zc));
    for (const CorpusBond& b : c.bonds)
      insertLink(&m, atoms[static_cast<std::size_t>(b.a)], atoms[static_cast<std::size_t>(b.b)], b.order);
  }
  ~ModelButanol() { freeMoleculeData(&m); }
};

TEST(ApplicationChirality, LabelAndToggle) {
  const CorpusMolecule& c = named("(R)-2-butanol");
  ModelButanol b(c);
  // The labels have to be set first, since ToggleChirality refuses an atom without one.
  ASSERT_EQ(checkChirality(&b.m), 1);
  const int centre = c.labels[0].atom;
  EXPECT_EQ(b.atoms[static_cast<std::size_t>(centre)]->chirality, 1);
  ASSERT_EQ(ToggleChirality(&b.m, b.atoms[static_cast<std::size_t>(centre)]), 1);
  EXPECT_EQ(b.atoms[static_cast<std::size_t>(centre)]->chirality, 2);
  EXPECT_EQ(ToggleChirality(&b.m, b.atoms[0]), 0) << "an unlabelled atom";
  // Bond lengths from the centre are kept: the branches turned rigidly.
  for (const CorpusBond& bond : c.bonds) {
    const CenterRecord* p = b.atoms[static_cast<std::size_t>(bond.a)];
    const CenterRecord* q = b.atoms[static_cast<std::size_t>(bond.b)];
    const CorpusAtom& u = c.atoms[static_cast<std::size_t>(bond.a)];
    const CorpusAtom& v = c.atoms[static_cast<std::size_t>(bond.b)];
    // The model is compared with the untouched corpus coordinates, so the lengths of all bonds are
    // checked against the geometry before the toggle, not just those at the centre.
    EXPECT_NEAR(GetCenterDistance(p, q), std::hypot(u.x - v.x, u.y - v.y, u.zc - v.zc), 1e-9);
  }
}

TEST(ApplicationChirality, RingCentresToggleOnlyWithTwoBranchesOutsideRings) {
  const CorpusMolecule& c = named("(R)-limonene");
  ModelButanol b(c);
  ASSERT_EQ(checkChirality(&b.m), 1);
  CenterRecord* centre = b.atoms[static_cast<std::size_t>(c.labels[0].atom)];
  const int before = centre->chirality;
  ASSERT_NE(before, 0);
  // Its branches outside the ring: the isopropenyl group and the hydrogen.
  EXPECT_EQ(ToggleChirality(&b.m, centre), 1);
  // The expected label is derived from the one found before, 1 to 2 or 2 to 1, so the test does
  // not depend on which enantiomer the label stands for.
  EXPECT_EQ(centre->chirality, 3 - before);
  const CorpusMolecule& d = named("trans-decalin");
  ModelButanol decalin(d);
  ASSERT_EQ(checkChirality(&decalin.m), 1);
  CenterRecord* bridgehead = decalin.atoms[static_cast<std::size_t>(d.labels[0].atom)];
  bridgehead->chirality = 1;  // as if labelled: the toggle itself must refuse
  const int label = bridgehead->chirality;
  // The sum over both ends of the first link notices a movement of either atom without having to
  // know which end is the bridgehead. It is compared exactly afterwards, because a refused toggle
  // must not touch the coordinates at all.
  const double x = bridgehead->links[0]->center1->x + bridgehead->links[0]->center2->x;
  EXPECT_EQ(ToggleChirality(&decalin.m, bridgehead), 0) << "only its hydrogen lies outside the rings";
  EXPECT_EQ(bridgehead->chirality, label);
  EXPECT_EQ(bridgehead->links[0]->center1->x + bridgehead->links[0]->center2->x, x);
  const CorpusMolecule& cm = named("(-)-menthol");
  ModelButanol menthol(cm);
  // The added atoms have no links and stand away from the molecule, 4 apart, so menthol's own
  // centres are unchanged. The refusal comes from the larger atom count, and no atom of menthol
  // may be left with a label.
  for (int i = 0; i < 252; ++i) insertAtom(&menthol.m, nullptr, 18, 4, 0, 100 + 4 * i, 0, 0);
  EXPECT_EQ(checkChirality(&menthol.m), 0);
  for (CenterRecord* a : menthol.atoms) EXPECT_EQ(a->chirality, 0);
}

}  // namespace
