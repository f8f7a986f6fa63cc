// Functions whose arguments name atoms: charges, PROP and geometry, for each atom-source layout.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dict_fixture.h"
#include "qv/formula/formula.h"
#include "qv/formula/mm_prop.h"

using qv::io::addProperty;
using qv::io::globalProperties;
using qv::io::PropDict;

using namespace qv;
using qv::formula::CoordUnit;
using qv::formula::evaluateFormula;
using qv::formula::FormulaAtoms;
using qv::formula::FormulaResult;
using qv::formula::getMmProp;
using qv::formula::kResultTextSize;
using qv::formula::LabelLayout;
using qv::formula::propertyFormulaParse;
using qv::formula::setPropertyFormulaAtoms;
using qv::mm::MmMolecule;

namespace {

constexpr double kBohr = 0.529177249;  // angstrom per bohr, as DISTANCE converts
// Angstrom, with row i belonging to kLabels[i]. The expected values in kGeometry and the distances
// written out in later tests derive from these rows, so moving an atom means recomputing them.
const double kXyz[6][3] = {{0.000, 0.000, 0.000}, {1.530, 0.000, 0.000}, {2.040, 1.443, 0.000},
                           {3.570, 1.443, -0.610}, {1.601, 2.180, 1.212}, {2.100, -0.700, 0.900}};
// C10 comes before C1, so that C1 must not stop at the field of C10.
const char* const kLabels[6] = {"C10", "C1", "C2", "C3", "ABCDEFGH", "H6"};

// One expected result. The atoms are zero-based indexes into kXyz and kLabels, and the value is in
// angstrom for DISTANCE and in degrees for the others. DIH360 is DIHEDRAL moved into the range
// from 0 to 360: -157.078 + 360 = 202.922.
struct Geometry {
  const char* function;
  std::vector<int> atoms;
  double value;
};
// RDKit 2022.09 rdMolTransforms (GetBondLength, GetAngleDeg, GetDihedralDeg) on kXyz;
// tests/reference/formula/geometry_rdkit.py.
const Geometry kGeometry[] = {
    {"DISTANCE", {0, 1}, 1.53},
    {"DISTANCE", {1, 2}, 1.5304734561566236},
    {"DISTANCE", {0, 3}, 3.8986214230160896},
    {"DISTANCE", {2, 4}, 1.4848683443322508},
    {"ANGLE", {0, 1, 2}, 109.46495416095881},
    {"ANGLE", {1, 2, 3}, 108.03125885594068},
    {"ANGLE", {3, 2, 4}, 125.23378239935629},
    {"ANGLE", {5, 1, 2}, 111.63850968017285},
    {"DIHEDRAL", {0, 1, 2, 3}, -157.07838215524234},
    {"DIH360", {0, 1, 2, 3}, 202.92161784475766},
    {"DIHEDRAL", {0, 1, 2, 4}, 61.4475411711283},
    {"DIH360", {0, 1, 2, 4}, 61.4475411711283},
    {"DIHEDRAL", {5, 1, 2, 3}, 72.347693311054357},
    {"DIH360", {5, 1, 2, 3}, 72.347693311054357},
    {"DIHEDRAL", {5, 1, 2, 4}, -69.126383362575041},
    {"DIH360", {5, 1, 2, 4}, 290.87361663742496},
};

// Builds the formula text from atom indexes, so ANGLE with {0, 1, 2} becomes =@ANGLE(C10,C1,C2).
// No blank follows the comma, because a blank before a label is a syntax error.
std::string call(const Geometry& g) {
  std::string s = std::string("=@") + g.function + "(";
  for (std::size_t i = 0; i < g.atoms.size(); ++i) {
    if (i > 0) s += ",";
    s += kLabels[g.atoms[i]];
  }
  return s + ")";
}

// Blank-padded 8-character fields and bohr: the properties program's tables.
struct PaddedBohr : formula_test::FormulaDict {
  // The inherited atoms view points into these two members. A copied struct would still refer to
  // the source's buffers, and a test that replaces xyz has to set atoms.coordinates again.
  std::vector<double> xyz;
  std::string labels;
  PaddedBohr() {
    for (const auto& p : kXyz)
      for (double c : p) xyz.push_back(c / kBohr);
    // Appending eight blanks and cutting at eight gives fixed fields: C1 gets six trailing blanks,
    // while ABCDEFGH fills its field and leaves no separator before H6.
    for (const char* l : kLabels) labels += (std::string(l) + "        ").substr(0, 8);
    atoms.count = 6;
    // Taken only after the loops have finished, since growing xyz or labels can move their
    // storage.
    atoms.coordinates = xyz.data();
    atoms.unit = CoordUnit::Bohr;
    atoms.labels = labels.data();
    atoms.layout = LabelLayout::Padded8;
  }
};

// NUL-ended 32-character rows and angstrom: the mechanics molecule's tables.
struct NulAngstrom : formula_test::FormulaDict {
  std::vector<double> xyz;
  std::vector<char> labels;
  NulAngstrom() {
    for (const auto& p : kXyz)
      for (double c : p) xyz.push_back(c);
    // The zero fill supplies the terminators, because the copy below takes only the visible
    // characters of each label. This works as long as labels stay shorter than 32.
    labels.assign(6 * 32, '\0');
    for (int i = 0; i < 6; ++i) std::memcpy(labels.data() + 32 * i, kLabels[i], std::strlen(kLabels[i]));
    atoms.count = 6;
    atoms.coordinates = xyz.data();
    atoms.unit = CoordUnit::Angstrom;
    atoms.labels = labels.data();
    // The distance from one label row to the next, so it must agree with the 32 used in the fill
    // and copy above.
    atoms.labelWidth = 32;
    atoms.layout = LabelLayout::NulTerminated;
  }
};

TEST(AtomGeometry, MatchesRdkitForBothSources) {
  PaddedBohr bohr;
  NulAngstrom angstrom;
  for (const Geometry& g : kGeometry) {
    // The code is asserted before the value is compared, so a formula that fails to evaluate stops
    // the test and shows its text instead of a misleading number.
    const FormulaResult a = evaluateFormula(call(g), &angstrom.atoms);
    ASSERT_EQ(a.code, 0) << call(g) << " " << a.text;
    EXPECT_NEAR(a.value, g.value, 1e-9) << call(g);
    const FormulaResult b = evaluateFormula(call(g), &bohr.atoms);
    ASSERT_EQ(b.code, 0) << call(g) << " " << b.text;
    // Looser than the angstrom check, as these coordinates were divided by kBohr and are converted
    // back during evaluation.
    EXPECT_NEAR(b.value, g.value, 1e-6) << call(g);
  }
}

TEST(AtomGeometry, DegenerateArgumentsGiveZero) {
  NulAngstrom m;
  // C10, C1, C2 and C3 lie on the x axis at 0, 1, 2 and 3, and ABCDEFGH coincides with C1. This
  // yields angles with a zero-length arm, a dihedral whose four atoms span no plane, and a
  // distance of zero; each must return code 0 and exactly 0.0.
  const std::vector<double> line = {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 1, 0, 0, 1, 1, 0};
  m.xyz = line;
  // The assignment may have moved the storage, so the view is pointed at it again.
  m.atoms.coordinates = m.xyz.data();
  const char* zero[] = {"=@ANGLE(C1,C1,C2)", "=@ANGLE(C10,C1,ABCDEFGH)", "=@DIHEDRAL(C10,C1,C2,C3)",
                        "=@DIH360(C10,C1,C2,C3)", "=@DISTANCE(C1,ABCDEFGH)"};
  for (const char* f : zero) {
    const FormulaResult r = evaluateFormula(f, &m.atoms);
    EXPECT_EQ(r.code, 0) << f;
    EXPECT_EQ(r.value, 0.0) << f;
  }
  // Two atoms 1.889726 bohr apart are one angstrom apart.
  PaddedBohr b;
  b.xyz = {0, 0, 0, 1.889726, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  b.atoms.coordinates = b.xyz.data();
  EXPECT_NEAR(evaluateFormula("=@DISTANCE(C10,C1)", &b.atoms).value, 1.0, 1e-6);
}

TEST(AtomLabels, MatchingRulesInBothLayouts) {
  PaddedBohr padded;
  NulAngstrom nul;
  struct Case {
    const char* formula;
    int code;
    double distanceFromC10;  // when code is 0
  };
  // Code 5 means a well-formed label that no atom has, 1 a wrong character, and 2 a text that ends
  // too early. The unclosed quote gives 2 because the closing parenthesis is read as part of the
  // label and the text then runs out.
  const Case cases[] = {
      {"=@DISTANCE(C10,C1)", 0, 1.53},            // C1 is the second atom, not C10
      {"=@DISTANCE(C10,c1)", 5, 0},               // case matters
      {"=@DISTANCE(C10,ABCDEFGH)", 0, 2.963873310382885},  // Python math.dist
      {"=@DISTANCE(C10,ABCDEFGHI)", 5, 0},        // 9 characters match nothing
      {"=@DISTANCE(C10,ABCDEFG)", 5, 0},          // the 8th character is no blank
      {"=@DISTANCE(C10,\"C1\")", 0, 1.53},
      {"=@DISTANCE(C10,\"C1)", 2, 0},
      {"=@DISTANCE(C10, C1)", 1, 0},
      {"=@DISTANCE(C10;C1)", 1, 0},
      {"=@DISTANCE(C10,C1", 2, 0},
      {"=@DISTANCE(C10,", 2, 0},
      {"=@DISTANCE(C10,C1]", 1, 0},
      {"=@DISTANCE", 2, 0},
      {"=@DISTANCE C10", 1, 0},
      {"=@ANGLE(C10,C1,NOPE)", 5, 0},
  };
  // Both layouts run through the same table, so codes and distances must not depend on how labels
  // are stored or on the coordinate unit.
  for (const FormulaAtoms* atoms : {&padded.atoms, &nul.atoms}) {
    for (const Case& c : cases) {
      const FormulaResult r = evaluateFormula(c.formula, atoms);
      EXPECT_EQ(r.code, c.code) << c.formula;
      if (c.code == 0) {
        EXPECT_NEAR(r.value, c.distanceFromC10, 1e-6) << c.formula;
      }
    }
  }
}

TEST(AtomLabels, NulInsideAPaddedFieldDoesNotEndTheLabel) {
  PaddedBohr padded;
  // Overwrites the second field, bytes 8 to 15, with NULs where blanks were. Padding in this
  // layout means blanks only, so C1 is no longer found.
  std::memcpy(padded.labels.data() + 8, "C1\0\0\0\0\0\0", 8);
  EXPECT_EQ(evaluateFormula("=@DISTANCE(C10,C1)", &padded.atoms).code, 5);
  // A NUL-ended row longer than 8 characters is matched by its first 8.
  NulAngstrom nul;
  // Row 1 starts at byte 32 and its tail stays zero, so the label is still terminated after ten
  // characters.
  std::memcpy(nul.labels.data() + 32, "LONGLABEL9", 10);
  EXPECT_EQ(evaluateFormula("=@DISTANCE(C10,LONGLABE)", &nul.atoms).code, 0);
  EXPECT_EQ(evaluateFormula("=@DISTANCE(C10,LONGLABEL9)", &nul.atoms).code, 5);
}

TEST(AtomLabels, WithoutAtomsEveryLabelIsUnknown) {
  EXPECT_EQ(evaluateFormula("=@DISTANCE(C1,C2)", nullptr).code, 5);
  EXPECT_EQ(evaluateFormula("=@MULLIKEN(C1)", nullptr).code, 5);
  // PROP differs from the other functions: an argument that is neither a number nor a known label
  // makes the formula malformed, giving 1 where DISTANCE gives 5.
  EXPECT_EQ(evaluateFormula("=@PROP(MULCHARGES,C1)", nullptr).code, 1);
}

TEST(AtomCharges, ChargesAndProp) {
  NulAngstrom m;
  // The second argument is the number of columns and the values run row by row, so TABLE has the
  // rows (11, 12), (21, 22) and (31, 32).
  m.rows("MULCHARGES", 1, {-0.1, 0.2, -0.3, 0.4, -0.5, 0.6})
      .rows("ESPCHARGES", 1, {1, 2, 3, 4, 5, 6})
      .rows("TABLE", 2, {11, 12, 21, 22, 31, 32})
      .number("SINGLE", 7.5)
      .text("WORDS", "text");
  struct Case {
    const char* formula;
    const char* text;
    int code;
  };
  // Left-out indexes count as 1, and numeric ones are one-based and cut to whole numbers:
  // TABLE,3,2 reads 32, and TABLE,2.9,1 reads row 2, giving 21. A single number ignores its
  // indexes. A lone minus sign is unfinished at the end of the text (2) but wrong before a
  // parenthesis (1).
  const Case cases[] = {
      {"=@MULLIKEN(C2)", "-0.300000000", 0},
      {"=@ELECTROSTATIC(C1)", "2.00000000", 0},
      {"=@NATURAL(C2)", "Pending", 4},
      {"=@MULLIKEN(C99)", "Label?", 5},
      {"=@MULLIKEN(C2", "Bad formula", 2},
      {"=@PROP(SINGLE)", "7.50000000", 0},
      {"=@PROP(SINGLE,4,4)", "7.50000000", 0},
      {"=@PROP(MULCHARGES)", "-0.100000000", 0},
      {"=@PROP(MULCHARGES,1,1)", "-0.100000000", 0},
      {"=@PROP(MULCHARGES,C2)", "-0.300000000", 0},
      {"=@PROP(MULCHARGES,\"C2\")", "-0.300000000", 0},
      {"=@PROP(TABLE,3,2)", "32.0000000", 0},
      {"=@PROP(TABLE, 3, 2)", "32.0000000", 0},
      {"=@PROP(TABLE,2.9,1)", "21.0000000", 0},
      {"=@PROP(MULCHARGES, C2)", "Bad formula", 1},
      {"=@PROP(MULCHARGES,C2x)", "Bad formula", 1},
      {"=@PROP(ABSENT)", "Label?", 5},
      {"=@PROP(WORDS)", "Label?", 5},
      {"=@PROP(TABLE,4,1)", "Label?", 5},
      {"=@PROP(TABLE,1e300)", "Label?", 5},
      {"=@PROP(TABLE,nan)", "Label?", 5},
      {"=@PROP(TABLE,", "Bad formula", 2},
      {"=@PROP(TABLE,1,", "Bad formula", 2},
      {"=@PROP(TABLE,1,1", "Bad formula", 2},
      {"=@PROP(TABLE,1;", "Bad formula", 1},
      {"=@PROP(TABLE,-", "Bad formula", 2},
      {"=@PROP(TABLE,-)", "Bad formula", 1},
      {"=@PROP(TABLE", "Bad formula", 2},
      {"=@PROP(TABLE,1,C1)", "Bad formula", 1},  // atom columns belong to the properties build
      {"=@PROP(SINGLE)+@MULLIKEN(C10)", "7.40000000", 0},
  };
  for (const Case& c : cases) {
    const FormulaResult r = evaluateFormula(c.formula, &m.atoms);
    EXPECT_EQ(r.code, c.code) << c.formula;
    EXPECT_EQ(r.text, c.text) << c.formula;
  }
}

TEST(AtomLimits, OverlongTokensAreRefused) {
  NulAngstrom m;
  m.number("SINGLE", 1.0);
  EXPECT_EQ(evaluateFormula("=@PROP(SINGLE," + std::string(128, 'R') + ")", &m.atoms).code, 1);
  EXPECT_EQ(evaluateFormula("=@PROP(SINGLE,\"" + std::string(300, 'R') + "\")", &m.atoms).code, 1);
  // This pair marks the limit for a label token: 1024 characters are refused as bad syntax, while
  // 1023 are still read and merely match no atom.
  EXPECT_EQ(evaluateFormula("=@DISTANCE(" + std::string(1024, 'C') + ",C1)", &m.atoms).code, 1);
  EXPECT_EQ(evaluateFormula("=@DISTANCE(" + std::string(1023, 'C') + ",C1)", &m.atoms).code, 5);
}

TEST(PropertiesBuild, HandedOverAtomsEnergyAndAtomColumns) {
  PaddedBohr src;
  // Atoms and energy go into state that outlasts this call, which is why propertyFormulaParse
  // below takes no atom argument.
  setPropertyFormulaAtoms(6, src.xyz.data(), src.labels.data(), -76.25);
  const std::vector<double> pairs(36, 0.0);
  std::vector<double> matrix(pairs);
  // Zero-based and row by row: C1 is index 1 and C2 is index 2, so the element is 1 * 6 + 2 = 8.
  // The formula reaches the same element by label or as the one-based pair 2,3.
  matrix[1 * 6 + 2] = 0.875;  // row C1, column C2
  addProperty("BONDORDERS", 6, 6, 4, matrix.data(), nullptr);
  char text[kResultTextSize] = {};
  double v = 0;
  EXPECT_EQ(propertyFormulaParse("=@ENERGY", text, &v), 0);
  EXPECT_EQ(v, -76.25);
  EXPECT_EQ(propertyFormulaParse("=@PROP(BONDORDERS,C1,C2)", text, &v), 0);
  EXPECT_EQ(v, 0.875);
  EXPECT_EQ(propertyFormulaParse("@PROP(BONDORDERS,2,3)", text, &v), 0);
  EXPECT_EQ(v, 0.875);
  EXPECT_EQ(propertyFormulaParse("=@DISTANCE(C10,C1)", text, &v), 0);
  EXPECT_NEAR(v, 1.53, 1e-9);
  // Negative zero must be printed without its sign.
  EXPECT_EQ(propertyFormulaParse("=-0", text, &v), 0);
  EXPECT_STREQ(text, "0.00000000");
  // The mechanics build keeps ENERGY at 0 whatever the source says.
  src.atoms.energy = -76.25;
  EXPECT_EQ(evaluateFormula("=@ENERGY", &src.atoms).value, 0.0);
  // The dictionary and the handed-over atoms are shared by the whole process, so both are emptied
  // here; otherwise later tests would see BONDORDERS and atoms from src, which is about to be
  // destroyed.
  deletePropDict(&globalProperties.entries);
  setPropertyFormulaAtoms(0, nullptr, nullptr, 0.0);
}

TEST(MechanicsEntry, MoleculeLabelsAngstromAndOwnDictionary) {
  MmMolecule mol;
  mol.atomCount = 6;
  mol.labelWidth = 32;
  // One label row more than there are atoms, so that the coordinates set the limit once atomCount
  // is raised: min(60, 18 / 3, 7) = 6.
  mol.labels.assign(7 * 32, '\0');
  for (int i = 0; i < 6; ++i) {
    std::memcpy(mol.label(i), kLabels[i], std::strlen(kLabels[i]));
    for (double c : kXyz[i]) mol.coords.push_back(c);
  }
  PropDict dict;
  addPropertyTo("MULCHARGES", 6, 1, 2, std::vector<double>{1, 2, 3, 4, 5, 6}.data(), nullptr, &dict);
  // The molecule holds a plain pointer, so dict has to outlive the getMmProp calls. C3 is the
  // fourth atom and therefore reads 4.0.
  mol.propDict = &dict;
  char text[kResultTextSize] = {};
  double v = 0;
  EXPECT_EQ(getMmProp(&mol, "=@DISTANCE(C10,C1)", text, nullptr, &v), 0);
  EXPECT_EQ(v, 1.53);  // angstrom in, angstrom out: no bohr factor
  EXPECT_EQ(getMmProp(&mol, "@MULLIKEN(C3)", text, nullptr, &v), 0);
  EXPECT_EQ(v, 4.0);
  // More atoms claimed than the arrays hold: only the held ones are seen.
  mol.atomCount = 60;
  EXPECT_EQ(getMmProp(&mol, "=@DISTANCE(C10,H6)", text, nullptr, &v), 0);
  // Without a molecule the formula is evaluated with no atoms, which is enough for plain
  // arithmetic.
  EXPECT_EQ(getMmProp(nullptr, "=2+2", text, nullptr, &v), 0);
  EXPECT_STREQ(text, "4.00000000");
}

}  // namespace
