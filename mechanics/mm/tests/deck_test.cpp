// The mechanics deck: what the reader makes of atom lines and blocks, what it refuses, and
// what a written deck gives back when it is read again.
#include "qv/mm/mm_deck.h"

#include "mm_output.h"
#include "qv/mm/mm_molecule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

using namespace qv;
using qv::mm::bondOrderAt;
using qv::mm::boundary;
using qv::mm::connectedAtoms;
using qv::mm::CONS_ANGLE;
using qv::mm::CONS_DIHEDRAL;
using qv::mm::CONS_DISTANCE;
using qv::mm::CONS_NOE;
using qv::mm::CONS_PLANE;
using qv::mm::createMmMolecule;
using qv::mm::kLonePairPoints;
using qv::mm::kMaxConnected;
using qv::mm::MmConstraint;
using qv::mm::MmMolecule;
using qv::mm::MmMoleculePtr;
using qv::mm::MmResidue;
using qv::mm::readMmInput;
using qv::mm::RUN_NOBADKEYWORDS;
using qv::mm::RUN_NOSYMMETRY;
using qv::mm::writeMmInput;

namespace {

// Result of one read: the molecule, owned here, the reader's status, and what it printed, so a
// test can check the message together with the status.
struct Read {
  MmMoleculePtr mol;
  std::int32_t status;
  std::string output;
};

// Runs the reader on a deck held in a string. The capacity sizes the molecule's arrays while
// maxAtoms limits the atom lines the reader accepts, so tests can exhaust either one alone. The
// constraint capacity is separate too.
Read readDeck(const std::string& deck, const char* keys = "", std::int32_t capacity = 40, std::int32_t maxAtoms = 20,
              std::int32_t constraints = 8) {
  std::int32_t status = 0;
  MmMoleculePtr mol(createMmMolecule(capacity, constraints, keys, &status));
  EXPECT_EQ(status, 0);
  // The stream reads the string's own bytes without copying them, so the deck must outlive it.
  // Mode "r" never writes, which makes the const_cast harmless.
  std::FILE* f = fmemopen(const_cast<char*>(deck.data()), deck.size(), "r");
  // Capture starts after the molecule is made, so the text holds what the reader prints and
  // nothing from createMmMolecule.
  mmtest::CaptureOutput out;
  const std::int32_t s = readMmInput(f, maxAtoms, nullptr, mol.get());
  std::fclose(f);
  return {std::move(mol), s, out.text()};
}

// Writes a deck into memory. A map, when given, holds the new 0-based index for each atom, or -1
// to leave it out.
std::string writeDeck(const MmMolecule* mol, const std::int32_t* map = nullptr, const char* title = nullptr,
                      const char* keys = nullptr) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* f = open_memstream(&buffer, &size);
  writeMmInput(f, mol, title, keys, map, nullptr, map ? 1 : 0);
  // Closing the stream flushes it and makes buffer and size final; they must not be read before
  // this.
  std::fclose(f);
  std::string text(buffer, size);
  // The memory from open_memstream belongs to the caller, and text already holds a copy.
  std::free(buffer);
  return text;
}

// The part a caller reads past before handing the file to the reader.
std::string atomPart(const std::string& deck) {
  // Skips the three header lines, for example " SOPT MMFF ", a blank title and "   0   1", because
  // readMmInput starts at the first atom line.
  std::size_t p = 0;
  for (int i = 0; i < 3; ++i) p = deck.find('\n', p) + 1;
  return deck.substr(p);
}

// Atom numbers are 1-based here, while elements, coords and movable are indexed from 0. No bond
// reads as 0.
std::int32_t bond(const MmMolecule* m, std::int32_t a, std::int32_t b) {
  return bondOrderAt(m->bondTable.get(), &a, &b);
}

