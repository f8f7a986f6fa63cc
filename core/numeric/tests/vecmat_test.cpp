// The vector and matrix library: normalisation thresholds, perpendiculars, angles and the two
// torsion sign conventions, rotation conventions, the OpenGL-style current-matrix operations,
// the viewport, the segment-box crossing and byte order.
#include "qv/numeric/vecmat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Pins down the conventions of the vector and matrix functions with hand-computed values, so that
// a changed sign, threshold or storage order fails an expectation. Matrices are flat arrays by
// rows and points are row vectors, which puts a translation in elements 12 to 14. Several tests
// carry one matrix or output buffer from call to call, so the order of their statements matters.
constexpr double kPi = 3.14159265358979323846;

void expectVec(const double* v, double x, double y, double z, double tol = 1e-15) {
  EXPECT_NEAR(v[0], x, tol);
  EXPECT_NEAR(v[1], y, tol);
  EXPECT_NEAR(v[2], z, tol);
}

TEST(VecMat, NormalisationThresholds) {
  double zero[3] = {0, 0, 0};
  EXPECT_EQ(qv::numeric::V_Normd(zero), 0);
  expectVec(zero, 0, 0, 0, 0);
  // 1e-13 is under the fixed threshold of 1e-12, so the vector is cleared as well as refused.
  double tiny[3] = {1e-13, 0, 0};
  EXPECT_EQ(qv::numeric::V_Normd(tiny), 0);
  expectVec(tiny, 0, 0, 0, 0);
  // The largest component exceeds 1000, so all are first divided by 4000 to (0.75, 1, 0); the
  // length is then 1.25 and the result (0.6, 0.8, 0).
  double big[3] = {3000, 4000, 0};
  EXPECT_EQ(qv::numeric::V_Normd(big), 1);
  expectVec(big, 0.6, 0.8, 0);
  double nan[3] = {std::numeric_limits<double>::quiet_NaN(), 1, 1};
  EXPECT_EQ(qv::numeric::V_Normd(nan), 0);
  float f[3] = {0, 3, 4};
  EXPECT_EQ(qv::numeric::V_Norm(f), 1);
  EXPECT_FLOAT_EQ(f[2], 0.8f);

  double atTol[3] = {0.5, 0, 0};
  EXPECT_EQ(qv::numeric::V_Normtd(atTol, 0.5), 1);  // a length equal to the tolerance is normalised
  expectVec(atTol, 1, 0, 0);
  double below[3] = {0.4, 0, 0};
  EXPECT_EQ(qv::numeric::V_Normtd(below, 0.5), 0);
  expectVec(below, 0, 0, 0, 0);

  // Only the first three components set the length, here 2, but the fourth is divided too: 6 / 2 =
  // 3.
  double h[4] = {0, 0, 2, 6};
  EXPECT_EQ(qv::numeric::V_Norm4d(h), 1);
  EXPECT_EQ(h[2], 1.0);
  EXPECT_EQ(h[3], 3.0);

  double v[3] = {0, 3, 4};
  int status = 0;
  qv::numeric::normaliseIfLong(v, status);
  EXPECT_EQ(status, 1);
  expectVec(v, 0, 0.6, 0.8);
  // Below 1e-14 this function reports -1 and keeps the vector, where V_Normd would clear it.
  double w[3] = {1e-15, 0, 0};
  qv::numeric::normaliseIfLong(w, status);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(w[0], 1e-15);
}

TEST(VecMat, Perpendiculars) {
  double out[3];
  const double alongZ[3] = {0, 0, 2}, alongX[3] = {3, 0, 0}, none[3] = {0, 0, 0};
  EXPECT_EQ(qv::numeric::V_Perpd(alongZ, out), 1);
  expectVec(out, 0, -1, 0);
  // The first candidate (0, -z, y) vanishes for a vector along x, so this case reaches the second
  // one, (z, 0, -x).
  EXPECT_EQ(qv::numeric::V_Perpd(alongX, out), 1);
  expectVec(out, 0, 0, -1);
  EXPECT_EQ(qv::numeric::V_Perpd(none, out), 0);
  expectVec(out, 0, 0, 0, 0);
}

