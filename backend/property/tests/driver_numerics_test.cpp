// The driver's numeric routines: spin expectation values, exposed atomic areas, the overlap
// scratch size and the coefficient table.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "capture.h"
#include "qv/property/driver_numerics.h"

using qv::property::OverlapScratch;
using qv::property::atomsurfarea;
using qv::property::ovlscrsize;
using qv::property::prtcoefmat;
using qv::property::spinsquare;

using namespace qv;

TEST(DriverNumerics, SpinExpectationValues) {
  // Three orthonormal orbitals, unit overlap (packed).
  const std::vector<double> S = {1, 0, 1, 0, 0, 1};
  const std::vector<double> I = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  EXPECT_NEAR(spinsquare(2, 2, 3, I.data(), I.data(), S.data()), 0.0, 1e-14);
  EXPECT_NEAR(spinsquare(2, 1, 3, I.data(), I.data(), S.data()), 0.75, 1e-14);
  // A beta orbital turned half away from the alpha one: contamination 0.75 + 1 - cos^2.
  const double c = std::cos(0.5), s = std::sin(0.5);
  const std::vector<double> B = {c, s, 0, -s, c, 0, 0, 0, 1};
  EXPECT_NEAR(spinsquare(1, 1, 3, I.data(), B.data(), S.data()), 1.0 - c * c, 1e-14);
}

TEST(DriverNumerics, ExposedAreaOfAtoms) {
  const std::vector<double> radii = {1.5, 1.0};
  {
    // A lone atom: its whole sphere, whatever the point counts.
    const std::vector<std::int32_t> t = {1};
    const std::vector<double> x = {0, 0, 0};
    for (int lat : {5, 10, 21})
      EXPECT_NEAR(atomsurfarea(1, t.data(), x.data(), radii.data(), lat, 24)[0], 1.5 * 1.5 * 12.5663704, 1e-12);
  }
  {
    // An atom inside another's sphere has no area; two far apart keep theirs.
    const std::vector<std::int32_t> t = {1, 2};
    const std::vector<double> inside = {0, 0, 0, 0.2, 0, 0}, apart = {0, 0, 0, 10, 0, 0};
    EXPECT_EQ(atomsurfarea(2, t.data(), inside.data(), radii.data(), 11, 30)[1], 0.0);
    const std::vector<double> a = atomsurfarea(2, t.data(), apart.data(), radii.data(), 11, 30);
    EXPECT_NEAR(a[1], 12.5663704, 1e-12);
    // Touching spheres lose a cap each: something between none and all.
    const std::vector<double> touch = {0, 0, 0, 2.0, 0, 0};
    const std::vector<double> b = atomsurfarea(2, t.data(), touch.data(), radii.data(), 21, 60);
    EXPECT_GT(b[0], 0.5 * 1.5 * 1.5 * 12.5663704);
    EXPECT_LT(b[0], 1.5 * 1.5 * 12.5663704);
  }
}

TEST(DriverNumerics, OverlapScratchAndCoefficientTable) {
  // Water in 3-21G: O s, sp, sp; each H s, s: 13 functions and 12 primitives; the sizes by hand.
  const std::vector<std::int32_t> shells = {0, 3, 1, 1, 0, 1, 2, 4, 1, 0, 1, 1, 6, 1, 0,
                                            0, 2, 7, 2, 0, 0, 1, 9, 2, 0, 0, 2, 10, 3, 0, 0, 1, 12, 3, 0};
  const OverlapScratch s = ovlscrsize(3, 13, 7, shells.data(), 12);
  EXPECT_EQ(s.cartesian, 13);
  EXPECT_EQ(s.primitives, 12);
  EXPECT_EQ(s.basisTriangle, 91);
  const std::int64_t a = (2 * 169 + 4 * 91 + 3 + 35 + 1) / 2 + 4 * 12 + 144;
  const std::int64_t b = a + 2 * 91 + 12 / 2 + 14 * 169 + 13 * 9;
  const std::int64_t c = 3 * 169 + (6 + 14 + 12) / 2 + 91 + 3;
  EXPECT_EQ(s.first, a);
  EXPECT_EQ(s.size, b + c + 300);
  // Seven rows and twelve columns: blocks of 5, 5 and 2.
  std::vector<double> m(7 * 12, 0.5);
  OutputCapture cap;
  prtcoefmat(12, 7, m.data(), std::vector<std::string>(7, "O1  S"));
  int blocks = 0;
  for (std::size_t at = cap.text().find("MO:"); at != std::string::npos; at = cap.text().find("MO:", at + 1)) ++blocks;
  EXPECT_EQ(blocks, 3);
  EXPECT_NE(cap.text().find("   7 O1  S           0.50000    0.50000\n"), std::string::npos) << cap.text();
}
