// Alignment of matched atom sets and the symmetry check.
#include "qv/toolkit/align.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qv/molecule/codes.h"
#include "qv/molecule/lists.h"
#include "qv/molecule/molecule.h"
#include "qv/symmetry/symmetry.h"

using qv::molecule::alertsOf;
using qv::molecule::CenterRecord;
using qv::molecule::kCenterOpenValence;
using qv::molecule::MoleculeRecord;
using qv::molecule::StructureRecord;
using qv::symmetry::printableGroupName;
using qv::symmetry::symaxs;

// Finds the rigid motion that lays chosen atoms of one molecule over those of another.
// alignMapStart gathers the marked reference atoms, turns them into a canonical frame and keeps
// them in the shared matchInfo_. alignMapMol then loads the partner atoms in the same order, turns
// them likewise, and doSuperR_T refines the remaining rotation and shift. Each alignMap_ keeps the
// centring, frame and fit of one molecule, which doAlign multiplies into a single 4 by 4 matrix.
// The start must come before the fit, and alignMapEnd releases the buffers. checkSymmetry stands
// apart and writes a point group label into the molecule record.
extern "C" void dgesv_(const int* n, const int* nrhs, double* a, const int* lda, int* ipiv, double* b,
                       const int* ldb, int* info);
// On return the eigenvalues in w ascend and, with jobz "V", the columns of a hold the matching
// eigenvectors; closedFormFit depends on both.
extern "C" void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w,
                       double* work, const int* lwork, int* info);

namespace qv::toolkit {

namespace {

using M3 = std::array<double, 9>;

// Row-major product. It accumulates into a zeroed local, so the result may be assigned back to
// either factor, as rotation does.
M3 mul(const M3& a, const M3& b) {
  M3 c{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) c[i * 3 + j] += a[i * 3 + k] * b[k * 3 + j];
  return c;
}

// An elementary rotation about axis k by angle t, or its first or second derivative in t.
M3 elementary(int axis, double t, int derivative) {
  const double c = std::cos(t), s = std::sin(t);
  // Differentiating turns the constant 1 on the axis into 0, so a derivative matrix is not itself
  // a rotation.
  double cc = c, ss = s, one = 1;
  if (derivative == 1) cc = -s, ss = c, one = 0;
  if (derivative == 2) cc = -c, ss = -s, one = 0;
  switch (axis) {
    case 0: return {one, 0, 0, 0, cc, -ss, 0, ss, cc};
    case 1: return {cc, 0, ss, 0, one, 0, -ss, 0, cc};
    default: return {cc, -ss, 0, ss, cc, 0, 0, 0, one};
  }
}

// R = Rx(a) Ry(b) Rz(c) with the factors k and l differentiated (k == l: twice).
M3 rotation(const double* x, int k = -1, int l = -1) {
  M3 r = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int axis = 0; axis < 3; ++axis) {
    // d counts how often this axis is differentiated. With k = 0 and l = 2 the product is Rx' Ry
    // Rz', with k = l = 0 it is Rx'' Ry Rz, and the defaults of -1 match no axis and give the
    // plain rotation.
    const int d = (axis == k) + (axis == l);
    r = mul(r, elementary(axis, x[axis], d));
  }
  return r;
}

// q must not be the same array as p, because each component of q is written while p is still
// needed.
void apply(const M3& r, const double* p, double* q) {
  for (int i = 0; i < 3; ++i) q[i] = r[i * 3] * p[0] + r[i * 3 + 1] * p[1] + r[i * 3 + 2] * p[2];
}

double norm(int n, const double* v) {
  double s = 0;
  for (int i = 0; i < n; ++i) s += v[i] * v[i];
  return std::sqrt(s);
}

// The line search: backtracking along p from x until F falls enough, with the step factor kept
// for the next call (grown again after a full step).
void lineSearch(double* x, double* F, double* g, double* alpha, const double* p, matchInfo_* info) {
  double x0[6], trial[6], gt[6];
  std::memcpy(x0, x, sizeof x0);
  // The slope along p must be negative for the acceptance test below to demand a real decrease;
  // doSuperR_T picks p accordingly.
  const double slope = calcGdir(6, g, p);
  double a = *alpha > 0 ? *alpha : 1;
  for (int tries = 0; tries < 60; ++tries, a *= 0.5) {
    mvX(6, trial, x0, a, p);
    double Ft;
    int status = 0;
    calcFGH(6, trial, &Ft, gt, nullptr, 1, &status, info);
    // Accepts the trial once F has dropped by at least a ten-thousandth of what the slope
    // predicts. Until then x, F and g keep their old values, so a failed search changes nothing
    // but alpha.
    if (Ft <= *F + 1e-4 * a * slope) {
      std::memcpy(x, trial, sizeof trial);
      std::memcpy(g, gt, sizeof gt);
      *F = Ft;
      *alpha = a;
      return;
    }
  }
  *alpha = 0;  // no descent along p
}

}  // namespace

