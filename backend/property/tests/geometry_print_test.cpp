// Geometry printouts: which angles and dihedrals appear, and the close-contact check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture.h"
#include "qv/property/geometry_print.h"

using qv::property::cartprint;
using qv::property::closecheck;
using qv::property::geomprint;

using namespace qv;

namespace {
int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}
}  // namespace

TEST(GeometryPrint, AnglesAndDihedralsOfBondedAtoms) {
  // Water with O-H 0.96 and H-H 1.52 Angstrom: all three pairs within 2.0, so all three angles.
  const std::vector<double> water = {0.0, 0.0, 0.0, 0.0, 0.76, 0.5866, 0.0, -0.76, 0.5866};
  {
    OutputCapture cap;
    EXPECT_EQ(geomprint(3, water.data(), {"O1", "H2", "H3"}), 0);
    EXPECT_EQ(count(cap.text(), " Angle "), 3) << cap.text();
    EXPECT_NE(cap.text().find("  Angle  H3       O1       H2       is  104.675 degrees"), std::string::npos) << cap.text();
    EXPECT_EQ(count(cap.text(), "Dihedral"), 0);
  }
  {
    // Two atoms: the distance table only.
    OutputCapture cap;
    geomprint(2, water.data(), {"O1", "H2"});
    EXPECT_NE(cap.text().find("Interatomic distances (Angstroms)"), std::string::npos);
    EXPECT_EQ(count(cap.text(), " Angle "), 0);
  }
  {
    // A straight chain of four atoms 1.5 Angstrom apart: its dihedral prints as 0.
    const std::vector<double> chain = {0, 0, 0, 0, 0, 1.5, 0, 0, 3.0, 0, 0, 4.5};
    OutputCapture cap;
    geomprint(4, chain.data(), {"C1", "C2", "C3", "C4"});
    EXPECT_NE(cap.text().find("is    0.000 degrees"), std::string::npos) << cap.text();
  }
  {
    // A chain at a right angle, listed from its highest atom: the sign follows b1 . (b2 x b3).
    const std::vector<double> gauche = {1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.5, 0.0, 1.0, 1.5};
    OutputCapture cap;
    geomprint(4, gauche.data(), {"A", "B", "C", "D"});
    EXPECT_NE(cap.text().find("  Dihedral angle  D        C        B        A        is   90.000 degrees"),
              std::string::npos)
        << cap.text();
  }
}

TEST(GeometryPrint, CloseContactsAreReported) {
  const std::vector<double> xyz = {0, 0, 0, 0, 0, 0.3, 0, 0, 2.0};
  OutputCapture cap;
  EXPECT_EQ(closecheck(3, xyz.data()), 1);
  EXPECT_NE(cap.text().find("***ERROR***  Atoms   2 and   1 are too close   0.30000"), std::string::npos) << cap.text();
  EXPECT_EQ(closecheck(2, xyz.data() + 3), 0);
  OutputCapture table;
  cartprint(0, 1, std::vector<std::int32_t>{8}.data(), xyz.data(), {"O1"});
  EXPECT_NE(table.text().find("  1 O  O1           0.0000000     0.0000000     0.0000000"), std::string::npos) << table.text();
}