TEST(MmDeck, AtomLinesCommentsLabelsAndTypes) {
  Read r = readDeck("6 0.0 0.0 0.0 C1 1\n# a comment\nH 1.09 0 0\nEND\nFROZEN\n3 0\nENDFROZEN\n", "FREEZE");
  ASSERT_EQ(r.status, 0) << r.output;
  MmMolecule* m = r.mol.get();
  ASSERT_EQ(m->atomCount, 2);
  EXPECT_EQ(m->elements[0], 6);
  EXPECT_STREQ(m->label(0), "C1");
  EXPECT_EQ(m->typeHints[0], 1);
  EXPECT_EQ(m->elements[1], 1);
  EXPECT_EQ(m->typeHints[1], 0);
  EXPECT_DOUBLE_EQ(m->coords[3], 1.09);
  EXPECT_STREQ(m->label(1), "H2");  // default label by its own number
  EXPECT_EQ(m->movable[0], 1);
  EXPECT_EQ(m->movable[1], 0);  // deck line 3, past the comment
  // Without the FREEZE keyword the FROZEN block is read past and the atom stays movable.
  Read ignored = readDeck("6 0 0 0\n1 1 0 0\nEND\nFROZEN\n2 0\nENDFROZEN\n");
  EXPECT_EQ(ignored.mol->movable[1], 1);
}

TEST(MmDeck, UseOnlyTakesItsLinesAndDropsConstraintsOnOthers) {
  Read r = readDeck("6 0 0 0\n6 1.5 0 0\n1 2 0 0\nEND\nBEGINCONSTRAINTS\nDIST 1 2 1.5\nDIST 2 3 1.1\nENDCONSTRAINTS\n",
                    "USEONLY=2-3");
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(r.mol->atomCount, 2);
  EXPECT_DOUBLE_EQ(r.mol->coords[0], 1.5);
  ASSERT_EQ(r.mol->consCount, 1);
  EXPECT_EQ(r.mol->constraints[0].a, 1);
  EXPECT_EQ(r.mol->constraints[0].b, 2);
}

TEST(MmDeck, UseOnlyDropsTheBondsOfAtomsLeftOut) {
  // Two waters; the second alone is read, its bonds renumbered with it.
  Read r = readDeck("8 0 0 0\n1 0.96 0 0\n1 -0.24 0.93 0\n8 3 0 0\n1 3.96 0 0\n1 2.76 0.93 0\nEND\n"
                    "BONDS\n1 2 1\n1 3 1\n4 5 1\n4 6 1\n2 4 1\nEND\n",
                    "USEONLY=4-6");
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_EQ(r.mol->atomCount, 3);
  // Bonds 4-5 and 4-6 become 1-2 and 1-3. The other three, 2-4 among them, each name at least one
  // atom left out.
  EXPECT_EQ(r.mol->bondCount, 2);
  EXPECT_NE(bond(r.mol.get(), 1, 2), 0);
  EXPECT_NE(bond(r.mol.get(), 1, 3), 0);
  EXPECT_EQ(bond(r.mol.get(), 2, 3), 0);
}

// A constraint is given by a word or by numbers alone. In the numeric form the count of nonzero
// atoms picks the type: 1 2 0 0 is a distance and 1 2 3 0 an angle. The comment line makes no
// constraint, so seven remain.
TEST(MmDeck, ConstraintFormsAndTorsionTargets) {
  Read r = readDeck(
      "6 0 0 0\n6 1 0 0\n6 1 1 0\n6 2 1 0\nEND\nCONSTRAINTS\nTORS 1 2 3 4 -180.0\nTORS 1 2 3 4 0.001\n"
      "1 2 0 0 1.5\nANGL 1 2 3 100\nPLAN 1 2 3 4 0\nNOE1 1 4 3.5\n# skipped\n1 2 3 0 90 2.5 2\nENDCONSTRAINTS\n");
  ASSERT_EQ(r.status, 0);
  const MmConstraint* c = r.mol->constraints.data();
  ASSERT_EQ(r.mol->consCount, 7);
  EXPECT_EQ(c[0].type, CONS_DIHEDRAL);
  // A target of -180 is stored as 180, the same torsion, and 0.001 degrees is stored as exactly 0.
  EXPECT_DOUBLE_EQ(c[0].value, 180.0);
  EXPECT_DOUBLE_EQ(c[1].value, 0.0);
  EXPECT_EQ(c[2].type, CONS_DISTANCE);
  EXPECT_DOUBLE_EQ(c[2].value, 1.5);
  EXPECT_EQ(c[3].type, CONS_ANGLE);
  EXPECT_EQ(c[4].type, CONS_PLANE);
  EXPECT_EQ(c[5].type, CONS_NOE);
  EXPECT_EQ(c[6].type, CONS_ANGLE);
  EXPECT_DOUBLE_EQ(c[6].value2, 2.5);
}

