// The geometry table's layouts and columns.
#include "qv/mm/geometry_table.h"

#include "mm_output.h"
#include "qv/mm/mm_molecule.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using qv::mm::p_geomMerck;
using qv::mm::printSparse;
using qv::mm::RUN_USEFROZEN;

namespace {

// Prints a three-atom water geometry and a small sparse Hessian, and compares the captured text
// with the expected layout. The fixture owns the parallel per-atom arrays and lends p_geomMerck
// raw pointers to them, so it must outlive the call. Its print method captures the output of one
// call and returns it as a string. The Hessian test numbers its stored values from 1 and reads the
// printed lines back as numbers, which ties a value's place on the page to its place in the array.
struct Table {
  std::vector<char> labels = std::vector<char>(3 * 32, 0);
  std::int32_t types[3] = {6, 21, 21};
  std::int32_t elements[3] = {8, 1, 1};
  double coords[9] = {0, 0, 0.1178, 0, 0.7555, -0.4712, 0, -0.7555, -0.4712};
  // In the printed flag column 1 leaves a blank, 0 gives "f" and 3 gives "2", so a value above 1
  // is shown less one.
  std::int32_t movable[3] = {1, 0, 3};
  // Three names in fixed slots of 8 bytes, padded with zeros; a name that changes length needs its
  // padding changed too.
  char typeNames[24] = {};
  double formal[3] = {0, 0.5, -0.5};
  double partial[3] = {-0.86, 0.43, 0.43};
  Table() {
    // Labels sit in slots of 32 bytes, so atom k starts at byte 32 * k, the labelWidth handed over
    // below.
    std::strcpy(labels.data(), "O1");
    std::strcpy(labels.data() + 32, "Hydrogen-2");
    std::strcpy(labels.data() + 64, "H3");
    std::memcpy(typeNames, "OR\0\0\0\0\0\0HOH\0\0\0\0\0HOCC=O\0\0", 24);
  }
  // With charges false both charge arrays are passed as null, which is how the tests get a table
  // without the net charge line.
  std::string print(std::uint32_t flags, bool charges = true) {
    mmtest::CaptureOutput out;
    p_geomMerck(3, elements, coords, flags, movable,
                {.labels = labels.data(),
                 .labelWidth = 32,
                 .types = types,
                 .typeNames = typeNames,
                 .formalCharges = charges ? formal : nullptr,
                 .partialCharges = charges ? partial : nullptr});
    return out.text();
  }
};

TEST(GeometryTable, ShortLayoutWithChargesAndFrozenColumn) {
  Table t;
  // The low bits carry the print level, here 1, and RUN_USEFROZEN adds the column in front of the
  // atom numbers. The formal charges 0.5 and -0.5 come out as 1/2 and -1/2, while 0 leaves the
  // column blank.
  const std::string text = t.print(1 | RUN_USEFROZEN);
  EXPECT_EQ(text,
            "\n"
            "                    FF Atom Type    Cartesian Coordinates (Angstroms)\n"
            "      Atom Label     Symbol  #  chrg     X          Y          Z      Charge\n"
            "     ------------ -- ------ --- ---- ---------  ---------  --------- -------\n"
            "      1 O1           OR      6         0.0000     0.0000     0.1178  -0.8600\n"
            "  f   2 Hydrogen-2   HOH    21  1/2    0.0000     0.7555    -0.4712   0.4300\n"
            "  2   3 H3         HOCC=O   21 -1/2    0.0000    -0.7555    -0.4712   0.4300\n"
            "                                                      Net Charge :    0.000 e\n");
}

TEST(GeometryTable, LongLayoutShowsSymbolsAndNothingAtLevelZero) {
  Table t;
  const std::string text = t.print(3, false);
  EXPECT_NE(text.find("      1 O1      O    OR      6         0.0000     0.0000     0.1178\n"), std::string::npos) << text;
  // The ten characters of Hydrogen-2 become the first four, a tilde and the last four.
  EXPECT_NE(text.find("      2 Hydr~en-2   HOH    21 "), std::string::npos) << text;  // squeezed to 9
  EXPECT_NE(text.find("      3 H3      H  HOCC=O   21 "), std::string::npos) << text;
  EXPECT_EQ(text.find("Net Charge"), std::string::npos);
  EXPECT_EQ(t.print(0), "");
}

}  // namespace