TEST(VecMat, AnglesAndTorsions) {
  const double o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
  EXPECT_NEAR(qv::numeric::V_Angle3d(x, o, y), kPi / 2, 1e-15);
  double out = 0;
  EXPECT_NEAR(qv::numeric::storeAngle3d(x, o, y, &out), kPi / 2, 1e-15);
  EXPECT_EQ(out, qv::numeric::V_Angle3d(x, o, y));
  EXPECT_EQ(qv::numeric::V_Angle3d(o, o, y), 0.0);  // a zero arm gives 0

  // The fourth point s moves round the z axis while the other three stay fixed; only the quarter
  // turn tells the two sign conventions apart.
  struct Case { double s[3]; double expectD; double expectF; };
  const Case cases[] = {
      {{0, 1, 1}, kPi / 2, -kPi / 2},
      {{-1, 0, 1}, kPi, kPi},  // trans: +pi in both
      {{1, 0, 1}, 0.0, 0.0},   // cis
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(qv::numeric::V_Dihedrald(x, o, z, c.s), c.expectD, 1e-15);
    qv::numeric::storeDihedrald(x, o, z, c.s, &out);
    EXPECT_NEAR(out, c.expectD, 1e-15);
    const float xf[3] = {1, 0, 0}, of[3] = {0, 0, 0}, zf[3] = {0, 0, 1};
    const float sf[3] = {float(c.s[0]), float(c.s[1]), float(c.s[2])};
    EXPECT_NEAR(qv::numeric::V_Dihedral(xf, of, zf, sf), c.expectF, 1e-6);
  }
  const double line[3] = {0, 0, 2};  // three collinear points
  EXPECT_EQ(qv::numeric::V_Dihedrald(line, o, z, y), 0.0);
}

TEST(VecMat, RotationConventions) {
  double a[9], v[9];
  const double axisZ[3] = {0, 0, 1};
  qv::numeric::V_RotateAxis3d(a, kPi / 2, 'z');
  qv::numeric::V_RotateVector3d(v, kPi / 2, axisZ);
  // For the same angle the axis matrix is the transpose of the vector matrix, so the row vector x
  // goes to +y with one and to -y with the other.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(a[3 * i + j], v[3 * j + i], 1e-16);
  const double x[3] = {1, 0, 0};
  double out[3];
  qv::numeric::V_Trans33d(x, a, out);
  expectVec(out, 0, 1, 0);
  qv::numeric::V_Trans33d(x, v, out);
  expectVec(out, 0, -1, 0);

  float f[9];
  // Codes 119 and 123 lie just outside 'x' to 'z' (120 to 122); like the capital letter and 0 they
  // must leave the identity.
  for (int letter : {int('X'), 0, 119, 123}) {
    qv::numeric::V_RotateAxis3(f, 0.7f, letter);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(f[i], (i % 4 == 0) ? 1.0f : 0.0f);
  }
  double m4[16];
  qv::numeric::V_RotateAxis4d(m4, 0.3, 'y');
  EXPECT_EQ(m4[15], 1.0);
  EXPECT_EQ(m4[3], 0.0);
  EXPECT_EQ(m4[12], 0.0);
  EXPECT_NEAR(m4[2], -std::sin(0.3), 1e-16);
}

TEST(VecMat, CurrentMatrixOperationsComposeLikeOpenGL) {
  // Translate then scale: a point goes through S first, then T, as glTranslate; glScale does.
  double M[16];
  qv::numeric::V_EmLoadIdentityd(M);
  qv::numeric::V_EmTranslated(M, 1, 2, 3);
  qv::numeric::V_EmScaled(M, 2, 2, 2);
  const double p[4] = {1, 1, 1, 1};
  double q[4];
  qv::numeric::V_Trans44d(p, M, q);
  EXPECT_EQ(q[0], 3.0);
  EXPECT_EQ(q[1], 4.0);
  EXPECT_EQ(q[2], 5.0);
  EXPECT_EQ(q[3], 1.0);

  double R[16], sq[16], expect[16];
  qv::numeric::V_RotateAxis4d(R, 0.4, 'x');
  qv::numeric::V_EmTranslated(R, 0.5, -1, 2);
  qv::numeric::V_MultMat4d(R, R, expect);
  qv::numeric::V_SetMat4d(sq, R);
  // Source and target are one array, which works because the product is built in a local buffer
  // first.
  qv::numeric::V_EmMultmatrixd(sq, sq);  // squaring in place
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(sq[i], expect[i], 1e-15);

  const double w0[4] = {1, 2, 3, 4};
  double h[16];
  qv::numeric::V_EmLoadIdentityd(h);
  // For w0 the fourth component becomes 1 * 1 + 4 * 1 = 5, so x ends as 1 / 5 and the fourth is
  // reset to 1.
  h[3] = 1.0;  // w = x + 1
  qv::numeric::V_Trans44d(w0, h, q);
  EXPECT_EQ(q[3], 1.0);
  EXPECT_EQ(q[0], 1.0 / 5.0);
}

