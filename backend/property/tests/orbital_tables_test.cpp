// The small services of the orbital tables: valence-electron counts and the matrix printer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture.h"
#include "qv/property/orbital_tables.h"

using qv::property::nvalence;
using qv::property::prtmat;

using namespace qv;

// The name picks the counting rule and the nuclear charge does the rest. Zinc (30) comes out as 12
// for PM3D, 2 for PM3 and 30 for 6-31G*, so an element alone never fixes its count.
TEST(OrbitalTables, ValenceElectronsByMethodOrBasis) {
  struct Case {
    const char* name;
    int z, want;
  };
  for (const Case& c : {Case{"PM3D", 30, 12}, Case{"PM3", 30, 2}, Case{"6-31G*", 30, 30}, Case{"AM1", 8, 6},
                        Case{"MNDO", 17, 7}, Case{"RM1", 60, 3}, Case{"LANL2DZ", 26, 16}, Case{"LANL2DZ", 30, 12},
                        Case{"LANL1DZ", 30, 12}, Case{"CEP-31G", 31, 3}, Case{"LACVP*", 8, 8}, Case{"LACVP*", 26, 16},
                        Case{"LAV3P", 8, 8}, Case{"LAV3P", 26, 8}, Case{"STO-3G", 90, 90}}) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.z));
    EXPECT_EQ(nvalence(c.name, c.z), c.want);
  }
}

TEST(OrbitalTables, MatricesPrintFullOrAsALowerTriangle) {
  // Row i, column j (from 1) sits at index i(i-1)/2 + j-1, so the tiny 4e-7 at index 3 is element
  // (3,1), the first number of printed row 3.
  const std::vector<double> packed = {1.0, 2.0, 3.0, 4e-7, 5.0, 6.0};  // (1,1) (2,1) (2,2) (3,1) (3,2) (3,3)
  {
    OutputCapture cap;
    prtmat(packed.data(), 3, false, false);
    // With the last argument false, 4e-7 prints as a plain zero; the same data with true, below,
    // keeps its digits.
    EXPECT_NE(cap.text().find("   3    0.000000E+00  5.000000E+00  6.000000E+00\n"), std::string::npos) << cap.text();
    EXPECT_NE(cap.text().find("   1    1.000000E+00\n"), std::string::npos);
  }
  {
    OutputCapture cap;
    prtmat(packed.data(), 3, false, true);
    EXPECT_NE(cap.text().find("4.000000E-07"), std::string::npos);
  }
  // Seven columns: a block of five and a block of two.
  std::vector<double> full(49, 1.0);
  OutputCapture cap;
  prtmat(full.data(), 7, true, false);
  EXPECT_NE(cap.text().find("  6"), std::string::npos);
  // The newline right after two values shows that row 7 restarts in the second block with columns
  // 6 and 7.
  EXPECT_NE(cap.text().find("   7    1.000000E+00  1.000000E+00\n"), std::string::npos) << cap.text();
}
