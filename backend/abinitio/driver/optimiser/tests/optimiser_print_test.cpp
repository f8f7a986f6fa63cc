// The optimiser's coordinate, gradient and matrix tables: headings, marks, labels, blocks.
#include "qv/optimiser/optimiser_print.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qv/testing/unit6_capture.h"

using qv::optimiser::geoprtn;
using qv::optimiser::printGeometry;
using qv::optimiser::printGradient;
using qv::optimiser::printMatrixBlocks;
using qv::optimiser::printSquareMatrix;

using namespace qv;

namespace {

// Atomic numbers; the tables print them as element symbols, so 8 becomes O and 1 becomes H.
const std::int32_t kWater[] = {8, 1, 1};
// Flat x, y, z triples, one per atom in the order of kWater.
const double kWaterXyz[] = {0.0, 0.0, 0.1177900, 0.0, 0.7554530, -0.4711610, 0.0, -0.7554530, -0.4711610};
// Labels are eight characters wide, and an all-blank one makes the table print the atom's number
// in its place.
const std::vector<std::string> kNoLabels(3, std::string(8, ' '));
const std::int32_t kPlainIndex[] = {1, 2, 3};
// A 0 marks a frozen atom, here the second. The mark appears only when the last argument of
// printGeometry is 1.
const std::int32_t kFree[] = {1, 0, 1};

TEST(Geoprt, AngstromTableWithAtomNumbersWhenUnlabelled) {
  const auto lines =
      qvtest::unit6Lines([] { printGeometry(6, 0, false, 3, kWater, kWaterXyz, kNoLabels, kPlainIndex, kFree, 0); });
  const std::vector<std::string> want = {
      "",
      "                     Cartesian Coordinates (Angstroms)",
      "    Atom Label         X             Y             Z     ",
      "    -- --------  ------------- ------------- -------------",
      "",
      "    O    1          0.0000000     0.0000000     0.1177900",
      "    H    2          0.0000000     0.7554530    -0.4711610",
      "    H    3          0.0000000    -0.7554530    -0.4711610"};
  EXPECT_EQ(lines, want);
}

TEST(Geoprt, FrozenMarksOnlyForPartialMinimisation) {
  const auto plain =
      qvtest::unit6Lines([] { printGeometry(6, 0, false, 3, kWater, kWaterXyz, kNoLabels, kPlainIndex, kFree, 0); });
  const auto partial =
      qvtest::unit6Lines([] { printGeometry(6, 0, false, 3, kWater, kWaterXyz, kNoLabels, kPlainIndex, kFree, 1); });
  // The sizes are asserted, not just expected, because the loop and the checks below index rows 5
  // to 7 and would read past the end of a shorter capture.
  ASSERT_EQ(plain.size(), 8u);
  ASSERT_EQ(partial.size(), 8u);
  // The mark goes in the third character of a row, which stays blank for an unmarked atom, so
  // marking shifts no other column.
  for (int row = 5; row < 8; ++row) EXPECT_EQ(plain[row][2], ' ');
  EXPECT_EQ(partial[5][2], ' ');
  EXPECT_EQ(partial[6][2], 'f');
  EXPECT_EQ(partial[7][2], ' ');
}

TEST(Geoprt, LabelIndexPicksThePrintedLabelAndColumnsLineUp) {
  const std::vector<std::string> labels = {"Carbonyl", "Ring_H  "};
  // Label numbers count from one: the first atom's 2 picks labels[1], Ring_H, and the second
  // atom's 1 picks labels[0], Carbonyl. The two labels come out in swapped order, so printing them
  // by atom position would fail.
  const std::int32_t index[] = {0, 2, 0, 1};
  const std::int32_t z[] = {6, 1};
  const double xyz[] = {1.0, 2.0, 3.0, -1.0, -2.0, -3.0};
  const auto lines = qvtest::unit6Lines([&] { printGeometry(6, 0, false, 2, z, xyz, labels, index, kFree, 0); });
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[5], "    C  Ring_H       1.0000000     2.0000000     3.0000000");
  EXPECT_EQ(lines[6], "    H  Carbonyl    -1.0000000    -2.0000000    -3.0000000");
  const auto unlabelled =
      qvtest::unit6Lines([] { printGeometry(6, 0, false, 3, kWater, kWaterXyz, kNoLabels, kPlainIndex, kFree, 0); });
  // A row with a label and a row with an atom number must have the same width, or the coordinate
  // columns would not line up between the two forms.
  EXPECT_EQ(unlabelled[5].size(), lines[5].size());
}

TEST(Geoprt, UnitsDecideHeadingAndScale) {
  const std::int32_t z[] = {1};
  // A coordinate of 100 brings more digits of the conversion factor into the seven printed
  // decimals than a coordinate of 1 would.
  const double xyz[] = {100.0, 0.0, -1.0};
  const std::vector<std::string> labels(1, std::string(8, ' '));
  const std::int32_t index[] = {1};
  const std::int32_t free[] = {1};
  // With units 0 the input is printed unchanged as Angstroms. With units 1 it is in bohr: au false
  // multiplies by 0.529177, so 100 prints as 52.9177000, while au true leaves the numbers alone
  // and changes the heading.
  struct Case {
    std::int32_t units, au;
    const char* heading;
    const char* row;
  } cases[] = {
      {0, 0, "                     Cartesian Coordinates (Angstroms)",
       "    H    1        100.0000000     0.0000000    -1.0000000"},
      {1, 0, "                     Cartesian Coordinates (Angstroms)",
       "    H    1         52.9177000     0.0000000    -0.5291770"},
      {1, 1, "                        Cartesian Coordinates (a.u.)",
       "    H    1        100.0000000     0.0000000    -1.0000000"},
  };
  for (const Case& c : cases) {
    const auto lines =
        qvtest::unit6Lines([&] { printGeometry(6, c.units, c.au != 0, 1, z, xyz, labels, index, free, 0); });
    ASSERT_EQ(lines.size(), 6u);
    // The streamed digits name the failing case, for example 10 for units 1 with au 0.
    EXPECT_EQ(lines[1], c.heading) << c.units << c.au;
    EXPECT_EQ(lines[5], c.row) << c.units << c.au;
  }
}

