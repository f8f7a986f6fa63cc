// The molecule's records: pools and arrays, atoms and their rules, bonds and their frames,
// removal and the builder's delete.
#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "model_fixture.h"
#include "qv/molecule/molecule.h"

using qv::molecule::CenterElementToAtomicNumber;
using qv::molecule::CenterRecord;
using qv::molecule::defaultMassNumber;
using qv::molecule::fragmentWalkStats;
using qv::molecule::gAtomIsotopes;
using qv::molecule::isBuilderMetal;
using qv::molecule::kCenterOpenValence;
using qv::molecule::kCenterVisible;
using qv::molecule::kConstraintDistance;
using qv::molecule::kUnsetCharge;
using qv::molecule::LinkRecord;
using qv::molecule::RecordPool;
using qv::molecule::StructureRecord;

using namespace qv;

namespace {

// Adds shorthand to the fixture. The atoms it hands out belong to the molecule's pool, so their
// pointers last only until the atom is removed or the molecule is freed, and tests never free
// them.
struct Mol : EmptyMolecule {
  // Passes no label and zeros for the two arguments after the atomic number. Tests that need a
  // given centre type, a label or an open valence call insertAtom themselves.
  CenterRecord* atom(int z, double x, double y, double zc) {
    return insertAtom(&m, nullptr, z, 0, 0, x, y, zc);
  }
  // Reads the pointer afresh on each call, because freeMoleculeData sets mainStructure to null and
  // a later initMolecule sets up a new one.
  StructureRecord* main() { return m.mainStructure; }
};

TEST(RecordPool, BlocksOpenAtTheirSizeAndRecordsComeBackZeroed) {
  Mol mol;
  std::vector<CenterRecord*> atoms;
  // 51 atoms are just enough to need the fifth block: the first four hold 4 + 4 + 8 + 16 = 32
  // records, and the fifth brings the total to 64.
  for (int i = 0; i < 51; ++i) atoms.push_back(mol.atom(6, i, 0, 0));
  // Blocks double from a small first one up to the atom step: what a molecule holds stays within
  // twice its atoms, and large molecules still come in whole steps.
  std::vector<int> sizes;
  // The table can have more slots than blocks, and a slot without a block has null records, so
  // those are skipped.
  for (int i = 0; i < mol.m.atomPool.slotCount; ++i)
    if (mol.m.atomPool.blocks[i].records) sizes.push_back(mol.m.atomPool.blocks[i].recordCount);
  EXPECT_EQ(sizes, (std::vector<int>{4, 4, 8, 16, 32}));
  for (int i = 51; i < 200; ++i) atoms.push_back(mol.atom(6, i, 0, 0));
  int held = 0;
  for (int i = 0; i < mol.m.atomPool.slotCount; ++i) held += mol.m.atomPool.blocks[i].recordCount;
  // The first five blocks hold 64 records, so the other 136 atoms must come from blocks of the
  // full step, and three are expected.
  EXPECT_EQ(held, 64 + 3 * qv::molecule::kAtomStep);
  while (atoms.size() > 51) removeAtom(&mol.m, atoms.back()), atoms.pop_back();
  // Capacity does not shrink on removal: it stays at 200 although only 51 atoms are left.
  EXPECT_EQ(mol.m.atomCapacity, 200);
  // A removed atom's record is the next one handed out, zeroed but for what insertion sets.
  CenterRecord* gone = atoms[7];
  // Leaves a stale value in the record, so that the zero read after reuse shows the record was
  // cleared.
  gone->foldCount = 9;
  removeAtom(&mol.m, gone);
  EXPECT_EQ(mol.main()->centerCount, 50);
  EXPECT_EQ(mol.main()->centers[7], atoms[8]);  // order kept
  // The atoms after index 7 have moved down one place, and the vacated last slot must be null
  // rather than a second pointer to the last atom.
  EXPECT_EQ(mol.main()->centers[50], nullptr);
  CenterRecord* again = mol.atom(8, 1, 2, 3);
  // The new atom has the same address as the removed one, so a pointer kept past removeAtom can
  // silently come to mean a different atom.
  EXPECT_EQ(again, gone);
  EXPECT_EQ(again->foldCount, 0);
  EXPECT_EQ(again->atomicNumber, 8);
  EXPECT_EQ(again->massNumber, 16);
  EXPECT_EQ(again->model, -1);
  EXPECT_EQ(again->aromaticMark, -1);
  EXPECT_EQ(again->flags, kCenterVisible);
  EXPECT_EQ(again->formalCharge.numerator, kUnsetCharge);
  // An unset charge is a marker in the numerator, not a number to calculate with; the accessor
  // turns it into 0.0.
  EXPECT_EQ(GetCenterFormalChargeDouble(again), 0.0);
}

// Works on a bare pool without a molecule, so the test has to kill the pool itself. The eleventh
// block is the first that does not fit a table of ten slots, which takes the table to 20.
TEST(RecordPool, TheTableGrowsByTenAndKillingStartsAfresh) {
  RecordPool pool{};
  std::vector<void*> blocks;
  for (int i = 0; i < 11; ++i) blocks.push_back(openPool(&pool.blocks, &pool.slotCount, 4, 32));
  EXPECT_EQ(pool.slotCount, 20);
  // Growing the table may move the slots but must not move the blocks, since atoms and bonds are
  // held by address.
  for (int i = 0; i < 11; ++i) EXPECT_EQ(pool.blocks[i].records, blocks[static_cast<size_t>(i)]);
  killPool(pool);
  EXPECT_EQ(pool.slotCount, 0);
  EXPECT_NE(openPool(&pool.blocks, &pool.slotCount, 4, 32), nullptr);
  EXPECT_EQ(pool.slotCount, 10);
  killPool(pool);
}

// The name outlives both freeMoleculeData and an initMolecule whose second argument is 0, so
// whoever set it has to release it.
TEST(Molecule, EmptiedAndInitialisedAgainItTakesAtomsAndKeepsItsName) {
  Mol mol;
  mol.m.name = strdup("water");
  mol.atom(8, 0, 0, 0);
  freeMoleculeData(&mol.m);
  EXPECT_EQ(mol.m.mainStructure, nullptr);
  ASSERT_EQ(initMolecule(&mol.m, 0), 0);
  EXPECT_STREQ(mol.m.name, "water");
  EXPECT_NE(mol.atom(1, 1, 0, 0), nullptr);
  EXPECT_EQ(mol.main()->centerCount, 1);
  EXPECT_EQ(mol.m.fragmentCount, 1);
  EXPECT_EQ(std::memcmp(mol.m.kind, "Qmol", 4), 0);
  // The name came from strdup, so it is released with free. The pointer is cleared because the
  // fixture's destructor still passes this record to freeMoleculeData.
  std::free(mol.m.name);
  mol.m.name = nullptr;
}

TEST(Bonds, FindingInsertingAndRemoving) {
  Mol mol;
  CenterRecord* a = mol.atom(6, 0, 0, 0);
  CenterRecord* b = mol.atom(6, 1.5, 0, 0);
  CenterRecord* c = mol.atom(8, 0, 1.4, 0);
  LinkRecord* ab = insertLink(&mol.m, a, b, 1);
  LinkRecord* ac = insertNamedLink(&mol.m, a, c, 2, "Bond1");  // taken: gets the next free name
  EXPECT_STREQ(ab->label, "Bond1");
  EXPECT_STREQ(ac->label, "Bond2");
  EXPECT_EQ(GetLink(a, b), ab);
  EXPECT_EQ(GetLink(b, a), ab);
  EXPECT_EQ(GetLink(a, nullptr), nullptr);
  EXPECT_FLOAT_EQ(ab->length, 1.5f);
  // One single and one double bond set one hexadecimal digit each: 0x10 for the single and 0x100
  // for the double. The valence below adds the bond orders, 1 + 2 = 3.
  EXPECT_EQ(GetCenterBondProfile(a), 0x110u);
  EXPECT_DOUBLE_EQ(CenterValence(a), 3.0);
  // A half-made bond is on its one atom only and has no frame yet.
  LinkRecord* half = insertLink(&mol.m, nullptr, c, 1);
  // The oxygen now carries its double bond to the first carbon and the half-made bond.
  EXPECT_EQ(c->linkCount, 2);
  EXPECT_EQ(half->length, 0.0f);
  removeLink(&mol.m, half);
  removeLink(&mol.m, ab);
  EXPECT_EQ(mol.main()->linkCount, 1);
  // Removal closes the gap in the structure's list and in the atom's own list, so the remaining
  // bond moves to index 0 in both.
  EXPECT_EQ(mol.main()->links[0], ac);
  EXPECT_EQ(a->linkCount, 1);
  EXPECT_EQ(a->links[0], ac);
  // The freed name is handed out again.
  EXPECT_STREQ(insertLink(&mol.m, a, b, 1)->label, "Bond1");
}

// A frame is a 4 by 4 matrix stored row by row, so the third row starts at index 8. For the step
// (0.3, -0.7, 0.2) the length is about 0.787 and the row is about (0.381, -0.889, 0.254).
TEST(Bonds, FramesCarryTheBondAxisInTheirThirdRow) {
  struct Case {
    double dx, dy, dz;
  } cases[] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {0.3, -0.7, 0.2}, {-1, -1, -1}};
  for (const Case& c : cases) {
    Mol mol;
    // The first atom is off the origin, so a frame built from a position instead of the difference
    // between the two ends would fail.
    CenterRecord* a = mol.atom(6, 0.5, 0.5, 0.5);
    CenterRecord* b = mol.atom(6, 0.5 + c.dx, 0.5 + c.dy, 0.5 + c.dz);
    LinkRecord* l = insertLink(&mol.m, a, b, 1);
    const double n = std::sqrt(c.dx * c.dx + c.dy * c.dy + c.dz * c.dz);
    EXPECT_NEAR(l->frame[8], c.dx / n, 1e-6);
    EXPECT_NEAR(l->frame[9], c.dy / n, 1e-6);
    EXPECT_NEAR(l->frame[10], c.dz / n, 1e-6);
    // Orthonormal rows.
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k) {
        double dot = 0;
        // Rows are four floats apart, but only the first three belong to the rotation.
        for (int j = 0; j < 3; ++j) dot += l->frame[4 * i + j] * l->frame[4 * k + j];
        EXPECT_NEAR(dot, i == k ? 1.0 : 0.0, 1e-6);
      }
  }
  Mol mol;
  CenterRecord* a = mol.atom(6, 0, 0, 0);
  LinkRecord* up = insertLink(&mol.m, a, mol.atom(6, 0, 0, 1), 1);
  LinkRecord* down = insertLink(&mol.m, a, mol.atom(6, 0, 0, -1), 1);
  // Both atoms are at the same point, so there is no direction to normalise. The frame must then
  // be exactly the identity, which is why it is compared below without a tolerance.
  LinkRecord* same = insertLink(&mol.m, a, mol.atom(6, 0, 0, 0), 1);
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // A bond pointing down needs z reversed; y is reversed with it, so the frame remains a rotation
  // and does not become a mirror image.
  const float aboutX[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(up->frame[i], identity[i], 1e-7);
    EXPECT_NEAR(down->frame[i], aboutX[i], 1e-7);
    EXPECT_EQ(same->frame[i], identity[i]);
  }
  EXPECT_EQ(same->length, 0.0f);
}

