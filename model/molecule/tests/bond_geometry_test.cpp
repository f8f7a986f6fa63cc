// Turning and stretching bonds, moves to the z axis, turning fragments, the moving side of a
// bond and the staggering of new bonds.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <set>
#include <vector>

#include "../src/geometry.h"
#include "model_fixture.h"
#include "qv/molecule/bond_geometry.h"

using qv::molecule::CenterRecord;
using qv::molecule::FragmentAtom;
using qv::molecule::LinkRecord;
using qv::molecule::StructureRecord;
using qv::molecule::ZAlignRec;

using namespace qv;

namespace {

// The lists that createRotatableList and staggerCenters fill live in m, so each Mol carries at
// most one prepared bond at a time.
struct Mol : EmptyMolecule {
  CenterRecord* atom(int z, int hybrid, double x, double y, double zc) {
    return insertAtom(&m, nullptr, z, hybrid, 0, x, y, zc);
  }
  LinkRecord* bond(CenterRecord* a, CenterRecord* b, int type = 1) { return insertLink(&m, a, b, type); }
  StructureRecord* s() { return m.mainStructure; }
  // Returns copies in storage order, so a snapshot stays as it was while the atoms are turned in
  // place, and index i means the same atom before and after.
  std::vector<std::array<double, 3>> positions() {
    std::vector<std::array<double, 3>> out;
    for (int i = 0; i < s()->centerCount; ++i)
      out.push_back({s()->centers[i]->x, s()->centers[i]->y, s()->centers[i]->z});
    return out;
  }
  // Runs before the base class destructor, so the atoms and links still exist while the lists are
  // dropped and the bond's rotation mark is cleared.
  ~Mol() { noBondRotate(&m.rotatableAtoms, &m.rotatableLinks, &m.rotationBond); }
};

// The lists carry no length but end in a null pointer. A null list counts as empty.
int count(CenterRecord** list) {
  int n = 0;
  while (list && list[n]) ++n;
  return n;
}

// Butane-like chain C0-C1-C2-C3 with a hydrogen on C0, slightly bent out of plane.
struct Chain : Mol {
  CenterRecord *h, *c0, *c1, *c2, *c3;
  LinkRecord* mid;
  // The order of the bond calls matters: MovingSideOfABond picks links by index, so a new bond has
  // to go at the end.
  Chain() {
    h = atom(1, 1, -0.6, -0.9, 0.1);
    c0 = atom(6, 4, 0, 0, 0);
    c1 = atom(6, 4, 1.5, 0.1, 0);
    c2 = atom(6, 4, 2.1, 1.4, 0.3);
    c3 = atom(6, 4, 3.6, 1.5, 0.9);
    bond(h, c0);
    bond(c0, c1);
    mid = bond(c1, c2);
    bond(c2, c3);
  }
};

TEST(BondGeometry, FullTurnAndZAxisMovesRestorePositions) {
  Chain mol;
  const auto before = mol.positions();
  // Entry 0 of the atom list is the bond atom that stays and entry 1 the one that moves. The
  // rotateBond calls below rely on that order and on the lists still being valid.
  ASSERT_EQ(createRotatableList(mol.mid, mol.s(), &mol.m.rotatableAtoms, &mol.m.rotatableLinks), 0);
  const double d0 = dihedralDeg(mol.c0, mol.c1, mol.c2, mol.c3);
  rotateBond(mol.m.rotatableAtoms[0], mol.m.rotatableAtoms[1], mol.m.rotatableAtoms, mol.m.rotatableLinks,
             37.0);
  // Right-handed about fixed -> moving: the dihedral grows by the turn whichever side moved.
  double grown = dihedralDeg(mol.c0, mol.c1, mol.c2, mol.c3) - d0;
  // Dihedrals jump at 180 degrees, so the raw difference can be off by a full turn. From 170 to
  // -153 it is -323, and adding 360 gives the real 37.
  if (grown > 180) grown -= 360;
  if (grown <= -180) grown += 360;
  EXPECT_NEAR(grown, 37.0, 1e-9);
  // 37 + 323 = 360, so every atom has to come back to where it started, apart from rounding.
  rotateBond(mol.m.rotatableAtoms[0], mol.m.rotatableAtoms[1], mol.m.rotatableAtoms, mol.m.rotatableLinks,
             323.0);
  auto after = mol.positions();
  for (size_t i = 0; i < before.size(); ++i)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(after[i][k], before[i][k], 1e-9);

  // The record keeps what is needed to undo the move. Each move must be undone before the record
  // is filled again, as the loop below does.
  ZAlignRec rec;
  move2Zaxis(mol.c1, mol.c2, mol.s(), &rec);
  EXPECT_NEAR(mol.c1->x, 0, 1e-12);
  EXPECT_NEAR(mol.c2->x, 0, 1e-12);
  EXPECT_NEAR(mol.c2->y, 0, 1e-12);
  EXPECT_GT(mol.c2->z, 0);
  // c2 - c1 is (0.6, 1.3, 0.3), so the bond length is sqrt(2.14), about 1.463. A rigid move that
  // brings c1 to the origin puts c2 at exactly that height.
  EXPECT_NEAR(mol.c2->z, std::sqrt(0.36 + 1.69 + 0.09), 1e-12);
  unmove2Zaxis(mol.s(), &rec);
  after = mol.positions();
  for (size_t i = 0; i < before.size(); ++i)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(after[i][k], before[i][k], 1e-9);

  // The unit-array form, including a bond already along -x (the s = 0 case).
  for (auto first : {std::array<float, 3>{0.3f, -1.2f, 0.8f}, std::array<float, 3>{-1.0f, 0.0f, 0.0f}}) {
    // Atoms 0 and 1 are the bond, started away from the origin so that the shift is tested too.
    // The third atom is off the bond and shows that the whole group is carried along and back.
    FragmentAtom atoms[3] = {{0, 1, 0.5f, 0.5f, 0.5f},
                             {6, 4, 0.5f + first[0], 0.5f + first[1], 0.5f + first[2]},
                             {0, 1, 2, -1, 1}};
    // moveGroup2Zaxis works in place, so the start values have to be copied first.
    const FragmentAtom kept[3] = {atoms[0], atoms[1], atoms[2]};
    moveGroup2Zaxis(0, 1, atoms, 3, &rec);
    EXPECT_NEAR(atoms[0].z, 0, 1e-6);
    EXPECT_NEAR(atoms[1].x, 0, 1e-6);
    EXPECT_NEAR(atoms[1].y, 0, 1e-6);
    EXPECT_GT(atoms[1].z, 0);
    unmoveGroup2Zaxis(atoms, 3, &rec);
    // The coordinates here are floats, so the way there and back is held to 1e-5 and not to the
    // 1e-9 used for the molecule's atoms.
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(atoms[i].x, kept[i].x, 1e-5);
      EXPECT_NEAR(atoms[i].y, kept[i].y, 1e-5);
      EXPECT_NEAR(atoms[i].z, kept[i].z, 1e-5);
    }
  }
}