// Builds a row-major matrix with the rotation in the upper left 3 by 3 block and the shift in the
// last column. A null t means no shift.
void Trans4(double m[16], const double angles[3], const double t[3]) {
  const M3 r = rotation(angles);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m[i * 4 + j] = r[i * 3 + j];
    m[i * 4 + 3] = t ? t[i] : 0;
  }
  m[12] = m[13] = m[14] = 0, m[15] = 1;
}

void Trans4x3(const double m[16], const double in[3], double out[3]) {
  // The result goes through a local so that in and out may be the same array, which align_mol
  // makes use of.
  double r[3];
  for (int i = 0; i < 3; ++i)
    r[i] = m[i * 4] * in[0] + m[i * 4 + 1] * in[1] + m[i * 4 + 2] * in[2] + m[i * 4 + 3];
  std::memcpy(out, r, sizeof r);
}

// Puts the points into a canonical frame: the first at the origin, the second on the positive x
// axis, the third in the xy plane with y not negative. The motion is recorded in map so that
// doAlign can repeat it for the whole molecule. The order of the points therefore decides the
// frame.
void align_mol(double* p, int n, alignMap_* map) {
  if (n <= 0) return;
  for (int k = 0; k < 3; ++k) map->centring[k] = -p[k], map->frameAngles[k] = 0;
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) p[3 * i + k] += map->centring[k];
  // A single point fixes only the shift; the frame angles stay zero.
  if (n < 2) return;
  const double x1 = p[3], y1 = p[4], z1 = p[5];
  const double phi = std::atan2(y1, x1), theta = std::atan2(z1, std::sqrt(x1 * x1 + y1 * y1));
  // Turning by -phi about z brings the second point into the xz plane, then theta about y brings
  // it down onto x. For a second point at (0, 1, 0), phi is 90 degrees and theta 0, and the turn
  // of -90 degrees takes it to (1, 0, 0).
  map->frameAngles[2] = -phi;
  map->frameAngles[1] = theta;
  if (n > 2) {
    // The roll about x can be read off only after the other two turns have been applied to the
    // third point, hence this trial matrix with a zero first angle. If the three points lie on a
    // line, atan2 gets two zeros and the roll is zero apart from rounding.
    const double a[3] = {0, theta, -phi};
    double m[16], q[3];
    Trans4(m, a, nullptr);
    Trans4x3(m, p + 6, q);
    map->frameAngles[0] = -std::atan2(q[2], q[1]);
  }
  double m[16];
  Trans4(m, map->frameAngles, nullptr);
  for (int i = 0; i < n; ++i) Trans4x3(m, p + 3 * i, p + 3 * i);
}

