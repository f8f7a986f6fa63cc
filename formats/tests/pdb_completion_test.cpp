// PDB completion: the residue bond dictionary, bond types settled from angles, and the hydrogens
// and water hydrogens a file leaves out.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <set>

#include "formats_fixture.h"
#include "qv/formats/pdb.h"

using qv::formats::CheckAromatics;
using qv::formats::CheckForMissingHsAndWaters;
using qv::formats::GetPDBDictBondItem;
using qv::formats::MolList;
using qv::formats::SetPDBLink;
using qv::molecule::CenterRecord;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::StructureRecord;
using qv::molecule::kLinkAromatic;
using qv::molecule::kLinkDouble;
using qv::molecule::kLinkSingle;
using qv::molecule::kLinkTriple;

using namespace qv;

namespace {

// One atom of a hand-built molecule. z is the atomic number, so the third coordinate has to be
// called z3; coordinates are in angstroms.
struct AtomSpec {
  int z;
  double x, y, z3;
};
// A bond between two atoms given by their 0-based places in the atom list. A negative type is a
// provisional bond that CheckAromatics has to settle: -5 and -3 are used below.
struct BondSpec {
  int a, b, type;
};

// Atoms go in before bonds because a bond finds its ends by index in centers, so the order of the
// atom list is the numbering the tests use. The indexes are not checked, and the atoms belong to
// no residue.
MoleculeRecord* build(MolList& list, const std::vector<AtomSpec>& atoms, const std::vector<BondSpec>& bonds) {
  MoleculeRecord* m = list.Add();
  for (const AtomSpec& a : atoms) insertAtom(m, nullptr, a.z, 0, 0, a.x, a.y, a.z3);
  for (const BondSpec& b : bonds) insertLink(m, m->mainStructure->centers[b.a], m->mainStructure->centers[b.b], b.type);
  return m;
}

// Takes 0-based indexes, one less than the serial numbers in the PDB text. The result is null when
// the two atoms are not bonded, which some tests expect, so check it before reading the type.
const LinkRecord* bondOf(const MoleculeRecord* m, int a, int b) {
  return GetLink(m->mainStructure->centers[a], m->mainStructure->centers[b]);
}

// An ATOM line with the name in columns 13-16 as given.
std::string atomLine(int serial, const char* name, const char* residue, char chain, int seq, double x, double y, double z) {
  char line[100];
  // Fixed columns: the name is padded on the right to four characters, so " CA" leaves column 13
  // blank and starts in column 14. A residue name longer than three characters would push the
  // coordinates out of columns 31-54.
  std::snprintf(line, sizeof line, "ATOM  %5d %-4s %3s %c%4d    %8.3f%8.3f%8.3f\n", serial, name, residue, chain, seq, x, y, z);
  return line;
}

// Alanine's heavy atoms about N at the origin; shift moves the whole residue.
std::string alanine(int first, const char* residue, char chain, int seq, double shift, bool oxt) {
  struct A {
    const char* name;
    double x, y, z;
  };
  // This order fixes the indexes used below: N 0, CA 1, C 2, O 3, CB 4. Five atoms take five
  // serials, hence a second residue starts at serial 6 and its N is index 5.
  std::vector<A> atoms = {{" N", 0, 0, 0}, {" CA", 1.458, 0, 0}, {" C", 2.009, 1.420, 0}, {" O", 1.251, 2.390, 0},
                          {" CB", 1.988, -0.767, -1.210}};
  // Added last so that the other atoms keep their indexes; in a lone residue OXT is index 5.
  if (oxt) atoms.push_back({" OXT", 3.250, 1.560, 0});
  std::string out;
  for (size_t i = 0; i < atoms.size(); ++i)
    out += atomLine(first + static_cast<int>(i), atoms[i].name, residue, chain, seq, atoms[i].x + shift, atoms[i].y, atoms[i].z);
  return out;
}

// Looks up dictionary items one at a time by residue name and 0-based index. Asking past the last
// item gives 0, as index 14 does for alanine's fourteen items, so a caller can count upwards until
// the lookup fails.
TEST(PdbDictionary, ItemsByResidueAndIndex) {
  struct Case {
    const char* residue;
    int index;
    int found;
    // As the rows show, order is a bond order digit, 'A' for aromatic, or '?' and '*' on the OXT
    // items. link is blank inside a residue, '-' towards the previous one, '+' towards the next
    // and '!' on the OXT items.
    char order, link;
    const char *name1, *name2;
  };
  const Case cases[] = {
      {"ala", 0, 1, '?', '!', "OXT", "C"},   // case-insensitive, the carboxylate item first
      {"ALA", 4, 1, '1', '-', "N", "C"},     // the peptide bond to the previous residue
      {"ALA", 13, 1, '1', ' ', "CB", "3HB"}, // the last of fourteen
      {"ALA", 14, 0, 0, 0, "", ""},
      {"A", 0, 1, '1', ' ', "C1*", "N9"},
      {"  A", 0, 0, 0, 0, "", ""},           // only the first four characters are compared, blanks too
      {"C", 13, 1, '1', '+', "O3*", "P"},
      {"U", 4, 1, '1', ' ', "C1*", "N1"},
      {"U", 5, 1, '1', ' ', "C2*", "C3*"},   // the sugar block from its fourth item
      {"GLY", 9, 1, '1', ' ', "CA", "1HA"},
      {"TRP", 3, 1, '1', ' ', "C", "HC"},
      {"PHE", 15, 1, 'A', ' ', "CG", "CD1"},
      {"UNK", 0, 1, '*', '!', "OXT", "C"},
      {"HOH", 0, 0, 0, 0, "", ""},
      {"ALAX", 0, 0, 0, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.residue) + " " + std::to_string(c.index));
    // Five characters hold a four-character atom name and its terminator.
    char order = 0, link = 0, n1[5] = "", n2[5] = "";
    ASSERT_EQ(GetPDBDictBondItem(c.residue, c.index, &order, &link, n1, n2), c.found);
    // The codes and names in a row that expects no item are fillers and are not compared.
    if (!c.found) continue;
    EXPECT_EQ(order, c.order);
    EXPECT_EQ(link, c.link);
    EXPECT_STREQ(n1, c.name1);
    EXPECT_STREQ(n2, c.name2);
  }
}

