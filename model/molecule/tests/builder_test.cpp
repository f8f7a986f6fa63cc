// Hydrogens grown at ideal directions and the builder's bond editing with open valences.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "model_fixture.h"
#include "qv/molecule/molecule.h"

using qv::molecule::CenterRecord;
using qv::molecule::kCenterOpenValence;
using qv::molecule::LinkRecord;

using namespace qv;

namespace {

struct Mol : EmptyMolecule {
  CenterRecord* atom(int z, int hybrid, double x, double y, double zc) {
    return insertAtom(&m, nullptr, z, hybrid, 0, x, y, zc);
  }
  CenterRecord* openValence(CenterRecord* parent, int order, double dx, double dy, double dz) {
    CenterRecord* v = insertAtom(&m, nullptr, 1, 1, 1, parent->x + dx, parent->y + dy, parent->z + dz);
    insertLink(&m, parent, v, order);
    return v;
  }
  int count(bool open) const {
    int n = 0;
    for (int i = 0; i < m.mainStructure->centerCount; ++i)
      n += ((m.mainStructure->centers[i]->flags & kCenterOpenValence) != 0) == open;
    return n;
  }
};

double angle(const CenterRecord* a, const CenterRecord* b, const CenterRecord* c) {
  const double u[3] = {a->x - b->x, a->y - b->y, a->z - b->z}, v[3] = {c->x - b->x, c->y - b->y, c->z - b->z};
  const double d = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
  return std::acos(d / std::sqrt((u[0] * u[0] + u[1] * u[1] + u[2] * u[2]) *
                                 (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]))) *
         180 / M_PI;
}

std::vector<CenterRecord*> hydrogensOf(const CenterRecord* atom) {
  std::vector<CenterRecord*> out;
  for (int i = 0; i < atom->linkCount; ++i) {
    CenterRecord* o = otherEnd(atom->links[i], atom);
    if (o->flags & kCenterOpenValence) out.push_back(o);
  }
  return out;
}

TEST(GrowHydrogens, IdealAnglesAtTheThreeShapes) {
  {
    Mol mol;  // a methyl on a carbon bonded to one neighbour
    CenterRecord* c = mol.atom(6, 4, 0, 0, 0);
    CenterRecord* n1 = mol.atom(7, 4, -1.47, 0.1, 0.2);
    insertLink(&mol.m, c, n1, 1);
    growsp3(&mol.m, 3, c);
    const auto h = hydrogensOf(c);
    ASSERT_EQ(h.size(), 3u);
    for (const CenterRecord* x : h) {
      EXPECT_NEAR(angle(x, c, n1), 109.47, 0.05);
      EXPECT_NEAR(GetCenterDistance(x, c), 1.096, 1e-6);
    }
    EXPECT_NEAR(angle(h[0], c, h[1]), 109.47, 0.05);
  }
  {
    Mol mol;  // two hydrogens between two neighbours
    CenterRecord* c = mol.atom(6, 4, 0, 0, 0);
    CenterRecord* a = mol.atom(6, 4, -0.89, 1.26, 0);
    CenterRecord* b = mol.atom(6, 4, -0.89, -1.26, 0);
    insertLink(&mol.m, c, a, 1);
    insertLink(&mol.m, c, b, 1);
    growsp3(&mol.m, 2, c);
    const auto h = hydrogensOf(c);
    ASSERT_EQ(h.size(), 2u);
    EXPECT_NEAR(angle(h[0], c, h[1]), 109.47, 0.05);
    EXPECT_NEAR(h[0]->y, 0.0, 1e-6);  // in the plane of the bisector, perpendicular to C-C-C
    EXPECT_NEAR(h[0]->z, -h[1]->z, 1e-6);
  }
  {
    Mol mol;  // trigonal: one hydrogen on the extension from the neighbours' midpoint
    CenterRecord* c = mol.atom(6, 3, 0, 0, 0);
    CenterRecord* a = mol.atom(6, 3, -0.7, 1.2, 0);
    CenterRecord* b = mol.atom(6, 3, -0.7, -1.2, 0.1);
    insertLink(&mol.m, c, a, 1);
    insertLink(&mol.m, c, b, 2);
    growsp2(&mol.m, 1, c);
    const auto h = hydrogensOf(c);
    ASSERT_EQ(h.size(), 1u);
    const double mid[3] = {-0.7, 0, 0.05};
    const double d[3] = {h[0]->x - mid[0], h[0]->y - mid[1], h[0]->z - mid[2]};
    const double cross[3] = {d[1] * (0 - mid[2]) - d[2] * (0 - mid[1]),
                             d[2] * (0 - mid[0]) - d[0] * (0 - mid[2]),
                             d[0] * (0 - mid[1]) - d[1] * (0 - mid[0])};
    EXPECT_NEAR(std::hypot(cross[0], cross[1], cross[2]), 0.0, 1e-6);
  }
  {
    Mol mol;  // a link to a ligand point is no neighbour
    CenterRecord* c = mol.atom(6, 4, 0, 0, 0);
    CenterRecord* lig = mol.atom(0, 7, 0, 2, 0);
    insertLink(&mol.m, c, lig, 0);
    growsp(&mol.m, 1, c);
    const auto h = hydrogensOf(c);
    ASSERT_EQ(h.size(), 1u);
    EXPECT_GT(h[0]->x, 1.0);  // along +x
  }
}