TEST(MmDeck, TooManyConstraintsIsRefused) {
  // There is room for one constraint, so the second DIST line is refused, and the message ends
  // with its number.
  Read r = readDeck("6 0 0 0\n6 1 0 0\nEND\nCONSTRAINTS\nDIST 1 2 1\nDIST 1 2 2\nENDCONSTRAINTS\n", "", 40, 20, 1);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("Too many constraints, badly formed input file 2\n"), std::string::npos);
}

// POINT takes a list of atoms closed by 0 and adds an atom of element 0 at their mean: (0+3+0)/3 =
// 1 in x, (0+0+3)/3 = 1 in y. In BOND, -1 means the first such point, which is atom 5 after the
// four real ones.
TEST(MmDeck, LigandPointSitsAtTheCentroidOfItsAtoms) {
  Read r = readDeck("6 0 0 0\n6 3 0 0\n6 0 3 0\n26 5 5 5\nEND\nLIGAND\nPOINT X1 1 2 3 0\nBOND -1 4 1\nENDLIGAND\n");
  ASSERT_EQ(r.status, 0) << r.output;
  MmMolecule* m = r.mol.get();
  ASSERT_EQ(m->atomCount, 5);
  EXPECT_STREQ(m->label(4), "X1");
  EXPECT_EQ(m->elements[4], 0);
  EXPECT_DOUBLE_EQ(m->coords[12], 1.0);
  EXPECT_DOUBLE_EQ(m->coords[13], 1.0);
  EXPECT_DOUBLE_EQ(m->coords[14], 0.0);
  EXPECT_EQ(bond(m, 5, 4), 1);
  std::int32_t list[kMaxConnected], count = 0;
  const std::int32_t five = 5;
  connectedAtoms(m->bondTable.get(), &five, &count, list);
  // The point is bonded to the three atoms that define it and to atom 4 by the BOND line.
  EXPECT_EQ(count, 4);
}

// With two atoms and no points, each block names something that does not exist. The FROZEN case
// needs the FREEZE keyword, or its block would be skipped and the bad number never seen.
TEST(MmDeck, OutOfRangeAtomNumbersInBlocksAreRefused) {
  const char* atoms = "6 0 0 0\n6 1 0 0\nEND\n";
  const struct { const char* block; const char* keys; } cases[] = {
      {"LIGAND\nPOINT X1 1 7 0\nENDLIGAND\n", ""},
      {"LIGAND\nBOND -3 1 1\nENDLIGAND\n", ""},
      {"RIGID_GROUPS\n1 2 -4 0\nENDRIGID\n", ""},
      {"FROZEN\n9 0\nENDFROZEN\n", "FREEZE"},
      {"FF_OVERRIDE\n5 CR\nEND\n", ""},
  };
  for (const auto& c : cases) {
    Read r = readDeck(std::string(atoms) + c.block, c.keys);
    EXPECT_EQ(r.status, 1) << c.block << r.output;
    EXPECT_FALSE(r.output.empty()) << c.block;
  }
  Read bad = readDeck(std::string(atoms) + "BONDS\n1 5 1\nENDBONDS\n");
  // A bad number in BONDS ends with its own status 999, not the 1 of the other blocks.
  EXPECT_EQ(bad.status, 999);
}

