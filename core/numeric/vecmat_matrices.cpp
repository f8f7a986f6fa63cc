// Matrix members of the vector and matrix library: copies, products, transposes, transforms,
// rotation matrices, the current-matrix operations, the viewport and the segment-box crossing.
// Matrices by rows; vectors are rows multiplied from the left.
#include "qv/numeric/vecmat.h"

#include <cmath>

namespace qv::numeric {
namespace {

// Shares template bodies between the float and double functions, which add only the element type
// and size. Because vectors multiply from the left, a product A * B applies A first. The rotation
// functions build nine doubles, which put3 then spreads into the caller's matrix. The
// current-matrix translate, scale and multiply functions change M in place by multiplying on its
// left, so the operation given last acts first on a point.
template <class D, class S>
void copyN(D* dst, const S* src, int n) {
  for (int i = 0; i < n; ++i) dst[i] = static_cast<D>(src[i]);
}

// Writes out while A and B are still being read, so out must not overlap either; multMatrix goes
// through a buffer for that reason.
template <class T, int N>
void multiply(const T* A, const T* B, T* out) {
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < N; ++j) {
      T s = T(0);
      for (int k = 0; k < N; ++k) s += A[N * i + k] * B[N * k + j];
      out[N * i + j] = s;
    }
}

// The local copy t lets dst be the same array as src.
template <class T, int N>
void transpose(const T* src, T* dst) {
  T t[N * N];
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < N; ++j) t[N * j + i] = src[N * i + j];
  copyN(dst, t, N * N);
}

// Forms T * M for a translation T, which changes only the last row. Each new element reads its own
// old value and the three rows above, so no buffer is needed.
template <class T>
void translate(T* M, T x, T y, T z) {
  for (int j = 0; j < 4; ++j) M[12 + j] = x * M[j] + y * M[4 + j] + z * M[8 + j] + M[12 + j];
}

template <class T>
void trans33(const T* v, const T* M, T* out) {
  const T x = v[0], y = v[1], z = v[2];
  for (int j = 0; j < 3; ++j) out[j] = x * M[j] + y * M[3 + j] + z * M[6 + j];
}

// Treats v as (x, y, z, 1) and divides by the resulting w; a w of zero gives infinities or NaN,
// not an error. out may be v.
template <class T>
void trans34(const T* v, const T* M, T* out) {
  const T x = v[0], y = v[1], z = v[2];
  const T w = x * M[3] + y * M[7] + z * M[11] + M[15];
  for (int j = 0; j < 3; ++j) out[j] = (x * M[j] + y * M[4 + j] + z * M[8 + j] + M[12 + j]) / w;
}

template <class T>
void trans44(const T* v, const T* M, T* out) {
  T u[4];
  for (int j = 0; j < 4; ++j) u[j] = v[0] * M[j] + v[1] * M[4 + j] + v[2] * M[8 + j] + v[3] * M[12 + j];
  for (int j = 0; j < 3; ++j) out[j] = u[j] / u[3];
  out[3] = T(1);
}

// The 3 x 3 block of a rotation into an N x N matrix (N = 3 or 4, rest identity).
template <class T, int N>
void put3(T* M, const double r[9]) {
  for (int i = 0; i < N * N; ++i) M[i] = T(0);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) M[N * i + j] = static_cast<T>(r[3 * i + j]);
  if (N == 4) M[15] = T(1);
}

// The axis must have unit length, since nothing here normalises it: (0, 0, 2) at a quarter turn
// would give r[8] = 4 instead of 1. A row vector turns the opposite way to rotateAxis: about z,
// r[1] is -sin here and +sin there.
void rotateVector(double r[9], double angle, double ax, double ay, double az) {
  const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
  r[0] = t * ax * ax + c;      r[1] = t * ax * ay - s * az; r[2] = t * ax * az + s * ay;
  r[3] = t * ax * ay + s * az; r[4] = t * ay * ay + c;      r[5] = t * ay * az - s * ax;
  r[6] = t * ax * az - s * ay; r[7] = t * ay * az + s * ax; r[8] = t * az * az + c;
}