// Reads whole residues as PDB text and counts the bonds that result. Alanine's five heavy atoms
// give four bonds (N-CA, CA-C, C=O, CA-CB), so two residues give 8, and 9 when the peptide bond
// joins them.
TEST(PdbDictionary, ResidueAndPeptideBondsAndTheCarboxylate) {
  struct Case {
    const char* what;
    std::string text;
    int bonds;
    bool peptide;  // N of the second residue (atom 6) bonded to C of the first (atom 3)
  };
  const std::vector<Case> cases = {
      {"one chain, 1.33 A apart", alanine(1, "ALA", 'A', 1, 0, false) + alanine(6, "ALA", 'A', 2, 3.12, false), 9, true},
      {"one chain, 3.2 A apart", alanine(1, "ALA", 'A', 1, 0, false) + alanine(6, "ALA", 'A', 2, 4.86, false), 8, false},
      {"two chains", alanine(1, "ALA", 'A', 1, 0, false) + alanine(6, "ALA", 'B', 2, 3.12, false), 8, false},
      {"lower-case names", alanine(1, "ala", 'A', 1, 0, false) + alanine(6, "ala", 'A', 2, 3.12, false), 9, true},
      {"no entry", alanine(1, "XAA", 'A', 1, 0, false) + alanine(6, "XAA", 'A', 2, 3.12, false), 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The host keeps its default answer, which adds no bonds or hydrogens, so the bond counts are
    // the dictionary's own. That is why the residue without an entry ends with 0.
    AnsweringHost host;
    MolList list;
    list.SetAlerts(&host);
    ASSERT_EQ(readText(c.text, "pdb", list), 0);
    const MoleculeRecord* m = list[0];
    EXPECT_EQ(m->mainStructure->linkCount, c.bonds);
    // Index 5 is the N of the second residue and index 2 the C of the first. Checking this pair as
    // well as the total shows that the ninth bond is the peptide bond and not some other.
    EXPECT_EQ(bondOf(m, 5, 2) != nullptr, c.peptide);
    if (c.bonds) {
      ASSERT_NE(bondOf(m, 2, 3), nullptr);
      EXPECT_EQ(bondOf(m, 2, 3)->type, kLinkDouble);  // C=O from the dictionary
    }
  }
  // A carboxylate terminus: both C-O bonds aromatic.
  AnsweringHost host;
  MolList list;
  list.SetAlerts(&host);
  ASSERT_EQ(readText(alanine(1, "ALA", 'A', 1, 0, true), "pdb", list), 0);
  const MoleculeRecord* m = list[0];
  ASSERT_NE(bondOf(m, 2, 5), nullptr);
  EXPECT_EQ(bondOf(m, 2, 5)->type, kLinkAromatic);
  // The same C-O pair is double in the residues above, which have no OXT; the presence of OXT
  // changes its type too.
  EXPECT_EQ(bondOf(m, 2, 3)->type, kLinkAromatic);
}

TEST(PdbDictionary, ConectFieldsAndBondsThatExist) {
  // The dictionary supplies no bonds for LIG, so the counts below are those of the CONECT lines.
  // Atoms 5 and 6 lie 5 A from atom 1, too far for a bond by distance, yet a CONECT line still
  // bonds them.
  const std::string atoms = "HETATM    1  C1  LIG     1       0.000   0.000   0.000\n"
                            "HETATM    2  O1  LIG     1       1.210   0.000   0.000\n"
                            "HETATM    3  C2  LIG     1      -0.700   1.200   0.000\n"
                            "HETATM    4  C3  LIG     1      -0.700  -1.200   0.000\n"
                            "HETATM    5  C4  LIG     1       0.000   0.000   5.000\n"
                            "HETATM    6  C5  LIG     1       0.000   0.000  -5.000\n";
  struct Case {
    const char* conect;
    // typeCO is the expected type of the bond between atoms 1 and 2, which are 1.21 A apart in all
    // rows.
    int bonds, typeCO;
  };
  // In the second row atom 2 stands in the fifth field, so the pair that is double by geometry in
  // the first row is single. In the third, atom 2 appears three times on atom 1's line, which
  // makes a triple bond; the line of atom 2 does not raise it to four. In the last, twice from
  // either side is still a double bond.
  const Case cases[] = {
      {"CONECT    1    2    3    4\n", 3, kLinkDouble},              // from the geometry: C=O at 1.21 A
      {"CONECT    1    3    4    5    6    2\n", 5, kLinkSingle},    // the fifth field is single
      // Repeats are the order as the file gives it, counted once for both lines of the bond.
      {"CONECT    1    2    2    2\nCONECT    2    1\n", 1, kLinkTriple},
      {"CONECT    1    2    2    3    4\nCONECT    2    1    1\n", 3, kLinkDouble},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.conect);
    AnsweringHost host;
    MolList list;
    list.SetAlerts(&host);
    ASSERT_EQ(readText(atoms + c.conect, "pdb", list), 0);
    EXPECT_EQ(list[0]->mainStructure->linkCount, c.bonds);
    ASSERT_NE(bondOf(list[0], 0, 1), nullptr);
    EXPECT_EQ(bondOf(list[0], 0, 1)->type, c.typeCO);
  }
  // SetPDBLink called directly on a pair that is already bonded. All three calls must return null:
  // the code 'H' on the bonded pair, an atom with itself, and a null second atom. The count
  // afterwards shows that the one bond is still there and nothing was added.
  MolList list;
  MoleculeRecord* m = build(list, {{6, 0, 0, 0}, {6, 1.5, 0, 0}}, {{0, 1, 1}});
  CenterRecord* a = m->mainStructure->centers[0];
  EXPECT_EQ(SetPDBLink(m, a, m->mainStructure->centers[1], 'H'), nullptr);
  EXPECT_EQ(SetPDBLink(m, a, a, '1'), nullptr);
  EXPECT_EQ(SetPDBLink(m, a, nullptr, '1'), nullptr);
  EXPECT_EQ(m->mainStructure->linkCount, 1);
}