// Lines the reader must not turn into atoms or bonds: 1 and the line's place, counted from the
// first atom line when the caller gives no deck line for it, or the deck line when it does.
// Points (Du, X, LP, element 0) and the link orders of points and lone pairs stay accepted.
TEST(MmDeck, BrokenAtomAndBondLinesAreRefusedWithTheirLine) {
  const std::string water = "O 0 0 0\nH 0.96 0 0\nH -0.24 0.93 0\n";
  const struct {
    std::string deck;
    const char* message;
  } cases[] = {
      {"O nan 0 0\nEND\n", "line 1 after the charge line: a coordinate is not a finite number of Angstrom\n>> O nan 0 0\n"},
      {"O 0 -inf 0\nEND\n", "line 1 after the charge line: a coordinate is not a finite number of Angstrom\n"},
      {"O 0 0 1e300\nEND\n", "line 1 after the charge line: a coordinate is not a finite number of Angstrom\n"},
      {"O 0 0 0\n# c\nH 0.96\nEND\n", "line 3 after the charge line: an atom line needs three coordinates (x y z)\n"},
      {"O 0 0 0 label\nH 0.96 0 label\nEND\n", "line 2 after the charge line: an atom line needs three coordinates"},
      {"Qq 0 0 0\nEND\n", "line 1 after the charge line: unknown element symbol\n>> Qq 0 0 0\n"},
      {"130 0 0 0\nEND\n", "line 1 after the charge line: the element number is not an element\n"},
      {water + "BONDS\n1 2 1\nEND\n", "line 4 after the charge line: a block starts before the END line"},
      {water + "END\nBONDS\n1 2 9\nEND\n", "line 6 after the charge line: not a bond order\n>> 1 2 9\n"},
      {water + "END\nBONDS\n1 2 1\n1 3 1\n2 3 1\nEND\n",
       "line 8 after the charge line: a hydrogen atom with more than one bond\n>> 2 3 1\n"},
      {water + "END\nHESSIAN\n1 5 5\n1 2 1\n2 3 1\nEND\n", "line 8 after the charge line: a hydrogen atom with more"},
  };
  for (const auto& c : cases) {
    Read r = readDeck(c.deck);
    EXPECT_EQ(r.status, 1) << c.deck << r.output;
    // Each message is matched from its prefix on, so both the counted line and the reason must be
    // right; some cases also match the echoed line.
    EXPECT_NE(r.output.find(std::string("Error in input file, ") + c.message), std::string::npos) << c.deck << r.output;
  }
  // With the deck line of the first atom line the message names the deck's own line.
  {
    std::int32_t status = 0;
    MmMoleculePtr mol(createMmMolecule(40, 8, "", &status));
    mol->firstDeckLine = 4;
    const std::string deck = water + "END\nBONDS\n1 2 7\nEND\n";
    std::FILE* f = fmemopen(const_cast<char*>(deck.data()), deck.size(), "r");
    mmtest::CaptureOutput out;
    EXPECT_EQ(readMmInput(f, 20, nullptr, mol.get()), 1);
    std::fclose(f);
    EXPECT_NE(out.text().find("Error in input file, line 9: not a bond order\n"), std::string::npos) << out.text();
  }
  // In the first deck both hydrogens have a bond to oxygen and an order 0 link to a point. Such
  // links do not count toward the limit of one bond per hydrogen, which would otherwise refuse the
  // deck. Orders 4, 5 and negative ones pass too.
  const std::string fine[] = {
      water + "Du 0 0 2\nX 1 1 1\nLP 0 1 0\n0 2 2 2\nEND\nBONDS\n1 2 1\n1 3 -1\n1 4 0\n2 4 0\n3 5 0\nEND\n",
      "C 0 0 0\nC 1.4 0 0\nC 2.1 1.2 0\nEND\nBONDS\n1 2 5\n2 3 4\n1 3 -3\nEND\n",
  };
  for (const std::string& deck : fine) {
    Read r = readDeck(deck);
    EXPECT_EQ(r.status, 0) << deck << r.output;
  }
}