namespace {

// The numbers of a printed sub-row line ("   1 x: " and values).
std::vector<double> lineValues(const std::string& line) {
  // Placeholders are skipped, so the count of values returned is the count of stored elements on
  // the line. A word that is no number makes std::stod throw.
  std::vector<double> v;
  std::size_t at = line.find(':');
  std::istringstream in(line.substr(at + 1));
  std::string word;
  while (in >> word)
    if (word != ".....") v.push_back(std::stod(word));
  return v;
}

TEST(SparseHessianPrint, PagesOfThreeBlocksKeepEachSubRowUnderItsBlocks) {
  // Row 1: its diagonal block and partners 2..5 (five blocks, 42 values); row 2: the diagonal
  // block alone (6 values). Each value is its position from 1, so a misplaced one shows.
  const std::int32_t rowStart[3] = {0, 5, 6};
  // Partners count from 0, and rowStart holds the range of each row in this list: entries 0 to 4
  // for row 1, entry 5 for row 2.
  const std::int32_t partner[6] = {0, 1, 2, 3, 4, 1};
  // A diagonal block stores its upper triangle, 6 values, and another block 9: 6 + 4 * 9 + 6 = 48.
  std::vector<double> values(48);
  for (std::size_t k = 0; k < values.size(); ++k) values[k] = static_cast<double>(k + 1);
  mmtest::CaptureOutput out;
  printSparse(2, values.data(), rowStart, partner);
  std::vector<std::string> lines;
  std::istringstream in(out.text());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Row 1 takes two pages and row 2 one, each of a header and three sub-rows: 3 * 4 = 12. The
  // assertion must stop the test here, since fixed indices up to 11 follow.
  ASSERT_EQ(lines.size(), 12u) << out.text();
  auto range = [](int from, int to) {
    std::vector<double> v;
    for (int k = from; k <= to; ++k) v.push_back(k);
    return v;
  };
  // Row 1, first page: blocks of atoms 1, 2, 3; then atoms 4 and 5.
  EXPECT_EQ(lines[0].rfind("====    ", 0), 0u);
  EXPECT_NE(lines[0].find("     1       "), std::string::npos);
  EXPECT_NE(lines[0].find("     3       "), std::string::npos);
  EXPECT_EQ(lines[0].find("     4       "), std::string::npos);
  // Values run along a whole sub-row across the pages. The x sub-row of row 1 has 3 + 4 * 3 = 15
  // values: 1 to 9 here, 10 to 15 on the second page.
  EXPECT_EQ(lineValues(lines[1]), range(1, 9));
  // The y sub-row has no stored x element in its diagonal block, so a placeholder keeps the
  // columns aligned and 2 + 3 + 3 = 8 values remain.
  EXPECT_EQ(lines[2].rfind("   1 y:    .....      ", 0), 0u) << lines[2];
  EXPECT_EQ(lineValues(lines[2]), range(16, 23));
  EXPECT_EQ(lineValues(lines[3]), range(30, 36));
  EXPECT_EQ(lines[4].rfind("        ", 0), 0u);
  EXPECT_NE(lines[4].find("     5       "), std::string::npos);
  EXPECT_EQ(lineValues(lines[5]), range(10, 15));
  EXPECT_EQ(lineValues(lines[6]), range(24, 29));
  EXPECT_EQ(lineValues(lines[7]), range(37, 42));
  // Row 2: one block, sub-rows of 3, 2 and 1 values.
  EXPECT_EQ(lineValues(lines[9]), range(43, 45));
  EXPECT_EQ(lineValues(lines[10]), range(46, 47));
  EXPECT_EQ(lines[11].rfind("   2 z:    .....        .....     ", 0), 0u) << lines[11];
  EXPECT_EQ(lineValues(lines[11]), range(48, 48));
  EXPECT_NE(lines[1].find(" 1.0000   "), std::string::npos) << lines[1];  // engineering notation, 4 decimals
}

}  // namespace