TEST(PdbDictionary, ProvisionalBondsSettledFromTheirAngles) {
  // Benzene with its hydrogens, every ring bond provisional.
  std::vector<AtomSpec> benzene;
  std::vector<BondSpec> ring;
  // In a regular hexagon the side equals the radius, so 1.40 gives ring bonds of 1.40 A. Hydrogens
  // at radius 2.48 then stand 1.08 A from their carbons.
  for (int k = 0; k < 6; ++k) {
    const double t = k * 3.141592653589793 / 3;
    benzene.push_back({6, 1.40 * std::cos(t), 1.40 * std::sin(t), 0});
  }
  // A second loop, so that the carbons are atoms 0-5 and the hydrogens 6-11; the hydrogen of
  // carbon k is then k + 6.
  for (int k = 0; k < 6; ++k) {
    const double t = k * 3.141592653589793 / 3;
    benzene.push_back({1, 2.48 * std::cos(t), 2.48 * std::sin(t), 0});
    // The modulo closes the ring: for k = 5 the bond runs back to carbon 0.
    ring.push_back({k, (k + 1) % 6, -5});
    ring.push_back({k, k + 6, 1});
  }
  MolList list;
  MoleculeRecord* m = build(list, benzene, ring);
  CheckAromatics(m);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(bondOf(m, k, (k + 1) % 6)->type, kLinkAromatic) << k;

  struct Case {
    const char* what;
    std::vector<AtomSpec> atoms;
    std::vector<BondSpec> bonds;
    int a, b, type;
  };
  // Butadiene's middle bond has 120 degree angles at both ends, so it is the double bonds beside
  // it that make it single. The two tetrahedral cases differ only in the C-C length, with the
  // second carbon's hydrogens moved along with it (1.40 + 0.36 = 1.76, 1.50 + 0.36 = 1.86), so the
  // length alone decides. The triple has no other neighbours and hence no angles to judge by.
  const std::vector<Case> cases = {
      // Between two double bonds: single.
      {"butadiene", {{6, 0, 0, 0}, {6, 1.34, 0, 0}, {6, 2.07, 1.264, 0}, {6, 3.41, 1.264, 0}},
       {{0, 1, 2}, {1, 2, -5}, {2, 3, 2}}, 1, 2, kLinkSingle},
      // Tetrahedral ends: by the length, 1.40 A double and 1.50 A single.
      {"short, tetrahedral ends", {{6, 0, 0, 0}, {6, 1.40, 0, 0}, {1, -0.36, 1.03, 0}, {1, -0.36, -0.51, 0.89}, {1, -0.36, -0.51, -0.89},
                                    {1, 1.76, 1.03, 0}, {1, 1.76, -0.51, 0.89}, {1, 1.76, -0.51, -0.89}},
       {{0, 1, -5}, {0, 2, 1}, {0, 3, 1}, {0, 4, 1}, {1, 5, 1}, {1, 6, 1}, {1, 7, 1}}, 0, 1, kLinkDouble},
      {"long, tetrahedral ends", {{6, 0, 0, 0}, {6, 1.50, 0, 0}, {1, -0.36, 1.03, 0}, {1, -0.36, -0.51, 0.89}, {1, -0.36, -0.51, -0.89},
                                   {1, 1.86, 1.03, 0}, {1, 1.86, -0.51, 0.89}, {1, 1.86, -0.51, -0.89}},
       {{0, 1, -5}, {0, 2, 1}, {0, 3, 1}, {0, 4, 1}, {1, 5, 1}, {1, 6, 1}, {1, 7, 1}}, 0, 1, kLinkSingle},
      {"provisional triple", {{6, 0, 0, 0}, {6, 1.20, 0, 0}}, {{0, 1, -3}}, 0, 1, kLinkTriple},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MolList l;
    MoleculeRecord* mm = build(l, c.atoms, c.bonds);
    CheckAromatics(mm);
    EXPECT_EQ(bondOf(mm, c.a, c.b)->type, c.type);
  }
}