// The return value tells the cases apart: 0 for an ordinary bond, 1 for a bond in a ring and 2 for
// one that ends in a terminal atom.
TEST(BondGeometry, MovingSideOfABond) {
  struct Case {
    const char* what;
    int bondIndex;  // into the chain's links: 0 H-C0, 1 C0-C1, 2 C1-C2
    int result;
    int fixedIsCenter2;  // which bond atom stays: 1 the link's second atom
    // Counts the fixed bond atom along with the moving side. For H-C0 that is H and the four
    // carbons, 5. For C0-C1 it is C1, C0 and H, 3. For C1-C2 it is C1, C2 and C3, also 3.
    int listed;
  };
  const Case cases[] = {
      {"terminal hydrogen: the rest of the chain turns", 0, 2, 0, 5},
      {"smaller side: C0's side with its hydrogen", 1, 0, 0, 3},
      {"equal sides: the second atom's side", 2, 0, 0, 3},
  };
  for (const Case& c : cases) {
    Chain mol;
    LinkRecord* l = mol.s()->links[c.bondIndex];
    EXPECT_EQ(createRotatableList(l, mol.s(), &mol.m.rotatableAtoms, &mol.m.rotatableLinks), c.result)
        << c.what;
    EXPECT_EQ(count(mol.m.rotatableAtoms), c.listed) << c.what;
    // The turned bond itself leads the link list.
    EXPECT_EQ(mol.m.rotatableLinks[0], l) << c.what;
    // The lists come from the C heap and are freed by hand here. The pointers must then be
    // cleared, since the destructor passes them to noBondRotate.
    std::free(mol.m.rotatableAtoms), std::free(mol.m.rotatableLinks);
    mol.m.rotatableAtoms = nullptr, mol.m.rotatableLinks = nullptr;
  }
  {
    Chain mol;  // H-C0: C0 must move, with everything beyond it
    createRotatableList(mol.s()->links[0], mol.s(), &mol.m.rotatableAtoms, &mol.m.rotatableLinks);
    EXPECT_EQ(mol.m.rotatableAtoms[0], mol.h);
    EXPECT_EQ(mol.m.rotatableAtoms[1], mol.c0);
  }
  {
    Chain mol;  // C1-C2 with equal sides: C2 moves
    createRotatableList(mol.mid, mol.s(), &mol.m.rotatableAtoms, &mol.m.rotatableLinks);
    EXPECT_EQ(mol.m.rotatableAtoms[0], mol.c1);
    EXPECT_EQ(mol.m.rotatableAtoms[1], mol.c2);
    // After the two bond atoms come the others of the moving side. H and C0 are on the fixed side
    // and are not listed.
    EXPECT_EQ(mol.m.rotatableAtoms[2], mol.c3);
  }
  {
    Mol mol;  // a ring bond takes the whole fragment, not the separate atom
    CenterRecord* r[4];
    // Four atoms on a circle of radius 1.1 make a square with sides of 1.1 * sqrt(2), about 1.556.
    // The modulo in the loop below closes the ring with the bond from atom 3 to atom 0.
    for (int i = 0; i < 4; ++i)
      r[i] = mol.atom(6, 4, std::cos(i * M_PI / 2) * 1.1, std::sin(i * M_PI / 2) * 1.1, 0);
    LinkRecord* first = mol.bond(r[0], r[1]);
    for (int i = 1; i < 4; ++i) mol.bond(r[i], r[(i + 1) % 4]);
    CenterRecord* apart = mol.atom(8, 4, 9, 9, 9);
    EXPECT_EQ(createRotatableList(first, mol.s(), &mol.m.rotatableAtoms, &mol.m.rotatableLinks), 1);
    EXPECT_EQ(count(mol.m.rotatableAtoms), 4);
    // The range of four relies on the count checked just above.
    std::set<CenterRecord*> listed(mol.m.rotatableAtoms, mol.m.rotatableAtoms + 4);
    EXPECT_FALSE(listed.count(apart));
    int links = 0;
    while (mol.m.rotatableLinks[links]) ++links;
    EXPECT_EQ(links, 4);
    // Stretching a ring bond slides the whole ring: the bond keeps its length.
    const double L = GetCenterDistance(r[0], r[1]);
    // In a ring neither bond atom can be held while the other slides, because the rest of the ring
    // joins them. Both are therefore shifted by the same 0.7.
    translateBond(mol.m.rotatableAtoms[0], mol.m.rotatableAtoms[1], mol.m.rotatableAtoms,
                  mol.m.rotatableLinks, 0.7);
    EXPECT_NEAR(GetCenterDistance(r[0], r[1]), L, 1e-12);
    EXPECT_NEAR(GetCenterDistance(r[2], r[3]), L, 1e-12);
  }
  {
    Mol mol;  // outside a ring a bond never gets shorter than 0.5 A
    CenterRecord* a = mol.atom(6, 4, 0, 0, 0);
    CenterRecord* b = mol.atom(6, 4, 1.0, 0, 0);
    CenterRecord* c = mol.atom(6, 4, 1.5, 0.9, 0);
    LinkRecord* l = mol.bond(a, b);
    mol.bond(b, c);
    createRotatableList(l, mol.s(), &mol.m.rotatableAtoms, &mol.m.rotatableLinks);
    // 1.0 - 0.8 would leave 0.2, so the step is cut to -0.5 and the bond ends at the limit.
    translateBond(mol.m.rotatableAtoms[0], mol.m.rotatableAtoms[1], mol.m.rotatableAtoms,
                  mol.m.rotatableLinks, -0.8);
    EXPECT_NEAR(GetCenterDistance(a, b), 0.5, 1e-12);
  }
}

