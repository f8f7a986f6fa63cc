// Geometry utilities and the geometry printout. Expected tables of water and of a trans chain
// were computed independently with Python (math module distances and angles, numpy torsions).
#include "io_fixture.h"

#include <cmath>

#include "qv/io/geometry.h"

using qv::io::ang2bohr;
using qv::io::bohr2ang;
using qv::io::chkclose;
using qv::io::dihprt;
using qv::io::distmat;
using qv::io::dot3;
using qv::io::geomprt;
using qv::io::kRadiansPerDegree;
using qv::io::rmdummy;
using qv::io::rotgeom;
using qv::io::unit3;
using qv::io::updarc;

using namespace qv;

using iotest::IoTest;

namespace {

// Three numbers per atom, atom 1 at the origin and both bonds 0.96 long with 104.5 degrees between
// them. The table expected below follows from this: atoms 2 and 3 are 2 * 0.96 * sin(52.25) =
// 1.518124 apart, and the two equal angles are (180 - 104.5) / 2 = 37.75.
std::vector<double> water() {
  const double a = 104.5 * kRadiansPerDegree;
  return {0, 0, 0, 0.96, 0, 0, 0.96 * std::cos(a), 0.96 * std::sin(a), 0};
}

TEST_F(IoTest, WaterPrintsItsDistancesAndThreeAngles) {
  std::vector<double> xyz = water(), D(9);
  // The flag starts at 7, so the 0 checked below can only have been written by geomprt.
  std::int32_t labels[3], flag = 7;
  geomprt(3, xyz.data(), labels, D.data(), flag);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(out(),
            "\n  Interatomic distances (Angstroms)\n"
            "\n           1           2           3     \n"
            "  1      0.000000    0.960000    0.960000\n"
            "  2      0.960000    0.000000    1.518124\n"
            "  3      0.960000    1.518124    0.000000\n"
            "\n"
            "  Angle            3  2  1    is   37.750 degrees\n"
            "  Angle            3  1  2    is  104.500 degrees\n"
            "  Angle            2  3  1    is   37.750 degrees\n");
  // The labels are outputs too: geomprt fills them with atom numbers counted from 1.
  EXPECT_EQ(labels[2], 3);
  EXPECT_DOUBLE_EQ(D[1], 0.96);  // D(2, 1)
}

TEST_F(IoTest, TransChainPrintsItsBondedAnglesAndA180DegreeDihedral) {
  // A zig-zag chain 1-2-3-4 in a plane, 1 and 4 on opposite sides.
  std::vector<double> xyz = {-0.5, 1, 0, 0, 0, 0, 1.5, 0, 0, 2.0, -1, 0}, D(16);
  std::int32_t labels[4], flag = 0;
  // The angle at atom 2 lies between (-0.5, 1) and (1.5, 0): its cosine is -0.5 / 1.118034 =
  // -0.4472, hence 116.565 degrees, and atom 3 mirrors it.
  geomprt(4, xyz.data(), labels, D.data(), flag);
  const std::string o = out();
  // ASSERT rather than EXPECT, because substr below would throw if the row were not found.
  ASSERT_NE(o.find("  4      3.201562"), std::string::npos) << o;
  // Everything from the last table row to the end is compared, so an extra angle, such as one
  // across the unbonded pair 1 and 3, would fail the test.
  const std::string tail = o.substr(o.find("  4      3.201562"));
  EXPECT_EQ(tail,
            "  4      3.201562    2.236068    1.118034    0.000000\n"
            "\n"
            "  Angle            3  2  1    is  116.565 degrees\n"
            "  Angle            4  3  2    is  116.565 degrees\n"
            "\n"
            "  Dihedral angle   4  3  2  1 is  180.000 degrees\n");
  iotest::captured().clear();
  // Atom 1 lifted out of the plane: +135 above, -135 below (the usual sign, checked with numpy).
  xyz[2] = 1.0;
  // dihprt takes the distances as well as the coordinates, so the table is rebuilt after each move
  // of atom 1. What distmat prints is then dropped, leaving just the dihedral line to compare.
  distmat(4, xyz.data(), labels, D.data(), flag);
  iotest::captured().clear();
  dihprt(4, 4, 3, 2, 1, xyz.data(), D.data());
  const std::string up = out();
  iotest::captured().clear();
  xyz[2] = -1.0;
  distmat(4, xyz.data(), labels, D.data(), flag);
  iotest::captured().clear();
  dihprt(4, 4, 3, 2, 1, xyz.data(), D.data());
  EXPECT_EQ(up, "  Dihedral angle   4  3  2  1 is  135.000 degrees\n");
  EXPECT_EQ(out(), "  Dihedral angle   4  3  2  1 is -135.000 degrees\n");
}

// Atoms 1, 2 and 3 lie on one line and span no plane, so the dihedral has no defined value; the
// printout must still show 0.000.
TEST_F(IoTest, DihedralThroughALinearAngleIsZero) {
  std::vector<double> xyz = {0, 0, 0, 1, 0, 0, 2, 0, 0, 2, 1, 0}, D(16);
  std::int32_t labels[4], flag = 0;
  distmat(4, xyz.data(), labels, D.data(), flag);
  iotest::captured().clear();
  dihprt(4, 1, 2, 3, 4, xyz.data(), D.data());
  EXPECT_EQ(out(), "  Dihedral angle   1  2  3  4 is    0.000 degrees\n");
}

TEST_F(IoTest, DistanceTableRunsInBlocksOfSixColumns) {
  std::vector<double> xyz, D(49);
  // Atoms 3.0 apart raise no close-contact flag. The seventh column opens a second block, whose
  // first row holds the distance 1 to 7, 6 * 3.0 = 18.
  for (int i = 0; i < 7; ++i) xyz.insert(xyz.end(), {3.0 * i, 0.0, 0.0});
  std::int32_t labels[7], flag = 0;
  distmat(7, xyz.data(), labels, D.data(), flag);
  const std::string o = out();
  EXPECT_NE(o.find("\n           1           2           3           4           5           6     \n"),
            std::string::npos);
  EXPECT_NE(o.find("\n           7     \n  1     18.000000\n"), std::string::npos) << o;
  EXPECT_EQ(flag, 0);
}

TEST_F(IoTest, CloseContacts) {
  // In double precision 5.4 - 5 comes out just above 0.4, yet below 0.4 rounded to single
  // precision (about 0.400000006). That is why chkclose passes the pair 3-4 while distmat reports
  // it.
  std::vector<double> xyz = {0, 0, 0, 0.39, 0, 0, 5, 0, 0, 5.4, 0, 0}, D(16);
  std::int32_t flag = 0, labels[4];
  chkclose(4, xyz.data(), flag);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(out(), "\n  Atoms   2 and   1 are too close\n\n");  // 0.4 apart is not too close
  iotest::captured().clear();
  distmat(4, xyz.data(), labels, D.data(), flag);
  EXPECT_EQ(flag, 1);
  EXPECT_NE(out().find("\n  ***ERROR***  Atoms   2 and   1 are too close\n\n"), std::string::npos);
  // The table compares with 0.4 as single precision holds it, so 0.4 apart is flagged there.
  EXPECT_NE(out().find("\n  ***ERROR***  Atoms   4 and   3 are too close\n\n"), std::string::npos);
  // One atom has no pairs. The flag still holds 1 from distmat, so this also shows that chkclose
  // resets it.
  chkclose(1, xyz.data(), flag);
  EXPECT_EQ(flag, 0);
}

TEST_F(IoTest, VectorsUnitsDummiesAndRotation) {
  // A vector this short has no usable direction: unit3 reports -1 and leaves the components as
  // they were.
  double v[3] = {0, 0, 1.0e-15};
  std::int32_t st = 0;
  unit3(v, st);
  EXPECT_EQ(st, -1);
  EXPECT_EQ(v[2], 1.0e-15);
  double w[3] = {3, 0, 4};
  unit3(w, st);
  EXPECT_EQ(st, 1);
  EXPECT_DOUBLE_EQ(w[0], 0.6);
  EXPECT_DOUBLE_EQ(w[2], 0.8);
  EXPECT_DOUBLE_EQ(dot3(w, w), 1.0);
  double x[3] = {1.0, 1.0, 0.529177249};
  // The count is of numbers, not of atoms: with 1, x[0] is converted and x[1] keeps its value.
  bohr2ang(1, x);
  EXPECT_EQ(x[0], 0.529177249);
  EXPECT_EQ(x[1], 1.0);
  ang2bohr(1, x);
  EXPECT_NEAR(x[0], 1.0, 1e-15);

  // The entry with atomic number 0 is the dummy. Its map value becomes -1 and the later atoms move
  // up, so old atom 3 becomes 2 and its x of 1.0 lands in outXyz[3].
  const std::int32_t Z[4] = {8, 0, 1, 1};
  const double in[12] = {0, 0, 0, 9, 9, 9, 1, 0, 0, 0, 1, 0};
  // The map must come in as zeros to be filled; the second call below passes a nonzero one.
  std::int32_t Zout[4], n = 0, map[4] = {0, 0, 0, 0};
  double outXyz[12];
  rmdummy(4, Z, in, n, Zout, outXyz, map);
  EXPECT_EQ(n, 3);
  EXPECT_EQ((std::vector<std::int32_t>(map, map + 4)), (std::vector<std::int32_t>{1, -1, 2, 3}));
  EXPECT_EQ(outXyz[3], 1.0);
  std::int32_t kept[4] = {5, 6, 7, 8};
  rmdummy(4, Z, in, n, Zout, outXyz, kept);
  EXPECT_EQ(kept[0], 5);  // a map already filled is left as it is

  // 90 degrees about z (column by column) after centring.
  const double R[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
  double c[6] = {1, 0, 0, 3, 0, 0}, r[6];
  // rotgeom centres c in place, then writes the rotated copy to r. The mean of x = 1 and 3 is 2,
  // giving -1 and 1, which the rotation turns onto y. The mean is unweighted: weighting by the 8
  // and 0 in Z would put the centre on the first atom and make c[0] 0.
  rotgeom(2, Z, R, c, r);
  EXPECT_DOUBLE_EQ(c[0], -1.0);
  EXPECT_DOUBLE_EQ(r[1], -1.0);
  EXPECT_DOUBLE_EQ(r[4], 1.0);
  EXPECT_DOUBLE_EQ(r[0], 0.0);

  updarc();
  // The whole capture is compared, so none of the calls above may print anything.
  EXPECT_EQ(out(), " Updateing archive not implemented!\n");
}

}  // namespace