// Evaluates F, half the sum of squared distances between the reference points and the moved points
// R m + t, where x holds three angles and then t. The low three bits of mode choose the
// derivatives: 1 adds the gradient, 2 or more also the Hessian. g and H may be null and are then
// left out.
void calcFGH(int, const double* x, double* F, double* g, double* H, int mode, int* status, matchInfo_* info) {
  const int n = info->count;
  const int derivatives = mode & 7;
  const M3 R = rotation(x);
  M3 dR[3], d2R[3][3];
  if (derivatives >= 1)
    for (int k = 0; k < 3; ++k) dR[k] = rotation(x, k);
  if (derivatives >= 2)
    for (int k = 0; k < 3; ++k)
      for (int l = k; l < 3; ++l) d2R[k][l] = d2R[l][k] = rotation(x, k, l);
  if (g) std::memset(g, 0, 6 * sizeof(double));
  if (H && derivatives >= 2) std::memset(H, 0, 36 * sizeof(double));
  double f = 0;
  for (int i = 0; i < n; ++i) {
    const double* m = info->moving + 3 * i;
    double q[3], d[3];
    apply(R, m, q);
    for (int k = 0; k < 3; ++k) d[k] = info->reference[3 * i + k] - (q[k] + x[3 + k]);
    // The residuals of the latest evaluation stay in work, including those of rejected line search
    // trials.
    std::memcpy(info->work + 3 * i, d, sizeof d);
    f += d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (derivatives < 1 || !g) continue;
    double u[3][3];  // dR_k m
    for (int k = 0; k < 3; ++k) apply(dR[k], m, u[k]);
    // The residual is reference minus moved point, so its derivative is -u and the gradient entry
    // is -d.u. For the shift the derivative is minus a unit vector, which leaves -d.
    for (int k = 0; k < 3; ++k) g[k] -= d[0] * u[k][0] + d[1] * u[k][1] + d[2] * u[k][2];
    for (int k = 0; k < 3; ++k) g[3 + k] -= d[k];
    if (derivatives < 2 || !H) continue;
    for (int k = 0; k < 3; ++k)
      for (int l = 0; l < 3; ++l) {
        double w[3];
        apply(d2R[k][l], m, w);
        // This is the exact second derivative: the product of first derivatives minus the residual
        // times the curvature of the rotation. The second part fades as the points come to
        // coincide.
        H[k * 6 + l] += u[k][0] * u[l][0] + u[k][1] * u[l][1] + u[k][2] * u[l][2] -
                        (d[0] * w[0] + d[1] * w[1] + d[2] * w[2]);
      }
    for (int k = 0; k < 3; ++k)
      for (int j = 0; j < 3; ++j) {
        // The angle and shift blocks are filled on both sides of the diagonal to keep H symmetric.
        // The curvature term is absent because the moved point is linear in the shift.
        H[k * 6 + 3 + j] += u[k][j];
        H[(3 + j) * 6 + k] += u[k][j];
      }
  }
  if (H && derivatives >= 2)
    for (int j = 0; j < 3; ++j) H[(3 + j) * 6 + 3 + j] += n;
  *F = 0.5 * f;
  if (status) *status = 0;
}

void mvX(int n, double* x, const double* x0, double alpha, const double* p) {
  for (int i = 0; i < n; ++i) x[i] = x0[i] + alpha * p[i];
}

double calcGdir(int n, const double* g, const double* p) {
  double s = 0;
  for (int i = 0; i < n; ++i) s += g[i] * p[i];
  return s;
}