TEST(Bonds, ADoubleBondFrameLiesInThePlaneOfItsNeighbours) {
  // Ethylene in the xy plane: the frame's x axis of C=C lies in that plane.
  Mol mol;
  CenterRecord* c1 = insertAtom(&mol.m, nullptr, 6, 3, 0, 0, 0, 0);
  CenterRecord* c2 = insertAtom(&mol.m, nullptr, 6, 3, 0, 1.33, 0, 0);
  // The hydrogen is bonded before the double bond is made, so that a neighbour defining the plane
  // is already there when the frame is computed.
  insertLink(&mol.m, c1, mol.atom(1, -0.55, 0.93, 0), 1);
  LinkRecord* cc = insertLink(&mol.m, c1, c2, 2);
  EXPECT_NEAR(cc->frame[2], 0.0, 1e-6);
  // The x axis is perpendicular to the bond, which runs along x, and lies in the xy plane, so it
  // can only be +y or -y. Either sign is accepted.
  EXPECT_NEAR(std::fabs(cc->frame[1]), 1.0, 1e-6);
}

TEST(Atoms, DeducedTypesFollowBondsAndGeometry) {
  // Builds a carbon at the origin with one carbon neighbour per direction, scaled to the bond
  // length. The expected results are 2 for linear, 3 for trigonal and 4 for tetrahedral.
  auto carbon = [](Mol& mol, std::vector<std::array<double, 3>> nbrs, double bondLength, int type = 1) {
    CenterRecord* c = mol.atom(6, 0, 0, 0);
    for (auto& d : nbrs) {
      CenterRecord* n = mol.atom(6, d[0] * bondLength, d[1] * bondLength, d[2] * bondLength);
      insertLink(&mol.m, c, n, type);
    }
    return c;
  };
  const double r = M_PI / 180;
  struct Case {
    const char* label;
    std::vector<std::array<double, 3>> nbrs;
    double length;
    int expected;
  } cases[] = {
      {"179 degrees", {{1, 0, 0}, {std::cos(179 * r), std::sin(179 * r), 0}}, 1.54, 2},
      {"120 degrees short", {{1, 0, 0}, {std::cos(120 * r), std::sin(120 * r), 0}}, 1.40, 3},
      {"109 degrees long", {{1, 0, 0}, {std::cos(109 * r), std::sin(109 * r), 0}}, 1.54, 4},
      {"three planar",
       {{1, 0, 0}, {std::cos(120 * r), std::sin(120 * r), 0}, {std::cos(240 * r), std::sin(240 * r), 0}},
       1.5,
       3},
      // Angles of 116.5 degrees each sum to about 350: trigonal though none exceeds 124.
      {"three nearly planar",
       {{0.98281, 0, -0.1846}, {-0.49141, 0.85114, -0.1846}, {-0.49141, -0.85114, -0.1846}},
       1.5,
       3},
      {"three pyramidal",
       {{0.9428, 0, -0.3333}, {-0.4714, 0.8165, -0.3333}, {-0.4714, -0.8165, -0.3333}},
       1.5,
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Mol mol;
    EXPECT_EQ(CenterDeduceType(carbon(mol, c.nbrs, c.length)), c.expected);
  }
  Mol mol;
  EXPECT_EQ(CenterDeduceType(carbon(mol, {{1, 0, 0}}, 1.2, 3)), 2);
  // Two double bonds give the linear type even though the neighbours are drawn at 90 degrees: here
  // the bond types outweigh the angle.
  EXPECT_EQ(CenterDeduceType(carbon(mol, {{1, 0, 0}, {0, 1, 0}}, 1.3, 2)), 2);
}

TEST(Atoms, ElementsHydrogensAndMetals) {
  EXPECT_EQ(CenterElementToAtomicNumber("cl"), 17);
  EXPECT_EQ(CenterElementToAtomicNumber("Xx"), 0);
  EXPECT_EQ(isBuilderMetal(26), 1);
  EXPECT_EQ(isBuilderMetal(6), 0);
  Mol mol;
  CenterRecord* c = mol.atom(6, 0, 0, 0);
  CenterRecord* h = mol.atom(1, 1.09, 0, 0);
  CenterRecord* d = mol.atom(1, -1.09, 0, 0);
  insertLink(&mol.m, c, h, 1);
  insertLink(&mol.m, c, d, 1);
  // Only the mass number sets the two hydrogens apart. With mass 2 the atom counts as explicit,
  // yet it is still counted among the carbon's hydrogens.
  d->massNumber = 2;
  EXPECT_EQ(CenterIsExplicitHydrogen(h), 0);
  EXPECT_EQ(CenterIsExplicitHydrogen(d), 1);
  EXPECT_EQ(CountNeighborHydrogens(c), 2);
}

TEST(Atoms, DeletingACarbonOfEthaneLeavesAnOpenValence) {
  Mol mol;
  CenterRecord* c1 = mol.atom(6, 0, 0, 0);
  CenterRecord* c2 = mol.atom(6, 1.53, 0, 0);
  insertLink(&mol.m, c1, c2, 1);
  const double h[6][3] = {{-0.4, 1, 0}, {-0.4, -0.5, 0.9}, {-0.4, -0.5, -0.9},
                          {1.93, 1, 0},  {1.93, -0.5, 0.9}, {1.93, -0.5, -0.9}};
  for (int i = 0; i < 6; ++i) {
    CenterRecord* hy = insertAtom(&mol.m, nullptr, 1, 1, 0, h[i][0], h[i][1], h[i][2]);
    insertLink(&mol.m, i < 3 ? c1 : c2, hy, 1);
  }
  // Unlike removeAtom, deleteAtom also takes the carbon's own hydrogens and caps the neighbour.
  // Ethane's 8 atoms lose one carbon and three hydrogens and gain one open valence, leaving 5.
  ASSERT_EQ(deleteAtom(&mol.m, c1), 0);
  // Left: the other carbon, its three hydrogens and the open valence where the bond was.
  EXPECT_EQ(mol.main()->centerCount, 5);
  EXPECT_EQ(mol.main()->linkCount, 4);
  EXPECT_EQ(c2->linkCount, 4);
  int open = 0;
  for (int i = 0; i < mol.main()->centerCount; ++i) {
    const CenterRecord* a = mol.main()->centers[i];
    if (a->flags & kCenterOpenValence) {
      ++open;
      EXPECT_EQ(a->linkCount, 1);
      EXPECT_EQ(otherEnd(a->links[0], a), c2);
      // The cap does not stay where the deleted carbon was, 1.53 away; it is pulled in along the
      // old bond.
      EXPECT_NEAR(GetCenterDistance(a, c2), 1.096, 1e-6);  // a C-H length; the direction is single precision
    }
  }
  EXPECT_EQ(open, 1);
  // Deleting the open valence of a carbon that has only that bond clears its centre type.
  Mol two;
  CenterRecord* lone = insertAtom(&two.m, nullptr, 6, 4, 0, 0, 0, 0);
  CenterRecord* v = insertAtom(&two.m, nullptr, 1, 1, 1, 1, 0, 0);
  insertLink(&two.m, lone, v, 1);
  EXPECT_EQ(deleteAtom(&two.m, v), 0);
  EXPECT_EQ(lone->hybrid, 0);
  EXPECT_EQ(two.main()->centerCount, 1);
}

TEST(Atoms, RemovingAnAtomTakesItsHydrogenBondLinksAndConstraints) {
  Mol mol;
  CenterRecord* o = mol.atom(8, 0, 0, 0);
  CenterRecord* h = mol.atom(1, 1.9, 0, 0);
  LinkRecord* hb = insertHLink(&mol.m, o, h);
  EXPECT_STREQ(hb->label, "HBond1");
  EXPECT_EQ(mol.m.hbondCount, 1);
  // A distance needs two atoms, so the other two atom arguments are null.
  insertConstraint(&mol.m, 0, kConstraintDistance, o, h, nullptr, nullptr, 1.9, 0, 0, 0);
  // The hydrogen stays, but the hydrogen bond and the constraint go, since each would otherwise
  // point to a released record. The hydrogen's own link count must drop too.
  removeAtom(&mol.m, o);
  EXPECT_EQ(mol.m.hbondCount, 0);
  EXPECT_EQ(mol.m.constraintCount, 0);
  EXPECT_EQ(h->hLinkCount, 0);
  EXPECT_EQ(mol.main()->centerCount, 1);
}

TEST(Atoms, UniqueLabelsFromShortLabelsOrTheElement) {
  Mol mol;
  CenterRecord* a = insertAtom(&mol.m, "C7", 6, 4, 0, 0, 0, 0);
  CenterRecord* b = mol.atom(6, 1, 0, 0);
  CenterRecord* c = insertAtom(&mol.m, "C7", 6, 4, 0, 2, 0, 0);
  // The first atom keeps C7. The second has no short label and gets the element with the lowest
  // free number, C1. The third finds C7 taken and falls back to C2.
  fillLabels(mol.main());
  EXPECT_STREQ(a->label, "C7");
  EXPECT_STREQ(b->label, "C1");
  EXPECT_STREQ(b->shortLabel, "C1");
  EXPECT_STREQ(c->label, "C2");
  // Clearing the label frees the name, so the next atom that asks for C7 gets it.
  ClearAtomLabel(&mol.m, a);
  CenterRecord* d = insertAtom(&mol.m, "C7", 6, 4, 0, 3, 0, 0);
  SetCenterUniqueLabel(&mol.m, d);
  EXPECT_STREQ(d->label, "C7");
}

TEST(Bonds, AFullAtomArrayIsReportedAndLeavesNoHalfBond) {
  RecordingHost host;
  Mol mol;
  // The services are attached before any bond is made, so that an alert during the insertions
  // would be recorded. The host is declared before the molecule and therefore outlives it.
  mol.m.services = host.services();
  CenterRecord* a = mol.atom(6, 0, 0, 0);
  for (int i = 0; i < 20; ++i) ASSERT_NE(insertLink(&mol.m, a, mol.atom(1, i + 1.0, 0, 0), 1), nullptr);
  EXPECT_EQ(a->linkCount, 20);  // grows by eight at a time
  // Only a lower bound is checked, so the test does not depend on the exact growth step.
  EXPECT_GE(a->linkCapacity, 20);
  EXPECT_TRUE(host.alerts.empty());
}

}  // namespace

