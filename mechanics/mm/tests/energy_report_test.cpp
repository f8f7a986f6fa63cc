// The energy report in the three unit systems, its region folding, and the term counts.
#include "qv/mm/energy_report.h"

#include "mm_output.h"
#include "qv/mm/mm_molecule.h"
#include "qv/text/text_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using qv::mm::getUnitCnv;
using qv::mm::kMmEnergySlots;
using qv::mm::MmCalcData;
using qv::mm::MOD_UNITS_MASK;
using qv::mm::print_numOterms;
using qv::mm::printEnergyComponents;
using qv::mm::setField;
using qv::text::dble2eng;

namespace {

// Two atoms with round numbers, so the expected cells can be worked out by hand. The total in slot
// 0 is not the sum of the parts, which shows that the report takes the total from its own slot.
MmCalcData sample(int verbosity, std::uint32_t units) {
  MmCalcData d;
  d.verbosity = verbosity;
  setField(d.modelFlags, MOD_UNITS_MASK, units);
  d.nCoords = 6;
  for (int i = 0; i < kMmEnergySlots; ++i) d.energy[i] = 0;
  d.energy[0] = -10.0;
  d.energy[1] = 1.5;
  d.energy[2] = 2.0;
  d.energy[6] = -3.0;
  d.energy[7] = 0.5;
  d.energy[10] = -1.0;  // near Coulomb
  d.energy[14] = -2.0;  // far Coulomb
  d.nNonbondedPairs = 10;
  d.nbLists[2].count = 4;
  d.nbLists[0].count = 3;
  // One row of six coordinates for each of nine kinds. Atom 1 gets (3, 4, 0), a gradient of length
  // 5, and the rest stay zero.
  d.gradByKind.assign(9 * 6, 0.0);
  d.gradByKind[0] = 3;  // bonded, atom 1 x
  d.gradByKind[1] = 4;  // bonded, atom 1 y
  return d;
}

// Returns the printed text, empty when nothing is printed.
std::string report(const MmCalcData& d) {
  mmtest::CaptureOutput out;
  printEnergyComponents(&d);
  return out.text();
}

// Factors for energy, gradient and length: kcal/mol, kJ/mol, then Hartree and Bohr; value 3 acts
// like 0. The gradient factor is energy over length, as 1 / 627.5095602 divided by 1 /
// 0.529177249.
TEST(EnergyReport, UnitFactors) {
  const struct { std::uint32_t units; double e, g, l; } cases[] = {
      {0, 1, 1, 1}, {1, 4.184, 4.184, 1}, {2, 1 / 627.5095602, 0.529177249 / 627.5095602, 1 / 0.529177249}, {3, 1, 1, 1}};
  for (const auto& c : cases) {
    std::uint32_t flags = 0;
    setField(flags, MOD_UNITS_MASK, c.units);
    double e = 0, g = 0, l = 0;
    // The return value keeps the units field and drops the other bits, here the three low ones set
    // on purpose.
    EXPECT_EQ(getUnitCnv(flags | 0x7, &e, &g, &l), flags);
    EXPECT_NEAR(e, c.e, 1e-15);
    EXPECT_NEAR(g, c.g, 1e-15);
    EXPECT_NEAR(l, c.l, 1e-9);
  }
}

TEST(EnergyReport, TotalsLineInEachUnit) {
  for (std::uint32_t units : {0u, 1u, 2u}) {
    const MmCalcData d = sample(1, units);
    double fE = 1, fG = 1;
    // A null pointer is accepted for a factor the caller does not need.
    getUnitCnv(d.modelFlags, &fE, &fG, nullptr);
    std::string expected = "\n               ---- Energy ----       |Gmax| ---   <|Gi|> --- \n    Totals     ";
    expected += dble2eng(8, -10.0 * fE);
    expected += "     ";
    expected += dble2eng(4, 5.0 * fG);
    expected += " ";
    // The second gradient figure is a root mean square over the six coordinates: sqrt(25 / 6) =
    // 2.04.
    expected += dble2eng(4, 5.0 / std::sqrt(6.0) * fG);
    expected += "\n\n";
    EXPECT_EQ(report(d), expected) << units;
  }
  EXPECT_EQ(report(sample(0, 0)), "");
}

// Stretching is 1.5 * 4.184 = 6.276 kJ/mol, and the 3 in its row is nbLists[0].count. The near
// region gets no column of its own.
TEST(EnergyReport, VerbosityTwoFoldsTheRegionsIntoFar) {
  const std::string text = report(sample(2, 1));
  EXPECT_NE(text.find("\n  Stretching   " + std::string(dble2eng(4, 1.5 * 4.184)) + "       (    3)"), std::string::npos) << text;
  EXPECT_NE(text.find("   far    "), std::string::npos);
  EXPECT_EQ(text.find(" near"), std::string::npos);
  // Far Coulomb carries near and far: (-1 - 2) kcal/mol in kJ/mol.
  EXPECT_NE(text.find("  Elect. " + std::string(dble2eng(4, -3.0 * 4.184)) + " " + dble2eng(4, -3.0 * 4.184) + " "),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("Constraint E"), std::string::npos);
}

// The constraint cell shows slots 17 and 19 added together, so 2 and -2 cancel and the cell prints
// as blanks. With slot 19 at zero it shows 2, and slot 18 fills the Solv. cell.
TEST(EnergyReport, ConstraintAndWallCells) {
  MmCalcData d = sample(3, 0);
  d.energy[17] = 2.0;
  d.energy[19] = -2.0;
  const std::string blank = report(d);
  EXPECT_NE(blank.find("\n               " + std::string(12, ' ') + "         " + std::string(12, ' ') + "\n"),
            std::string::npos) << blank;
  d.energy[19] = 0;
  d.energy[18] = -4.0;
  const std::string both = report(d);
  EXPECT_NE(both.find("\n  Constraint E " + std::string(dble2eng(4, 2.0)) + "  Solv.  " + dble2eng(4, -4.0)),
            std::string::npos) << both;
  // Verbosity 3 shows the near region with its pair count.
  EXPECT_NE(both.find(" (     4)     "), std::string::npos) << both;
}

// Stretches are added up and the zeroed ones taken off, 5 + 1 - 2 = 4. The ignored 1-4 pair is
// reported beside the count of 3 and is not subtracted from it.
TEST(EnergyReport, TermCounts) {
  MmCalcData d = sample(2, 0);
  d.nStretch = 5;
  d.nStretch2 = 1;
  d.zeroedStretches = 2;
  d.ignored14.count = 1;
  mmtest::CaptureOutput out;
  print_numOterms(&d);
  EXPECT_EQ(out.text(),
            " Bond Stretch        :               4\n"
            " Torsions            :               0\n"
            " Bend-Stretch        :               0\n"
            " Linear Angles       :               0\n"
            " Out-Of-Plane        :               0\n"
            " 1-4 Pairs           :               3   Ignoring 1 1-4 pairs\n"
            "\n"
            " Non-Bonded Pairs    :              10\n");
}

}  // namespace