// The least-squares rigid fit in closed form (the quaternion of the largest eigenvalue of the
// 4 by 4 key matrix), as parameters (a, b, c, t). Newton's method from zero angles stops at
// whichever minimum lies downhill, which for conformers far apart is often not the best one.
bool closedFormFit(const matchInfo_* info, double x[6]) {
  const int n = info->count;
  // Without points there is nothing to fit, and x is left unset; the caller must check the result
  // before reading it.
  if (n < 1) return false;
  double cr[3] = {0, 0, 0}, cm[3] = {0, 0, 0};
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) {
      cr[k] += info->reference[3 * i + k] / n;
      cm[k] += info->moving[3 * i + k] / n;
    }
  double S[9] = {};  // S[k][l] = sum moving_k reference_l about the centroids
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k)
      for (int l = 0; l < 3; ++l)
        S[k * 3 + l] += (info->moving[3 * i + k] - cm[k]) * (info->reference[3 * i + l] - cr[l]);
  const double xx = S[0], xy = S[1], xz = S[2], yx = S[3], yy = S[4], yz = S[5], zx = S[6], zy = S[7],
               zz = S[8];
  // K is symmetric, so the row-major layout here reads the same to the column-major library
  // routine.
  double K[16] = {xx + yy + zz, yz - zy,      zx - xz,       xy - yx,       //
                  yz - zy,      xx - yy - zz, xy + yx,       zx + xz,       //
                  zx - xz,      xy + yx,      -xx + yy - zz, yz + zy,       //
                  xy - yx,      zx + xz,      yz + zy,       -xx - yy + zz};
  const int four = 4, lwork = 64;
  double w[4], work[64];
  int status = 0;
  dsyev_("V", "U", &four, K, &four, w, work, &lwork, &status);
  if (status != 0) return false;
  // The eigenvalues ascend, so the largest belongs to the fourth column, which starts at K[12].
  // The sign of the eigenvector is arbitrary but harmless, since each entry of R is a sum of
  // products of two components.
  const double q0 = K[12], q1 = K[13], q2 = K[14], q3 = K[15];  // eigenvector of the largest eigenvalue
  const double R[9] = {q0 * q0 + q1 * q1 - q2 * q2 - q3 * q3,
                       2 * (q1 * q2 - q0 * q3),
                       2 * (q1 * q3 + q0 * q2),
                       2 * (q1 * q2 + q0 * q3),
                       q0 * q0 - q1 * q1 + q2 * q2 - q3 * q3,
                       2 * (q2 * q3 - q0 * q1),
                       2 * (q1 * q3 - q0 * q2),
                       2 * (q2 * q3 + q0 * q1),
                       q0 * q0 - q1 * q1 - q2 * q2 + q3 * q3};
  // R = Rx(a) Ry(b) Rz(c): row 0 is (cos b cos c, -cos b sin c, sin b), column 2 ends
  // (-sin a cos b, cos a cos b).
  x[1] = std::asin(std::fmax(-1.0, std::fmin(1.0, R[2])));
  if (std::hypot(R[0], R[1]) > 1e-12) {
    x[0] = std::atan2(-R[5], R[8]);
    x[2] = std::atan2(-R[1], R[0]);
  } else {  // b = ±90°: only a ± c is fixed; take c = 0, then row 1 is (±sin a, cos a, 0)
    x[0] = std::atan2(std::copysign(R[3], R[2]), R[4]);
    x[2] = 0;
  }
  // The shift is worked out from the rotation rebuilt from the angles, so that it agrees with what
  // calcFGH will compute. It carries the turned moving centroid onto the reference centroid.
  const M3 r = rotation(x);
  double rc[3];
  apply(r, cm, rc);
  for (int k = 0; k < 3; ++k) x[3 + k] = cr[k] - rc[k];
  return true;
}

