// Rigid-body routines and the alignment objective: the transform's layout, the canonical frame,
// the exact gradient and Hessian against finite differences, pair status and overlap counts.
#include "qv/align/align_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace qv;
using qv::align::AlignFrame;
using qv::align::alignObjective;
using qv::align::AlignProblem;
using qv::align::calcExclE;
using qv::align::orientMol;
using qv::align::Trans4;
using qv::align::Trans4x3;

namespace {

// The two point sets are not rigid copies of each other: the squared distance between the first
// two points is 1.79 here and 2.01 in kMoving. Residuals therefore remain at any pose, and the
// derivative checks do not run on a vanishing objective.
const double kTarget[] = {0.3, 0.1, -0.2, 1.6, 0.2, 0.1, 0.5, 1.4, 0.3, -0.7, 0.4, 1.2, 2.2, -1.1, 0.8};
const double kMoving[] = {0.1, 0.0, 0.0, 1.5, 0.1, -0.2, 0.2, 1.3, 0.1, -0.4, 0.8, 0.9, 1.0, -0.5, 0.2};
// Unequal radii give each pair its own o = 0.36 r^2, from 0.09 for r = 0.5 to 0.5184 for r = 1.2,
// so one pose can put pairs in different ranges of the saturating form.
const double kRadius[] = {1.0, 0.8, 1.2, 0.5, 0.7};
const double kWeight[] = {1.0, 2.0, 0.5, 1.5, 1.0};

// Fills a problem that only points at its data, so a status array passed in must outlive it and
// hold five entries. Null is also used, when a test does not want statuses.
AlignProblem problem(int mode, unsigned char* status) {
  AlignProblem p;
  p.numPairs = 5;
  p.targetXyz = kTarget;
  p.movingXyz = kMoving;
  p.pairStatus = status;
  p.objMode = mode;
  p.pairRadius = kRadius;
  p.pairWeight = kWeight;
  return p;
}

}  // namespace

