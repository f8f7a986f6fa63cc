// The function table and the property look-ups.
#include <array>
#include <string>

#include <gtest/gtest.h>

#include "dict_fixture.h"
#include "locale_scope.h"
#include "qv/formula/formula.h"

using qv::io::addProperty;
using qv::io::globalProperties;

using namespace qv;
using qv::formula::evaluateFormula;
using qv::formula::FormulaResult;

namespace {

using Case = formula_test::FormulaCase;

// The "0" rows come from tests/reference/formula/formula_values.py (Python math, d2r = 0.017453293,
// r2d = 57.29578, '%#.9g').
const Case kFunctions[] = {
    {"=@COS(60)", "0.499999975", 0},
    {"=@SIN(30)", "0.500000012", 0},
    {"=@TAN(45)", "1.00000004", 0},
    {"=@ACOS(0.5)", "60.0000005", 0},
    {"=@ACOS(-1)", "180.000002", 0},
    {"=@ASIN(1)", "90.0000008", 0},
    {"=@ATAN(1)", "45.0000004", 0},
    {"=@ATAN(2)", "63.4349494", 0},
    {"=@SQRT(2)", "1.41421356", 0},
    {"=@EXP(1)", "2.71828183", 0},
    {"=@LOG(2)", "0.301029996", 0},
    {"=@LN(10)", "2.30258509", 0},
    {"=@ABS(-2.5)", "2.50000000", 0},
    {"=@SQRT(@ABS(-16))", "4.00000000", 0},
    {"=@HART2EV*2", "54.4227922", 0},
    {"=@KCAL2HART*627.5095602", "1.00000000", 0},
    {"=@PI", "3.14159265", 0},
    {"=@cos(60)+@Sin(30)", "0.999999988", 0},
    {"=@\"COS\"(60)", "0.499999975", 0},
    {"=@ACOS(1.0000001)", "Domain!", 8},
    {"=@ASIN(-1.0000001)", "Domain!", 8},
    {"=@SQRT(-1)", "Domain!", 8},
    {"=@SQRT(0)", "0.00000000", 0},
    {"=@LN(0)", "Domain!", 8},
    {"=@LOG(-1)", "Domain!", 8},
    {"=@LN(0/0)", "Domain!", 8},
    {"=@EXP(710)", "Huge!", 9},
    {"=@LN(1/0)", "Huge!", 9},
    {"=@EXP(-1000)", "0.00000000", 0},
    {"=@PI(1)", "Bad formula", 1},
    {"=@NOSUCH", "Bad formula", 2},
    {"=@NOSUCH(1)", "Function?", 3},
    {"=@1COS(1)", "Bad formula", 1},
    {"=@_COS(1)", "Bad formula", 1},
    {"=@COS (60)", "Bad formula", 1},
    {"=@COS(60", "Bad formula", 2},
    {"=@COS(60]", "Bad formula", 1},
    {"=@COS", "Bad formula", 2},
    {"=@\"COS", "Bad formula", 2},
    {"=@SUM(1,2)", "Pending", 4},
    {"=@stdev", "Pending", 4},
    {"=@AVG", "Pending", 4},
    {"=@MAX", "Pending", 4},
    {"=@MIN", "Pending", 4},
    {"=@DIPOLE", "Pending", 4},
    {"=@NUM", "Domain!", 8},
    {"=@SAREA", "Domain!", 8},
    {"=@SVOLUME", "Domain!", 8},
    {"=@ROW", "Domain!", 8},
    {"=@COL", "Domain!", 8},
    {"=@REF(1)", "Bad formula", 2},
    {"=@WEIGHT", "0.00000000", 0},
    {"=@ENERGY", "0.00000000", 0},
    {"=@FIT(anything)", "0.00000000", 0},
    {"=@FIT(\"any, text\")+1", "1.00000000", 0},
    {"=@FIT", "Bad formula", 2},
    {"=@FIT+1", "Bad formula", 1},
    {"=@FIT(\"open", "Bad formula", 2},
};

// The parameter is a locale name, so the same table runs once under each locale.
class Functions : public ::testing::TestWithParam<const char*> {};

TEST_P(Functions, TableGivesTextAndCode) {
  // The scope has to outlive the table run: its destructor puts the previous locale back, also
  // when the test leaves early by the skip below.
  formula_test::LocaleScope scope(GetParam());
  if (!scope.ok()) GTEST_SKIP() << GetParam() << " is missing; scripts/bootstrap generates it";
  // The table is evaluated with no atoms, so its rows cannot depend on a molecule. A decimal comma
  // taken from the locale would show up here as a text mismatch.
  formula_test::expectFormulaTable(kFunctions);
}

INSTANTIATE_TEST_SUITE_P(Locales, Functions, ::testing::ValuesIn(formula_test::kFormulaLocales));

TEST(FunctionConstants, FactorsAreTheListedDoubles) {
  // The factors are tied to each other: HART2KJ is 627.5095602 * 4.184, and KCAL2HART is 1 /
  // 627.5095602.
  const std::pair<const char*, double> factors[] = {
      {"HART2KCAL", 627.5095602},          {"HART2KJ", 2625.4999998768003},
      {"HART2EV", 27.2113961},             {"KCAL2HART", 0.0015936012188902426},
      {"KCAL2KJ", 4.184},                  {"KCAL2EV", 0.043364113992665196},
      {"KJ2HART", 0.0003808798324307463},  {"KJ2KCAL", 0.2390057361376673},
      {"KJ2EV", 0.010364271986774663},     {"EV2HART", 0.03674930886769165},
      {"EV2KCAL", 23.060542645219144},     {"EV2KJ", 96.48531042759691},
      {"PI", 3.141592653589793}};
  // Exact comparison, so a factor that is off in its last bit fails; the nine-digit result texts
  // would hide that.
  for (const auto& [name, expected] : factors)
    EXPECT_EQ(evaluateFormula(std::string("=@") + name, nullptr).value, expected) << name;
  // Exact short constants, not pi/180: the tenth digit shows them.
  EXPECT_NEAR(evaluateFormula("=@COS(60)", nullptr).value, 0.4999999751, 5e-11);
  // With the short factor, acos(0.5) = 1.04719755 rad becomes 60.00000051 degrees. An exact 180/pi
  // would give 60, about 5e-7 away and far outside the 5e-9 tolerance.
  EXPECT_NEAR(evaluateFormula("=@ACOS(0.5)", nullptr).value, 60.00000051, 5e-9);
}

// Codes tell a name that is too long from one that is merely unknown. At 255 characters the name
// is read in full and then not found: code 2 when the formula ends there, 3 when an argument
// follows.
TEST(FunctionNames, NamesOver255CharactersAreRefused) {
  const std::string longest(255, 'X');
  EXPECT_EQ(evaluateFormula("=@" + longest, nullptr).code, 2);       // unknown, at the end
  EXPECT_EQ(evaluateFormula("=@" + longest + "(1)", nullptr).code, 3);
  // One more character turns code 3 into 1, so the length is refused before the unknown name is
  // reported. The quoted spelling below has the same limit.
  EXPECT_EQ(evaluateFormula("=@" + longest + "X(1)", nullptr).code, 1);
  EXPECT_EQ(evaluateFormula("=@\"" + longest + "X\"(1)", nullptr).code, 1);
}

// ---- property look-ups

TEST(PropertyLookups, TableOverASyntheticDictionary) {
  // The values are chosen so that each look-up gives a different, recognisable result. S_VIB is
  // left out at first, and SOLV_SM54_A equals the hartree-to-kcal factor, so @ENERGYAQ must come
  // out as 1.
  formula_test::FormulaDict dict;
  dict.number("LogP_GC", 2.5).text("LOGP_V", "failed").number("ZEROPOINT", 0.05)
      .number("G_THERMO", -76.1).number("S_TRAN", 30.0).number("S_ROT", 10.0)
      .number("SOLV_SM2", -1.0).number("SOLV_AM1_OCT", -2.0).number("SOLV_AM1_HD", -3.0)
      .number("SOLV_AM1_AQ", -4.0).number("SOLV_SM54_A", 627.5095602).number("SOLV_SM54_P", -6.0)
      .number("CPKVOLUME", 123.5).number("CPKAREA", 99.25).number("E_HOMO", -0.5)
      .number("E_LUMO", 0.25).number("HOMO_N", 5.0)
      .rows("MO_ENERGY", 1, {-20.0, -1.5, -0.75, -0.6, -0.5, 0.25, 0.3, 0.9});
  // Orbitals count from 1 and HOMO_N is 5, so @HOMO(n) reads row 5 + n and @LUMO(n) row 6 + n.
  // @HOMO(-1) is row 4, -0.6; @LUMO(2) is row 8, 0.9; @LUMO(3) would be row 9 of 8 and stays
  // pending. Offsets are cut toward zero: -0.5 becomes 0 and gives 0.25, where rounding down would
  // reach row 5 and give -0.5.
  const Case cases[] = {
      {"=@LOGPC", "2.50000000", 0},       // name matched without case
      {"=@LOGPV", "Failed!", 11},         // stored as text
      {"=@LOGPH", "Pending", 4},          // absent
      {"=@ZEROPOINT", "0.0500000000", 0},
      {"=@FREEENERGY", "-76.1000000", 0},
      {"=@ENTROPY", "Pending", 4},        // no S_VIB: no partial sum
      {"=@AM1SM2", "-1.00000000", 0},
      {"=@AM1OCT", "-2.00000000", 0},
      {"=@AM1HD", "-3.00000000", 0},
      {"=@AM1AQ", "-4.00000000", 0},
      {"=@SM54A", "627.509560", 0},
      {"=@SM54P", "-6.00000000", 0},
      {"=@ENERGYAQ", "1.00000000", 0},    // SOLV_SM54_A wins over _P
      {"=@CPKVOLUME", "123.500000", 0},
      {"=@CPKAREA", "99.2500000", 0},
      {"=@CPKAREA()", "Bad formula", 1},  // "()" is text left over
      {"=@HOMO", "-0.500000000", 0},
      {"=@LUMO", "0.250000000", 0},
      {"=@HOMO(0)", "-0.500000000", 0},
      {"=@HOMO(-1)", "-0.600000000", 0},
      {"=@LUMO(0)", "0.250000000", 0},
      {"=@LUMO(1)", "0.300000000", 0},
      {"=@LUMO(2-1)", "0.300000000", 0},
      {"=@LUMO(0.9)", "0.250000000", 0},
      {"=@LUMO(-0.5)", "0.250000000", 0},
      {"=@LUMO(@ABS(-2))", "0.900000000", 0},
      {"=@HOMO(-5)", "Pending", 4},       // orbital 0
      {"=@LUMO(3)", "Pending", 4},        // orbital 9 of 8
      {"=@LUMO(1e300)", "Pending", 4},    // no overflow on the way
      {"=@LUMO(", "Bad formula", 2},
      {"=@LUMO(1", "Bad formula", 2},
      {"=@LUMO(1]", "Bad formula", 1},
      {"=@HOMOBETA", "Pending", 4},
      {"=@LUMOBETA(0)", "Pending", 4},
      {"=@HOMO(0)*@HART2EV", "-13.6056981", 0},
  };
  // expectFormulaTable passes no atoms, so these rows need their own loop. It runs the default
  // variant only.
  for (const Case& c : cases) {
    const FormulaResult r = evaluateFormula(c.formula, &dict.atoms);
    EXPECT_EQ(r.code, c.code) << c.formula;
    EXPECT_EQ(r.text, c.text) << c.formula;
  }
  // With the third term present the sum is complete: 30 + 10 + 5 = 45. The same dictionary was
  // pending a moment ago, so the look-up has to read its current contents.
  dict.number("S_VIB", 5.0);
  EXPECT_EQ(evaluateFormula("=@ENTROPY", &dict.atoms).text, "45.0000000");
}

// The plain form reads the stored E_LUMO, while the offset form needs HOMO_N to find its row.
// Without that count even offset 0 is pending, although both E_LUMO and the orbital energies are
// there.
TEST(PropertyLookups, OffsetFormNeedsTheOrbitalCount) {
  formula_test::FormulaDict dict;
  dict.number("E_LUMO", 0.25).rows("MO_ENERGY", 1, {-1.0, 0.5});
  EXPECT_EQ(evaluateFormula("=@LUMO", &dict.atoms).text, "0.250000000");
  EXPECT_EQ(evaluateFormula("=@LUMO(0)", &dict.atoms).code, 4);
  // With no SOLV_SM54_A, the _P value is used instead: twice the factor, divided by it, gives 2.
  formula_test::FormulaDict only;
  only.number("SOLV_SM54_P", 627.5095602 * 2);
  EXPECT_EQ(evaluateFormula("=@ENERGYAQ", &only.atoms).text, "2.00000000");
}

TEST(PropertyLookups, BetaOrbitalsUseTheirOwnKeys) {
  formula_test::FormulaDict dict;
  // The two spins get different counts and energies, so reading a key of the wrong set changes the
  // result. Beta has two occupied rows, which makes row 2 (-2.0) its HOMO and row 3 (4.0) its
  // LUMO; alpha has one, giving -1.0 and 1.0.
  dict.number("HOMO_N", 1.0).rows("MO_ENERGY", 1, {-1.0, 1.0, 2.0})
      .number("HOMO_N_BETA", 2.0).rows("MO_ENERGY_BETA", 1, {-3.0, -2.0, 4.0});
  EXPECT_EQ(evaluateFormula("=@HOMOBETA(0)", &dict.atoms).value, -2.0);
  EXPECT_EQ(evaluateFormula("=@LUMOBETA(0)", &dict.atoms).value, 4.0);
  EXPECT_EQ(evaluateFormula("=@HOMO(0)", &dict.atoms).value, -1.0);
  EXPECT_EQ(evaluateFormula("=@LUMO(0)", &dict.atoms).value, 1.0);
}

// Passing null atoms and passing atoms with an empty dictionary are different cases: only the
// first reads the global entries.
TEST(PropertyLookups, WithoutAMoleculeTheGlobalDictionaryIsRead) {
  addProperty("CPKAREA", 1, 1, 1, std::array<double, 1>{42.0}.data(), nullptr);
  EXPECT_EQ(evaluateFormula("=@CPKAREA", nullptr).text, "42.0000000");
  // A molecule whose own dictionary is empty does not fall through to the global one.
  formula_test::FormulaDict empty;
  // The global CPKAREA is still set at this point, so code 4 shows that it was not consulted.
  EXPECT_EQ(evaluateFormula("=@CPKAREA", &empty.atoms).code, 4);
  // The global dictionary outlives the test, so its entries are removed here; otherwise later
  // tests in the process would see CPKAREA. The look-up that follows confirms that the value is
  // gone.
  deletePropDict(&globalProperties.entries);
  EXPECT_EQ(evaluateFormula("=@CPKAREA", nullptr).code, 4);
}

}  // namespace