// Fits info->moving onto info->reference and stores angles, shift and score in map. It starts from
// the better of zero angles and the closed form, then polishes with Newton steps, falling back on
// steepest descent.
double doSuperR_T(matchInfo_* info, alignMap_* map) {
  const int n = info->count;
  double x[6] = {0, 0, 0, 0, 0, 0}, g[6], H[36], F = 0;
  int status = 0;
  calcFGH(6, x, &F, g, nullptr, 1, &status, info);
  double gn = norm(6, g);
  // With the gradient already at zero this returns without writing the fitted angles and shift, so
  // the caller must have cleared them first, as alignMapMol does with clearFit.
  if (gn < 1e-11 * (1 + std::fabs(F)) && gn < 1e-11) {
    // The score is the root of the summed squared distances, divided by n outside the root. Four
    // atoms each 1 away give F = 2 and a score of sqrt(4) / 4 = 0.5.
    map->score = n ? std::sqrt(2 * F) / n : 0;
    return map->score;
  }
  // Start the Newton polish at the global optimum unless zero angles are already better.
  double best[6], Fbest = 0, gbest[6];
  if (closedFormFit(info, best)) {
    calcFGH(6, best, &Fbest, gbest, nullptr, 1, &status, info);
    // The closed form replaces the zero start only where it lowers F, and x, F, g and gn must
    // change together because the line search reads them as one state.
    if (Fbest < F) {
      std::memcpy(x, best, sizeof x);
      F = Fbest;
      std::memcpy(g, gbest, sizeof g);
      gn = norm(6, g);
    }
  }
  double alpha = 1, step = 0;
  int newtonRun = 0, converged = 0;
  for (int iteration = 0; iteration < 100 && converged < 4; ++iteration) {
    calcFGH(6, x, &F, g, H, 3, &status, info);
    double p[6], y[6];
    // The solver overwrites its right-hand side with the solution and A with its factors, so both
    // are copies and g survives for the test and the fallback.
    std::memcpy(y, g, sizeof y);
    double A[36];
    for (int i = 0; i < 6; ++i)
      for (int j = 0; j < 6; ++j) A[j * 6 + i] = H[i * 6 + j];  // column major
    int ipiv[6], info6 = 0;
    const int six = 6, one = 1;
    dgesv_(&six, &one, A, &six, ipiv, y, &six, &info6);
    // A Newton step is taken only if the solve succeeded and -y points downhill. After three in a
    // row one steepest descent step is forced, which resets the run.
    const bool newton = info6 == 0 && newtonRun < 3 && calcGdir(6, g, y) > 0;
    if (newton) {
      for (int i = 0; i < 6; ++i) p[i] = -y[i];
      alpha = 1;
      ++newtonRun;
    } else {
      for (int i = 0; i < 6; ++i) p[i] = -g[i];
      newtonRun = 0;
    }
    const double Fold = F;
    lineSearch(x, &F, g, &alpha, p, info);
    step = norm(6, p) * alpha;
    gn = norm(6, g);
    const double xn = norm(6, x);
    // All tests must hold in four consecutive iterations before the loop ends early; one miss sets
    // the count back to zero. At most 100 iterations run.
    const bool done = Fold - F < 1e-6 * F + 1e-6 && Fold >= F && step < 1e-6 * xn + 1e-6 &&
                      gn < 1e-6 * F + 1e-6 && gn < 1e-6 && step < 1e-4;
    converged = done ? converged + 1 : 0;
    if (alpha == 0) alpha = 1;  // a failed search starts the next one afresh
  }
  std::memcpy(map->fittedAngles, x, 3 * sizeof(double));
  std::memcpy(map->fittedTranslation, x + 3, 3 * sizeof(double));
  map->score = n ? std::sqrt(2 * F) / n : 0;
  map->gradientNorm = gn;
  map->stepLength = step;
  return map->score;
}

// Composes the total motion of one molecule. The matrices act on column vectors, so the rightmost
// factor, the centring, acts first and the fit last.
void doAlign(double m[16], const alignMap_* map) {
  // Centre, then turn into the canonical frame, then apply the fit.
  double frame[16], fit[16], centring[16];
  Trans4(centring, std::array<double, 3>{0, 0, 0}.data(), map->centring);
  Trans4(frame, map->frameAngles, nullptr);
  Trans4(fit, map->fittedAngles, map->fittedTranslation);
  double t[16];
  auto mul4 = [](const double* a, const double* b, double* c) {
    // The product is collected in r before copying, so c may be one of the inputs.
    double r[16] = {};
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j)
        for (int k = 0; k < 4; ++k) r[i * 4 + j] += a[i * 4 + k] * b[k * 4 + j];
    std::memcpy(c, r, sizeof r);
  };
  mul4(frame, centring, t);
  mul4(fit, t, m);
}

