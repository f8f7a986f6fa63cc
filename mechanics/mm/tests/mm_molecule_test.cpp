// Creating a molecule, setting atoms, bonds and constraints, and the freeze-range reorder.
#include "qv/mm/mm_molecule.h"

#include "mm_output.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace qv;
using qv::mm::addAtomTypeHint;
using qv::mm::bondOrderAt;
using qv::mm::CONS_ANGLE;
using qv::mm::CONS_DIHEDRAL;
using qv::mm::CONS_DISTANCE;
using qv::mm::createMmMolecule;
using qv::mm::energyUnits;
using qv::mm::kHintWidth;
using qv::mm::MmCutoffs;
using qv::mm::MmMolecule;
using qv::mm::MmMoleculePtr;
using qv::mm::printLevel;
using qv::mm::RUN_CONSTRAIN;
using qv::mm::RUN_ECHOKEYS;
using qv::mm::setMmAtom;
using qv::mm::setMmBond;
using qv::mm::setMmCons;
using qv::mm::setMmKeys;
using qv::mm::SOLV_SM50R;

namespace {

// Covers how a molecule is built up: creation from a keyword line, then atoms, bonds, constraints
// and type hints, and at the end the force-field codes. Callers number atoms from 1 while the
// molecule's arrays count from 0, and much of what is checked is that translation. Atoms must be
// set before the bonds and constraints that name them, because these are tested against the atoms
// present. With a freeze range the atoms are also reordered, and the maps between input and
// internal order are checked along with the arrays. The helper starts the status at -1, so
// creation has to write 0 itself.
MmMoleculePtr make(std::int32_t atoms, std::int32_t constraints = 0, const char* keys = "") {
  std::int32_t status = -1;
  MmMoleculePtr mol(createMmMolecule(atoms, constraints, keys, &status));
  EXPECT_EQ(status, 0);
  return mol;
}

// Places carbon atoms, unless told otherwise, at distinct points. A failed ASSERT leaves just this
// helper, and the calling test runs on.
void addAtoms(MmMolecule* m, int count, int element = 6) {
  for (int i = 1; i <= count; ++i) {
    const double xyz[3] = {1.0 * i, 2.0 * i, 3.0 * i};
    ASSERT_EQ(setMmAtom(m, i, element, nullptr, nullptr, xyz, 0), 0);
  }
}

TEST(MmMolecule, CreationSetsCapacitiesUnitsAndSerial) {
  auto first = make(10);
  auto second = make(10);
  // Serials are handed out in order of creation, so the test compares two molecules rather than
  // expecting a fixed number that other tests would shift.
  EXPECT_EQ(second->serial, first->serial + 1);
  EXPECT_EQ(first->atomCapacity, 10);
  EXPECT_EQ(first->bondCapacity, 100);
  EXPECT_TRUE(first->constraints.empty());
  EXPECT_EQ(energyUnits(first->modelFlags), 1u);
  // The mask keeps the low three bits, where the solvation model is held.
  EXPECT_EQ(first->opts.postSolvation & 7, SOLV_SM50R);
  EXPECT_EQ(first->runFlags, 0u);
  EXPECT_EQ(first->opts.maxOptCycles, 25);
  EXPECT_EQ(first->opts.hEnsemble, -1);
  EXPECT_EQ(first->randomSeed, -1);
  const MmCutoffs& c = first->cutoffs;
  const double expected[10] = {1.2, 8.5, 12.0, 0.1, 7.0, 9.5, 2e32, 4e32, 4.0, 0.5};
  const double got[10] = {c.cutTouch, c.cutNear, c.cutFar, c.cutBuffer, c.cutVdwOn,
                          c.cutVdwOff, c.cutElecOn, c.cutElecOff, c.cutGridStep, c.cutGridAlpha};
  for (int i = 0; i < 10; ++i) EXPECT_DOUBLE_EQ(got[i], expected[i]) << i;
}

TEST(MmMolecule, AddedHydrogensEnlargeTheCapacity) {
  auto m = make(10, 0, "ADD_H1");
  // The ten requested atoms get room for 100, since the hydrogens to be added need slots too.
  EXPECT_EQ(m->atomCapacity, 100);
}

TEST(MmMolecule, RejectedCreationLineIsKeptAsTheSetupStatus) {
  std::int32_t status = 0;
  mmtest::CaptureOutput out;
  // A rejected keyword line still yields a molecule with its capacity set. The error is returned
  // through status and also stays in setupStatus.
  MmMoleculePtr m(createMmMolecule(4, 0, "NOSUCHKEY", &status));
  EXPECT_EQ(status, 4);
  EXPECT_EQ(m->setupStatus, 4);
  EXPECT_EQ(m->atomCapacity, 4);
}

TEST(MmMolecule, AtomNumbersOutsideTheCapacityAreRefused) {
  auto m = make(3, 0, "PRINTLEV=1");
  const double xyz[3] = {0, 0, 0};
  mmtest::CaptureOutput out;
  // Valid numbers run from 1 to the capacity. Both 4 and 0 are refused with status 1, and the atom
  // count stays at 0.
  EXPECT_EQ(setMmAtom(m.get(), 4, 6, nullptr, nullptr, xyz, 0), 1);
  EXPECT_EQ(m->atomCount, 0);
  EXPECT_EQ(setMmAtom(m.get(), 0, 6, nullptr, nullptr, xyz, 0), 1);
  EXPECT_NE(out.text().find("Atom count exceeded 4 >= 3 (0)"), std::string::npos);
  EXPECT_NE(out.text().find("bad atom id 0"), std::string::npos);
}

TEST(MmMolecule, FrozenCodesLabelsAndHints) {
  auto m = make(4);
  const double xyz[3] = {0, 0, 0};
  // A frozen code of 1 stores 0 in movable, and 2 is stored as it is.
  setMmAtom(m.get(), 1, 6, nullptr, nullptr, xyz, 1);
  EXPECT_EQ(m->movable[0], 0);
  setMmAtom(m.get(), 2, 6, "", nullptr, xyz, 2);
  EXPECT_EQ(m->movable[1], 2);
  // Setting the atom again with code 0 does not clear the earlier 2.
  setMmAtom(m.get(), 2, 6, nullptr, nullptr, xyz, 0);
  EXPECT_EQ(m->movable[1], 2);
  // Without a label the atom gets its element symbol and number, "C3". The numeric hint 12 is
  // stored as -(1000 + 12).
  setMmAtom(m.get(), 3, 6, nullptr, "12", xyz, 0);
  EXPECT_STREQ(m->label(2), "C3");
  EXPECT_EQ(m->typeHints[2], -1012);
  // A label that is too long is squeezed to 31 characters with a tilde at index 15, which leaves
  // room for the closing null in its slot. A named hint is stored as -(2000 + its place in the
  // hint list), here -2001 for the first one.
  setMmAtom(m.get(), 4, 8, "a-label-that-is-far-too-long-for-its-slot", "CR", xyz, 0);
  EXPECT_EQ(std::strlen(m->label(3)), 31u);
  EXPECT_EQ(std::string(m->label(3)).find('~'), 15u);
  EXPECT_EQ(m->typeHints[3], -2001);
  EXPECT_STREQ(m->hint(1), "CR");
}

TEST(MmMolecule, ZeroOrderBondBetweenRealAtomsIsRecordedButNotConnected) {
  auto m = make(6);
  addAtoms(m.get(), 5);
  // The atoms are stored from 0 with the smaller first, so 5 and 3 become 2 and 4. The bond is
  // counted in the list but adds nothing to the bond table.
  EXPECT_EQ(setMmBond(m.get(), 5, 3, 0), 0);
  ASSERT_EQ(m->bondCount, 1);
  EXPECT_EQ(m->bonds[0].atomA, 2);
  EXPECT_EQ(m->bonds[0].atomB, 4);
  EXPECT_EQ(m->bonds[0].order, 0);
  EXPECT_EQ(m->bondTable->bondCount(), 0);
  // A dummy atom does get the link.
  const double xyz[3] = {0, 0, 0};
  setMmAtom(m.get(), 6, 0, nullptr, nullptr, xyz, 0);
  EXPECT_EQ(setMmBond(m.get(), 6, 1, 0), 0);
  EXPECT_EQ(m->bondTable->bondCount(), 1);
}

TEST(MmMolecule, BondsWithAtomsOutsideTheMoleculeWriteNothing) {
  auto m = make(3);
  addAtoms(m.get(), 3);
  // One end is below and the other beyond the three atoms. Both calls return 999 and leave the
  // bond list and the links of the atoms untouched.
  EXPECT_EQ(setMmBond(m.get(), 0, 2, 1), 999);
  EXPECT_EQ(setMmBond(m.get(), 2, 4, 1), 999);
  EXPECT_EQ(m->bondCount, 0);
  for (const auto& links : m->atomBonds) EXPECT_TRUE(links.empty());
}

TEST(MmMolecule, FreezeRangeMovesEveryPerAtomArrayOnceAndTranslatesBonds) {
  // The frozen input atoms 2 and 3 move to the end and the others keep their order, giving 1, 4,
  // 5, 2, 3.
  auto m = make(5, 0, "FREEZE=2-3");
  for (int i = 1; i <= 5; ++i) {
    const double xyz[3] = {1.0 * i, 0, 0};
    char label[8];
    std::snprintf(label, sizeof label, "A%d", i);
    char hint[8];
    std::snprintf(hint, sizeof hint, "%d", 10 + i);
    setMmAtom(m.get(), i, i, label, hint, xyz, 0);
  }
  // A zero-order first bond must not let a later bond reorder the atoms a second time.
  EXPECT_EQ(setMmBond(m.get(), 4, 5, 0), 0);
  EXPECT_EQ(setMmBond(m.get(), 1, 2, 1), 0);
  // Element, x, label and hint were all derived from the input number, so a single expected number
  // per slot shows whether the arrays moved together.
  const int expectedInput[5] = {1, 4, 5, 2, 3};
  for (int k = 0; k < 5; ++k) {
    const int input = expectedInput[k];
    EXPECT_EQ(m->elements[k], input) << k;
    EXPECT_DOUBLE_EQ(m->coords[3 * k], input) << k;
    EXPECT_EQ(m->typeHints[k], -(1000 + 10 + input)) << k;
    EXPECT_EQ(std::string(m->label(k)), "A" + std::to_string(input)) << k;
    // inputOrder leads from internal to input position and atomOrder is its inverse. Slot 1 holds
    // input atom 4, so inputOrder[1] is 3 and atomOrder[3] is 1.
    EXPECT_EQ(m->inputOrder[k], input - 1) << k;
    EXPECT_EQ(m->atomOrder[input - 1], k) << k;
    EXPECT_EQ(m->movable[k], k >= 3 ? 0 : 1) << k;
  }
  // Input atoms 1 and 2 are internal 1 and 4; input 4-5 are internal 2-3.
  EXPECT_EQ(m->bonds[1].atomA, 0);
  EXPECT_EQ(m->bonds[1].atomB, 3);
  EXPECT_EQ(m->bonds[0].atomA, 1);
  EXPECT_EQ(m->bonds[0].atomB, 2);
  const std::int32_t one = 1, four = 4;
  // The bond table is asked with internal numbers counted from 1: input atom 2 is now number 4.
  EXPECT_EQ(bondOrderAt(m->bondTable.get(), &one, &four), 1);
}

TEST(MmMolecule, ConstraintKindsAndDihedralTargets) {
  auto m = make(5, 8);
  addAtoms(m.get(), 5);
  // Targets very close to 0 or 180 are set to those values, -180 becomes 180, and others are
  // brought into the range by a full turn: 190 - 360 = -170. The value -179 is far enough from the
  // edge to stay.
  const struct { double in, stored; } dihedrals[] = {{180.004, 180}, {-180.0, 180}, {0.003, 0}, {-179.0, -179.0},
                                                     {190.0, -170.0}};
  for (const auto& d : dihedrals) {
    ASSERT_EQ(setMmCons(m.get(), 1, 2, 3, 4, d.in, 0), 0);
    EXPECT_EQ(m->constraints[m->consCount - 1].type, CONS_DIHEDRAL);
    EXPECT_DOUBLE_EQ(m->constraints[m->consCount - 1].value, d.stored) << d.in;
  }
  // With a last argument of 0 the kind follows from the atoms given: two make a distance, three an
  // angle, four a dihedral.
  ASSERT_EQ(setMmCons(m.get(), 1, 3, 0, 0, 1.5, 0), 0);
  EXPECT_EQ(m->constraints[m->consCount - 1].type, CONS_DISTANCE);
  ASSERT_EQ(setMmCons(m.get(), 1, 3, 2, 0, 109.5, 0), 0);
  EXPECT_EQ(m->constraints[m->consCount - 1].type, CONS_ANGLE);
}

TEST(MmMolecule, ConstraintsNeedRealAtomsInTheirUsedPositionsAndRoom) {
  // There is room for two constraints. The three refused calls must use none of it, so that two
  // good ones still fit and the next is turned down.
  auto m = make(5, 2);
  addAtoms(m.get(), 5);
  mmtest::CaptureOutput out;
  EXPECT_EQ(setMmCons(m.get(), 0, 3, 0, 0, 1.5, 0), 1);  // atom 0 in a distance
  EXPECT_EQ(setMmCons(m.get(), 1, 2, 0, 4, 90, 2), 1);   // angle with its third atom missing
  EXPECT_EQ(setMmCons(m.get(), 1, 6, 0, 0, 1.5, 0), 1);  // beyond the molecule
  EXPECT_EQ(m->consCount, 0);
  EXPECT_EQ(setMmCons(m.get(), 1, 2, 0, 0, 1.5, 0), 0);
  EXPECT_EQ(setMmCons(m.get(), 1, 3, 0, 0, 1.5, 0), 0);
  EXPECT_EQ(setMmCons(m.get(), 1, 4, 0, 0, 1.5, 0), 1);
  EXPECT_NE(out.text().find("Too many constraints.  Badly formed input"), std::string::npos);
  // A molecule created without room for constraints refuses even a well-formed one.
  auto none = make(3);
  EXPECT_EQ(setMmCons(none.get(), 1, 2, 0, 0, 1, 1), 1);
}

TEST(MmMolecule, ConstraintKeywordWithoutRoomIsDropped) {
  auto m = make(3, 0, "CONSTRAIN PRINTLEV=1");
  // The keyword alone would set the flag, but with a constraint capacity of 0 it is cleared during
  // creation.
  EXPECT_FALSE(m->runFlags & RUN_CONSTRAIN);
}

TEST(MmMolecule, PrivateIoRaisesThePrintLevelAndAnnounces) {
  auto m = make(3);
  mmtest::CaptureOutput out;
  // PRIVATEIO does more than its own switch: it raises the print level to 2 and turns on the echo
  // of keywords.
  EXPECT_EQ(setMmKeys(m.get(), "PRIVATEIO"), 0);
  EXPECT_EQ(printLevel(m->runFlags), 2u);
  EXPECT_TRUE(m->runFlags & RUN_ECHOKEYS);
  EXPECT_NE(out.text().find("+++++++++++++++++++++++++++++++++++++++++++++++\n"), std::string::npos);
  EXPECT_NE(out.text().find("DEBUG: turning on debugging noise!!"), std::string::npos);
  EXPECT_NE(out.text().find("DEBUG: curstate 0 (3), 0 (0)"), std::string::npos);
}

TEST(MmMolecule, CycleLimitFollowsTheCapacityUnlessGiven) {
  auto m = make(4);
  EXPECT_EQ(m->maxCycles, 0);  // the creation lines run before the capacity is known
  setMmKeys(m.get(), "NOMOVE");
  // For four atoms the default is 12 * 4 + 16 = 64, filled in by a later keyword call even when
  // its keyword has nothing to do with cycles. An explicit OPTCYCLE replaces it.
  EXPECT_EQ(m->maxCycles, 12 * 4 + 16);
  setMmKeys(m.get(), "OPTCYCLE=40");
  EXPECT_EQ(m->maxCycles, 40);
}

TEST(MmMolecule, TypeHintListGrowsAndKeepsThirtyOneCharacters) {
  std::vector<char> list;
  std::int32_t count = 0, capacity = 0;
  std::int32_t words[4] = {1, 1, 1, 1};
  // A full list grows to twice its capacity plus 10: 0, 10, 30, 70. The steps come with entries 1,
  // 11 and 31, and entry 10 still fits the first size.
  const int expectedCapacity[] = {10, 10, 30, 70};
  const int after[] = {1, 10, 11, 31};
  int k = 0;
  for (int i = 1; i <= 31; ++i) {
    // The same hint is added every time and takes a new entry each time, since equal names are not
    // merged. The quotes are stripped, and index -1 with no words array adds to the list without
    // marking an atom.
    addAtomTypeHint(-1, "\"CR\"", &list, &count, &capacity, nullptr);
    if (k < 4 && i == after[k]) {
      EXPECT_EQ(capacity, expectedCapacity[k]) << i;
      ++k;
    }
  }
  EXPECT_STREQ(list.data(), "CR");
  addAtomTypeHint(2, "0123456789012345678901234567890123456789", &list, &count, &capacity, words);
  EXPECT_EQ(words[2], -(2000 + count));  // too large for a type number: a named hint
  // The plus sign keeps this from being read as type number 12, so it becomes a named hint with
  // its text unchanged.
  addAtomTypeHint(3, "+12", &list, &count, &capacity, words);
  EXPECT_EQ(words[3], -(2000 + count));
  EXPECT_STREQ(list.data() + (count - 1) * kHintWidth, "+12");
  addAtomTypeHint(1, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn", &list, &count, &capacity, words);
  // Forty characters are cut to 31, so that the entry keeps its closing null.
  EXPECT_EQ(std::strlen(list.data() + (count - 1) * kHintWidth), 31u);
}

}  // namespace

// The forms each force-field code selects, including the unnamed variant codes of the AMBER and
// MM4 ranges and the codes just outside them. Letters: m MMFF, s SYBYL pairs, h harmonic bends,
// a AMBER, 6 6-12 van der Waals, p polarisable, 4 MM4, r restricted MM4.
TEST(ForceFieldTraits, EachCodeSelectsTheFormsOfItsFamily) {
  using qv::mm::ForceField;
  // The letters must stand in the order of the tests in the loop, because the strings are compared
  // whole. Code 50 gives "ha6", while its neighbour 49 belongs to no family and gives an empty
  // string.
  const struct {
    std::int32_t code;
    const char* forms;
  } cases[] = {
      {0, "m"},     {1, "s"},     {10, "m"},    {11, "m6"},   {20, "sh"}, {40, "h6"}, {49, ""},  {50, "ha6"},
      {51, "ha6p"}, {52, "ha6p"}, {54, "ha6p"}, {55, "ha6p"}, {56, "p"},  {59, "p"},  {60, ""},  {127, ""},
      {128, "4r"},  {129, "4r"},  {130, "4"},   {131, "4"},   {136, "4"}, {138, "4"}, {139, ""}, {-1, ""},
  };
  for (const auto& c : cases) {
    // The braces turn the plain number into the enumeration even where no name exists for it, so
    // traitsOf has to answer for codes such as 60 and -1 too.
    const qv::mm::ForceFieldTraits& t = qv::mm::traitsOf(ForceField{c.code});
    std::string forms;
    if (t.mmff) forms += 'm';
    if (t.sybylPairs) forms += 's';
    if (t.harmonicBends) forms += 'h';
    if (t.amber) forms += 'a';
    if (t.sixTwelve) forms += '6';
    if (t.polarisable) forms += 'p';
    if (t.mm4) forms += '4';
    // Codes 128 and 129 set this in addition to the MM4 flag, hence "4r"; from 130 on the MM4 flag
    // stands alone.
    if (t.mm4Restricted) forms += 'r';
    EXPECT_EQ(forms, c.forms) << c.code;
  }
  EXPECT_EQ(qv::mm::codeOf(ForceField::amber99), 52);  // the codes decks and records carry
  EXPECT_EQ(qv::mm::codeOf(ForceField::mm4Internal3), 131);
}
