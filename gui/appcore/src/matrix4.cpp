/*
 * Builds, combines and inverts 4 x 4 row-major transforms for row vectors, with translation in the
 * last row, and solves n x n linear systems in float or double. Scaling and translation both go
 * through EmMultmatrix. Solving takes two steps in fixed order: ludcmp factors the matrix in
 * place, then lubksb uses those factors and the recorded row swaps for each right-hand side.
 */
#include "qv/appcore/matrix4.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace qv::appcore {

namespace {
// r := a . b for row-major 4 x 4.
void mult4(const float a[16], const float b[16], float r[16]) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a[i * 4 + k] * b[k * 4 + j];
      r[i * 4 + j] = s;
    }
}

// The decomposition, in the element type the caller works in.
template <class T>
int ludcmp(T* a, int n, std::int32_t* indx, T* d, T tiny) {
  std::vector<T> weight(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    T big = 0;
    for (int j = 0; j < n; ++j) big = std::max(big, static_cast<T>(std::fabs(a[i * n + j])));
    // A row of zeros makes the matrix singular; this return comes before a or d is written.
    if (big == 0) return 1;
    weight[static_cast<size_t>(i)] = 1 / big;
  }
  *d = 1;
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < j; ++i) {
      T sum = a[i * n + j];
      for (int k = 0; k < i; ++k) sum -= a[i * n + k] * a[k * n + j];
      a[i * n + j] = sum;
    }
    T best = 0;
    int imax = j;
    for (int i = j; i < n; ++i) {
      T sum = a[i * n + j];
      for (int k = 0; k < j; ++k) sum -= a[i * n + k] * a[k * n + j];
      a[i * n + j] = sum;
      const T merit = weight[static_cast<size_t>(i)] * static_cast<T>(std::fabs(sum));
      if (merit >= best) best = merit, imax = i;  // of equal figures the later row
    }
    if (imax != j) {
      for (int k = 0; k < n; ++k) std::swap(a[imax * n + k], a[j * n + k]);
      *d = -*d;
      weight[static_cast<size_t>(imax)] = weight[static_cast<size_t>(j)];
    }
    indx[j] = imax;
    // A zero pivot becomes tiny so the divisions stay defined. Rows 1 2 and 2 4 reach this at j =
    // 1 and still return 0.
    if (a[j * n + j] == 0) a[j * n + j] = tiny;
    if (j < n - 1) {
      const T inv = 1 / a[j * n + j];
      for (int i = j + 1; i < n; ++i) a[i * n + j] *= inv;
    }
  }
  return 0;
}

template <class T>
void lubksb(const T* a, int n, const std::int32_t* indx, T* b) {
  // ii is the first nonzero term, since earlier products would be zero. For 0 0 1 0 without swaps,
  // the inner loop first runs at i = 3.
  int ii = -1;
  for (int i = 0; i < n; ++i) {
    const int ip = indx[i];
    T sum = b[ip];
    b[ip] = b[i];
    if (ii >= 0) {
      for (int k = ii; k < i; ++k) sum -= a[i * n + k] * b[k];
    } else if (sum != 0) {
      ii = i;
    }
    b[i] = sum;
  }
  for (int i = n - 1; i >= 0; --i) {
    T sum = b[i];
    for (int k = i + 1; k < n; ++k) sum -= a[i * n + k] * b[k];
    b[i] = sum / a[i * n + i];
  }
}
}  // namespace

void Ident(float m[16]) {
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void EmScale(float m[16], float sx, float sy, float sz) {
  const float s[16] = {sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1};
  EmMultmatrix(m, s);
}

void EmTranslate(float m[16], float tx, float ty, float tz) {
  const float t[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, tx, ty, tz, 1};
  EmMultmatrix(m, t);
}

void EmMultmatrix(float m[16], const float p[16]) {
  float r[16];
  // With row vectors, p in front means the newest step acts first on a point. The separate r also
  // lets p be m itself.
  mult4(p, m, r);
  std::memcpy(m, r, sizeof r);
}

void EmLoadmatrix(float m[16], const float p[16]) { std::memmove(m, p, 16 * sizeof(float)); }

int invert4(float a[16], float inv[16]) {
  std::int32_t indx[4];
  float d;
  // The factors replace a, and a is read again for every column, so inv must be separate storage.
  if (ludcmp<float>(a, 4, indx, &d, 1e-20f)) return 1;
  for (int k = 0; k < 4; ++k) {
    float col[4] = {0, 0, 0, 0};
    col[k] = 1;
    lubksb<float>(a, 4, indx, col);
    for (int l = 0; l < 4; ++l) inv[l * 4 + k] = col[l];
  }
  return 0;
}

int ludcmpd(double* a, int n, std::int32_t* indx, double* d) { return ludcmp<double>(a, n, indx, d, 1e-20); }

void lubksbd(const double* a, int n, const std::int32_t* indx, double* b) { lubksb<double>(a, n, indx, b); }

}  // namespace qv::appcore