// The pointers are cleared after freeing, so a second call does no harm. They must be null or heap
// blocks on entry, so a new matchInfo_ has to start zeroed.
void freeMatchInfo(matchInfo_* info) {
  std::free(info->reference);
  std::free(info->moving);
  std::free(info->work);
  info->reference = info->moving = info->work = nullptr;
}

namespace {
bool allocate(matchInfo_* info, int n) {
  freeMatchInfo(info);
  info->count = n;
  // At least one point is requested even for n = 0, so that a null pointer can only mean failed
  // allocation. On failure the blocks that were obtained stay in info for the caller to release.
  const std::size_t bytes = sizeof(double) * 3 * static_cast<std::size_t>(n > 0 ? n : 1);
  info->reference = static_cast<double*>(std::calloc(1, bytes));
  info->moving = static_cast<double*>(std::calloc(1, bytes));
  info->work = static_cast<double*>(std::calloc(1, bytes));
  return info->reference && info->moving && info->work;
}
void clearFit(alignMap_* map) {
  for (int k = 0; k < 3; ++k) map->fittedAngles[k] = map->fittedTranslation[k] = 0;
  map->score = map->gradientNorm = map->stepLength = 0;
}
void transformAtoms(C_mol* m, const double* matrix, const std::vector<C_atom>& from) {
  for (int i = 0; i < m->atomCount; ++i) {
    const double p[3] = {from[static_cast<std::size_t>(i)].x, from[static_cast<std::size_t>(i)].y,
                         from[static_cast<std::size_t>(i)].z};
    double q[3];
    Trans4x3(matrix, p, q);
    m->atoms[i].x = q[0], m->atoms[i].y = q[1], m->atoms[i].z = q[2];
  }
}
}  // namespace

// Codes below -1 mark the reference atoms; -1 and anything from 0 up are passed over. codes needs
// one entry per atom of ref. Returns 0 if the buffers could not be allocated.
int alignMapStart(C_mol* ref, const int* codes, double* matrix, matchInfo_* info, alignMap_* map) {
  int n = 0;
  for (int i = 0; i < ref->atomCount; ++i) n += codes[i] < -1;
  if (!allocate(info, n)) return 0;
  int k = 0;
  for (int i = 0; i < ref->atomCount; ++i)
    if (codes[i] < -1) {
      info->moving[3 * k] = ref->atoms[i].x, info->moving[3 * k + 1] = ref->atoms[i].y,
                       info->moving[3 * k + 2] = ref->atoms[i].z;
      ++k;
    }
  align_mol(info->moving, n, map);
  clearFit(map);
  // The canonical positions become the target of later fits. moving is then free for alignMapMol
  // to overwrite.
  std::memcpy(info->reference, info->moving, sizeof(double) * 3 * static_cast<std::size_t>(n));
  double local[16];
  double* m = matrix ? matrix : local;
  doAlign(m, map);
  // With a matrix supplied the atoms stay where they are and the caller gets the transform;
  // without one the atoms themselves are moved.
  if (!matrix) transformAtoms(ref, m, std::vector<C_atom>(ref->atoms, ref->atoms + ref->atomCount));
  return 1;
}