// The fragment c3, c4 and extra is turned as one body about c3 until c3 to c4 points the same way
// as c2 to c1. The molecule's own atoms c1 and c2 give the target direction.
TEST(BondGeometry, OrientFragmentTurnsTheNewAtomsOntoTheBond) {
  struct Case {
    double u[3];  // c3 -> c4 direction of the new fragment
    double w[3];  // c2 -> c1 direction of the molecule's bond
  };
  // Already parallel directions need no turn. Opposite ones, along z and along x, need a half
  // turn, and there the cross product of the two is zero and gives no axis. The third pair is a
  // general case.
  const Case cases[] = {{{0, 0, 1}, {0, 0, 1}},
                        {{0, 0, 1}, {0, 0, -1}},
                        {{1, 2, -0.5}, {-0.3, 0.2, 0.9}},
                        {{1, 0, 0}, {-1, 0, 0}}};
  for (const Case& c : cases) {
    Mol mol;
    CenterRecord* c2 = mol.atom(6, 4, 0.2, 0.1, -0.3);
    CenterRecord* c1 = mol.atom(0, 1, 0.2 + c.w[0], 0.1 + c.w[1], -0.3 + c.w[2]);
    CenterRecord* c3 = mol.atom(6, 4, 4, 4, 4);
    CenterRecord* c4 = mol.atom(0, 1, 4 + c.u[0], 4 + c.u[1], 4 + c.u[2]);
    CenterRecord* extra = mol.atom(1, 1, 4.5, 3.1, 4.2);
    // Measured before the turn. With c3 as pivot, unchanged distances from extra to both c3 and c4
    // show that it moved together with them.
    const double d34 = GetCenterDistance(c3, extra), d4e = GetCenterDistance(c4, extra);
    orientFragment(c1, c2, c3, c4, 3, mol.s());
    // The two vectors have different lengths, about 2.291 and 0.970 in the third case, so only
    // their unit vectors can be compared.
    const double nu = GetCenterDistance(c3, c4), nw = GetCenterDistance(c1, c2);
    EXPECT_NEAR((c4->x - c3->x) / nu, (c1->x - c2->x) / nw, 1e-12);
    EXPECT_NEAR((c4->y - c3->y) / nu, (c1->y - c2->y) / nw, 1e-12);
    EXPECT_NEAR((c4->z - c3->z) / nu, (c1->z - c2->z) / nw, 1e-12);
    EXPECT_NEAR(GetCenterDistance(c3, extra), d34, 1e-12);  // a rigid turn about c3
    EXPECT_NEAR(GetCenterDistance(c4, extra), d4e, 1e-12);
    // Compared without a tolerance: the pivot must not pick up even a rounding error.
    EXPECT_EQ(c3->x, 4.0);
  }
}

