// The geometry table's layouts and columns.
#include "qv/mm/geometry_table.h"

#include "mm_output.h"
#include "qv/mm/mm_molecule.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Three atoms whose data reach the different branches of a row: labels of 2 and 10 characters,
// type names of 2, 3 and 6, movable values 1, 0 and 3, and formal charges of zero and plus and
// minus one half.
struct Table {
  std::vector<char> labels = std::vector<char>(3 * 32, 0);
  std::int32_t types[3] = {6, 21, 21};
  std::int32_t elements[3] = {8, 1, 1};
  double coords[9] = {0, 0, 0.1178, 0, 0.7555, -0.4712, 0, -0.7555, -0.4712};
  std::int32_t movable[3] = {1, 0, 3};
  char typeNames[24] = {};
  double formal[3] = {0, 0.5, -0.5};
  double partial[3] = {-0.86, 0.43, 0.43};
  Table() {
    std::strcpy(labels.data(), "O1");
    std::strcpy(labels.data() + 32, "Hydrogen-2");
    std::strcpy(labels.data() + 64, "H3");
    // The names sit in 8-byte slots padded with zeros, so memcpy is needed; a string copy would
    // stop after OR.
    std::memcpy(typeNames, "OR\0\0\0\0\0\0HOH\0\0\0\0\0HOCC=O\0\0", 24);
  }
  // Formal and partial charges are switched together; the polar and group columns stay off.
  std::string print(std::uint32_t flags, bool charges = true) {
    mmtest::CaptureOutput out;
    p_geomMerck(3, labels.data(), 32, types, elements, coords, flags, movable, typeNames, charges ? formal : nullptr,
                charges ? partial : nullptr, nullptr, nullptr);
    return out.text();
  }
};

// The six-character type name starts two columns further left than the shorter ones, and the
// partial charges cancel to a net 0.000.
TEST(GeometryTable, ShortLayoutWithChargesAndFrozenColumn) {
  Table t;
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

// A label squeezed to 9 characters leaves no room for the symbol, so the second row has none.
// Without partial charges the net line is absent.
TEST(GeometryTable, LongLayoutShowsSymbolsAndNothingAtLevelZero) {
  Table t;
  const std::string text = t.print(3, false);
  EXPECT_NE(text.find("      1 O1      O    OR      6         0.0000     0.0000     0.1178\n"), std::string::npos) << text;
  EXPECT_NE(text.find("      2 Hydr~en-2   HOH    21 "), std::string::npos) << text;  // squeezed to 9
  EXPECT_NE(text.find("      3 H3      H  HOCC=O   21 "), std::string::npos) << text;
  EXPECT_EQ(text.find("Net Charge"), std::string::npos);
  EXPECT_EQ(t.print(0), "");
}

}  // namespace
