// The rigid-body routines and the alignment objective with its exact gradient and Hessian.
#include "qv/align/align_fit.h"

#include <cmath>

namespace qv::align {

namespace {

using M3 = double[3][3];

// out is filled while a and b are still being read, so it must be a different matrix from both.
void mul(const M3 a, const M3 b, M3 out) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
}

void mul3(const M3 a, const M3 b, const M3 c, M3 out) {
  M3 t;
  mul(a, b, t);
  mul(t, c, out);
}

// Elementary rotation about axis k and its first and second derivatives.
void elementary(int k, double a, M3 r, M3 d1, M3 d2) {
  const double c = std::cos(a), s = std::sin(a);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = d1[i][j] = d2[i][j] = 0;
  // p and q follow k cyclically, which gives the three axes the same turning sense. The [k][k]
  // entry stays 0 in d1 and d2 because it does not depend on the angle.
  const int p = (k + 1) % 3, q = (k + 2) % 3;
  r[k][k] = 1;
  r[p][p] = c, r[p][q] = -s, r[q][p] = s, r[q][q] = c;
  d1[p][p] = -s, d1[p][q] = -c, d1[q][p] = c, d1[q][q] = -s;
  d2[p][p] = -c, d2[p][q] = s, d2[q][p] = -s, d2[q][q] = -c;
}

// The product is Rx Ry Rz, so a point is turned about z first and about x last.
void rotation(double rx, double ry, double rz, M3 R) {
  M3 a, b, c, d1, d2;
  elementary(0, rx, a, d1, d2);
  elementary(1, ry, b, d1, d2);
  elementary(2, rz, c, d1, d2);
  mul3(a, b, c, R);
}

// The point is copied before out is written, so out may be p itself, as in orientMol.
void apply(const M3 R, const double* p, double* out) {
  const double x = p[0], y = p[1], z = p[2];
  for (int i = 0; i < 3; ++i) out[i] = R[i][0] * x + R[i][1] * y + R[i][2] * z;
}

}  // namespace

// M is row-major with the translation in entries 3, 7 and 11, as Trans4x3 reads it;
// composeTransform fills its matrix by columns instead.
void Trans4(double* M, double tx, double ty, double tz, double rx, double ry, double rz) {
  M3 R;
  rotation(rx, ry, rz, R);
  const double t[3] = {tx, ty, tz};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) M[4 * i + j] = R[i][j];
    M[4 * i + 3] = t[i];
  }
  M[12] = M[13] = M[14] = 0;
  M[15] = 1;
}

void Trans4x3(const double* M, const double* p, double* out) {
  const double x = p[0], y = p[1], z = p[2];
  out[0] = M[0] * x + M[1] * y + M[2] * z + M[3];
  out[1] = M[4] * x + M[5] * y + M[6] * z + M[7];
  out[2] = M[8] * x + M[9] * y + M[10] * z + M[11];
}

// Moves the points in place so that i0 lies at the origin, i1 on the positive x axis and i2 in the
// xy plane with y not negative. The frame records the shift before the rotation, an order
// composeTransform depends on. One point gets the shift alone; with two, rx stays 0.
void orientMol(double* points, std::int32_t n, std::int32_t i0, std::int32_t i1, std::int32_t i2, AlignFrame* frame) {
  for (int k = 0; k < 3; ++k) frame->tran1[k] = n > 0 ? -points[3 * i0 + k] : 0.0;
  for (std::int32_t p = 0; p < n; ++p)
    for (int k = 0; k < 3; ++k) points[3 * p + k] += frame->tran1[k];
  frame->rot1[0] = frame->rot1[1] = frame->rot1[2] = 0;
  if (n < 2) return;
  const double* p1 = points + 3 * i1;
  const double rz = -std::atan2(p1[1], p1[0]);
  const double ry = std::atan2(p1[2], std::sqrt(p1[0] * p1[0] + p1[1] * p1[1]));
  double rx = 0;
  if (n >= 3) {
    M3 R;
    // rx is the outermost factor, so it can be found last, from where the other two turns leave
    // i2, and it does not move i1 off the x axis.
    rotation(0, ry, rz, R);
    double q[3];
    apply(R, points + 3 * i2, q);
    rx = -std::atan2(q[2], q[1]);
  }
  frame->rot1[0] = rx, frame->rot1[1] = ry, frame->rot1[2] = rz;
  M3 R;
  rotation(rx, ry, rz, R);
  for (std::int32_t p = 0; p < n; ++p) apply(R, points + 3 * p, points + 3 * p);
}

