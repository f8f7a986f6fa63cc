// Rows of the spectra tables from a molecule's properties, and their text order.
#include <gtest/gtest.h>

#include "qv/appcore/absorption_rows.h"
#include "absorption_fixture.h"

using qv::formats::MolList;
using qv::molecule::MoleculeRecord;

namespace qv::appcore {
namespace {

using testing::declareStrings;
using testing::declareValues;

// Declares property arrays on a molecule, asks for its infrared or ultraviolet table rows, and
// compares the finished texts. Each molecule comes from a list local to the test or the loop pass,
// so no arrays carry over between cases. Arrays have to be declared before the rows are requested.
// The last test checks compareDigitRuns, which orders texts of the kind these rows hold.
TEST(SpectraRows, InfraredTexts) {
  MolList list;
  MoleculeRecord* m = testing::vibratingMolecule(list);
  const auto rows = SpectraIRTableRows(m);
  ASSERT_EQ(rows.size(), 3u);
  // The stored value is -123.456: the minus sign becomes the "(i)" prefix and the magnitude is
  // rounded to two decimals.
  EXPECT_EQ(rows[0].frequency, "(i)123.46");
  EXPECT_EQ(rows[1].frequency, "1650.00");
  EXPECT_EQ(rows[2].frequency, "3700.00");
  EXPECT_EQ(rows[1].label, "B2");
  EXPECT_EQ(rows[1].intensity, "70.12");  // %.2f of 70.125 as C prints it
  EXPECT_EQ(rows[2].mode, 2);
  EXPECT_EQ(rows[2].molecule, m);

  MolList list2;
  MoleculeRecord* bare = testing::vibratingMolecule(list2, false);
  for (const auto& r : SpectraIRTableRows(bare)) EXPECT_EQ(r.intensity, "<unavailable>");
}

// The row count is the smallest of the mode count, the frequencies and the labels. Intensities
// never shorten the table: with 3 modes and 1 intensity there are still 3 rows, the last two with
// the placeholder.
TEST(SpectraRows, ShortOrMissingArraysNeverReadPastTheirEnd) {
  struct Case {
    const char* what;
    std::vector<double> freq;
    std::vector<std::string> labels;
    std::vector<double> intens;
    size_t rows;
    std::vector<std::string> intensities;
  } cases[] = {
      {"short frequencies", {100, 200}, {"a", "b", "c"}, {1, 2, 3}, 2, {"1.00", "2.00"}},
      {"short labels", {100, 200, 300}, {"a"}, {1, 2, 3}, 1, {"1.00"}},
      {"short intensities", {100, 200, 300}, {"a", "b", "c"}, {1}, 3, {"1.00", "<unavailable>", "<unavailable>"}},
      {"more than the modes", {100, 200, 300, 400}, {"a", "b", "c", "d"}, {1, 2, 3, 4}, 3, {"1.00", "2.00", "3.00"}},
      {"no labels", {100, 200, 300}, {}, {1, 2, 3}, 0, {}},
  };
  for (const Case& c : cases) {
    MolList list;
    MoleculeRecord* m = list.Add();
    m->vibrationModeCount = 3;
    declareValues(m, "FREQ_VAL", c.freq);
    // The empty case leaves the labels undeclared, so it covers an absent property and not an
    // array of length zero.
    if (!c.labels.empty()) declareStrings(m, "FREQ_LAB", c.labels);
    declareValues(m, "IR_INTENS", c.intens);
    const auto rows = SpectraIRTableRows(m);
    // Must stop the test on a mismatch, because the loop below indexes c.intensities, which holds
    // one text per expected row.
    ASSERT_EQ(rows.size(), c.rows) << c.what;
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].intensity, c.intensities[i]) << c.what;
  }
}

TEST(SpectraRows, UltravioletRowsNeedBothArrays) {
  MolList list;
  MoleculeRecord* m = list.Add();
  declareValues(m, "UVVIS_WAVELENGTH", {250.0, 312.345, 180});
  EXPECT_TRUE(SpectraUVTableRows(m).empty());
  declareValues(m, "UVVIS_INTENSITY", {0.0123, 1e-5});  // shorter than the wavelengths
  const auto rows = SpectraUVTableRows(m);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].wavelength, "312.35");
  EXPECT_EQ(rows[0].intensity, "0.0123");
  // Intensities use a short general notation; two fixed decimals would turn 1e-5 into 0.00.
  EXPECT_EQ(rows[1].intensity, "1e-05");
}

// A run of digits counts as a number, so 950 sorts before 1650 although '9' is above '1', and
// "007.10" equals "7.10". Other characters compare by code, which puts "(i)" before digits. The
// caseless flag makes "A1" and "a1" equal.
TEST(SpectraRows, DigitRunsCompareByValue) {
  struct Case {
    const char* a;
    const char* b;
    bool caseless;
    int order;
  } cases[] = {
      {"950.00", "1650.00", false, -1}, {"1650.00", "1650.00", false, 0}, {"(i)123.46", "12.00", false, -1},
      {"(i)99.00", "(i)123.46", false, -1}, {"007.10", "7.10", false, 0},  {"A1", "a1", false, -1},
      {"A1", "a1", true, 0},             {"b2", "A10", true, 1},           {"12", "12.5", false, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compareDigitRuns(c.a, c.b, c.caseless), c.order) << c.a << " vs " << c.b;
    // Swapping the arguments must flip the sign, as a sort relies on a consistent order; equal
    // pairs stay at 0.
    EXPECT_EQ(compareDigitRuns(c.b, c.a, c.caseless), -c.order) << c.b << " vs " << c.a;
  }
}

}  // namespace
}  // namespace qv::appcore