// A new bond between two tetrahedral, trigonal or octahedral centres, twisted off its ideal form.
struct NewBond : Mol {
  CenterRecord *f, *mv;
  LinkRecord* l;
  // The atoms around each end that the dihedrals are taken from. The axial atom of the octahedral
  // case is left out, because it lies on the bond's line and has no dihedral about it.
  std::vector<CenterRecord*> fSide, mSide;
  // code is passed on as the hybrid of both centres: 4 is tetrahedral, 3 trigonal and 6
  // octahedral. twist is in degrees and turns only the atoms on mv.
  NewBond(int zf, int zm, int code, double twist) {
    f = atom(zf, code, 0, 0, 0);
    mv = atom(zm, code, 1.5, 0, 0);
    l = bond(f, mv, 1);
    // Puts n atoms evenly on a circle of radius 1 around the bond's line. sx is -1 or 1 and leans
    // them away from the other centre. The two calls share the phase of 0.3 radians, so atoms with
    // the same k on the two sides differ by just the twist.
    const auto grow = [&](CenterRecord* c, int n, double sx, double phase, std::vector<CenterRecord*>& out) {
      for (int k = 0; k < n; ++k) {
        const double t = phase + 2 * M_PI * k / n;
        // The lean along the bond sets the angle to it. With radius 1, 0.36 gives about 109.8
        // degrees and 0.5 about 116.6, near the ideal 109.5 and 120, while 0 gives a right angle.
        const double ax = code == 4 ? 0.36 : code == 3 ? 0.5 : 0.0;
        double y = std::cos(t), z = std::sin(t);
        CenterRecord* h = atom(0, 1, c->x + sx * ax, y, z);
        bond(c, h, 1);
        out.push_back(h);
      }
    };
    const int n = code == 4 ? 3 : code == 3 ? 2 : 4;
    grow(f, n, -1, 0.3, fSide);
    grow(mv, n, 1, 0.3 + twist * M_PI / 180, mSide);
    if (code == 6) {  // the octahedral axial pair along the bond
      bond(f, atom(0, 1, -1, 0, 0), 1);
    }
  }
};

