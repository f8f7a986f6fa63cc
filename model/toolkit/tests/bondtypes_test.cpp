// Bond types from geometry: aromatic rings confirmed or rejected, hydrogen bonds and contacts,
// the length rule and the repair of over-doubled carbons and oxygens.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "qv/toolkit/bondtypes.h"

using qv::toolkit::C_bond;
using qv::toolkit::C_createMolecule;
using qv::toolkit::C_mol;
using qv::toolkit::lengthRuleType;

using namespace qv;

namespace {

// Benzene in the xy plane with its hydrogens; pucker lifts ring atom 0 out of the plane.
C_mol* benzene(int ringType, double pucker = 0) {
  C_mol* m = C_createMolecule(0, 0, 0, 0);
  for (int i = 0; i < 6; ++i) {
    const double a = M_PI / 3 * i;
    addAtom(m, 1.39 * std::cos(a), 1.39 * std::sin(a), i == 0 ? pucker : 0, 6);
  }
  for (int i = 0; i < 6; ++i) {
    const double a = M_PI / 3 * i;
    addAtom(m, 2.47 * std::cos(a), 2.47 * std::sin(a), i == 0 ? pucker : 0, 1);
  }
  for (int i = 0; i < 6; ++i) addBond(m, i, (i + 1) % 6, ringType);
  for (int i = 0; i < 6; ++i) addBond(m, i, 6 + i, -1);
  return m;
}

int typeOf(const C_mol* m, int a, int b) {
  const C_bond* x = getBond(m, a, b);
  return x ? x->type : -99;
}

TEST(BondTypes, AromaticRingConfirmedOrRejected) {
  C_mol* flat = benzene(-5);
  T_recheckBonds(flat);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(typeOf(flat, i, (i + 1) % 6), 5) << i;
  for (int i = 0; i < 6; ++i) EXPECT_EQ(typeOf(flat, i, 6 + i), 1);
  C_freeMolecule(flat);
  // Atom 0 lifted by 0.45 A: its angle sum falls to about 345 degrees.
  C_mol* puckered = benzene(-5, 0.45);
  T_recheckBonds(puckered);
  EXPECT_NE(typeOf(puckered, 0, 1), 5);
  EXPECT_NE(typeOf(puckered, 5, 0), 5);
  C_freeMolecule(puckered);
}

TEST(BondTypes, AromaticCandidateNextToADoubleBondIsSingle) {
  C_mol* m = benzene(-5);
  m->bonds[9]->type = 2;  // atom 3's exocyclic bond as a double bond (a stand-in for C=O)
  T_recheckBonds(m);
  EXPECT_EQ(typeOf(m, 3, 4), 1);
  EXPECT_EQ(typeOf(m, 2, 3), 1);
  C_freeMolecule(m);
}

TEST(BondTypes, HydrogenBondsAndContacts) {
  // Formic acid dimer piece: O0-H1 ... O2=C3, and a methane C4-H5 near O2.
  C_mol* m = C_createMolecule(0, 0, 0, 0);
  addAtom(m, 0, 0, 0, 8);
  addAtom(m, 0.97, 0, 0, 1);
  addAtom(m, 2.7, 0, 0, 8);
  addAtom(m, 3.9, 0, 0, 6);
  addAtom(m, 2.7, 3.2, 0, 6);
  addAtom(m, 2.7, 2.1, 0, 1);
  addAtom(m, -5, 0, 0, 18);  // an argon with only a contact
  addAtom(m, -8, 0, 0, 18);
  addBond(m, 0, 1, -1);
  addBond(m, 2, 3, 2);
  addBond(m, 1, 2, -2);
  addBond(m, 4, 5, -1);
  addBond(m, 5, 2, -2);
  addBond(m, 6, 7, -3);
  T_recheckBonds(m);
  EXPECT_EQ(typeOf(m, 1, 2), 0) << "hydroxyl hydrogen to a carbonyl oxygen";
  EXPECT_EQ(typeOf(m, 5, 2), -99) << "a hydrogen bound to carbon makes no hydrogen bond";
  EXPECT_EQ(typeOf(m, 6, 7), 0) << "a contact of otherwise unbonded atoms";
  EXPECT_EQ(typeOf(m, 0, 1), 1);
  C_freeMolecule(m);
}

TEST(BondTypes, OverDoubledCarbonsAndOxygens) {
  const struct {
    int singles, doubles;
    int doublesLeft;
  } cases[] = {{2, 1, 1}, {3, 1, 0}, {2, 2, 1}, {0, 2, 1}};
  for (const auto& c : cases) {
    C_mol* m = C_createMolecule(0, 0, 0, 0);
    addAtom(m, 0, 0, 0, 6);
    int k = 1;
    for (int s = 0; s < c.singles; ++s, ++k) {
      addAtom(m, std::cos(k), std::sin(k), 0.3 * k, 1);
      addBond(m, 0, k, 1);
    }
    for (int d = 0; d < c.doubles; ++d, ++k) {
      addAtom(m, (1.3 + 0.05 * d) * std::cos(k), (1.3 + 0.05 * d) * std::sin(k), 0, 6);
      addBond(m, 0, k, 2);
    }
    T_recheckBonds(m);
    int left = 0, longest = -1;
    double longestLength = 0;
    for (int i = 0; i < m->bondCount; ++i)
      if (m->bonds[i]->type == 2) {
        ++left;
        longest = i;
      }
    EXPECT_EQ(left, c.doublesLeft) << c.singles << " " << c.doubles;
    if (c.singles == 0 && c.doubles == 2) {
      longestLength = std::hypot(m->atoms[m->bonds[longest]->b].x, m->atoms[m->bonds[longest]->b].y);
      EXPECT_NEAR(longestLength, 1.35, 1e-9) << "the longer one stays double";
    }
    C_freeMolecule(m);
  }
  // An oxygen with a double bond and another bond keeps no double bond.
  C_mol* o = C_createMolecule(0, 0, 0, 0);
  addAtom(o, 0, 0, 0, 8);
  addAtom(o, 1.2, 0, 0, 6);
  addAtom(o, -0.3, 0.9, 0, 1);
  addBond(o, 0, 1, 2);
  addBond(o, 0, 2, 1);
  T_recheckBonds(o);
  EXPECT_EQ(typeOf(o, 0, 1), 1);
  C_freeMolecule(o);
}

TEST(BondTypes, LengthRule) {
  const struct {
    int za, zb;
    double distance;
    int type;
  } cases[] = {
      {6, 6, 1.20, 3},  // an acetylene: triple below the midpoint of triple and double lengths
      {6, 7, 1.15, 3},  // a nitrile
      {6, 6, 1.54, 1},
      {6, 8, 1.21, 2},
      {6, 17, 1.60, 1}, // a double result at a halogen is single
      {6, 1, 1.00, 1},
      {6, 6, 2.40, 1},  // stretched past the limit: single
  };
  for (const auto& c : cases) {
    const double a[3] = {0, 0, 0}, b[3] = {c.distance, 0, 0};
    EXPECT_EQ(lengthRuleType(c.za, c.zb, a, b), c.type) << c.za << "-" << c.zb << " " << c.distance;
  }
}

}  // namespace