TEST(GrowHydrogens, TheValencyRuleFillsAtoms) {
  struct Case {
    const char* label;
    int z, order;
    int added, hybrid;
  } cases[] = {{"bare carbon", 6, 0, 4, 4}, {"carbon with a double bond", 6, 2, 2, 3},
               {"carbon with a triple bond", 6, 3, 1, 2}, {"nitrogen with a single bond", 7, 1, 2, 3},
               {"oxygen with a double bond", 8, 2, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Mol mol;
    CenterRecord* a = mol.atom(c.z, 0, 0, 0, 0);
    if (c.order) insertLink(&mol.m, a, mol.atom(6, 0, 1.3, 0, 0), c.order);
    EXPECT_EQ(GrowHydrogensForType(&mol.m, a, 0), c.added);
    if (c.added) {
      EXPECT_EQ(a->hybrid, c.hybrid);
    }
  }
}

TEST(BondEditing, JoiningOpenValences) {
  RecordingHost host;
  {
    Mol mol;  // two single open valences of two carbons: one single bond
    mol.m.services = host.services();
    CenterRecord* a = mol.atom(6, 4, 0, 0, 0);
    CenterRecord* b = mol.atom(6, 4, 2.5, 0, 0);
    CenterRecord* va = mol.openValence(a, 1, 1.1, 0, 0);
    CenterRecord* vb = mol.openValence(b, 1, -1.1, 0, 0);
    EXPECT_EQ(makeLink(&mol.m, va, vb), 0);
    ASSERT_NE(GetLink(a, b), nullptr);
    EXPECT_EQ(GetLink(a, b)->type, 1);
    EXPECT_EQ(mol.count(true), 0);
    EXPECT_EQ(mol.m.mainStructure->linkCount, 1);
    EXPECT_EQ(mol.m.changeFlags & 0x1, 0x1u);
  }
  {
    Mol mol;  // a double and a single open valence: refused
    mol.m.services = host.services();
    CenterRecord* a = mol.atom(6, 3, 0, 0, 0);
    CenterRecord* b = mol.atom(6, 4, 2.5, 0, 0);
    CenterRecord* va = mol.openValence(a, 2, 1.1, 0, 0);
    CenterRecord* vb = mol.openValence(b, 1, -1.1, 0, 0);
    EXPECT_EQ(makeLink(&mol.m, va, vb), 1);
    EXPECT_EQ(host.alerts.back(), "You can only connect equivalent unfilled valences.");
    EXPECT_EQ(mol.count(true), 2);
  }
  {
    Mol mol;  // two open valences of one carbon: refused
    mol.m.services = host.services();
    CenterRecord* a = mol.atom(6, 4, 0, 0, 0);
    EXPECT_EQ(makeLink(&mol.m, mol.openValence(a, 1, 1.1, 0, 0), mol.openValence(a, 1, -1.1, 0, 0)), 1);
    EXPECT_EQ(host.alerts.back(), "Atoms cannot be bonded to themselves.");
  }
  {
    Mol mol;  // an open valence to an atom already single-bonded to its parent: double bond
    mol.m.services = host.services();
    CenterRecord* a = mol.atom(6, 4, 0, 0, 0);
    CenterRecord* b = mol.atom(6, 4, 1.5, 0, 0);
    insertLink(&mol.m, a, b, 1);
    CenterRecord* va = mol.openValence(a, 1, 0, 1.1, 0);
    mol.openValence(b, 1, 0, 1.1, 0);  // of another order than none: b keeps it
    EXPECT_EQ(makeLink(&mol.m, va, b), 0);
    EXPECT_EQ(GetLink(a, b)->type, 2);
    EXPECT_EQ(a->hybrid, 3);
    EXPECT_EQ(b->hybrid, 3);
  }
  {
    Mol mol;  // raising a triple bond by a double open valence: order 5 refused
    mol.m.services = host.services();
    CenterRecord* a = mol.atom(6, 2, 0, 0, 0);
    CenterRecord* b = mol.atom(6, 2, 1.2, 0, 0);
    insertLink(&mol.m, a, b, 3);
    CenterRecord* va = mol.openValence(a, 2, -1.1, 0, 0);
    EXPECT_EQ(makeLink(&mol.m, va, b), 2);
    EXPECT_EQ(host.alerts.back(), "Bond orders greater than 4 are not allowed.");
    EXPECT_EQ(GetLink(a, b)->type, 3);
  }
  {
    Mol mol;  // two atoms with single open valences: the ones facing each other are used
    mol.m.services = host.services();
    CenterRecord* a = mol.atom(6, 4, 0, 0, 0);
    CenterRecord* b = mol.atom(6, 4, 3, 0, 0);
    CenterRecord* away = mol.openValence(a, 1, -1.1, 0, 0);
    mol.openValence(a, 1, 1.1, 0, 0);
    mol.openValence(b, 1, -1.1, 0, 0);
    EXPECT_EQ(makeLink(&mol.m, a, b), 0);
    EXPECT_EQ(GetLink(a, b)->type, 1);
    EXPECT_EQ(hydrogensOf(a).size(), 1u);
    EXPECT_EQ(hydrogensOf(a)[0], away);
    EXPECT_EQ(a->hybrid, 5);
  }
}

TEST(BondEditing, BreakingLeavesAnOpenValenceOfTheOrderOnEachSide) {
  RecordingHost host;
  Mol mol;
  mol.m.services = host.services();
  CenterRecord* a = mol.atom(6, 3, 0, 0, 0);
  CenterRecord* b = mol.atom(6, 3, 1.33, 0, 0);
  LinkRecord* ab = insertLink(&mol.m, a, b, 2);
  EXPECT_EQ(breakBond(&mol.m, ab), 0);
  EXPECT_EQ(GetLink(a, b), nullptr);
  for (CenterRecord* c : {a, b}) {
    const auto v = hydrogensOf(c);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0]->links[0]->type, 2);
  }
  EXPECT_EQ(mol.m.fragmentCount, 2);
  EXPECT_EQ(breakBond(&mol.m, a->links[0]), 1);
  EXPECT_EQ(host.alerts.back(), "Open valences cannot be broken.");
}