TEST(BondGeometry, StaggeringNewBonds) {
  struct Case {
    int code;
    double twist;
    // Dihedrals carry a sign, so both signs are listed. 180 and -180 are the same position, but
    // rounding can give either. Three atoms a side repeat every 120 degrees, two every 180 and
    // four every 90.
    std::vector<double> allowed;
  };
  const Case cases[] = {
      {4, 23, {60, -60, 180, -180}}, {4, -97, {60, -60, 180, -180}}, {4, 150, {60, -60, 180, -180}},
      {3, 31, {0, 180, -180}},       {3, 121, {0, 180, -180}},       {6, 20, {45, -45, 135, -135}},
  };
  for (const Case& c : cases) {
    NewBond mol(6, 6, c.code, c.twist);
    // Fills the two lists, turns the moving side and leaves the bond marked as the rotating one.
    staggerCenters(mol.s(), mol.l, &mol.m.rotatableAtoms, &mol.m.rotatableLinks);
    // staggerCenters is not given the molecule's rotationBond. It is set here so that noBondRotate
    // can find the bond whose mark it has to clear.
    mol.m.rotationBond = mol.l;
    EXPECT_EQ(mol.l->rotation, 1);
    // Every pair is checked, 9, 4 or 16 of them, so one well placed pair cannot hide a side that
    // was bent out of shape.
    for (CenterRecord* a : mol.fSide)
      for (CenterRecord* b : mol.mSide) {
        const double d = dihedralDeg(a, mol.f, mol.mv, b);
        double best = 1e9;
        for (double t : c.allowed) best = std::min(best, std::fabs(d - t));
        EXPECT_LT(best, 0.01) << "code " << c.code << " twist " << c.twist << " dihedral " << d;
      }
    // Also sets the list pointers to null, so the destructor's second call finds no lists left to
    // free.
    noBondRotate(&mol.m.rotatableAtoms, &mol.m.rotatableLinks, &mol.m.rotationBond);
    EXPECT_EQ(mol.l->rotation, 0);
    EXPECT_EQ(mol.m.rotatableAtoms, nullptr);
  }
}

// The oxygen lies in the xy plane, so before the call the O-C-N-H dihedral is the twist itself.
// Staggering has to turn it to 180 degrees from any start.
TEST(BondGeometry, AmideBondsAreStaggeredTrans) {
  for (double twist : {10.0, 75.0, -140.0}) {
    Mol mol;
    CenterRecord* c = mol.atom(6, 3, 0, 0, 0);
    CenterRecord* o = mol.atom(8, 3, -0.6, 1.05, 0);
    CenterRecord* r = mol.atom(6, 4, -0.75, -1.3, 0);
    CenterRecord* n = mol.atom(7, 3, 1.33, 0, 0);
    const double t = twist * M_PI / 180;
    CenterRecord* h = mol.atom(1, 1, 1.83, 0.87 * std::cos(t), 0.87 * std::sin(t));
    // Opposite to h across the bond's line. When h ends up trans to the oxygen, this carbon is
    // therefore cis to it and trans to r.
    CenterRecord* cn = mol.atom(6, 4, 2.1, -1.25 * std::cos(t), -1.25 * std::sin(t));
    mol.bond(c, o, 2);
    mol.bond(c, r, 1);
    LinkRecord* amide = mol.bond(c, n, 1);
    mol.bond(n, h, 1);
    mol.bond(n, cn, 1);
    staggerCenters(mol.s(), amide, &mol.m.rotatableAtoms, &mol.m.rotatableLinks);
    mol.m.rotationBond = amide;
    // The absolute value folds -180 and 180 together, since rounding may give either.
    EXPECT_NEAR(std::fabs(dihedralDeg(o, c, n, h)), 180.0, 0.01) << twist;
  }
}

}  // namespace