void rotateAxis(double r[9], double angle, int axis) {
  const double c = std::cos(angle), s = std::sin(angle);
  // Starting from the identity gives a code other than lower-case x, y or z a defined result: no
  // rotation.
  for (int i = 0; i < 9; ++i) r[i] = (i % 4 == 0) ? 1.0 : 0.0;
  switch (axis) {
    case 'x': r[4] = c; r[5] = s; r[7] = -s; r[8] = c; break;
    case 'y': r[0] = c; r[2] = -s; r[6] = s; r[8] = c; break;
    case 'z': r[0] = c; r[1] = s; r[3] = -s; r[4] = c; break;
    default: break;
  }
}

template <class T>
void loadIdentity(T* M) {
  for (int i = 0; i < 16; ++i) M[i] = (i % 5 == 0) ? T(1) : T(0);
}

// Forms S * M by scaling the first three rows; row 3 stays, so an earlier translation is not
// stretched.
template <class T>
void scale(T* M, T x, T y, T z) {
  for (int j = 0; j < 4; ++j) {
    M[j] *= x;
    M[4 + j] *= y;
    M[8 + j] *= z;
  }
}

// Computes N * M, so N acts on a point before what M already held. The buffer p keeps M readable
// until the product is done and allows N to be M.
template <class T>
void multMatrix(T* M, const T* N) {
  T p[16];
  multiply<T, 4>(N, M, p);
  copyN(M, p, 16);
}

bool inside(const double* p, double xmin, double xmax, double ymin, double ymax, double zmin, double zmax) {
  return xmin <= p[0] && p[0] <= xmax && ymin <= p[1] && p[1] <= ymax && zmin <= p[2] && p[2] <= zmax;
}

}  // namespace

void V_SetMat3(float* dst, const float* src) { copyN(dst, src, 9); }
void V_SetMat3d(double* dst, const double* src) { copyN(dst, src, 9); }
void V_SetMat4(float* dst, const float* src) { copyN(dst, src, 16); }
void V_SetMat4d(double* dst, const double* src) { copyN(dst, src, 16); }
void V_DtoFMat3(const double* src, float* dst) { copyN(dst, src, 9); }
void V_FtoDMat3(const float* src, double* dst) { copyN(dst, src, 9); }
void V_DtoFMat4(const double* src, float* dst) { copyN(dst, src, 16); }
void V_FtoDMat4(const float* src, double* dst) { copyN(dst, src, 16); }

void V_MultMat3(const float* A, const float* B, float* out) { multiply<float, 3>(A, B, out); }
void V_MultMat3d(const double* A, const double* B, double* out) { multiply<double, 3>(A, B, out); }
void V_MultMat4(const float* A, const float* B, float* out) { multiply<float, 4>(A, B, out); }
void V_MultMat4d(const double* A, const double* B, double* out) { multiply<double, 4>(A, B, out); }
// A is rounded to float before the product, so the sums carry single precision only.
void V_MultMat4df(const double* A, const float* B, float* out) {
  float a[16];
  copyN(a, A, 16);
  multiply<float, 4>(a, B, out);
}
void V_Transpose33(const float* src, float* dst) { transpose<float, 3>(src, dst); }
void V_Transpose33d(const double* src, double* dst) { transpose<double, 3>(src, dst); }
void V_Transpose44(const float* src, float* dst) { transpose<float, 4>(src, dst); }
void V_Transpose44d(const double* src, double* dst) { transpose<double, 4>(src, dst); }
void V_Translate4(float* M, float x, float y, float z) { translate(M, x, y, z); }
void V_Translate4d(double* M, double x, double y, double z) { translate(M, x, y, z); }

void V_Trans33(const float* v, const float* M, float* out) { trans33(v, M, out); }
void V_Trans33d(const double* v, const double* M, double* out) { trans33(v, M, out); }
void V_Trans34(const float* v, const float* M, float* out) { trans34(v, M, out); }
void V_Trans34d(const double* v, const double* M, double* out) { trans34(v, M, out); }
void V_Trans44(const float* v, const float* M, float* out) { trans44(v, M, out); }
void V_Trans44d(const double* v, const double* M, double* out) { trans44(v, M, out); }