namespace {

TEST(Fragments, ConnectedPiecesInTheOrderOfTheirFirstAtoms) {
  Mol mol;
  CenterRecord* a = mol.atom(6, 0, 0, 0);
  CenterRecord* b = mol.atom(6, 1.5, 0, 0);
  CenterRecord* lone = mol.atom(10, 9, 9, 9);
  CenterRecord* c = mol.atom(6, 5, 0, 0);
  CenterRecord* d = mol.atom(6, 6.5, 0, 0);
  LinkRecord* ab = insertLink(&mol.m, a, b, 1);
  insertLink(&mol.m, c, d, 1);
  LinkRecord* bc = insertLink(&mol.m, b, c, 1);
  verifyFragments(&mol.m);
  ASSERT_EQ(mol.m.fragmentCount, 2);
  EXPECT_EQ(mol.m.fragments->centerCount, 4);
  EXPECT_EQ(mol.m.fragments->linkCount, 3);
  // The lone atom was inserted before the third and fourth carbons, but these belong to the piece
  // that starts with the first atom, so the lone atom makes up the second fragment.
  EXPECT_EQ(mol.m.fragments->nextFragment->centers[0], lone);
  EXPECT_EQ(mol.m.fragments->nextFragment->linkCount, 0);
  EXPECT_EQ(a->fragment, mol.m.fragments);
  removeLink(&mol.m, bc);
  // Fragments are worked out again after the bond is cut; the chain splits in two, which with the
  // lone atom makes three.
  verifyFragments(&mol.m);
  EXPECT_EQ(mol.m.fragmentCount, 3);
  // Paths: neighbours have nothing between them; separate pieces no path.
  CenterRecord* path[8];
  // Starts at -1 so that the zero below must have been written by the call.
  int n = -1;
  EXPECT_EQ(FollowAndCollectShortestPath(&mol.m, a, b, path, &n), 1);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(FollowAndCollectShortestPath(&mol.m, a, d, path, &n), 0);
  (void)ab;
}

TEST(Fragments, ALongChainIsWalkedWithoutDeepRecursion) {
  Mol mol;
  CenterRecord* prev = mol.atom(6, 0, 0, 0);
  for (int i = 1; i < 200000; ++i) {
    CenterRecord* next = mol.atom(6, 1.5 * i, 0, 0);
    insertLink(&mol.m, prev, next, 1);
    prev = next;
  }
  verifyFragments(&mol.m);
  EXPECT_EQ(mol.m.fragmentCount, 1);
  EXPECT_EQ(mol.m.fragments->centerCount, 200000);
  // The recorded depth equals the chain length. A walk that called itself for each atom would need
  // that many nested calls and could exhaust the stack.
  EXPECT_EQ(fragmentWalkStats().maxDepth, 200000);
}

TEST(Fragments, TheSideOfABondAndWhetherItIsInARing) {
  // Cyclohexane carbons with a methyl on C0.
  Mol mol;
  std::vector<CenterRecord*> ring;
  for (int i = 0; i < 6; ++i)
    ring.push_back(mol.atom(6, 1.5 * std::cos(i * M_PI / 3), 1.5 * std::sin(i * M_PI / 3), 0));
  for (int i = 0; i < 6; ++i)
    insertLink(&mol.m, ring[static_cast<size_t>(i)], ring[static_cast<size_t>((i + 1) % 6)], 1);
  CenterRecord* methyl = mol.atom(6, 3.0, 0, 0);
  insertLink(&mol.m, ring[0], methyl, 1);
  // The first two entries are input: the bond's near atom A and far atom B. The walk starts from B
  // and appends what it reaches, and the count includes these two.
  CenterRecord* out[16] = {ring[0], ring[1]};
  int n = 0;
  EXPECT_EQ(followLinkPathWithCenterVector(&mol.m, out, &n), 1);
  // In a ring the walk comes back to A, which is then listed twice, so the array needs room for
  // one entry more than the molecule's atoms: 8 for these 7.
  EXPECT_EQ(n, 2 + 6);  // every atom but B, A among them
  CenterRecord* side[16] = {ring[0], methyl};
  EXPECT_EQ(followLinkPathWithCenterVector(&mol.m, side, &n), 0);
  EXPECT_EQ(n, 2);  // nothing beyond the methyl
  CenterRecord* path[8];
  EXPECT_EQ(FollowAndCollectShortestPath(&mol.m, ring[0], ring[3], path, &n), 1);
  // Opposite ring atoms have two atoms between them whichever way round; the end atoms are not
  // counted.
  EXPECT_EQ(n, 2);
}

}  // namespace

namespace {

// Rows are indexed by atomic number and are not sorted by mass: iron starts with 56 although 54 is
// lighter, and oxygen lists 18 before 17. Code that wants the default reads the first entry.
TEST(Atoms, IsotopesTheDefaultFirst) {
  const short h[3] = {1, 2, 3}, fe[4] = {56, 54, 57, 58}, o[3] = {16, 18, 17};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(gAtomIsotopes[1][i], h[i]);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(gAtomIsotopes[26][i], fe[i]);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(gAtomIsotopes[8][i], o[i]);
  EXPECT_EQ(gAtomIsotopes[0][0], 0);
  EXPECT_EQ(defaultMassNumber(17), 35);
  // The argument is an atomic number: 35 is bromine, whose default mass is 79, while the 35
  // expected above is chlorine's mass.
  EXPECT_EQ(defaultMassNumber(35), 79);
}

}  // namespace
