// The dipole report: what it stores and prints, the shells it refuses, its invariances, and shells
// longer than the moment code's six-primitive buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "qv/integrals/dipole_moment.h"
#include "qv/io/prop_dict.h"
#include "qv/testing/job_capture.h"

using qv::integrals::DipoleInput;
using qv::integrals::kDipoleDebyePerAu;
using qv::io::findProp;
using qv::io::globalProperties;
using qv::io::propDGetDouble;

using namespace qv;
using qv::chem::PrimCoefRecord;
using qv::chem::ShellRecord;

namespace {

// A normalised s primitive coefficient and p coefficient.
double sNorm(double a) { return std::pow(2 * a / M_PI, 0.75); }
// The extra factor 2 sqrt(a) arises because the mean of x^2 over a normalised s function squared
// is 1 / (4a).
double pNorm(double a) { return std::pow(2 * a / M_PI, 0.75) * 2 * std::sqrt(a); }

// Owns the arrays of a small molecule and its basis. Atom and primitive numbers in the shells
// start at 1.
struct Toy {
  std::vector<double> xyz;
  std::vector<std::int32_t> z;
  std::vector<ShellRecord> shells;
  std::vector<double> exps;
  std::vector<PrimCoefRecord> coefs;
  std::int32_t nbf = 0;
  // The result holds bare pointers into this object and into P, so both must outlive it, and none
  // of the vectors may grow while it is in use.
  DipoleInput input(const std::vector<double>& P) const {
    DipoleInput in;
    in.atoms = {static_cast<std::int32_t>(z.size()), z.data(), xyz.data()};
    in.shells = shells.data();
    in.exponents = exps.data();
    in.coefficients = coefs.data();
    in.nprim = static_cast<std::int32_t>(exps.size());
    in.nshell = static_cast<std::int32_t>(shells.size());
    in.nbf = nbf;
    in.density = P.data();
    return in;
  }
};

// H2-like pair: one s shell per atom; nprim primitives on the first.
Toy pair(double shift, int nprim) {
  // For nprim above 1 the first function is not of unit norm, as the cross overlaps of its
  // primitives are ignored. The comparison with sMoment is unaffected, since both sides use the
  // same coefficients.
  Toy t;
  t.xyz = {shift, 0.2, -0.1, shift + 0.4, 0.9, 1.3};
  t.z = {1, 1};
  for (int k = 0; k < nprim; ++k) {
    // Exponents grow as 0.3, 0.63, 1.323, so no two primitives coincide and a dropped one would
    // change the result.
    const double a = 0.3 * std::pow(2.1, k);
    t.exps.push_back(a);
    t.coefs.push_back({sNorm(a) / std::sqrt(static_cast<double>(nprim)), 0, 0, 0});
  }
  t.shells.push_back({0, nprim, 1, 1, 0});
  t.exps.push_back(0.9);
  t.coefs.push_back({sNorm(0.9), 0, 0, 0});
  // The second shell sits on atom 2, and its single primitive follows the nprim of the first,
  // hence the start at nprim + 1.
  t.shells.push_back({0, 1, nprim + 1, 2, 0});
  t.nbf = 2;
  return t;
}

}  // namespace

// Analytic <a|x|b> of two contracted s shells: sum over primitives of c c' S_ij P_ij.
double sMoment(const Toy& t, int c) {
  double m = 0.0;
  const ShellRecord& A = t.shells[0];
  const ShellRecord& B = t.shells[1];
  for (int i = 0; i < A.nprim; ++i)
    for (int j = 0; j < B.nprim; ++j) {
      const double a = t.exps[A.firstPrim - 1 + i], b = t.exps[B.firstPrim - 1 + j], p = a + b;
      double r2 = 0.0;
      for (int d = 0; d < 3; ++d) r2 += (t.xyz[d] - t.xyz[3 + d]) * (t.xyz[d] - t.xyz[3 + d]);
      const double S = std::pow(M_PI / p, 1.5) * std::exp(-a * b / p * r2);
      // About the product centre the first moment of an s pair is zero by symmetry, so the moment
      // about the origin is the overlap S times this coordinate.
      const double P = (a * t.xyz[c] + b * t.xyz[3 + c]) / p;
      m += t.coefs[A.firstPrim - 1 + i].s * t.coefs[B.firstPrim - 1 + j].s * S * P;
    }
  return m;
}

TEST(Dipole, ShellsLongerThanSixPrimitivesAreTakenWhole) {
  // One primitive, exactly a full buffer of six, one past it, and two full buffers plus one (13 =
  // 2 x 6 + 1).
  for (int nprim : {1, 6, 7, 13}) {
    const Toy t = pair(0.5, nprim);
    const std::vector<double> P = {1.0, 0.0, 1.0};
    // Three full 2 x 2 matrices, one per component. Elements 4c + 1 and 4c + 2 are the two
    // off-diagonal ones, and they must be identical.
    std::vector<double> M(3 * 4);
    const double origin[3] = {0, 0, 0};
    dipoleMatrices(t.input(P), origin, M.data());
    for (int c = 0; c < 3; ++c) {
      // the moment code keeps its 10-digit pi: 1e-10 relative
      EXPECT_NEAR(M[4 * c + 1], sMoment(t, c), 2e-10 * std::fabs(sMoment(t, c))) << nprim << " primitives, component " << c;
      EXPECT_NEAR(M[4 * c + 2], M[4 * c + 1], 0.0);
    }
  }
}