// Groups are numbered from 2 in the order they appear, since 0 means frozen and 1 freely movable.
// The name FROZEN gives 0 and uses up no number, so B gets 3. No FREEZE keyword is needed for it
// here.
TEST(MmDeck, RigidGroupsNumberedByTheirNames) {
  Read r = readDeck("6 0 0 0\n6 1 0 0\n6 2 0 0\n6 3 0 0\nEND\nRIGID_GROUPS\n\"A\" 1 2 0\n\"FROZEN\" 3 0\n\"B\" 4 0\nEND\n");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.mol->movable[0], 2);
  EXPECT_EQ(r.mol->movable[1], 2);
  EXPECT_EQ(r.mol->movable[2], 0);
  EXPECT_EQ(r.mol->movable[3], 3);
}

// The box edges come from the diagonal of the three vectors. A single off-diagonal 1 in the first
// vector is enough for a refusal.
TEST(MmDeck, UnitCellMustBeOrthogonal) {
  Read ok = readDeck("6 0 0 0\nEND\nUNITCELL\n1 1 1\n10 0 0\n0 20 0\n0 0 30\nENDUNITCELL\n");
  ASSERT_EQ(ok.status, 0);
  EXPECT_DOUBLE_EQ(ok.mol->boxSize[1], 20);
  Read skew = readDeck("6 0 0 0\nEND\nUNITCELL\n1 1 1\n10 1 0\n0 20 0\n0 0 30\nENDUNITCELL\n");
  EXPECT_EQ(skew.status, 1);
  EXPECT_NE(skew.output.find(" Only orthogonal unit cells implemented (1)\n"), std::string::npos);
}

TEST(MmDeck, TooManyAtomLines) {
  // The arrays have room for 40 atoms, so the refusal comes from the limit of 2 passed to the
  // reader. The message shows the line that went over and that limit.
  Read r = readDeck("6 0 0 0\n6 1 0 0\n6 2 0 0\nEND\n", "", 40, 2);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("Error in input file.  Unexpected number of atoms (+3,2)\n"), std::string::npos);
}

// Without DYNAMICS the block is skipped and the array stays empty. With it, a line that does not
// hold three numbers is an error.
TEST(MmDeck, VelocitiesOnlyForDynamicsWithoutNewVelocities) {
  const std::string deck = "6 0 0 0\n1 1 0 0\nEND\nBEGINVELOCITY\n0.1 0.2 0.3\n1 2 3\nENDVELOCITY\n";
  EXPECT_TRUE(readDeck(deck).mol->velocities.empty());
  Read dyn = readDeck(deck, "DYNAMICS");
  // Sized by the capacity of 40, not by the two atoms read. Entry 4 is the y component of the
  // second atom, 3 * 1 + 1.
  ASSERT_EQ(dyn.mol->velocities.size(), 3u * 40);
  EXPECT_DOUBLE_EQ(dyn.mol->velocities[4], 2);
  Read bad = readDeck("6 0 0 0\nEND\nBEGINVELOCITY\n0.1 x\nEND\n", "DYNAMICS");
  EXPECT_EQ(bad.status, 1);
}

// Words in this block act like keywords once their PROP: or PROP2: prefix is removed: NOMOVE sets
// a run flag and PBC the boundary field. The unknown word neither fails the read nor sets the
// bad-keyword flag.
TEST(MmDeck, KeywordBlockDropsThePropPrefixAndToleratesOtherWords) {
  Read r = readDeck("6 0 0 0\nEND\nBEGINPROPIN\nPROP:NOMOVE PROP2:PBC SOMETHING_ELSE\nENDPROPIN\n", "DO_PROPARC");
  ASSERT_EQ(r.status, 0);
  EXPECT_TRUE(r.mol->runFlags & RUN_NOSYMMETRY);
  EXPECT_EQ(boundary(r.mol->modelFlags), 1u);
  EXPECT_FALSE(r.mol->runFlags & RUN_NOBADKEYWORDS);
}

