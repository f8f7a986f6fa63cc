// Water in a numerical basis made of psi4's 6-31G radial parts, against psi4's orbitals evaluated
// analytically (tests/reference/graphics/numerical_psi4_water.py).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "qv/graphics/numerical/points.h"

namespace qv::graphics::numerical {
namespace {

// One reference case as read from its text file. Geometry, coefficients and points are stored as
// float, the type the tested routines take, while the reference values stay double. The member z
// holds atomic numbers, so the point coordinate is z_.
struct Water {
  std::string word;
  std::vector<int32_t> z;
  std::vector<float> centres;
  int basis = 0, orbitals = 0, occupied = 0;
  std::vector<float> coefficients;  // orbital by orbital
  std::vector<float> x, y, z_;
  std::vector<double> rho, homo, lumo;
};

// Skips the heading line, then reads labelled fields in a fixed order, with word swallowing each
// label. If the file cannot be opened, the counts stay 0 and the test's first assertion on the
// basis size fails.
Water readWater(const std::string& name) {
  std::ifstream in(std::string(QV_NUMERICAL_REFERENCE) + "/" + name);
  Water w;
  std::string line, word;
  std::getline(in, line);
  int atoms = 0;
  in >> word >> w.word >> word >> atoms;
  for (int a = 0; a < atoms; ++a) {
    int zz;
    double c[3];
    in >> zz >> c[0] >> c[1] >> c[2];
    w.z.push_back(zz);
    for (double v : c) w.centres.push_back(static_cast<float>(v));
  }
  in >> word >> w.basis >> word >> w.orbitals >> word >> w.occupied;
  for (int k = 0; k < w.basis * w.orbitals; ++k) {
    double v;
    in >> v;
    w.coefficients.push_back(static_cast<float>(v));
  }
  int n = 0;
  in >> word >> n;
  for (int i = 0; i < n; ++i) {
    double p[3], r, h, l;
    in >> p[0] >> p[1] >> p[2] >> r >> h >> l;
    w.x.push_back(static_cast<float>(p[0]));
    w.y.push_back(static_cast<float>(p[1]));
    w.z_.push_back(static_cast<float>(p[2]));
    w.rho.push_back(r);
    w.homo.push_back(h);
    w.lumo.push_back(l);
  }
  return w;
}

std::vector<unsigned char> basisImage() {
  std::ifstream in(std::string(QV_NUMERICAL_REFERENCE) + "/BASIS.99au", std::ios::binary);
  // The braces still select the iterator-range constructor, since stream iterators do not convert
  // to unsigned char.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The parameter is the name of a reference file; the basis word comes from inside that file.
class NumericalWater : public testing::TestWithParam<const char*> {};

TEST_P(NumericalWater, DensityAndFrontierOrbitalsAgainstPsi4) {
  const Water w = readWater(GetParam());
  // DN gives 9 for oxygen and 2 for each hydrogen, 13 in all; DN* adds five d functions on oxygen,
  // giving 18.
  ASSERT_EQ(w.basis, w.word == "DN" ? 13 : 18);
  ASSERT_GT(w.x.size(), 40u);
  std::string log;
  const NumericalBasis b = setupNumericalBasisFromImage(w.z, w.basis, w.word, basisImage(), &log);
  EXPECT_EQ(log.find("rejected"), std::string::npos) << log;
  const int n = w.basis;
  // Packed lower triangle: element (i, j) with j <= i sits at i(i + 1)/2 + j, so (2, 1) is at 4,
  // and 13 functions need 91 entries.
  std::vector<float> p(static_cast<std::size_t>(n) * (n + 1) / 2, 0.0f);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) {
      double s = 0;
      // Each occupied orbital holds two electrons, hence the factor 2. The sum runs in double and
      // is rounded to float once, when stored.
      for (int k = 0; k < w.occupied; ++k) s += 2.0 * w.coefficients[k * n + i] * w.coefficients[k * n + j];
      p[i * (i + 1) / 2 + j] = static_cast<float>(s);
    }
  const int count = static_cast<int>(w.x.size());
  const Points pts{count, w.x.data(), w.y.data(), w.z_.data()};
  std::vector<float> rho(count, 0.f), homo(count, 0.f), lumo(count, 0.f);
  densityOnPoints(b, w.centres.data(), pts, rho.data(), p.data());
  // Orbital numbers are 1-based here: w.occupied names the highest occupied orbital, whose
  // coefficients start at (w.occupied - 1) * n, and w.occupied + 1 names the lowest empty one.
  orbitalOnPoints(b, w.centres.data(), pts, homo.data(), w.occupied, w.coefficients.data());
  orbitalOnPoints(b, w.centres.data(), pts, lumo.data(), w.occupied + 1, w.coefficients.data());
  // Orbitals pass through zero, where a tolerance relative to the local value would shrink to
  // nothing, so the largest absolute value sets the scale.
  double maxHomo = 0, maxLumo = 0;
  for (int i = 0; i < count; ++i) maxHomo = std::max(maxHomo, std::fabs(w.homo[i]));
  for (int i = 0; i < count; ++i) maxLumo = std::max(maxLumo, std::fabs(w.lumo[i]));
  for (int i = 0; i < count; ++i) {
    // Relative tolerance with a small floor for distant points: a density of 0.5 may differ by
    // 5.1e-5. The orbital checks below compare signs as well as sizes.
    EXPECT_NEAR(rho[i], w.rho[i], 1e-4 * w.rho[i] + 1e-6) << "point " << i;
    EXPECT_NEAR(homo[i], w.homo[i], 2e-4 * maxHomo) << "point " << i;
    EXPECT_NEAR(lumo[i], w.lumo[i], 2e-4 * maxLumo) << "point " << i;
  }
}

TEST(NumericalHydroxyl, SpinDensityAgainstPsi4) {
  std::ifstream in(std::string(QV_NUMERICAL_REFERENCE) + "/hydroxyl_spin.txt");
  ASSERT_TRUE(in);
  std::string line, word;
  std::getline(in, line);
  int atoms = 0, n = 0, na = 0, nb = 0;
  in >> word >> atoms;
  std::vector<int32_t> z;
  std::vector<float> centres;
  for (int a = 0; a < atoms; ++a) {
    int zz;
    double c[3];
    in >> zz >> c[0] >> c[1] >> c[2];
    z.push_back(zz);
    for (double v : c) centres.push_back(static_cast<float>(v));
  }
  in >> word >> n >> word >> na >> word >> nb;
  // The na alpha orbitals come first and the nb beta orbitals follow, n coefficients each; the
  // sign choice k < na below relies on this order.
  std::vector<double> c(static_cast<std::size_t>(n) * (na + nb));
  for (double& v : c) in >> v;
  // Spin matrix: alpha minus beta occupied projectors.
  std::vector<float> p(static_cast<std::size_t>(n) * (n + 1) / 2);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) {
      double s = 0;
      for (int k = 0; k < na + nb; ++k) s += (k < na ? 1.0 : -1.0) * c[k * n + i] * c[k * n + j];
      p[i * (i + 1) / 2 + j] = static_cast<float>(s);
    }
  int count = 0;
  in >> word >> count;
  // Here zz holds the z coordinates of the points, because z already holds the atomic numbers.
  std::vector<float> x(count), y(count), zz(count);
  std::vector<double> spin(count);
  for (int i = 0; i < count; ++i) in >> x[i] >> y[i] >> zz[i] >> spin[i];
  const NumericalBasis b = setupNumericalBasisFromImage(z, n, "DN", basisImage(), nullptr);
  std::vector<float> ours(count, 0.f);
  // The density is linear in the matrix, so the routine used for the total density also serves for
  // alpha minus beta. The result can be negative, which is why the tolerance takes the absolute
  // value of the reference.
  densityOnPoints(b, centres.data(), {count, x.data(), y.data(), zz.data()}, ours.data(), p.data());
  double largest = 0;
  for (int i = 0; i < count; ++i) {
    EXPECT_NEAR(ours[i], spin[i], 1e-4 * std::fabs(spin[i]) + 1e-6) << "point " << i;
    largest = std::max(largest, std::fabs(spin[i]));
  }
  // Without this check, reference values all below the 1e-6 floor would let an all-zero result
  // pass.
  EXPECT_GT(largest, 1e-3);  // the points see the unpaired electron
}

// Runs the test once per file, covering the 13-function and the 18-function basis.
INSTANTIATE_TEST_SUITE_P(Words, NumericalWater, testing::Values("water_dn.txt", "water_dnstar.txt"));

}  // namespace
}  // namespace qv::graphics::numerical