// Counts the bonds of an atom whose other end is a hydrogen, whether the hydrogen was given or
// grown.
int hydrogensOn(const CenterRecord* a) {
  int n = 0;
  for (int k = 0; k < a->linkCount; ++k) n += otherEnd(a->links[k], a)->atomicNumber == 1;
  return n;
}

// Hands small molecules straight to CheckForMissingHsAndWaters, with no file reading in between,
// and checks how many hydrogens one chosen atom ends up with. The final part checks that a refusal
// is remembered between calls.
TEST(PdbHydrogens, NitrogensCarbonylsAndSaturatedAtoms) {
  struct Case {
    const char* what;
    std::vector<AtomSpec> atoms;
    std::vector<BondSpec> bonds;
    // atom is the index of the atom examined; hydrogens is its total afterwards, those already
    // present included, so methane expects 4 with nothing added.
    int atom, hydrogens;
    bool complete;  // nothing missing anywhere: no question, nothing added
    int sulphur = 0;  // hydrogens counted as grown on sulphurs
  };
  const std::vector<Case> cases = {
      // A nitrogen on a carbon the geometry rates provisional (1.34 A): two, trigonal.
      {"amide-like N", {{7, 0, 0, 0}, {6, 1.34, 0, 0}}, {{0, 1, 1}}, 0, 2, false},
      // 1.50 A, rated single: an ammonium.
      {"ammonium", {{7, 0, 0, 0}, {6, 1.50, 0, 0}}, {{0, 1, 1}}, 0, 3, false},
      // A pyridine-like nitrogen between two aromatic bonds takes none.
      {"aromatic N", {{7, 0, 0, 0}, {6, 1.34, 0, 0}, {6, -0.67, 1.16, 0}}, {{0, 1, 5}, {0, 2, 5}}, 0, 0, false},
      {"formaldehyde", {{8, 0, 0, 0}, {6, 1.21, 0, 0}, {1, 1.75, 0.94, 0}, {1, 1.75, -0.94, 0}}, {{0, 1, 2}, {1, 2, 1}, {1, 3, 1}}, 1, 2, true},
      // A thiol sulphur on its carbon (the carbon's own three are grown too).
      {"thiol", {{16, 0, 0, 0}, {6, 1.82, 0, 0}}, {{0, 1, 1}}, 0, 1, false, 1},
      // Ions are not missing hydrogens: a lone chloride, a zinc bound to a sulphur.
      {"chloride", {{17, 0, 0, 0}}, {}, 0, 0, true},
      {"zinc on a thiolate", {{30, 0, 0, 0}, {16, 2.3, 0, 0}, {6, 3.1, 1.4, 0}, {1, 2.6, 2.3, 0}, {1, 3.6, 1.6, -0.9}, {1, 3.9, 1.1, 0.7}},
       {{0, 1, 1}, {1, 2, 1}, {2, 3, 1}, {2, 4, 1}, {2, 5, 1}}, 0, 0, true},
      {"methane", {{6, 0, 0, 0}, {1, 0.63, 0.63, 0.63}, {1, -0.63, -0.63, 0.63}, {1, -0.63, 0.63, -0.63}, {1, 0.63, -0.63, -0.63}},
       {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}, {0, 4, 1}}, 0, 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AnsweringHost host;
    // Answer 3 agrees to the additions; the host's default declines them, as the last part of this
    // test uses.
    host.answer = 3;
    MolList list;
    list.SetAlerts(&host);
    MoleculeRecord* m = build(list, c.atoms, c.bonds);
    const int before = m->mainStructure->centerCount;
    // The counts start at -1 so that one the call leaves unset cannot pass for 0. The two answers
    // start at 0, not yet asked, because the call reads them as well as setting them.
    int added = -1, sulphur = -1, waters = -1, hAnswer = 0, wAnswer = 0;
    CheckForMissingHsAndWaters(qv::molecule::AlertsRef(&host), m, "p", &added, &sulphur, &waters, &hAnswer,
                               &wAnswer);
    // Looked up after the call, since centers may have been reallocated as hydrogens were
    // inserted. The atom itself is expected to keep its index.
    CenterRecord* x = m->mainStructure->centers[c.atom];
    EXPECT_EQ(hydrogensOn(x), c.hydrogens);
    // added covers the whole molecule, not just the atom examined: the thiol gains 1 on sulphur
    // and 3 on carbon, so 4, with sulphur reporting 1 of them.
    EXPECT_EQ(added, m->mainStructure->centerCount - before);
    EXPECT_EQ(sulphur, c.sulphur);
    if (c.complete) {
      EXPECT_TRUE(host.questions.empty());
      EXPECT_EQ(added, 0);
    }
    if (c.what == std::string("amide-like N")) {
      // In the plane of a trigonal atom: 120 degrees from the carbon.
      for (int k = 0; k < x->linkCount; ++k) {
        const CenterRecord* h = otherEnd(x->links[k], x);
        if (h->atomicNumber != 1) continue;
        // The carbon lies on the +x axis from the nitrogen, so u[0] / n is the cosine of the H-N-C
        // angle: -0.5 for 120 degrees.
        const double u[3] = {h->x - x->x, h->y - x->y, h->z - x->z};
        const double n = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        EXPECT_NEAR(std::acos(u[0] / n) * 180 / 3.141592653589793, 120.0, 1.0);
      }
    }
  }
  // The hydrogen answer holds for later calls: "Don't Add" once, nothing asked or added again.
  AnsweringHost host;
  MolList list;
  list.SetAlerts(&host);
  MoleculeRecord* m = build(list, {{7, 0, 0, 0}, {6, 1.50, 0, 0}}, {{0, 1, 1}});
  // The same two answer variables go to both calls. The first call leaves -1 in hAnswer, and that
  // value keeps the second from asking again.
  int added, sulphur, waters, hAnswer = 0, wAnswer = 0;
  CheckForMissingHsAndWaters(qv::molecule::AlertsRef(&host), m, "p", &added, &sulphur, &waters, &hAnswer,
                             &wAnswer);
  CheckForMissingHsAndWaters(qv::molecule::AlertsRef(&host), m, "p", &added, &sulphur, &waters, &hAnswer,
                             &wAnswer);
  EXPECT_EQ(hAnswer, -1);
  EXPECT_EQ(host.questions.size(), 1u);
  EXPECT_EQ(m->mainStructure->centerCount, 2);
}