// Keyword hints are numbered in order, OX as 1 and CA as 2, and FOO from FF_OVERRIDE becomes 3. A
// word is stored as -2000 less the hint's number. Atom 1 also matches the CA hint by its label,
// but the override, which names the atom itself, wins.
TEST(MmDeck, LabelTypeHintsResolveAgainstLabels) {
  Read r = readDeck("6 0 0 0 CA\n8 1 0 0 OX\nEND\nFF_OVERRIDE\n1 FOO\nEND\n", "FFHINT=OX~~7 FFHINT=CA~~CR");
  ASSERT_EQ(r.status, 0);
  // The hint for atom 1 from FF_OVERRIDE is the third hint.
  EXPECT_EQ(r.mol->typeHints[0], -2003);
  std::int32_t status = 0;
  MmMoleculePtr m(createMmMolecule(4, 0, "FFHINT=OX~~7 FFHINT=CA~~CR", &status));
  const std::string deck = "6 0 0 0 CA\n8 1 0 0 OX\nEND\nATOMLABELS\nEND\n";
  std::FILE* f = fmemopen(const_cast<char*>(deck.data()), deck.size(), "r");
  ASSERT_EQ(readMmInput(f, 4, nullptr, m.get()), 0);
  std::fclose(f);
  // A numeric type is stored as -1000 less the type, so 7 gives -1007. The word CR stays in the
  // hint list and is found through its number, 2.
  EXPECT_EQ(m->typeHints[1], -1007);
  EXPECT_EQ(m->typeHints[0], -2002);
  EXPECT_STREQ(m->hint(2), "CR");
}

// The residues the application writes (BEGINRES): name, a line whose sixth number is the atom
// count, the kind line, the deck atom lines. A comment line makes no atom, so the numbers are
// translated; a residue naming a line that made no atom is dropped.
TEST(MmDeck, ResiduesNameTheirAtoms) {
  Read r = readDeck("8 0 0 0 O\n1 0.96 0 0 H1\n# no atom\n1 -0.24 0.93 0 H2\n11 5 0 0 NA\nEND\n"
                    "BEGINRES\n\"HOH\" \"~\"\n1 0 0 0 0 3\nHOH HOH 0 0 0 0 0\n 1 2 4\n"
                    "\"NA\" \"\"\n2 0 0 0 0 1\nHET NA 0 0 0 0 0\n 5\n"
                    "\"XX\" \"\"\n3 0 0 0 0 1\nHET XX 0 0 0 0 0\n 3\nENDRES\n");
  ASSERT_EQ(r.status, 0) << r.output;
  const std::vector<MmResidue>& res = r.mol->residues;
  ASSERT_EQ(res.size(), 2u);
  EXPECT_EQ(res[0].name, "HOH");
  EXPECT_EQ(res[0].atoms, (std::vector<std::int32_t>{0, 1, 2}));
  EXPECT_EQ(res[1].name, "NA");
  EXPECT_EQ(res[1].atoms, (std::vector<std::int32_t>{3}));
}

