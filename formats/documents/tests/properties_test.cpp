// Property lists, the property-archive tokenizer and record parser, and the older archive form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "qv/documents/properties.h"
#include "qv/formats/molset.h"

using qv::documents::MolResults;
using qv::documents::PropTokenizer;
using qv::documents::atomProps;
using qv::documents::kTokBad;
using qv::documents::kTokEnd;
using qv::documents::kTokEquals;
using qv::documents::kTokInteger;
using qv::documents::kTokQuoted;
using qv::documents::kTokReal;
using qv::documents::kTokWord;
using qv::documents::molProps;
using qv::documents::parseProperty;
using qv::documents::properties;
using qv::formats::MolList;
using qv::molecule::CenterRecord;
using qv::molecule::MoleculeRecord;

using namespace qv;

namespace {

// A molecule of n carbon atoms on a line; ligand marks the atoms (from 0) that are ligand points.
MoleculeRecord* chain(MolList& list, int n, std::vector<int> ligand = {}) {
  // Fails softly nowhere: the helpers below index mainStructure->centers by insertion order, so
  // atom i here is centers[i] in the tests.
  MoleculeRecord* m = list.Add();
  for (int i = 0; i < n; ++i) {
    const bool lp = std::find(ligand.begin(), ligand.end(), i) != ligand.end();
    // Atoms sit 1.5 apart along x, so atom 2 is at x = 3. A ligand point differs from a carbon in
    // three ways set together here: its symbol, element number 0 and the hybrid value on the next
    // line.
    CenterRecord* a = insertAtom(m, lp ? "Lp" : "C", lp ? 0 : 6, 0, 0, 1.5 * i, 0, 0);
    if (lp) a->hybrid = 7;
  }
  return m;
}

// A missing property comes back as NAN, which compares unequal to everything, so an expectation on
// it fails instead of dereferencing null.
double atomValue(MoleculeRecord* m, int atom, const char* name) {
  double* v = propGetValue(*atomProps(m->mainStructure->centers[atom]), name, 1, 1);
  return v ? *v : NAN;
}

// Each row lists the tokens expected in order. A real's exponent counts only when digits follow
// it, so "1.5E" gives 1.5 and then the word E. A number without a decimal point takes no exponent,
// so "12E5" splits into 12 and E5. In "1.5E+ x" the lone plus is bad and takes the x with it. A
// bare ".5" gains a leading zero, and ENDPROPARC hides whatever follows.
TEST(PropertyTokens, NumbersEndWhereTheStateMachineStops) {
  struct Case {
    const char* text;
    std::vector<std::pair<int, std::string>> tokens;
  } cases[] = {
      {".5", {{kTokReal, "0.5"}}},
      {"-.5", {{kTokReal, "-0.5"}}},
      {"1.5E-3", {{kTokReal, "1.5E-3"}}},
      {"1.5E", {{kTokReal, "1.5"}, {kTokWord, "E"}}},
      {"1.5E+ x", {{kTokReal, "1.5"}, {kTokWord, "E"}, {kTokBad, ""}}},
      {"12E5", {{kTokInteger, "12"}, {kTokWord, "E5"}}},
      {"+", {{kTokBad, ""}}},
      {"- 3", {{kTokBad, ""}}},  // a lone sign drops the rest of its line
      {"PROP \"a \\\"b\\\"\" = x_1", {{kTokWord, "PROP"}, {kTokQuoted, "a \"b\""}, {kTokEquals, "="}, {kTokWord, "x_1"}}},
      {"A\nENDPROPARC\nB", {{kTokWord, "A"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    PropTokenizer tz(c.text);
    std::string tok;
    for (const auto& [kind, text] : c.tokens) {
      EXPECT_EQ(tz.next(tok), kind);
      // The text that accompanies a bad token is not part of what is checked; only its kind is.
      if (kind != kTokBad) {
        EXPECT_EQ(tok, text);
      }
    }
    // Asking once more proves that no token is left over after the listed ones.
    EXPECT_EQ(tz.next(tok), kTokEnd);
  }
}

TEST(PropertyRecords, ShapesAndValuesOfEachRecordForm) {
  MolList list;
  MoleculeRecord* m = chain(list, 2);
  // One text holds all the forms, so each record also tests that the one before it stopped at the
  // right place. COUNT 5 has no BEGIN, so 5 is its value and the next PROP starts a new record.
  // SKIP is dropped along with its block, yet AFTER must still be read.
  parseProperty(m,
                "PROP VALUE ENERGY = -76.0107\n"
                "PROP STRING NAME = \"water\"\nPROP STRING BARE = water\n"
                "PROP VALUE FREQ 3 BEGIN 1.0 2.0 END\n"
                "PROP VALUE MAT 2 2 BEGIN 1 2 3 4 END\n"
                "PROP VALUE COUNT 5 PROP VALUE X = 1\n"
                "PROP VALUE SKIP TAGGED 1 BEGIN 9 END PROP VALUE AFTER = 2\n"
                "ENDPROPARC\nPROP VALUE LATE = 3\n");
  properties* p = *molProps(m);
  // Stored names match in any letter case. The assertion guards the dereference on the next line.
  ASSERT_NE(propGetValue(p, "energy", 1, 1), nullptr);
  EXPECT_DOUBLE_EQ(*propGetValue(p, "ENERGY", 1, 1), -76.0107);
  // An index beyond the declared size yields null rather than a neighbouring value.
  EXPECT_EQ(propGetValue(p, "ENERGY", 2, 1), nullptr);
  EXPECT_STREQ(propGetString(p, "name", 1, 1), "water");
  EXPECT_FALSE(propertyExists(p, "BARE"));
  int rows = 0, cols = 0, kind = 0;
  propGetAttrs(p, "FREQ", &rows, &cols, &kind);
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(cols, 1);
  EXPECT_EQ(kind, 3);
  // FREQ declares 3 values but its block ends after 2, so the unfilled third reads as infinity
  // while the row count stays 3.
  EXPECT_TRUE(std::isinf(*propGetValue(p, "FREQ", 3, 1)));
  // Values fill a matrix row by row with indexes from 1: of 1 2 3 4, the 2 lands at row 1, column
  // 2 and the 3 at row 2, column 1.
  EXPECT_DOUBLE_EQ(*propGetValue(p, "MAT", 1, 2), 2);
  EXPECT_DOUBLE_EQ(*propGetValue(p, "MAT", 2, 1), 3);
  EXPECT_DOUBLE_EQ(*propGetValue(p, "COUNT", 1, 1), 5);
  EXPECT_DOUBLE_EQ(*propGetValue(p, "X", 1, 1), 1);
  EXPECT_FALSE(propertyExists(p, "SKIP"));
  EXPECT_DOUBLE_EQ(*propGetValue(p, "AFTER", 1, 1), 2);
  EXPECT_FALSE(propertyExists(p, "LATE"));
}

TEST(PropertyRecords, ByAtomValuesPassOverLigandPoints) {
  MolList list;
  MoleculeRecord* m = chain(list, 3, {1});
  // Two values serve three atoms: atom 1 is a ligand point and consumes none, so -0.1 goes to atom
  // 2.
  parseProperty(m, "PROP VALUE Q BYATOM BEGIN 0.1 -0.1 END\n");
  EXPECT_DOUBLE_EQ(atomValue(m, 0, "Q"), 0.1);
  EXPECT_FALSE(propertyExists(*atomProps(m->mainStructure->centers[1]), "Q"));
  EXPECT_DOUBLE_EQ(atomValue(m, 2, "Q"), -0.1);
}

TEST(PropertyRecords, ADeclaredSizeAllocatesOnlyWhatTheTextFills) {
  MolList list;
  MoleculeRecord* m = chain(list, 1);
  parseProperty(m, "PROP VALUE HUGE 2147483647 2147483647 BEGIN 1 2 3 END\nPROP VALUE COLS 1 2147483647 BEGIN 7 END\n");
  int rows = 0, cols = 0, kind = 0;
  propGetAttrs(*molProps(m), "HUGE", &rows, &cols, &kind);
  // The product is widened to 64 bits first, because two sizes near the int limit would overflow
  // an int and could slip under the bound.
  EXPECT_LE(int64_t{rows} * cols, 64);
  EXPECT_DOUBLE_EQ(*propGetValueArray(*molProps(m), "HUGE"), 1);
  propGetAttrs(*molProps(m), "COLS", &rows, &cols, &kind);
  EXPECT_LE(int64_t{rows} * cols, 64);
  EXPECT_DOUBLE_EQ(*propGetValueArray(*molProps(m), "COLS"), 7);
}

TEST(PropertyList, RedeclaringReplacesSizeAndDataTogether) {
  properties* chainHead = nullptr;
  auto* a = static_cast<double*>(std::malloc(4 * sizeof(double)));
  for (int i = 0; i < 4; ++i) a[i] = i;
  // The list takes over the malloc'd array, which is why the test never frees it. After the second
  // declaration, a must not be used again.
  ASSERT_EQ(propDeclareValue(&chainHead, "M", 2, 2, a), 0);
  auto* b = static_cast<double*>(std::malloc(sizeof(double)));
  *b = 9;
  ASSERT_EQ(propDeclareValue(&chainHead, "m", 1, 1, b), 0);
  // The old 2 by 2 shape is gone with its data, so an index that was valid before now gives null.
  EXPECT_EQ(propGetValue(chainHead, "M", 2, 2), nullptr);
  EXPECT_DOUBLE_EQ(*propGetValue(chainHead, "M", 1, 1), 9);
  EXPECT_EQ(chainHead->next, nullptr);
  // The list is passed by address so that removing its last entry can reset the head to null.
  propDelete(&chainHead, "M");
  EXPECT_EQ(chainHead, nullptr);
}

TEST(OlderProparc, ChargeBlocksSpanLinesAndNanDropsTheKind) {
  MolList list;
  MoleculeRecord* m = chain(list, 7);
  MolResults r;
  // Seven atoms make the MULLIKEN block run onto a second line. The nan in CHEL discards that
  // whole kind, including the 0.5 already given for atom 0.
  ASSERT_EQ(readOldProparcData(m, r, "MULLIKEN\n0.1 0.2 0.3 0.4 0.5 0.6\n0.7\nCHEL\n0.5 nan\nNPA\n1 2 3 4 5 6 7\n7\n"), 0);
  for (int i = 0; i < 7; ++i) {
    EXPECT_NEAR(atomValue(m, i, "MULCHARGES"), 0.1 * (i + 1), 1e-6);
    EXPECT_FALSE(propertyExists(*atomProps(m->mainStructure->centers[i]), "ESPCHARGES"));
    EXPECT_DOUBLE_EQ(atomValue(m, i, "NATCHARGES"), i + 1);  // the line after the NaN block is read
    EXPECT_NE(m->mainStructure->centers[i]->charges[1], nullptr);
    EXPECT_EQ(m->mainStructure->centers[i]->charges[0], nullptr);
  }
}

TEST(OlderProparc, FrequenciesWithModesAndAHostileModeCount) {
  MolList list;
  MoleculeRecord* m = chain(list, 2);
  MolResults r;
  // One mode over two atoms needs 2 * 3 = 6 displacements, which follow the line with the
  // frequency and its label.
  ASSERT_EQ(readOldProparcData(m, r, "VIBFREQ\n1\n1234.5 A1\n0.1 0.2 0.3 0.4 0.5 0.6\nDIPOLE\n0 0 -2\n"), 0);
  ASSERT_TRUE(r.vibrations.present);
  EXPECT_EQ(r.vibrations.modeCount, 1);
  ASSERT_EQ(r.vibrations.displacements.size(), 6u);
  EXPECT_FLOAT_EQ(r.vibrations.displacements[5], 0.6f);
  EXPECT_STREQ(propGetString(*molProps(m), "FREQ_LAB", 1, 1), " A1 ");
  EXPECT_DOUBLE_EQ(*propGetValue(*molProps(m), "FREQ_VAL", 1, 1), 1234.5);
  ASSERT_TRUE(r.dipole.present);
  EXPECT_DOUBLE_EQ(r.dipole.magnitude, 2);
  // A dipole of (0, 0, -2) points straight away from z, so the turn is a half circle: y and z
  // change sign, at diagonal entries 5 and 10 of the four-wide matrix.
  EXPECT_FLOAT_EQ(r.dipole.orientation[5], -1);   // pi about x
  EXPECT_FLOAT_EQ(r.dipole.orientation[10], -1);

  MolResults h;
  // The count promises two billion modes but the text holds one line, so the reader must return an
  // error and leave no vibrations marked present.
  EXPECT_EQ(readOldProparcData(m, h, "VIBFREQ\n2000000000\n1 A\n"), -97);
  EXPECT_FALSE(h.vibrations.present);
}

TEST(Dipole, OrientationTurnsTheArrowOntoTheDipole) {
  struct Case {
    double v[3];
    bool present;
  } cases[] = {{{0, 0, 1}, true}, {{0, 0, 0}, false}, {{1, 2, -3}, true}, {{0, 1, 0}, true}};
  for (const Case& c : cases) {
    MolResults r;
    std::memcpy(r.dipole.vector, c.v, sizeof c.v);
    r.dipole.present = true;
    // The present flag is both input and output: a zero vector has no direction, so the call
    // clears it.
    PropLoadDipoleOrientMatrix(r);
    EXPECT_EQ(r.dipole.present, c.present);
    if (!c.present) continue;
    // The orientation maps the direction onto z (rows of the rotation applied to the direction).
    const float* o = r.dipole.orientation;
    double z[3];
    // Row i starts at o[i * 4]. For the direction (0, 1, 0), z[2] reduces to o[9], which must
    // therefore be 1.
    for (int i = 0; i < 3; ++i) z[i] = o[i * 4] * r.dipole.direction[0] + o[i * 4 + 1] * r.dipole.direction[1] + o[i * 4 + 2] * r.dipole.direction[2];
    EXPECT_NEAR(z[0], 0, 1e-6);
    EXPECT_NEAR(z[1], 0, 1e-6);
    EXPECT_NEAR(z[2], 1, 1e-6);
  }
}

}  // namespace

namespace {

// Returns void because ASSERT_EQ needs it; a failed assertion leaves only this helper, not the
// calling test.
void declareNumber(properties** chainHead, const char* name, double v) {
  auto* a = static_cast<double*>(std::malloc(sizeof(double)));
  *a = v;
  ASSERT_EQ(propDeclareValue(chainHead, name, 1, 1, a), 0);
}

}  // namespace

// The model's sums read what the lists hold: a stored weight wins over the atoms' table sum, and
// the polar area adds the areas of one element's atoms and, when asked, of their hydrogens.
TEST(PropertyList, TheModelsWeightAndPolarAreaReadTheLists) {
  MolList list;
  MoleculeRecord* m = list.Add();
  CenterRecord* o = insertAtom(m, "O", 8, 0, 0, 0, 0, 0);
  CenterRecord* n = insertAtom(m, "N", 7, 0, 0, 3, 0, 0);
  CenterRecord* h1 = insertAtom(m, "H", 1, 0, 0, 0.96, 0, 0);
  CenterRecord* h2 = insertAtom(m, "H", 1, 0, 0, 0, 0.96, 0);
  // The hydrogens must be linked to the oxygen, since the area sum below finds them as its
  // hydrogens. The nitrogen stays unlinked.
  ASSERT_NE(insertLink(m, o, h1, 1), nullptr);
  ASSERT_NE(insertLink(m, o, h2, 1), nullptr);
  const double fromTable = 15.999 + 14.007 + 2 * 1.008;
  EXPECT_NEAR(MolecularWeight(m), fromTable, 1e-9);
  declareNumber(molProps(m), "WEIGHT", 123.25);
  EXPECT_DOUBLE_EQ(MolecularWeight(m), 123.25);

  // Starting at -1 shows that the call writes 0 even when it finds nothing.
  double area = -1;
  EXPECT_EQ(MoleculeGetPolarCPKArea(m, 8, &area, 1), 0);  // no areas stored yet
  EXPECT_EQ(area, 0);
  declareNumber(atomProps(o), "ATOMIC_CPK_AREA", 20.0);
  declareNumber(atomProps(h1), "ATOMIC_CPK_AREA", 5.0);
  declareNumber(atomProps(h2), "ATOMIC_CPK_AREA", 4.0);
  struct Row {
    int element, hydrogens, found;
    double area;
  };
  // Oxygen with hydrogens gives 20 + 5 + 4 = 29, and 20 without them. There is no carbon, so
  // element 6 returns 0.
  for (const Row r : {Row{8, 1, 1, 29.0}, Row{8, 0, 1, 20.0}, Row{6, 1, 0, 0.0},
                      Row{7, 1, 0, 0.0}}) {  // the nitrogen has no area: nothing summed
    EXPECT_EQ(MoleculeGetPolarCPKArea(m, r.element, &area, r.hydrogens), r.found) << r.element;
    EXPECT_DOUBLE_EQ(area, r.area) << r.element << " " << r.hydrogens;
  }
  declareNumber(atomProps(n), "ATOMIC_CPK_AREA", 11.5);
  // With an area stored the nitrogen now counts, and having no hydrogens it adds only its own
  // 11.5.
  EXPECT_EQ(MoleculeGetPolarCPKArea(m, 7, &area, 1), 1);
  EXPECT_DOUBLE_EQ(area, 11.5);
}