TEST(Dipole, OrthonormalBasisTakesOneCentreMomentsOnly) {
  Toy t = pair(0.5, 1);
  double d0[3], d1[3];
  // Packed order is (1,1), (2,1), (2,2), so P and Q differ just in the element between the atoms.
  // The exact comparison below then shows that this element has no influence.
  std::vector<double> P = {0.8, 0.0, 1.2}, Q = {0.8, 0.37, 1.2};
  DipoleInput a = t.input(P), b = t.input(Q);
  a.basisKind = b.basisKind = 0;
  mommat(a, 1 << 20, d0);
  mommat(b, 1 << 20, d1);
  // Normalised s functions: e_c = P(A,A) R_A,c + P(B,B) R_B,c; the element between them is not read.
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(d0[c], d1[c]);
    // Both nuclei have charge 1, so the nuclear part is the plain sum of the coordinates. The
    // electrons count negatively, which gives nuc - e.
    const double e = 0.8 * t.xyz[c] + 1.2 * t.xyz[3 + c], nuc = t.xyz[c] + t.xyz[3 + c];
    EXPECT_NEAR(d0[c], (nuc - e) * kDipoleDebyePerAu, 1e-9);  // the moment code's 10-digit pi
  }
}

TEST(Dipole, NeutralSphericalAtomHasNoDipoleWhereverItStands) {
  for (double x : {0.0, 2.5, -7.0}) {
    Toy t;
    t.xyz = {x, 1.0, -3.0};
    t.z = {2};
    t.exps = {1.3, 0.4};
    t.coefs = {{sNorm(1.3) * 0.6, pNorm(1.3) * 0.6, 0, 0}, {sNorm(0.4) * 0.5, pNorm(0.4) * 0.5, 0, 0}};
    t.shells = {{1, 2, 1, 1, 0}};
    t.nbf = 4;
    // s and the three p functions equally occupied.
    std::vector<double> P(10, 0.0);
    // The diagonal of a packed triangle lies at indices 0, 2, 5 and 9. Four occupations of 0.5 add
    // up to 2, the nuclear charge.
    for (int i = 1; i <= 4; ++i) P[i * (i + 1) / 2 - 1] = 0.5;
    double d[3];
    mommat(t.input(P), 1 << 20, d);
    for (double v : d) EXPECT_NEAR(v, 0.0, 1e-14);
  }
}

TEST(Dipole, ReportPrintsByLevelAndStoresThreeEntries) {
  const Toy t = pair(0.0, 3);
  const std::vector<double> P = {1.0, 0.2, 0.9};
  for (int level : {1, 2}) {
    // The property store is global, so it is emptied before each level; entries from the first
    // pass could otherwise satisfy the checks of the second.
    deletePropDict(&globalProperties.entries);
    qvtest::CapturedOutput out;
    double d[3] = {0, 0, 0};
    ASSERT_EQ(dipole(t.input(P), 1 << 20, d, level), 0);
    // The comparison works in both directions: the line must appear at level 2 and must be absent
    // at level 1, while the stored values are expected at either level.
    EXPECT_EQ(out.text().find("Dipole moment:  X = ") != std::string::npos, level >= 2);
    EXPECT_EQ(out.text().find("Total Dipole: ") != std::string::npos, level >= 2);
    const double mag = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    EXPECT_DOUBLE_EQ(propDGetDouble("DIPOLE_MAG", 1, 1, 1, nullptr), mag);
    for (int c = 0; c < 3; ++c) {
      EXPECT_DOUBLE_EQ(propDGetDouble("DIPOLE", c + 1, 1, 1, nullptr), d[c]);
      EXPECT_DOUBLE_EQ(propDGetDouble("DIPOLE_VEC", c + 1, 1, 1, nullptr), d[c]);
    }
  }
  deletePropDict(&globalProperties.entries);
}

TEST(Dipole, FOrGShellsAreRefusedWithALineAndNothingStored) {
  for (std::int32_t type : {3, 4}) {
    Toy t = pair(0.0, 1);
    // The added shell borrows the first primitive and atom 1. Its coefficients do not matter,
    // because the shell type alone leads to the refusal.
    t.shells.push_back({type, 1, 1, 1, 0});
    t.nbf += type == 3 ? 10 : 15;
    std::vector<double> P(static_cast<std::size_t>(t.nbf) * (t.nbf + 1) / 2, 0.0);
    deletePropDict(&globalProperties.entries);
    qvtest::CapturedOutput out;
    // These values are sentinels: d[0] must still be 4 after the refusal, so a partly computed
    // result would be noticed.
    double d[3] = {4, 5, 6};
    EXPECT_EQ(dipole(t.input(P), 1 << 20, d, 2), 1);
    EXPECT_EQ(out.lines().size(), 1u);
    EXPECT_EQ(out.lines()[0], "  Dipole not computed for f or g functions");
    EXPECT_EQ(d[0], 4.0);
    EXPECT_EQ(findProp("DIPOLE", nullptr), nullptr);
    EXPECT_EQ(findProp("DIPOLE_MAG", nullptr), nullptr);
  }
}