// Adding points in the middle shifts each later atom, so labels, elements, coordinates, bonds and
// both order arrays must move together. HC goes from index 2 to 2 + 14 = 16.
TEST(MmDeck, LonePairPointsFollowTheirAtomInEveryArray) {
  Read r = readDeck("1 0 0 0 HA\n8 0 0 0 OB\n1 0.9 0 0 HC\nEND\nBONDS\n1 2 1\n2 3 1\nENDBONDS\n",
                    "FREEZE=2-3 ADDFROZENLP", 40, 30);
  ASSERT_EQ(r.status, 0) << r.output;
  MmMolecule* m = r.mol.get();
  ASSERT_EQ(m->atomCount, 3 + kLonePairPoints);
  // The frozen range goes last: H(1), O(2), H(3) become HA, OB, 14 points, HC.
  EXPECT_STREQ(m->label(0), "HA");
  EXPECT_STREQ(m->label(1), "OB");
  EXPECT_STREQ(m->label(2 + kLonePairPoints), "HC");
  EXPECT_EQ(m->elements[2 + kLonePairPoints], 1);
  // inputOrder maps a present index to the input index and atomOrder maps back; they must stay
  // inverse to each other.
  EXPECT_EQ(m->inputOrder[2 + kLonePairPoints], 2);
  EXPECT_EQ(m->atomOrder[2], 2 + kLonePairPoints);
  for (int k = 0; k < kLonePairPoints; ++k) {
    EXPECT_EQ(m->elements[2 + k], 0);
    // In 1-based numbers the oxygen is atom 2 and its points are 3 to 16. Order -100 marks these
    // links, so they cannot be taken for chemical bonds.
    EXPECT_EQ(bond(m, 2, 3 + k), -100);
    const double* p = &m->coords[3 * (2 + k)];
    // The oxygen sits at the origin, so the length of the point's own coordinates is its distance
    // from the oxygen.
    EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 0.0529177, 1e-6);
  }
  // Deck bonds name deck lines: O(line 2) - H(line 3).
  EXPECT_EQ(bond(m, 2, 3 + kLonePairPoints), 1);
  // Two frozen oxygens need 2 + 2 * 14 = 30 places and there are 20. The points of one would fit,
  // 16 in all, but not those of both.
  Read full = readDeck("8 0 0 0\n8 1 0 0\nEND\n", "FREEZE=1-2 ADDFROZENLP", 20, 20);
  EXPECT_EQ(full.status, 12);
  EXPECT_NE(full.output.find("No room to add LonePairs\n"), std::string::npos);
}

// The HESSIAN block opens with one type code per atom, here 1 for the carbon with four neighbours
// and 13 for each hydrogen. Each bond follows once, lower number first. The header is 12 + 2 + 9 =
// 23 characters long.
TEST(MmDeck, MethaneTypesAndBonds) {
  Read r = readDeck("6 0 0 0\n1 1 0 0\n1 -1 0 0\n1 0 1 0\n1 0 -1 0\nEND\nBONDS\n1 2 1\n1 3 1\n1 4 1\n1 5 1\nEND\n");
  const std::string deck = writeDeck(r.mol.get());
  EXPECT_EQ(deck.substr(0, 23), " SOPT MMFF \n \n   0   1\n");
  EXPECT_NE(deck.find("HESSIAN\n    1   13   13   13   13\n    1    2    1\n    1    3    1\n    1    4    1\n    1    5    1\nENDHESSIAN\n"),
            std::string::npos)
      << deck;
}

TEST(MmDeck, ThirteenTypeCodesBreakAfterTwelve) {
  std::string atoms;
  // Thirteen separate argon atoms, 3 Angstrom apart, give one code more than a line holds.
  for (int i = 0; i < 13; ++i) atoms += "18 " + std::to_string(3 * i) + " 0 0\n";
  Read r = readDeck(atoms + "END\n");
  const std::string deck = writeDeck(r.mol.get());
  const std::size_t h = deck.find("HESSIAN\n") + 8;
  const std::string first = deck.substr(h, deck.find('\n', h) - h);
  // Twelve codes of five characters make 60; the thirteenth starts the next line. The 8 added
  // above skips "HESSIAN" and its newline.
  EXPECT_EQ(first.size(), 12u * 5);
}