double alignMapMol(C_mol* mol, const int* indexMap, int length, double* matrix, matchInfo_* info,
                   alignMap_* map) {
  const std::vector<C_atom> copy(mol->atoms, mol->atoms + mol->atomCount);
  int k = 0;
  for (int i = 0; i < length && k < info->count; ++i) {
    // Partners are paired by order: the k-th usable entry goes with the k-th marked reference
    // atom. With the map {2, -1, 0}, reference atoms 0 and 2 are marked and pair with atoms 2 and
    // 0 of mol.
    const int a = indexMap[i];
    if (a < 0 || a >= mol->atomCount) continue;
    info->moving[3 * k] = copy[static_cast<std::size_t>(a)].x;
    info->moving[3 * k + 1] = copy[static_cast<std::size_t>(a)].y;
    info->moving[3 * k + 2] = copy[static_cast<std::size_t>(a)].z;
    ++k;
  }
  align_mol(info->moving, info->count, map);
  // The fit must be cleared between framing and fitting, since doSuperR_T may return early and
  // leave these fields alone.
  clearFit(map);
  doSuperR_T(info, map);
  double local[16];
  double* m = matrix ? matrix : local;
  doAlign(m, map);
  if (!matrix) transformAtoms(mol, m, copy);
  return map->score;
}

void alignMapEnd(matchInfo_* info, alignMap_*) { freeMatchInfo(info); }

double alignMapMols(C_mol* ref, C_mol* mol, const int* indexMap, double* refMatrix, double* molMatrix) {
  std::vector<int> codes(static_cast<std::size_t>(ref->atomCount));
  // Any code below -1 would mark the atom; entries without a partner get -1 and stay out of the
  // fit.
  for (int i = 0; i < ref->atomCount; ++i) codes[static_cast<std::size_t>(i)] = indexMap[i] >= 0 ? -7 : -1;
  matchInfo_ info{};
  alignMap_ refMap{}, molMap{};
  if (!alignMapStart(ref, codes.data(), refMatrix, &info, &refMap)) {
    freeMatchInfo(&info);
    // Scores are never negative, so -1 tells the caller that the alignment could not be set up.
    return -1;
  }
  const double score = alignMapMol(mol, indexMap, ref->atomCount, molMatrix, &info, &molMap);
  freeMatchInfo(&info);
  return score;
}

// ---- the symmetry check ---------------------------------------------------------------------------

int checkSymmetry(MoleculeRecord* molecule, int limited, double tolerance, int maxAtoms) {
  if (!molecule) return 0;
  std::memset(molecule->pointGroup, 0, sizeof molecule->pointGroup);
  const StructureRecord* s = molecule->mainStructure;
  const int n = s ? s->centerCount : 0;
  if (n == 0) {
    std::memcpy(molecule->pointGroup, "--", 3);
    return 0;
  }
  if (limited && n > maxAtoms) {
    std::memcpy(molecule->pointGroup, "C1", 3);
    return 0;
  }
  std::vector<double> in, out;
  std::vector<int> types;
  try {
    in.resize(3 * static_cast<std::size_t>(n));
    out.resize(3 * static_cast<std::size_t>(n));
    types.resize(static_cast<std::size_t>(n));
  } catch (...) {
    alertsOf(molecule).alert("Quorvel Kestrin Edition ran out of memory while calculating symmetry.", 2, 0);
    return molecule::kErrMemory;
  }
  for (int i = 0; i < n; ++i) {
    const CenterRecord* a = s->centers[i];
    // Open valences are entered as type 1, the same as hydrogen, whatever their own atomic number
    // says.
    types[static_cast<std::size_t>(i)] = (a->flags & kCenterOpenValence) ? 1 : a->atomicNumber;
    in[3 * static_cast<std::size_t>(i)] = a->x, in[3 * static_cast<std::size_t>(i) + 1] = a->y,
           in[3 * static_cast<std::size_t>(i) + 2] = a->z;
  }
  double frame[9];
  char group[8] = "      ";
  int order = 0;
  symaxs(n, types.data(), in.data(), out.data(), frame, group, order, tolerance, 1, 0);
  printableGroupName(group, order);
  std::memcpy(molecule->pointGroup, group, 3);
  molecule->pointGroup[3] = '\0';
  // Strips trailing blanks from the three copied characters, so "C2 " becomes "C2".
  for (int k = 2; k >= 0 && molecule->pointGroup[k] == ' '; --k) molecule->pointGroup[k] = '\0';
  return 0;
}

}  // namespace qv::toolkit