// A refusal is told to the owner of the molecule edited: two molecules of two owners keep their
// alerts apart, and a molecule without services refuses silently.
TEST(BondEditing, ARefusalGoesToTheOwnerOfTheMoleculeEdited) {
  RecordingHost first, second;
  Mol a, b, none;
  a.m.services = first.services();
  b.m.services = second.services();
  for (Mol* mol : {&a, &b, &none}) {
    CenterRecord* c = mol->atom(6, 4, 0, 0, 0);
    CenterRecord* v = mol->openValence(c, 1, 1.1, 0, 0);
    EXPECT_EQ(breakBond(&mol->m, v->links[0]), 1);
  }
  EXPECT_EQ(first.alerts, std::vector<std::string>{"Open valences cannot be broken."});
  EXPECT_EQ(second.alerts, std::vector<std::string>{"Open valences cannot be broken."});
}

TEST(OpenValences, AddHydrogensTurnsThemIntoHydrogensBeforeWriting) {
  Mol mol;
  CenterRecord* c = mol.atom(6, 4, 0, 0, 0);
  CenterRecord* v = mol.openValence(c, 1, 1.1, 0, 0);
  CenterRecord* dummy = mol.atom(0, 1, 0, 1.1, 0);
  dummy->massNumber = 0;
  addHydrogens(mol.m.mainStructure, 1);
  EXPECT_EQ(v->atomicNumber, 1);
  EXPECT_EQ(dummy->atomicNumber, 1);
  EXPECT_EQ(dummy->massNumber, 1);
  EXPECT_EQ(v->scratchIndex, 1);
  EXPECT_EQ(c->scratchIndex, 0);
  EXPECT_NE(c->label, nullptr);
}

}  // namespace

