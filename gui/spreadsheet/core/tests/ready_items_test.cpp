/*
 * Checks the numbered ready-made items, which turn an item number, a reference molecule's name and
 * the chosen units into a title and a rule. Items 0 to 10 become columns, 11 and 12 custom rows.
 * The first two tests look at the made texts alone, the last one adds items to a sheet and checks
 * where they land and which molecule a relative energy refers to.
 */
#include "qv/sheet/ready_items.h"

#include <gtest/gtest.h>

#include "sheet_fixture.h"

using namespace qv::sheet;

TEST(ReadyItems, TitlesAndRulesWithTheUnitChoices) {
  UnitChoices units;
  units.setEnergy(2);
  units.setLength(0);
  struct Case {
    // Energy choices 0 to 3 stand for kcal/mol, au, kJ/mol and eV; au needs no factor in the rule.
    // Going from length 0 to 1 multiplies areas by 0.01 and volumes by 0.001, the square and cube
    // of 0.1.
    int index, energy, length;
    const char* title;
    const char* rule;
  } cases[] = {
      {0, 2, 0, "E (kJ/mol)", "=@energy*@hart2kj"},
      {1, 0, 0, "E aq (kcal/mol)", "=(@energyaq+@energy)*@hart2kcal"},
      {2, 1, 0, "rel. E (au)", "=(@energy-@ref(@row(\"M3\"),@energy))"},
      {3, 2, 0, "rel. E aq (kJ/mol)",
       "=((@energy-@ref(@row(\"M3\"),@energy))+(@energyaq-@ref(@row(\"M3\"),@energyaq)))*@hart2kj"},
      {4, 3, 0, "E LUMO (eV)", "=@lumo*@hart2ev"},
      {5, 3, 0, "E HOMO (eV)", "=@homo*@hart2ev"},
      {6, 3, 1, "Dipole (debye)", "=@dipole"},
      {7, 2, 0, "CPK Area (\xC3\x85\xC2\xB2)", "=@cpkarea"},
      {7, 2, 1, "CPK Area (nm\xC2\xB2)", "=@cpkarea*0.01"},
      {8, 2, 0, "CPK Volume (\xC3\x85\xC2\xB3)", "=@cpkvolume"},
      {8, 2, 1, "CPK Volume (nm\xC2\xB3)", "=@cpkvolume*0.001"},
      {9, 2, 1, "Molecular Weight (amu) ", "=@weight"},
      {10, 2, 1, "Boltzmann Dist.", "=@boltzDist(298.15)"},
      {11, 2, 1, "Totals", "=@sum"},
      {12, 2, 1, "Averages", "=@avg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    units.setEnergy(c.energy);
    units.setLength(c.length);
    ReadyItem item;
    // Every case passes M3, but only the relative energies, items 2 and 3, put it in their rule.
    ASSERT_TRUE(makeReadyItem(c.index, "M3", units, item));
    EXPECT_EQ(item.title, c.title);
    EXPECT_EQ(item.rule, c.rule);
    EXPECT_EQ(item.customRow, c.index >= 11);
    EXPECT_STREQ(readyItemEntry(c.index)->flavour, c.index >= 11 ? "Ritm" : "Citm");
  }
  ReadyItem item;
  EXPECT_FALSE(makeReadyItem(13, "", units, item));
  EXPECT_FALSE(makeReadyItem(-1, "", units, item));
  units.setEnergy(9);  // ignored
  // The last case left the energy at 2, so 2 shows that the 9 changed nothing.
  EXPECT_EQ(units.energy, 2);
}

// Chemists read orbital energies in eV: so they come until an energy unit is chosen; energies
// keep the first choice, kJ/mol. A choice then holds for orbital energies too.
TEST(ReadyItems, OrbitalEnergiesComeInElectronvoltsUntilAUnitIsChosen) {
  UnitChoices units;
  struct Case {
    int chosen;  // -1: nothing chosen yet
    int index;
    const char* title;
    const char* rule;
  } cases[] = {
      {-1, 5, "E HOMO (eV)", "=@homo*@hart2ev"},
      {-1, 4, "E LUMO (eV)", "=@lumo*@hart2ev"},
      {-1, 0, "E (kJ/mol)", "=@energy*@hart2kj"},
      {0, 5, "E HOMO (kcal/mol)", "=@homo*@hart2kcal"},
      {2, 4, "E LUMO (kJ/mol)", "=@lumo*@hart2kj"},
      {2, 0, "E (kJ/mol)", "=@energy*@hart2kj"},
  };
  // The cases share one UnitChoices and nothing resets it, so those with -1 must come first.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    if (c.chosen >= 0) units.setEnergy(c.chosen);
    // The energy field reads 2 both before a choice and after choosing 2, yet E LUMO comes in eV
    // in the first case and in kJ/mol in the second. The field alone therefore does not tell
    // whether a unit was chosen.
    EXPECT_EQ(units.energy, c.chosen >= 0 ? c.chosen : 2);
    ReadyItem item;
    ASSERT_TRUE(makeReadyItem(c.index, "", units, item));
    EXPECT_EQ(item.title, c.title);
    EXPECT_EQ(item.rule, c.rule);
  }
}

TEST(ReadyItems, AddsColumnsAndRowsToASheet) {
  UnitChoices units;
  units.setEnergy(2);
  Sheet s;
  addNamedRows(s, 4);
  // The row number becomes the name of that row's molecule in the rule: 3 gives "M3".
  const int rel = addReadyItem(s, 2, 3, units);  // chosen from row 3's menu
  EXPECT_EQ(s.cell(0, rel).title, "rel. E (kJ/mol)");
  EXPECT_EQ(s.cell(0, rel).rule, "=(@energy-@ref(@row(\"M3\"),@energy))*@hart2kj");
  const int dropped = addDroppedReadyItem(s, 2, 0, units);  // dropped with no row selected: row 1
  EXPECT_NE(s.cell(0, dropped).rule.find("\"M1\""), std::string::npos);
  const int selected = addDroppedReadyItem(s, 2, 4, units);
  EXPECT_NE(s.cell(0, selected).rule.find("\"M4\""), std::string::npos);
  const int weight = addReadyItem(s, 9, 1, units);
  EXPECT_EQ(s.cell(0, weight).title, "Molecular Weight (amu) ");
  const int totals = addReadyItem(s, 11, 1, units);
  const int averages = addReadyItem(s, 12, 1, units);
  // For a custom row the result is a row index, not a column index: after the header and four
  // molecules the first is 5.
  EXPECT_EQ(totals, 5);
  EXPECT_EQ(averages, 6);
  EXPECT_EQ(s.cell(averages, 0).title, "Averages");
  EXPECT_EQ(s.moleculeCount(), 4);
  EXPECT_EQ(addReadyItem(s, 13, 1, units), -1);
}