// Two bare water oxygens and a C=O fragment, 4 atoms in 3 residues, read under three answers to
// the water question. Answer 1 leaves the waters alone, 2 deletes them (2 atoms, 1 residue left),
// and 3 gives each two hydrogens (4 + 2 * 2 = 8 atoms).
TEST(PdbHydrogens, WatersAddedOrDeletedAndTheSummary) {
  const std::string text = "HETATM    1  O   HOH     1       0.000   0.000   0.000\n"
                           "HETATM    2  O   HOH     2       5.000   0.000   0.000\n"
                           "HETATM    3  C1  ETH     3      10.000   0.000   0.000\n"
                           "HETATM    4  O1  ETH     3      11.210   0.000   0.000\n"
                           "CONECT    3    4\n";
  struct Case {
    int answer;
    int atoms, residues;
    // The text expected after the alert's opening sentence, with a carriage return before each
    // entry; null when nothing was changed and no alert may appear.
    const char* summary;
  };
  const Case cases[] = {
      {1, 4, 3, nullptr},
      {3, 8, 3, "\rAdded 4 hydrogens.\rAdjusted 2 water molecules."},
      {2, 2, 1, "\rAdjusted 2 water molecules."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    AnsweringHost host;
    host.answer = c.answer;
    // Keeps the chosen answer to questions about water. The carbon of ETH also lacks hydrogens,
    // but that question gets the default refusal, so the 4 hydrogens in the summary are the
    // waters' alone.
    host.answerOnly = "water";
    MolList list;
    list.SetAlerts(&host);
    ASSERT_EQ(readText(text, "pdb", list, "dir/w.pdb"), 0);
    const MoleculeRecord* m = list[0];
    EXPECT_EQ(m->mainStructure->centerCount, c.atoms);
    EXPECT_EQ(m->residueCount, c.residues);
    // One question covers both waters; it must not be asked per molecule.
    EXPECT_EQ(std::count_if(host.questions.begin(), host.questions.end(),
                            [](const std::string& q) { return q.find("water") != std::string::npos; }),
              1);
    if (!c.summary) {
      EXPECT_TRUE(host.alerts.empty());
      continue;
    }
    ASSERT_EQ(host.alerts.size(), 1u);
    // The summary calls the file "w": the directory and extension of "dir/w.pdb" are dropped.
    EXPECT_EQ(host.alerts[0], std::string("The following modifications have been made to \"w\":") + c.summary);
    if (c.answer == 3) {
      // The first water oxygen is still atom 0 after the additions. Its hydrogens must be labelled
      // in bond order and join its residue, at a usual O-H length.
      const CenterRecord* o = m->mainStructure->centers[0];
      ASSERT_EQ(o->linkCount, 2);
      for (int k = 0; k < 2; ++k) {
        const CenterRecord* h = otherEnd(o->links[k], o);
        EXPECT_STREQ(h->shortLabel, k == 0 ? "1H" : "2H");
        EXPECT_EQ(h->residue, o->residue);
        EXPECT_NEAR(GetCenterDistance(o, h), 0.96, 0.05);
      }
    }
  }
}

}  // namespace