// The first label holds a space and escaped quotes, so the writer must quote and escape it again.
// Frozen atoms, bonds and constraints are compared after the second read.
TEST(MmDeck, WrittenDeckReadsBack) {
  Read r = readDeck(
      "6 0.123456789 -1.5 2.25 \"C \\\"alpha\\\"\"\n6 1.5 0 0\n8 2.2 1.1 0 O_x\n1 -0.5 0.9 0\nEND\n"
      "BONDS\n1 2 1\n2 3 2\n1 4 1\nEND\n"
      "CONSTRAINTS\nDIST 1 2 1.5\nANGL 1 2 3 110\nTORS 4 1 2 3 60\nPLAN 1 2 3 4 0\nNOE1 3 4 3.2\nSHAK 1 4 1.1\nEND\n"
      "FROZEN\n3 0\nEND\n",
      "FREEZE");
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string deck = writeDeck(r.mol.get());
  // FREEZE is given again because the written FROZEN block would be ignored without it, and atom 3
  // would come back movable.
  Read back = readDeck(atomPart(deck), "FREEZE");
  ASSERT_EQ(back.status, 0) << back.output << deck;
  const MmMolecule* a = r.mol.get();
  const MmMolecule* b = back.mol.get();
  ASSERT_EQ(b->atomCount, a->atomCount);
  for (int i = 0; i < a->atomCount; ++i) {
    EXPECT_EQ(b->elements[i], a->elements[i]);
    for (int x = 0; x < 3; ++x) EXPECT_NEAR(b->coords[3 * i + x], a->coords[3 * i + x], 1e-9);
    EXPECT_STREQ(const_cast<MmMolecule*>(b)->label(i), const_cast<MmMolecule*>(a)->label(i));
    EXPECT_EQ(b->movable[i], a->movable[i]);
    for (int j = 1; j <= a->atomCount; ++j) EXPECT_EQ(bond(b, i + 1, j), bond(a, i + 1, j));
  }
  EXPECT_STREQ(const_cast<MmMolecule*>(b)->label(0), "C \"alpha\"");
  ASSERT_EQ(b->consCount, 5);  // the SHAKE distance is not written
  // The SHAK line came last in the source deck, so leaving it out does not shift the others and
  // index k matches on both sides.
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(b->constraints[k].type, a->constraints[k].type);
    EXPECT_EQ(b->constraints[k].a, a->constraints[k].a);
    EXPECT_EQ(b->constraints[k].d, a->constraints[k].d);
    EXPECT_NEAR(b->constraints[k].value, a->constraints[k].value, 1e-8);
  }
  EXPECT_EQ(b->typeHints[0], -2);  // the HESSIAN code (two neighbours), not the original word
}

// Old atom 2 is left out and 3 and 4 become 2 and 3. Bonds 1-2 and 2-3 go with it, and 3-4 returns
// as 2-3. The constraints follow the same rule: DIST 1 2 is dropped and DIST 3 4 is renumbered.
TEST(MmDeck, AtomMapLeavesOutAtomsTheirBondsAndConstraints) {
  Read r = readDeck("6 0 0 0\n6 1.5 0 0\n6 3 0 0\n6 4.5 0 0\nEND\nBONDS\n1 2 1\n2 3 1\n3 4 1\nEND\n"
                    "CONSTRAINTS\nDIST 1 2 1.5\nDIST 3 4 1.5\nEND\n");
  const std::int32_t map[4] = {0, -1, 1, 2};
  const std::string deck = writeDeck(r.mol.get(), map);
  Read back = readDeck(atomPart(deck));
  ASSERT_EQ(back.status, 0);
  ASSERT_EQ(back.mol->atomCount, 3);
  EXPECT_EQ(bond(back.mol.get(), 1, 2), 0);
  EXPECT_EQ(bond(back.mol.get(), 2, 3), 1);
  ASSERT_EQ(back.mol->consCount, 1);
  EXPECT_EQ(back.mol->constraints[0].a, 2);
  EXPECT_EQ(back.mol->constraints[0].b, 3);
}

}  // namespace
