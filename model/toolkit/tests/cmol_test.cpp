// The toolkit molecule: conversion from the model, growth, bond links, messages, scratch blocks.
#include <gtest/gtest.h>

#include <string>

#include "qv/molecule/molecule.h"
#include "qv/toolkit/cmol.h"

using qv::molecule::CenterRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::TransitionRecord;
using qv::molecule::kCenterFrozen;
using qv::molecule::kConstraintDistance;
using qv::toolkit::C_createMolecule;
using qv::toolkit::C_freeMolecule;
using qv::toolkit::C_getOutput;
using qv::toolkit::C_mol;
using qv::toolkit::createCMol;
using qv::toolkit::kToolkitFailure;
using qv::toolkit::kToolkitOutputSize;
using qv::toolkit::printQVError;
using qv::toolkit::printQVWarning;
using qv::toolkit::staticBlockCount;
using qv::toolkit::staticMalloc;

using namespace qv;

namespace {


// The links go in as C-O, C-Fe, C-H, so the zero-order one sits in the middle. Were it dropped on
// conversion, the C-H bond would move from position 1 to 2's place, and indices shared with the
// model's link array would no longer agree.
TEST(ToolkitMolecule, ConversionKeepsBondPositionsAndSkipsZeroOrderLinks) {
  MoleculeRecord m{};
  ASSERT_EQ(initMolecule(&m, 1), 0);
  CenterRecord* c = insertAtom(&m, nullptr, 6, 4, 0, 0, 0, 0);
  CenterRecord* o = insertAtom(&m, nullptr, 8, 3, 0, 1.2, 0, 0);
  CenterRecord* h = insertAtom(&m, nullptr, 1, 1, 0, -1, 0, 0);
  CenterRecord* dummy = insertAtom(&m, nullptr, 0, 1, 0, 0, 2, 0);
  CenterRecord* metal = insertAtom(&m, nullptr, 26, 4, 0, 0, -2, 0);
  insertLink(&m, c, o, 2);
  insertLink(&m, c, metal, 0);
  insertLink(&m, c, h, 1);
  o->flags |= kCenterFrozen;
  SetCenterLabel(&m, o, "O7");
  insertConstraint(&m, 0, kConstraintDistance, c, o, nullptr, nullptr, 1.25, 0, 0, 10);
  TransitionRecord* t = NewTransition(&m);
  t->source1 = c, t->source2 = o, t->dest1 = h;
  C_mol* k = createCMol(m.mainStructure);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->atomCount, 5);
  EXPECT_EQ(k->bondCount, 3);
  // The zero-order link keeps slot 1 but the slot is empty, so code that walks the bonds has to
  // test emptySlot before using an entry.
  EXPECT_TRUE(emptySlot(k->bonds[1]));
  EXPECT_EQ(k->atoms[3].atomicNumber, 1) << "a terminal dummy counts as hydrogen";
  EXPECT_EQ(k->atoms[1].frozen, 1);
  EXPECT_STREQ(k->atoms[1].label, "O7");
  int a, b, d, type;
  // Slot 2 is the third link inserted, C-H, hence atoms 0 and 2 with type 1.
  ASSERT_EQ(C_getBond(k, 2, &a, &b, &type), 1);
  EXPECT_EQ(a, 0); EXPECT_EQ(b, 2); EXPECT_EQ(type, 1);
  double v, v2;
  int e;
  // The constraint was made with two null centres; they come back as index -1, since 0 is a real
  // atom.
  ASSERT_EQ(C_getConstraint(k, 0, &a, &b, &d, &e, &v, &v2), 1);
  EXPECT_EQ(a, 0); EXPECT_EQ(b, 1); EXPECT_EQ(d, -1); EXPECT_EQ(e, -1); EXPECT_EQ(v, 1.25); EXPECT_EQ(v2, 0);
  ASSERT_EQ(C_getTransition(k, 0, &a, &b, &d, &e), 1);
  EXPECT_EQ(a, 0); EXPECT_EQ(b, 1); EXPECT_EQ(d, 2); EXPECT_EQ(e, -1);
  ASSERT_EQ(createBondlink(k), 1);
  // The iron sits behind a zero-order link only: no neighbour walk sees it.
  EXPECT_EQ(getBondAdjAtom(k, k->bonds[2], 0), 1);
  // The call gives a neighbour of the atom other than the one across the given bond: at carbon,
  // coming from C-O, that is the hydrogen at index 2. The hydrogen itself has no further neighbour
  // and gives -1.
  EXPECT_EQ(getBondAdjAtom(k, k->bonds[0], 0), 2);
  EXPECT_EQ(getBondAdjAtom(k, k->bonds[2], 2), -1);
  EXPECT_EQ(getBond(k, 0, 4), nullptr);
  EXPECT_EQ(getBondNumber(k, 0, 4), kToolkitFailure);
  EXPECT_EQ(getBondNumber(k, 2, 0), 2);
  C_freeMolecule(k);
  (void)dummy;
  freeMoleculeData(&m);
}

