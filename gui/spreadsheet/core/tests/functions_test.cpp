// The "@" functions: mathematics, aggregates and their skip rules, rows, the molecule's geometry,
// charges and stored results.
#include <gtest/gtest.h>

#include <cmath>

#include "molecule_fixture.h"
#include "qv/sheet/vdw.h"
#include "sheet_fixture.h"

using qv::sheet::RowMolecule;
using qv::sheet::Sheet;

namespace {

// One rule with the status and cell text it must give. A null text means only the status is
// compared, as for the angle whose digits are checked separately. Only pointers are kept, so the
// strings must outlive the call: printNumber(...).c_str() in an argument list does, because
// temporaries last until the end of the full expression.
struct Case {
  const char* rule;
  int status;
  const char* text;
};

// All rules run on the same sheet in one row, by default row 1. The EXPECT macros let the
// remaining rules run after a failure, and the streamed rule tells which one failed.
void expectCases(Sheet& sheet, const std::vector<Case>& cases, int row = 1) {
  for (const Case& c : cases) {
    const Evaluated e = evaluate(sheet, c.rule, row);
    EXPECT_EQ(e.status, c.status) << c.rule;
    if (c.text) {
      EXPECT_EQ(e.text, c.text) << c.rule;
    }
  }
}

// The row keeps a pointer to the fixture's record, so the TestMolecule must outlive the sheet. The
// tests ensure this by declaring molecules before the sheet, since locals are destroyed in reverse
// order.
RowMolecule rowOf(TestMolecule& t, const char* name) {
  RowMolecule r;
  r.record = &t.m;
  r.name = name;
  return r;
}

TEST(SheetFunctions, Mathematics) {
  Sheet sheet;
  addNamedRows(sheet, 1);
  // The status tells apart two errors that print the same words: 2 when the rule ends too early,
  // as in "@SQRT(4", and 1 when something else stands where a parenthesis is due, as in "@SQRT 4".
  // Exponentials overflow a double just above 709.78, so 710 is "Huge!".
  expectCases(sheet, {
                         {"=@COS(60)", 0, "0.499999975"},  // 0.5 up to the stored d2r
                         {"=@ACOS(2)", 8, "Domain!"},
                         {"=@ATAN(10)", 0, "84.2894076"},
                         {"=@SQRT(-1)", 8, "Domain!"},
                         {"=@LOG(0)", 8, "Domain!"},
                         {"=@LN(-1)", 8, "Domain!"},
                         {"=@EXP(710)", 9, "Huge!"},
                         {"=@LOG(1000)", 0, "3.00000000"},
                         {"=@abs(-2)", 0, "2.00000000"},
                         {"=@SQRT", 2, "Bad formula"},
                         {"=@SQRT 4", 1, "Bad formula"},
                         {"=@SQRT(", 2, "Bad formula"},
                         {"=@SQRT(4", 2, "Bad formula"},
                         {"=@HART2KCAL", 0, "627.510000"},
                         {"=@FIT(anything)", 0, "0.00000000"},  // kept as it always was
                     });
  // d2r and r2d keep their stored digits.
  EXPECT_EQ(evaluate(sheet, "=@SIN(90)").text, qv::sheet::printNumber(std::sin(90 * 0.017453293)));
  // The rounded factor shows in the nine printed digits: the result is about 90.0000008, not 90,
  // so the expected value has to be built with the same constant.
  EXPECT_EQ(evaluate(sheet, "=@ASIN(1)").text, qv::sheet::printNumber(std::asin(1.0) * 57.29578));
}

TEST(SheetFunctions, AggregatesSkipPendingAndEmptyRows) {
  TestMolecule a, b, c;
  // Energies of -1 and -3 with a gap between them make a skipped row visible: the count is 2 and
  // the average of the doubled values is (-2 - 6) / 2 = -4. Counting the middle row as zero would
  // give other results.
  a.energy(-1.0);
  c.energy(-3.0);
  Sheet sheet;
  sheet.addMolecule(rowOf(a, "A"));
  sheet.addMolecule(rowOf(b, "B"));  // no energy
  sheet.addMolecule(rowOf(c, "C"));
  // Every row's own rule is empty: nothing to collect.
  sheet.addColumn("Blank", "=");
  for (int r = 1; r <= 3; ++r) sheet.cell(r, 1).rule = "=";
  // The argument is worked out once per row, whichever row holds the rule, so @SUM(1) is 3 and
  // @REF(1,@ENERGY) yields three equal values with no spread. STDEV divides by n - 1: the mean is
  // -2, the squares add up to 2, and the root of 2 / 1 is 1.41421356. With nothing collected, SUM
  // and NUM give 0 while the others have no answer.
  expectCases(sheet, {
                         {"=@SUM(1)", 0, "3.00000000"},
                         {"=@NUM(@ENERGY)", 0, "2.00000000"},
                         {"=@AVG(@ENERGY*2)", 0, "-4.00000000"},
                         {"=@AVG(@ENERGY*2)+1", 0, "-3.00000000"},  // reading goes on behind ")"
                         {"=@MAX(@ENERGY)", 0, "-1.00000000"},
                         {"=@MIN(@ENERGY)", 0, "-3.00000000"},
                         {"=@STDEV(@ENERGY)", 0, "1.41421356"},
                         {"=@STDEV(@REF(1,@ENERGY))", 0, "0.00000000"},
                         {"=@SUM(Blank)", 0, "0.00000000"},
                         {"=@NUM(Blank)", 0, "0.00000000"},
                         {"=@AVG(Blank)", 8, "Domain!"},
                         {"=@MAX(Blank)", 8, "Domain!"},
                         {"=@MIN(Blank)", 8, "Domain!"},
                         {"=@STDEV(Blank)", 8, "Domain!"},
                         {"=@SUM(@SQRT(-1))", 8, "Domain!"},  // other failures are not skipped
                         {"=@SUM(\")\"+1)", 5, "Label?"},      // a parenthesis inside quotes is a name's
                         {"=@SUM(1", 2, "Bad formula"},
                     });
  // One value only: STDEV has too few.
  sheet.addColumn("One", "=");
  // Only row 2 holds a value, so n - 1 would be zero in STDEV, while SUM still returns the single
  // 4.
  for (int r = 1; r <= 3; ++r) sheet.cell(r, 2).rule = r == 2 ? "=4" : "=";
  EXPECT_EQ(evaluate(sheet, "=@STDEV(One)").text, "Domain!");
  EXPECT_EQ(evaluate(sheet, "=@SUM(One)").text, "4.00000000");
}

TEST(SheetFunctions, BareAggregatesServeCustomRows) {
  Sheet sheet;
  addNamedRows(sheet, 3);
  sheet.addColumn("V", "=@ROW*10");
  // The bare form collects the column in which it stands, here 10, 20 and 30 from the molecule
  // rows. Custom rows are left out: if the 60 in Totals counted, the average would be 30 instead
  // of 20.
  const int totals = sheet.addCustomRow("Totals", "=@SUM");
  const int averages = sheet.addCustomRow("Averages", "=@AVG");
  sheet.update(nullptr);
  EXPECT_EQ(sheet.cell(totals, 1).value, "60.0000000");
  EXPECT_EQ(sheet.cell(averages, 1).value, "20.0000000");
  // In a molecule row the bare form reaches the cell's own rule.
  sheet.cell(2, 1).rule = "=@SUM";
  // The changed rule has to be worked out again before the value is read. The sum over column 1
  // needs row 2, whose rule is that same sum.
  sheet.updateCell(2, 1);
  EXPECT_EQ(sheet.cell(2, 1).value, "Recursive!");
  // A function of the row's molecule has none in a custom row.
  EXPECT_EQ(evaluate(sheet, "=@ENERGY", totals).text, "N/A");
  // The custom row is numbered right after the three molecule rows.
  EXPECT_EQ(evaluate(sheet, "=@ROW", totals).text, "4.00000000");
}

TEST(SheetFunctions, RowsAndReferences) {
  TestMolecule a, b, c;
  a.energy(-10.5);
  b.energy(-20.25);
  Sheet sheet;
  sheet.addMolecule(rowOf(a, "water"));
  sheet.addMolecule(rowOf(b, "Methanol"));
  sheet.addMolecule(rowOf(c, "ethanol"));
  // The reference moves the evaluation to row 1, so the answer must not depend on the row holding
  // the rule, even for row 3, which has no energy of its own.
  for (int row = 1; row <= 3; ++row) EXPECT_EQ(evaluate(sheet, "=@REF(1,@ENERGY)", row).text, "-10.5000000");
  // These run in row 3, whose own energy is pending, so a number from @REF can only come from the
  // row referred to. Valid row numbers are 1 to 3, hence the failures at 0 and 4. @REF and @LASTRC
  // match names with their case, while @ROW does not.
  expectCases(sheet,
              {
                  {"=@REF(0,1)", 8, "Domain!"},
                  {"=@REF(4,1)", 8, "Domain!"},
                  {"=@REF(2.9,@ENERGY)", 0, "-20.2500000"},  // cut toward zero
                  {"=@REF(\"Methanol\",@ENERGY)", 0, "-20.2500000"},
                  {"=@REF(\"methanol\",@ENERGY)", 8, "Domain!"},  // by name exactly
                  {"=@ROW(METHANOL)", 0, "2.00000000"},           // case ignored
                  {"=@ROW(propane)", 8, "Domain!"},
                  {"=@ROW", 0, "3.00000000"},
                  {"=@LASTRC(ethanol)", 0, "0.00000000"},
                  {"=@LASTRC(Ethanol)", 8, "Domain!"},
                  {"=@ENERGY", 4, "Pending"},
                  {"=@REF(1,@ENERGY", 2, "Bad formula"},
              },
              3);
}

TEST(SheetFunctions, EnergiesAndBoltzmannPopulations) {
  TestMolecule a, b;
  // The two records differ so that the choice between them shows. The second equals the energy of
  // B, which makes both Boltzmann weights 1 and the population 1 / (1 + 1) = 0.5; with the first
  // record the shares would be far from equal.
  a.energy(-76.0);
  a.energy(-76.5);
  b.energy(-76.5);
  Sheet sheet;
  sheet.addMolecule(rowOf(a, "A"));
  sheet.addMolecule(rowOf(b, "B"));
  expectCases(sheet, {
                         {"=@ENERGY(1)", 0, "-76.0000000"},
                         {"=@ENERGY(2)", 0, "-76.5000000"},
                         {"=@ENERGY", 0, "-76.5000000"},  // the second when there are two
                         {"=@ENERGY(3)", 8, "Domain!"},
                         {"=@BOLTZDIST", 0, "0.500000000"},
                         {"=@BOLTZDIST(0)", 8, "Domain!"},
                     });
  // B has a single record, so the second is still to come and counts as pending, whereas index 3
  // is outside the permitted range for any row.
  EXPECT_EQ(evaluate(sheet, "=@ENERGY(2)", 2).status, qv::sheet::kPending);
  // Equal energies give equal shares whatever the argument, as long as it is valid.
  EXPECT_EQ(evaluate(sheet, "=@BOLTZDIST(1000)", 2).text, "0.500000000");
  TestMolecule lone;
  Sheet other;
  other.addMolecule(rowOf(a, "A"));
  other.addMolecule(rowOf(lone, "none"));
  // Unlike the aggregates, the population does not skip a row without an energy: the missing value
  // in row 2 makes the answer for row 1 pending too.
  EXPECT_EQ(evaluate(other, "=@BOLTZDIST").text, "Pending");
}

TEST(SheetFunctions, GeometryAndChargesOfLabelledAtoms) {
  TestMolecule t;
  buildEthanethiol(t);
  qv::molecule::StructureRecord* s = t.m.mainStructure;
  // This labels the C1-C2 link, so B1 is a known label but not an atom's. Functions that need an
  // atom must refuse it just like the unknown X9.
  std::snprintf(s->links[0]->label, sizeof s->links[0]->label, "B1");
  // Centers are indexed in the order buildEthanethiol inserts them: 0 is C1, 2 is S1 and 8 is H6,
  // the hydrogen on the sulfur.
  TestMolecule::atomProperty(s->centers[2], "MULCHARGES", -0.25);
  TestMolecule::atomProperty(s->centers[2], "ATOMIC_CPK_AREA", 30.0);
  TestMolecule::atomProperty(s->centers[8], "ATOMIC_CPK_AREA", 5.0);
  TestMolecule::atomProperty(s->centers[0], "NMR_SHIFTS", 18.5);
  Sheet sheet;
  sheet.addMolecule(rowOf(t, "ethanethiol"));
  // C2 lies at (1.53, 0, 0) and S1 at (2.13, 1.69, 0), so the distance is the root of 0.6² +
  // 1.69², about 1.793.
  const double cs = std::hypot(0.6, 1.69);
  // An element can be given by symbol or atomic number, and a colon adds the attached hydrogens: S
  // alone gives 30, and S: or 16: gives 30 + 5 = 35 with H6. No matching atom, or a matching one
  // without an area, is pending rather than zero.
  expectCases(sheet, {
                         {"=@DISTANCE(C1,C2)", 0, "1.53000000"},
                         {"=@distance(c2,s1)", 0, qv::sheet::printNumber(cs).c_str()},
                         {"=@DISTANCE(C1,B1)", 5, "Label?"},
                         {"=@DISTANCE(C1,X9)", 5, "Label?"},
                         {"=@DISTANCE(C1)", 1, "Bad formula"},
                         {"=@DISTANCE(C1,C2", 2, "Bad formula"},
                         {"=@LENGTH(C1)", 5, "Label?"},
                         {"=@ANGLE(H1,C1,C2)", 0, nullptr},
                         {"=@MULLIKEN(S1)", 0, "-0.250000000"},
                         {"=@NATURAL(S1)", 4, "Pending"},
                         {"=@MULLIKEN(B1)", 5, "Label?"},
                         {"=@CHEMSHIFT(C1)", 0, "18.5000000"},
                         {"=@PAREA(S)", 0, "30.0000000"},
                         {"=@PAREA(S:)", 0, "35.0000000"},
                         {"=@PAREA(16:)", 0, "35.0000000"},
                         {"=@PAREA(N:,O:)", 4, "Pending"},  // no nitrogen here
                         {"=@PAREA(Xx)", 19, "Element?"},
                         {"=@PAREA(Sulf)", 19, "Element?"},
                         {"=@PAREA(104)", 8, "Domain!"},
                         {"=@PAREA(C)", 4, "Pending"},  // a carbon without its area
                         {"=@PAREA(S", 2, "Bad formula"},
                         {"=@PAREA(S;O)", 1, "Bad formula"},
                         {"=@PROP(ATOMIC_CPK_AREA,S1)", 0, "30.0000000"},
                         {"=@PROP(ATOMIC_CPK_AREA,\"C9\")", 1, "Bad formula"},
                     });
  // The middle label is the vertex. From C1 the arms are (1.53, 0) and (-0.39, 1.02), giving about
  // 110.9 degrees. The text has six decimals here, so the comparison needs a tolerance. std::stod
  // throws if the cell holds an error word instead of a number.
  const Evaluated angle = evaluate(sheet, "=@ANGLE(C2,C1,H1)");
  const double cosine = (1.53 * -0.39) / (1.53 * std::hypot(0.39, 1.02));
  EXPECT_NEAR(std::stod(angle.text), std::acos(cosine) * 180 / M_PI, 1e-6);
  // All four atoms lie in the plane z = 0, with H1 and S1 on the same side of the C1-C2 axis, so
  // the dihedral is zero.
  const Evaluated dihedral = evaluate(sheet, "=@DIHEDRAL(H1,C1,C2,S1)");
  EXPECT_NEAR(std::fabs(std::stod(dihedral.text)), 0.0, 1e-6);
}

TEST(SheetFunctions, StoredResults) {
  TestMolecule t;
  buildEthanethiol(t);
  t.property("E_HOMO", {-0.35});
  t.property("E_LUMO", {0.12});
  // The HOMO number counts from 1, so 13 means orbitals[12].
  t.property("HOMO_N", {13});
  std::vector<double> orbitals;
  // Orbital i gets -2.0 + 0.1 i, so the 13th is -0.7. This differs from E_HOMO, which shows that
  // plain @HOMO reads the stored value and @HOMO(0) the orbital list.
  for (int i = 1; i <= 20; ++i) orbitals.push_back(-2.0 + 0.1 * i);
  t.property("MO_ENERGY", orbitals);
  t.property("LogP_GC", {1.27});
  t.text("LOGP_DIXON", "FAILED");
  t.property("WEIGHT", {62.13});
  t.property("S_TRAN", {1.0});
  t.property("S_ROT", {2.0});
  // Six values in two columns make three rows, stored row by row: (1, 2), (3, 4), (5, 6). Row 2,
  // column 2 is therefore 4, and row 4 does not exist.
  t.property("TABLE", {1, 2, 3, 4, 5, 6}, 2);
  Sheet sheet;
  RowMolecule row = rowOf(t, "ethanethiol");
  row.hasDipole = true;
  // The dipole comes from the row, not from a property, and the cell shows its length: the root of
  // 1.44 + 0.25 is 1.3.
  row.dipole[0] = 1.2, row.dipole[1] = 0.5;
  sheet.addMolecule(row);
  // Offsets count from the frontier orbital and are cut toward zero: -1.5 becomes -1 and gives
  // orbitals[11], while @LUMO(1) is one above the 14th, orbitals[14]. An offset of 10 asks for
  // orbital 23 of 20 and is pending. The stored text "FAILED" gives a status of its own, different
  // from a missing result.
  expectCases(sheet, {
                         {"=@HOMO", 0, "-0.350000000"},
                         {"=@LUMO", 0, "0.120000000"},
                         {"=@HOMO(0)", 0, qv::sheet::printNumber(orbitals[12]).c_str()},
                         {"=@HOMO(-1.5)", 0, qv::sheet::printNumber(orbitals[11]).c_str()},
                         {"=@LUMO(1)", 0, qv::sheet::printNumber(orbitals[14]).c_str()},
                         {"=@HOMO(10)", 4, "Pending"},
                         {"=@HOMOBETA", 4, "Pending"},
                         {"=@DIPOLE", 0, "1.30000000"},
                         {"=@LOGPC", 0, "1.27000000"},
                         {"=@LOGPH", 11, "Failed!"},
                         {"=@LOGPV", 4, "Pending"},
                         {"=@PROP(LogP_GC)", 0, "1.27000000"},
                         {"=@PROP(logp_gc)", 0, "1.27000000"},
                         {"=@PROP(MO_ENERGY,3)", 0, qv::sheet::printNumber(orbitals[2]).c_str()},
                         {"=@PROP(TABLE,2,2)", 0, "4.00000000"},
                         {"=@PROP(TABLE,4)", 5, "Label?"},
                         {"=@PROP(NOTHING)", 5, "Label?"},
                         {"=@PROP(TABLE,1,", 2, "Bad formula"},
                         {"=@WEIGHT", 0, "62.1300000"},
                         {"=@ENTROPY", 4, "Pending"},  // S_VIB is missing
                         {"=@ENERGYAQ", 4, "Pending"},
                         {"=@AM1AQ", 4, "Pending"},
                         {"=@FREEENERGY", 4, "Pending"},
                         {"=@FITVAL(fit1)", 5, "Label?"},
                         {"=@SAREA(surface1)", 5, "Label?"},
                     });
}

TEST(SheetFunctions, CpkAreaIsComputedOnceAndStored) {
  TestMolecule t;
  buildEthanethiol(t);
  Sheet sheet;
  sheet.addMolecule(rowOf(t, "ethanethiol"));
  double volume = 0, area = 0;
  // The expected numbers come from the same routine, and the test stops here if it fails, since
  // the comparisons below would then mean nothing.
  ASSERT_EQ(qv::sheet::checkSurfaceAreaVolume(&t.m, &volume, &area), 1);
  EXPECT_EQ(evaluate(sheet, "=@CPKAREA").text, qv::sheet::printNumber(area));
  const double* stored = qv::documents::propGetValue(*qv::documents::molProps(&t.m), "SURF_1", 1, 1);
  // A missing property comes back as a null pointer, so this must stop the test before the value
  // is read.
  ASSERT_NE(stored, nullptr);
  // Compared as full doubles, so storing a value rounded to the printed digits would fail.
  EXPECT_EQ(*stored, area);
  EXPECT_EQ(evaluate(sheet, "=@CPKVOLUME").text, qv::sheet::printNumber(volume));
  // A stored CPKAREA wins over everything.
  t.property("CPKAREA", {99.5});
  // SURF_1 is still present at this point, so 99.5 proves the order of preference.
  EXPECT_EQ(evaluate(sheet, "=@CPKAREA").text, "99.5000000");
}

}  // namespace