void alignObjective(std::int32_t, const double* x, double* f, double* g, double* H, std::int32_t mode,
                    const AlignProblem* problem) {
  // Level 0 gives the value alone and leaves g and H untouched, so they may be null; 1 adds the
  // gradient, 2 the Hessian.
  const std::int32_t level = mode & 7;
  f[0] = f[1] = 0;
  if (level >= 1)
    for (int k = 0; k < 6; ++k) g[k] = 0;
  if (level >= 2)
    for (int k = 0; k < 36; ++k) H[k] = 0;

  // R = Rx Ry Rz and its first and second derivatives by the three angles.
  M3 e[3], e1[3], e2[3];
  for (int k = 0; k < 3; ++k) elementary(k, x[k], e[k], e1[k], e2[k]);
  M3 R, dR[3], ddR[3][3];
  mul3(e[0], e[1], e[2], R);
  mul3(e1[0], e[1], e[2], dR[0]);
  mul3(e[0], e1[1], e[2], dR[1]);
  mul3(e[0], e[1], e1[2], dR[2]);
  // Only the entries with k <= l are filled, the ones the Hessian loop reads.
  mul3(e2[0], e[1], e[2], ddR[0][0]);
  mul3(e[0], e2[1], e[2], ddR[1][1]);
  mul3(e[0], e[1], e2[2], ddR[2][2]);
  mul3(e1[0], e1[1], e[2], ddR[0][1]);
  mul3(e1[0], e[1], e1[2], ddR[0][2]);
  mul3(e[0], e1[1], e1[2], ddR[1][2]);

  const AlignProblem& pr = *problem;
  const bool plain = pr.objMode < 2;
  for (std::int32_t j = 0; j < pr.numPairs; ++j) {
    const double* m = pr.movingXyz + 3 * j;
    const double* q = pr.targetXyz + 3 * j;
    const double r = pr.pairRadius[j];
    const double w = pr.pairWeight ? pr.pairWeight[j] : 1.0;
    // A pair is inside up to t = 3o. For r = 2, o is 1.44: inside to t = 4.32 (distance about
    // 2.08), status 1 up to 17.28 (twice that distance), then 2.
    const double o = (0.6 * r) * (0.6 * r);
    double P[3];
    apply(R, m, P);
    for (int k = 0; k < 3; ++k) P[k] += x[3 + k];
    const double d[3] = {q[0] - P[0], q[1] - P[1], q[2] - P[2]};
    const double t = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    unsigned char status = 0;
    if (t > 3 * o) {
      f[1] += 1;
      status = t > 4 * (3 * o) ? 2 : 1;
    }
    // Written at all levels, so the flags describe the last x evaluated.
    if (pr.pairStatus) pr.pairStatus[j] = status;

    double phi, phi1, phi2;
    if (plain) {
      phi = t / o, phi1 = 1 / o, phi2 = 0;
    } else if (t <= o) {
      phi = t / (3 * o), phi1 = 1 / (3 * o), phi2 = 0;
    } else {
      // Levels off towards 1, so distant pairs pull little. At t = o it meets the quadratic branch
      // in value (1/3), slope (1/(3o)) and curvature (0), which keeps the Hessian continuous.
      phi = 1 - o / t + o * o / (3 * t * t);
      phi1 = o / (t * t) - 2 * o * o / (3 * t * t * t);
      phi2 = -2 * o / (t * t * t) + 2 * o * o / (t * t * t * t);
    }
    f[0] += w * phi;
    if (level < 1) continue;

    // dP/dx_k: the rotated point's derivatives for the angles, unit vectors for the translation.
    double dP[6][3] = {};
    for (int k = 0; k < 3; ++k) apply(dR[k], m, dP[k]);
    dP[3][0] = dP[4][1] = dP[5][2] = 1;
    double dt[6];
    for (int k = 0; k < 6; ++k) dt[k] = -2 * (d[0] * dP[k][0] + d[1] * dP[k][1] + d[2] * dP[k][2]);
    for (int k = 0; k < 6; ++k) g[k] += w * phi1 * dt[k];
    if (level < 2) continue;
    for (int k = 0; k < 6; ++k) {
      for (int l = k; l < 6; ++l) {
        double dd = 2 * (dP[k][0] * dP[l][0] + dP[k][1] * dP[l][1] + dP[k][2] * dP[l][2]);
        // The translation enters linearly, so the moved point has second derivatives only between
        // two angles.
        if (k < 3 && l < 3) {
          double p2[3];
          apply(ddR[k][l], m, p2);
          dd -= 2 * (d[0] * p2[0] + d[1] * p2[1] + d[2] * p2[2]);
        }
        H[6 * k + l] += w * (phi2 * dt[k] * dt[l] + phi1 * dd);
      }
    }
  }
  if (level >= 2)
    for (int k = 0; k < 6; ++k)
      for (int l = 0; l < k; ++l) H[6 * k + l] = H[6 * l + k];
}

// Counts overlapping point and sphere pairs, so a point inside two spheres adds 2; mere contact
// does not count. Null radii mean 1.0: with an exclusion radius of 1.5, a squared distance of 6
// counts against the limit of 6.25.
void calcExclE(std::int32_t n, const double* xyz, const double* radii, std::int32_t m, const double* exclXyz,
               const double* exclRadius, double* result) {
  double total = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    const double ri = radii ? radii[i] : 1.0;
    for (std::int32_t q = 0; q < m; ++q) {
      const double dx = xyz[3 * i] - exclXyz[3 * q], dy = xyz[3 * i + 1] - exclXyz[3 * q + 1],
                   dz = xyz[3 * i + 2] - exclXyz[3 * q + 2];
      const double lim = exclRadius[q] + ri;
      if (dx * dx + dy * dy + dz * dz < lim * lim) total += 1.0;
    }
  }
  *result = total;
}

}  // namespace qv::align