// geoprtn converts with 0.529177249 where printGeometry uses 0.529177, so the same 100 bohr gives
// 52.9177249 here and 52.9177000 there. Sharing one constant between them would break one of the
// two tests.
TEST(Geoprtn, OwnLayoutAndTheGeometryLayersBohrFactor) {
  const std::int32_t z[] = {17};
  const double xyz[] = {100.0, 0.0, 0.0};
  const auto lines = qvtest::unit6Lines([&] { geoprtn(6, 1, false, 1, z, xyz); });
  const std::vector<std::string> want = {"", "                Cartesian Coordinates (Angstroms)",
                                         "    Atom          X             Y             Z     ",
                                         "    ----    ------------- ------------- -------------", "",
                                         "    Cl   1    52.9177249     0.0000000     0.0000000"};
  EXPECT_EQ(lines, want);
}

// Modes 0 and 1 differ in the title, while mode 2 prints no title and starts directly at the
// column heading. That makes it three lines shorter, five instead of eight for two atoms.
TEST(Grdprt, TitleByModeThenHeadingAndRows) {
  const std::int32_t z[] = {8, 1};
  const double g[] = {0.01, -0.02, 0.03, -0.01, 0.02, -0.03};
  const auto ts = qvtest::unit6Lines([&] { printGradient(0, 2, z, g); });
  const auto constrained = qvtest::unit6Lines([&] { printGradient(1, 2, z, g); });
  const auto minimum = qvtest::unit6Lines([&] { printGradient(2, 2, z, g); });
  ASSERT_EQ(ts.size(), 8u);
  EXPECT_EQ(ts[1], "                   Cartesian gradient (a.u.)");
  EXPECT_EQ(constrained[1], "       Constrained Cartesian gradient (a.u.)");
  ASSERT_EQ(minimum.size(), 5u);
  EXPECT_EQ(minimum[0], "    Atom         X             Y             Z     ");
  EXPECT_EQ(minimum[1], "    ----   ------------- ------------- -------------");
  EXPECT_EQ(minimum[2], "");
  EXPECT_EQ(minimum[3], "    O   1     0.0100000    -0.0200000     0.0300000");
  EXPECT_EQ(minimum[4], "    H   2    -0.0100000     0.0200000    -0.0300000");
}

TEST(Matprt, BlocksOfSixColumnsEachAfterTwoEmptyLines) {
  // Two rows by eight columns, stored column by column. Each value spells its own position, so 2.7
  // is row 2, column 7, and a transposed or misplaced element shows up at once.
  std::vector<double> m(2 * 8);
  for (int j = 0; j < 8; ++j)
    for (int i = 0; i < 2; ++i) m[i + 2 * j] = (i + 1) + 0.1 * (j + 1);
  // The column count is passed before the row count. Eight columns split into a block of six and a
  // block of two.
  const auto eight = qvtest::unit6Lines([&] { printMatrixBlocks(8, 2, m.data()); });
  const std::vector<std::string> want = {
      "", "",
      "     1.100000    1.200000    1.300000    1.400000    1.500000    1.600000",
      "     2.100000    2.200000    2.300000    2.400000    2.500000    2.600000",
      "", "",
      "     1.700000    1.800000",
      "     2.700000    2.800000"};
  EXPECT_EQ(eight, want);
  // Exactly six columns fill one block: two empty lines and two rows, with no empty second block
  // after it.
  EXPECT_EQ(qvtest::unit6Lines([&] { printMatrixBlocks(6, 2, m.data()); }).size(), 4u);
  EXPECT_TRUE(qvtest::unit6Lines([&] { printMatrixBlocks(0, 2, m.data()); }).empty());
  // Without rows each of the two blocks still prints its two empty lines, whereas zero columns
  // print nothing at all. The parentheses around the vector keep the preprocessor from splitting
  // its commas into extra macro arguments.
  EXPECT_EQ(qvtest::unit6Lines([&] { printMatrixBlocks(8, 0, m.data()); }),
            (std::vector<std::string>{"", "", "", ""}));
}

// Unlike printMatrixBlocks, a long row here wraps onto the next line before the following row
// starts. Seven values take two lines, six and then one, so seven rows give 14 lines.
TEST(Sqprt, RowsOfMoreThanSixValuesContinue) {
  std::vector<double> m(49);
  for (int j = 0; j < 7; ++j)
    for (int i = 0; i < 7; ++i) m[i + 7 * j] = i == j ? 1.0 : -0.5;
  const auto lines = qvtest::unit6Lines([&] { printSquareMatrix(7, m.data()); });
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[0], "  1.000000 -0.500000 -0.500000 -0.500000 -0.500000 -0.500000");
  EXPECT_EQ(lines[1], " -0.500000");
  // The last line holds only the seventh value of row seven, which is the diagonal 1.0.
  EXPECT_EQ(lines[13], "  1.000000");
}

}  // namespace