namespace {

// RDKit 2022.09.3 MolFromPDBFile(removeHs=False, sanitize=False) bonds of the CalcLigRMSD protein (rdkit-data),
// stored by tests/reference/formats/make_fixtures.py as aurka_protein_2c6e.pdb.dump.
TEST(PdbDictionary, DictionaryBondsOfAProteinAreBondsRDKitFinds) {
  const std::string dir = QV_FORMATS_FIXTURES;
  AnsweringHost host;  // "Don't Add Bonds": the dictionary's alone
  MolList list;
  list.SetAlerts(&host);
  std::string message;
  ASSERT_EQ(ReadMoleculeFile(dir + "/rdkit-data/aurka_protein_2c6e.pdb", kindOf("pdb "), list, message), 0) << message;
  std::ifstream dump(dir + "/rdkit-data/aurka_protein_2c6e.pdb.dump");
  std::string word;
  // Skips the atom part of the dump word by word; the bond count follows the word "bonds".
  while (dump >> word && word != "bonds") {
  }
  // If the dump cannot be read, n stays 0 and the set empty, and the lookup of our bonds below
  // then fails.
  int n = 0;
  dump >> n;
  std::set<std::pair<int, int>> theirs;
  // Pairs are stored smaller index first so that the direction of a bond does not matter. The
  // order t is read to step over it and is not compared.
  for (int i = 0, a, b, t; i < n && dump >> a >> b >> t; ++i) theirs.emplace(std::min(a, b), std::max(a, b));
  ASSERT_EQ(static_cast<int>(theirs.size()), n);
  const StructureRecord* s = list[0]->mainStructure;
  // Numbered from 1 to match the atom numbers in the dump, which requires both readings to keep
  // the atoms in file order.
  for (int i = 0; i < s->centerCount; ++i) s->centers[i]->scratchIndex = i + 1;
  // Heavy-atom bonds within and between standard residues, and the backbone C=O of each residue:
  // RDKit's numbers from tests/reference/formats/pdb_residue_bonds.py.
  const std::set<std::string> standard = {"ALA", "ARG", "ASN", "ASP", "CYS", "GLU", "GLN", "GLY", "ILE", "LEU",
                                          "LYS", "MET", "PHE", "PRO", "SER", "THR", "TRP", "TYR", "VAL"};
  // Leaves out hydrogens, atoms without a residue and residues outside the list, such as waters
  // and ligands, so that the totals match the way the reference numbers were counted.
  auto inStandard = [&](const CenterRecord* a) {
    return a->atomicNumber > 1 && a->residue && standard.count(a->residue->name);
  };
  int heavy = 0, backboneDouble = 0;
  for (int i = 0; i < s->linkCount; ++i) {
    const LinkRecord* l = s->links[i];
    const int a = static_cast<int>(l->center1->scratchIndex), b = static_cast<int>(l->center2->scratchIndex);
    // Checks one direction only, that our bonds are among RDKit's. A bond we failed to make would
    // go unnoticed here; the totals at the end catch that for the standard residues.
    EXPECT_TRUE(theirs.count({std::min(a, b), std::max(a, b)})) << a << "-" << b;
    if (!inStandard(l->center1) || !inStandard(l->center2)) continue;
    ++heavy;
    const std::string n1 = l->center1->shortLabel, n2 = l->center2->shortLabel;
    // Either end may come first in the bond, so both orders of C and O are accepted. A C-O bond
    // typed aromatic, as in a carboxylate terminus, does not count.
    if (l->center1->residue == l->center2->residue && ((n1 == "C" && n2 == "O") || (n1 == "O" && n2 == "C")))
      backboneDouble += l->type == kLinkDouble;
  }
  EXPECT_EQ(heavy, 2091);
  EXPECT_EQ(backboneDouble, 253);
}

}  // namespace