TEST(AlignRigidBody, TransformLayoutAndFrame) {
  double M[16];
  Trans4(M, 1, 2, 3, 0.3, -0.4, 1.1);
  const double cx = std::cos(0.3), sx = std::sin(0.3), cy = std::cos(-0.4), sy = std::sin(-0.4), cz = std::cos(1.1),
               sz = std::sin(1.1);
  // The product Rx * Ry * Rz written out by rows: a point is turned about z first, then y, then x.
  // Changing the order would alter the meaning of all stored angle triples.
  const double R[9] = {cy * cz, -cy * sz, sy, sx * sy * cz + cx * sz, cx * cz - sx * sy * sz, -sx * cy,
                       sx * sz - cx * sy * cz, sx * cz + cx * sy * sz, cx * cy};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(M[4 * r + c], R[3 * r + c], 1e-15);
  // Row-major layout puts the shift in the fourth column, at elements 3, 7 and 11.
  EXPECT_EQ(M[3], 1);
  EXPECT_EQ(M[7], 2);
  EXPECT_EQ(M[11], 3);
  EXPECT_EQ(M[12], 0);
  EXPECT_EQ(M[15], 1);
  double p[3] = {0.5, -1, 2}, q[3];
  Trans4x3(M, p, q);
  Trans4x3(M, p, p);  // in place
  // Exact equality: the in-place call must read all three coordinates before it overwrites any of
  // them.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(p[k], q[k]);

  // The canonical frame: first point at the origin, second on +x, third in the xy plane, y >= 0.
  std::vector<double> pts(kMoving, kMoving + 15);
  AlignFrame fr;
  // A marker value: orientMol may write its own motion into the frame but must leave fval alone,
  // as checked below.
  fr.fval = 7;
  // The reference indices are zero-based, so points 1, 3 and 4 start at pts[3], pts[9] and
  // pts[12]. All five points are moved in place.
  orientMol(pts.data(), 5, 1, 3, 4, &fr);
  EXPECT_NEAR(std::hypot(pts[3], pts[4], pts[5]), 0, 1e-15);
  EXPECT_GT(pts[9], 0);
  EXPECT_NEAR(pts[10], 0, 1e-14);
  EXPECT_NEAR(pts[11], 0, 1e-14);
  EXPECT_GE(pts[13], 0);
  EXPECT_NEAR(pts[14], 0, 1e-14);
  EXPECT_EQ(fr.fval, 7);
  // Distances are kept, and the recorded motion reproduces the frame.
  Trans4(M, 0, 0, 0, fr.rot1[0], fr.rot1[1], fr.rot1[2]);
  for (int i = 0; i < 5; ++i) {
    // The recorded motion is shift first, then rotation, that is R (p + tran1). Trans4 alone would
    // shift after turning, so the matrix above is built with a zero shift and tran1 is added here.
    double s[3] = {kMoving[3 * i] + fr.tran1[0], kMoving[3 * i + 1] + fr.tran1[1], kMoving[3 * i + 2] + fr.tran1[2]};
    Trans4x3(M, s, s);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(s[k], pts[3 * i + k], 1e-14);
  }
  // Coincident reference points give zero angles.
  double same[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  // With all points at (1, 1, 1) there is no direction to align. The angles must come out as zero,
  // replacing those left in fr by the previous call, while the shift of -1 still takes the first
  // point to the origin.
  orientMol(same, 3, 0, 1, 2, &fr);
  EXPECT_EQ(fr.rot1[0], 0);
  EXPECT_EQ(fr.rot1[1], 0);
  EXPECT_EQ(fr.rot1[2], 0);
  EXPECT_EQ(fr.tran1[0], -1);
}

TEST(AlignObjective, GradientAndHessianMatchFiniteDifferences) {
  // Points in every range of the saturating form: inside o, between o and 3o, and far out.
  const double xs[][6] = {{0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
                          {0.2, -0.3, 0.4, 0.1, -0.2, 0.3},
                          {1.1, 0.7, -2.0, 0.8, 0.5, -0.6},
                          {3.0, -2.5, 1.5, -1.0, 2.0, 0.5}};
  for (int mode : {1, 2}) {
    for (const auto& x0 : xs) {
      const AlignProblem pr = problem(mode, nullptr);
      double f[2], g[6], H[36];
      alignObjective(6, x0, f, g, H, 2, &pr);
      // For central differences this step gives a truncation error of order h^2 = 1e-10 and a
      // rounding error near 1e-16 / 1e-5 = 1e-11, both far below the 1e-6 tolerance.
      const double h = 1e-5;
      for (int k = 0; k < 6; ++k) {
        double xp[6], xm[6], fp[2], fm[2], gp[6], gm[6], Hs[36];
        for (int i = 0; i < 6; ++i) xp[i] = xm[i] = x0[i];
        xp[k] += h, xm[k] -= h;
        alignObjective(6, xp, fp, gp, Hs, 1, &pr);
        alignObjective(6, xm, fm, gm, Hs, 1, &pr);
        const double gfd = (fp[0] - fm[0]) / (2 * h);
        // The tolerance is absolute for small entries and relative once they exceed 1.
        EXPECT_NEAR(g[k], gfd, 1e-6 * std::max(1.0, std::fabs(g[k]))) << "mode " << mode << " k " << k;
        for (int l = 0; l < 6; ++l) {
          // Differencing the analytic gradient instead of the value avoids a second difference,
          // whose rounding error would be much larger. It relies on the gradient, which is checked
          // just above.
          const double hfd = (gp[l] - gm[l]) / (2 * h);
          EXPECT_NEAR(H[6 * k + l], hfd, 1e-6 * std::max(1.0, std::fabs(H[6 * k + l])))
              << "mode " << mode << " k " << k << " l " << l;
          // Symmetry is required exactly, not merely within rounding.
          EXPECT_EQ(H[6 * k + l], H[6 * l + k]);
        }
      }
      // Value-only and gradient calls agree with the full one.
      double f0[2], g1[6], f1[2];
      // Null gradient and Hessian pointers are accepted when the order asks for the value only.
      alignObjective(6, x0, f0, nullptr, nullptr, 0, &pr);
      // 1 | 8 is 9, whose lowest three bits are 1, so this is a value-and-gradient call and the
      // Hessian pointer may be null.
      alignObjective(6, x0, f1, g1, nullptr, 1 | 8, &pr);  // bits above the lowest three are ignored
      EXPECT_EQ(f0[0], f[0]);
      EXPECT_EQ(f1[0], f[0]);
      for (int k = 0; k < 6; ++k) EXPECT_EQ(g1[k], g[k]);
    }
  }
}

TEST(AlignObjective, PairTermsAndStatus) {
  // One pair along x at distance s from its target; r = 1, so o = 0.36.
  const double o = 0.36;
  // A zero in plain or saturating means that the value is not compared for that case; the status
  // is checked either way.
  struct Case {
    double s;
    unsigned char status;
    double plain, saturating;
  };
  // The branches join smoothly at t = o: both give 1/3, both have slope 1/(3o), and the second
  // derivative is zero on either side. That keeps the Hessian continuous there. For large t the
  // term approaches 1.
  const auto sat = [o](double t) { return t <= o ? t / (3 * o) : 1 - o / t + o * o / (3 * t * t); };
  // Distances at which the status changes: sqrt(1.08) = 1.039 from 0 to 1, and sqrt(4.32) = 2.078
  // from 1 to 2. The cases sit 0.1 percent to either side, so they do not depend on rounding at
  // the edge itself.
  const double edge3 = std::sqrt(3 * o), edge12 = std::sqrt(12 * o);
  const Case cases[] = {{0.3, 0, 0.09 / o, sat(0.09)},
                        {0.6, 0, 1.0, 1.0 / 3},
                        {edge3 * 0.999, 0, 0, 0},
                        {edge3 * 1.001, 1, 0, 0},
                        {edge12 * 0.999, 1, 0, 0},
                        {edge12 * 1.001, 2, 0, 0},
                        {100, 2, 1e4 / o, sat(1e4)}};
  for (const Case& c : cases) {
    const double target[3] = {c.s, 0, 0}, moving[3] = {0, 0, 0}, radius = 1;
    unsigned char status = 9;
    AlignProblem p;
    p.numPairs = 1, p.targetXyz = target, p.movingXyz = moving, p.pairStatus = &status, p.pairRadius = &radius;
    // All six variables are zero, which is the identity motion, so the pair stays exactly c.s
    // apart.
    const double x[6] = {};
    double f[2];
    p.objMode = 1;
    alignObjective(6, x, f, nullptr, nullptr, 0, &p);
    EXPECT_EQ(status, c.status) << c.s;
    // The second output counts pairs with a nonzero status, so statuses 1 and 2 both count once.
    EXPECT_EQ(f[1], c.status ? 1 : 0) << c.s;
    if (c.plain != 0) {
      EXPECT_NEAR(f[0], c.plain, 1e-12 * c.plain) << c.s;
    }
    p.objMode = 2;
    alignObjective(6, x, f, nullptr, nullptr, 0, &p);
    if (c.saturating != 0) {
      EXPECT_NEAR(f[0], c.saturating, 1e-12) << c.s;
    }
    // One saturating term of unit weight stays below 1: at s = 100 it is about 0.999964, where the
    // plain term is about 27778.
    EXPECT_LT(f[0], 1.0);
  }
}

TEST(AlignObjective, ExcludedVolumeOverlaps) {
  const double pts[] = {0, 0, 0, 3, 0, 0};
  const double excl[] = {1.5, 0, 0, 0, 2.5, 0};
  const double er[] = {0.5, 1.5};
  const double radii[] = {1.0, 1.0};
  // Starts at -1 so that a call which never writes the result is noticed.
  double result = -1;
  calcExclE(2, pts, radii, 2, excl, er, &result);
  EXPECT_EQ(result, 0);  // 1.5 == 0.5 + 1: touching is not an overlap
  const double bigger[] = {1.01, 1.01};
  calcExclE(2, pts, bigger, 2, excl, er, &result);
  // The radius sums are now 1.51 and 2.51. The first point overlaps both spheres, at distances 1.5
  // and 2.5, and the second only the first sphere, at 1.5; its distance to the other is about 3.9.
  // The result is this count of overlapping pairs.
  EXPECT_EQ(result, 3);
  // Null radii are accepted and give no overlap here, where both points lie outside the bare
  // excluded spheres.
  calcExclE(2, pts, nullptr, 2, excl, er, &result);
  EXPECT_EQ(result, 0);
  calcExclE(0, pts, nullptr, 2, excl, er, &result);
  EXPECT_EQ(result, 0);
  calcExclE(2, pts, nullptr, 0, excl, er, &result);
  EXPECT_EQ(result, 0);
}