// An amide nitrogen with its one bond to a carbonyl carbon is trigonal, and that bond's frame
// turns so its second row is the amide plane's normal (z here): drawn like the carbon's own bonds.
// Beside an sp3 carbon the frame stays as the bond's orientation made it.
TEST(GrowHydrogens, AnAmideNitrogenIsTrigonalAndItsBondLiesInTheAmidePlane) {
  struct Case {
    const char* label;
    bool carbonyl;
    int hybrid;
  } cases[] = {{"amide", true, 2}, {"amine", false, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Mol mol;
    CenterRecord* carbon = mol.atom(6, 0, 0, 0, 0);
    insertLink(&mol.m, carbon, mol.atom(c.carbonyl ? 8 : 1, 0, 0, 1.22, 0), c.carbonyl ? 2 : 1);
    insertLink(&mol.m, carbon, mol.atom(1, 0, -0.94, -0.54, 0), 1);
    if (!c.carbonyl) insertLink(&mol.m, carbon, mol.atom(1, 0, 0.3, -0.3, 1.0), 1);
    CenterRecord* n = mol.atom(7, 0, 1.17, -0.68, 0.0);
    LinkRecord* cn = insertLink(&mol.m, carbon, n, 1);
    ASSERT_NE(cn, nullptr);
    float before[16];
    std::memcpy(before, cn->frame, sizeof before);
    int add = 0, excess = 0, hybrid = 0;
    EXPECT_EQ(CenterDeduceNewValency(n, &add, &excess, &hybrid, 0), 1);
    EXPECT_EQ(hybrid, c.hybrid);
    EXPECT_EQ(add, 2);  // NH2 either way: the rule changes the shape, not the count
    for (int k = 8; k < 11; ++k) EXPECT_FLOAT_EQ(cn->frame[k], before[k]);  // the bond axis stays
    if (!c.carbonyl) {
      for (int k = 0; k < 16; ++k) EXPECT_EQ(cn->frame[k], before[k]) << k;
      continue;
    }
    EXPECT_NEAR(std::fabs(cn->frame[6]), 1.0, 1e-6);  // second row along the plane normal
    EXPECT_NEAR(cn->frame[2], 0.0, 1e-6);             // first row in the plane
    // Orthonormal and right-handed: first x second = third.
    const float* f = cn->frame;
    const double cross[3] = {f[1] * f[6] - f[2] * f[5], f[2] * f[4] - f[0] * f[6], f[0] * f[5] - f[1] * f[4]};
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(cross[k], f[8 + k], 1e-6);
  }
}