TEST(VecMat, Viewport) {
  double M[16];
  qv::numeric::V_EmViewport(M, 0, 0, 640, 480);
  EXPECT_EQ(M[0], 320.0);
  EXPECT_EQ(M[5], 240.0);
  EXPECT_EQ(M[12], 319.5);
  EXPECT_EQ(M[13], 239.5);
  EXPECT_EQ(M[10], 16776192.0);
  EXPECT_EQ(M[14], -16776192.0);
  EXPECT_EQ(M[15], 1.0);
  EXPECT_EQ(M[1], 0.0);
}

TEST(VecMat, SegmentAgainstBox) {
  // expect is the signed fraction of the way from p0 to p1: 0.2 is (1 - 0.5) / (3 - 0.5), and a
  // negative value marks a start beyond the face that was hit.
  struct Case { double p0[3], p1[3], expect; };
  const Case cases[] = {
      {{0.5, 0.5, 0.5}, {0.5, 0.5, 3}, 0.2},           // leaving through z = 1
      {{-1, 0.5, 0.5}, {2, 0.5, 0.5}, 2.0 / 3.0},      // x = 1 tried before x = 0
      {{2, 0.5, 0.5}, {0.5, 0.5, 0.5}, -2.0 / 3.0},    // entering through x = 1
      {{0.2, 0.2, 0.2}, {0.8, 0.9, 1.0}, 1.0},         // both inside (bounds included)
      {{2, 2, 2}, {3, 3, 2}, 0.0},                     // misses
  };
  for (const Case& c : cases)
    EXPECT_NEAR(qv::numeric::V_IntersectBox(c.p0, c.p1, 0, 1, 0, 1, 0, 1), c.expect, 1e-15);
}

TEST(VecMat, ByteOrderReversal) {
  unsigned char b[8];
  qv::numeric::swapIntToChar(1, b);
  EXPECT_EQ(b[0], 0);
  EXPECT_EQ(b[3], 1);
  std::int32_t i = 0;
  qv::numeric::swapCharToInt(b, &i);
  EXPECT_EQ(i, 1);
  qv::numeric::swapDoubleToChar(-2.5, b);
  double d = 0;
  qv::numeric::swapCharToDouble(b, &d);
  EXPECT_EQ(d, -2.5);
  EXPECT_EQ(b[0], 0xC0);  // sign and exponent byte first
  qv::numeric::swapFloatToChar(1.0f, b);
  EXPECT_EQ(b[0], 0x3F);
  float f = 0;
  qv::numeric::swapCharToFloat(b, &f);
  EXPECT_EQ(f, 1.0f);
}

TEST(VecMat, UnitNormalAndPlaneDistance) {
  const double a[3] = {2, 0, 0}, b[3] = {0, 3, 0};
  double n[3];
  qv::numeric::vcrossn(n, a, b);
  expectVec(n, 0, 0, 1);
  const double twiceA[3] = {4, 0, 0};
  qv::numeric::vcrossn(n, a, twiceA);
  expectVec(n, 0, 0, 0, 0);
  // The normal has length 10, yet the distance is 3 - 1 = 2 because a normalised copy is used; the
  // last check confirms that the caller's array is unchanged.
  const double p[3] = {5, 5, 3}, q[3] = {0, 0, 1}, normal[3] = {0, 0, 10};
  EXPECT_EQ(qv::numeric::V_DistPlaned(p, q, normal), 2.0);
  EXPECT_EQ(normal[2], 10.0);
}

}  // namespace