// Writing atom 4 into a molecule made for two atoms raises the count to 5 and leaves the skipped
// atoms 2 and 3 blank, with element 0 and a null label. Reading index 5 fails instead of growing
// the array.
TEST(ToolkitMolecule, SettersGrowAndGettersRefuseOutsideTheArrays) {
  C_mol* k = C_createMolecule(2, 1, 0, 0);
  ASSERT_NE(k, nullptr);
  ASSERT_EQ(C_setAtom(k, 4, 7, 1, "N5", 1, 2, 3), 1);
  EXPECT_EQ(k->atomCount, 5);
  EXPECT_EQ(k->atoms[2].atomicNumber, 0);
  EXPECT_EQ(k->atoms[3].label, nullptr);
  int z = 0;
  EXPECT_EQ(C_getAtom(k, 5, &z, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  // Outputs that are not wanted may be passed as null.
  EXPECT_EQ(C_getAtom(k, 4, &z, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(z, 7);
  // Bond 3 is set on a molecule made with one bond, so the count becomes 4 and the skipped slot 2
  // is an empty slot that later code must tolerate.
  ASSERT_EQ(C_setBond(k, 3, 0, 4, 1), 1);
  EXPECT_EQ(k->bondCount, 4);
  EXPECT_TRUE(emptySlot(k->bonds[2]));
  ASSERT_EQ(createBondlink(k), 1);
  // The links already exist here and are not built again, so addBond and removeBond have to keep
  // them up to date; the neighbour and bond lookups below would show stale links.
  ASSERT_EQ(addBond(k, 4, 1, 2), 1);
  EXPECT_EQ(getBondAdjAtom(k, k->bonds[3], 4), 1);
  ASSERT_EQ(removeBond(k, 3), 1);
  EXPECT_EQ(k->bondCount, 4);
  EXPECT_EQ(getBond(k, 0, 4), nullptr) << "the links forget a removed bond";
  EXPECT_NE(getBond(k, 4, 1), nullptr);
  C_freeMolecule(k);
}

TEST(ToolkitMolecule, WarningsAndErrorsAreWrapped) {
  testing::internal::CaptureStdout();
  printQVWarning("Selected atom %d is not part of a rotatable ring", 5);
  // The captured text is compared with the output buffer before the next message replaces that
  // buffer.
  const std::string seen = testing::internal::GetCapturedStdout();
  EXPECT_STREQ(C_getOutput(), "WARNING\nSelected atom 5 is not part of a rotatable ring\n");
  EXPECT_EQ(seen, C_getOutput());
  // The text must be longer than the buffer for the cut to show; if kToolkitOutputSize grows past
  // 3000, this string has to grow with it. One byte is left for the terminating null, hence the
  // size minus one.
  printQVError("%s", std::string(3000, 'x').c_str());
  EXPECT_EQ(std::string(C_getOutput()).size(), kToolkitOutputSize - 1) << "cut to the buffer";
}

TEST(ToolkitMolecule, ScratchBlocksAreReusedAndReleasedWithTheMolecule) {
  void* a = staticMalloc(nullptr, 16);
  ASSERT_NE(a, nullptr);
  // A request for 8 bytes fits the 16-byte block, so the same pointer comes back. The larger
  // request that follows may move the block, so after it only b may be used.
  EXPECT_EQ(staticMalloc(a, 8), a);
  void* b = staticMalloc(a, 1 << 20);
  ASSERT_NE(b, nullptr);
  // Growing replaces the block instead of adding a second one. The count of 1 also relies on no
  // scratch blocks being left over when this test starts.
  EXPECT_EQ(staticBlockCount(), 1);
  C_freeMolecule(nullptr);
  EXPECT_EQ(staticBlockCount(), 0);
}

}  // namespace