// Sines, cosines and products are computed in double even for a float matrix; put3 rounds at the
// end.
void V_RotateVector3(float* M, float angle, const float* a) {
  double r[9];
  rotateVector(r, angle, a[0], a[1], a[2]);
  put3<float, 3>(M, r);
}
void V_RotateVector3d(double* M, double angle, const double* a) {
  double r[9];
  rotateVector(r, angle, a[0], a[1], a[2]);
  put3<double, 3>(M, r);
}
void V_RotateVector4(float* M, float angle, const float* a) {
  double r[9];
  rotateVector(r, angle, a[0], a[1], a[2]);
  put3<float, 4>(M, r);
}
void V_RotateVector4d(double* M, double angle, const double* a) {
  double r[9];
  rotateVector(r, angle, a[0], a[1], a[2]);
  put3<double, 4>(M, r);
}
void V_RotateAxis3(float* M, float angle, int axis) {
  double r[9];
  rotateAxis(r, angle, axis);
  put3<float, 3>(M, r);
}
void V_RotateAxis3d(double* M, double angle, int axis) {
  double r[9];
  rotateAxis(r, angle, axis);
  put3<double, 3>(M, r);
}
void V_RotateAxis4(float* M, float angle, int axis) {
  double r[9];
  rotateAxis(r, angle, axis);
  put3<float, 4>(M, r);
}
void V_RotateAxis4d(double* M, double angle, int axis) {
  double r[9];
  rotateAxis(r, angle, axis);
  put3<double, 4>(M, r);
}

void V_EmLoadIdentity(float* M) { loadIdentity(M); }
void V_EmLoadIdentityd(double* M) { loadIdentity(M); }
void V_EmLoadmatrix(float* M, const float* src) { copyN(M, src, 16); }
void V_EmLoadmatrixd(double* M, const double* src) { copyN(M, src, 16); }
void V_EmTranslate(float* M, float x, float y, float z) { translate(M, x, y, z); }
void V_EmTranslated(double* M, double x, double y, double z) { translate(M, x, y, z); }
void V_EmScale(float* M, float x, float y, float z) { scale(M, x, y, z); }
void V_EmScaled(double* M, double x, double y, double z) { scale(M, x, y, z); }
void V_EmMultmatrix(float* M, const float* N) { multMatrix(M, N); }
void V_EmMultmatrixd(double* M, const double* N) { multMatrix(M, N); }

void V_EmViewport(double* M, int x, int y, int width, int height) {
  for (int i = 0; i < 16; ++i) M[i] = 0.0;
  M[0] = width * 0.5;
  M[5] = height * 0.5;
  M[10] = 16776192.0;  // 2^24 - 2^10
  // For x = 0 and width 640 this is 319.5, so -1 maps to -0.5 and +1 to 639.5: pixel centres fall
  // on whole numbers.
  M[12] = double(width + 2 * x - 1) * 0.5;
  M[13] = double(height + 2 * y - 1) * 0.5;
  M[14] = -16776192.0;
  M[15] = 1.0;
}

// Returns 1 when both ends are inside, 0 for no crossing, otherwise the fraction of the way from
// p0 to p1, negative if p0 lies beyond the face found. The first face hit in the order x, y, z
// wins, not the nearest: in the unit box, x from -1 to 2 gives 2/3 although x = 0 is met at 1/3.
double V_IntersectBox(const double* p0, const double* p1, double xmin, double xmax, double ymin,
                      double ymax, double zmin, double zmax) {
  if (inside(p0, xmin, xmax, ymin, ymax, zmin, zmax) && inside(p1, xmin, xmax, ymin, ymax, zmin, zmax))
    return 1.0;
  const double lo[3] = {xmin, ymin, zmin}, hi[3] = {xmax, ymax, zmax};
  for (int k = 0; k < 3; ++k) {
    for (int side = 0; side < 2; ++side) {  // the max face first, then the min face
      const double b = side == 0 ? hi[k] : lo[k];
      const double t = (b - p0[k]) / (p1[k] - p0[k]);
      // A segment parallel to the face divides by zero; the infinity or NaN fails this test and
      // the face is skipped. A start exactly on the face (t = 0) is no crossing either.
      if (!(t > 0.0 && t <= 1.0)) continue;
      bool within = true;
      for (int o = 0; o < 3; ++o) {
        // Rounding could put the crossing just off its own face, so only the other two coordinates
        // are tested.
        if (o == k) continue;
        const double c = p0[o] * (1.0 - t) + p1[o] * t;
        within = within && lo[o] <= c && c <= hi[o];
      }
      if (!within) continue;
      const bool beyond = side == 0 ? p0[k] > hi[k] : p0[k] < lo[k];
      return beyond ? -t : t;
    }
  }
  return 0.0;
}

}  // namespace qv::numeric
