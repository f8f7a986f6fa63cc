// The browsers' rows, the theory filter and the column widths.
#include <gtest/gtest.h>

#include "namedb_fixture.h"
#include "qv/namedb/browser_rows.h"

using namespace namedb_test;
using qv::namedb::BrowserRow;
using qv::namedb::NameCluster;
using qv::namedb::NameEntry;
using qv::namedb::TheoryOptions;

namespace {

// Builds small clusters in memory and compares the rows, filter answers and column widths computed
// from them with fixed values. Each entry belongs to its cluster through a unique_ptr, so the
// pointer handed back stays good while further entries are added. The clusters are filled by hand,
// with no database or index file behind them.
NameEntry* add(NameCluster& c, const char* theory, double energy, const char* own = "") {
  auto e = std::make_unique<NameEntry>();
  e->theory = theory, e->energy = energy, e->ownName = own, e->cluster = &c;
  c.entries.push_back(std::move(e));
  return c.entries.back().get();
}

TEST(MiniBrowser, RowsPerTheoryWithRelativeEnergies) {
  NameCluster c;
  c.name = "Water", c.weight = 18.015;
  add(c, "3-21G", -75.9);
  // Added second but lower in energy, so it must head the row and the -75.9 entry becomes its
  // child.
  NameEntry* low = add(c, "3-21G", -76.0);
  add(c, "6-31G*", -76.4);
  const std::vector<BrowserRow> rows = qv::namedb::MiniBrowserRows(c);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].caption, "3-21G");
  EXPECT_EQ(rows[0].entry, low);
  ASSERT_EQ(rows[0].children.size(), 1u);
  // The gap of 0.1 between -75.9 and -76.0, times 2625.5, gives 262.55.
  EXPECT_EQ(qv::namedb::RelativeEnergyCaption(*rows[0].children[0], *rows[0].entry), "rel.Energy:262.550000");
  EXPECT_EQ(rows[1].caption, "6-31G*");
  EXPECT_TRUE(rows[1].children.empty());
}

TEST(Browser, TheoryFilterAndRows) {
  const TheoryOptions defaults = TheoryOptions::Parse(TheoryOptions::Default(), "NewDocument");
  EXPECT_EQ(defaults.options.size(), 6u);
  EXPECT_EQ(defaults.Text(), TheoryOptions::Default());
  EXPECT_EQ(defaults.PrimaryTheory(), "3-21G");
  EXPECT_EQ(defaults.destination, 0);
  EXPECT_EQ(TheoryOptions::Parse("", "currdocument").destination, 1);
  EXPECT_EQ(TheoryOptions::Parse("3-21G~0~", "").PrimaryTheory(), "");

  // B3LYP/6-31G* is not listed in either text, so the Other switch alone decides about it.
  const TheoryOptions withOther = TheoryOptions::Parse("3-21G~1~6-31G*~0~Other~1~", ""),
                      without = TheoryOptions::Parse("3-21G~1~Other~0~", "");
  EXPECT_TRUE(withOther.Matches("B3LYP/6-31G*"));
  EXPECT_FALSE(without.Matches("B3LYP/6-31G*"));
  EXPECT_TRUE(without.Matches("3-21g"));  // option names compare without regard to case

  NameCluster c;
  c.name = "Ethanol", c.weight = 46.069;
  add(c, "6-31G*", -154.0);
  add(c, "3-21G", -152.0);
  add(c, "3-21G", -152.1, "ethyl alcohol");
  add(c, "MP2/6-31G*", -154.5);
  BrowserRow row;
  // The 6-31G* entry comes first in the cluster but is switched off, so it gives neither the row
  // nor a child.
  ASSERT_TRUE(qv::namedb::BrowserRowForHit(c, withOther, &row));
  EXPECT_EQ(row.theory, "3-21G");
  EXPECT_EQ(row.weight, "  46.069");
  EXPECT_EQ(row.children.size(), 2u);  // the second 3-21G entry and MP2 through Other
  EXPECT_FALSE(qv::namedb::BrowserRowForHit(c, TheoryOptions::Parse("EDF1/6-31G*~1~Other~0~", ""), &row));
}

TEST(Browser, ColumnWidths) {
  const struct {
    int width;
    bool theory;
    int name, weight;
  } cases[] = {{400, false, 250, 105}, {200, false, 150, 80}, {300, false, 175, 80},
               {600, false, 445, 110}, {300, true, 150, 80},  {400, true, 205, 80},
               {455, true, 250, 90},   {700, true, 475, 110}};
  // Name and weight share the width less 45, or less 115 with a theory column. Name grows from 150
  // to 250 first, then weight from 80 to 110, then name again: 455 with theory leaves 340, which
  // is 250 + 90.
  for (const auto& c : cases) {
    const qv::namedb::ColumnWidths w = qv::namedb::BrowserColumnWidths(c.width, 15, c.theory);
    EXPECT_EQ(w.name, c.name) << c.width << " " << c.theory;
    EXPECT_EQ(w.weight, c.weight) << c.width << " " << c.theory;
  }
}

}  // namespace
