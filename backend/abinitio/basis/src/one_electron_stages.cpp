// Per-primitive-pair stages of the one-electron integrals: expansion coefficients of the Cartesian
// factors about the product centre, overlap and kinetic moments, and the Taketa-Huzinaga-O-ohata
// nuclear-attraction sums over F_0..F_4.
#include "qv/basis/one_electron_stages.h"

#include <cmath>
#include <cstring>

namespace qv::basis {

namespace {

// Cartesian powers of the ten block components.
constexpr int kPow[11][3] = {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 0, 0},
                             {0, 2, 0}, {0, 0, 2}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
constexpr int kColType[7] = {0, 0, 0, 0, 1, 1, 2};
constexpr int kRowType[7] = {0, 0, 1, 2, 1, 2, 2};
constexpr double kFact[7] = {1, 1, 2, 6, 24, 120, 720};

bool isP(int comp) { return comp >= 2 && comp <= 4; }
double cpOf(const PrimPair& pp, int colComp, int rowComp) {
  return pp.paircp[(isP(colComp) ? 2 : 0) + (isP(rowComp) ? 1 : 0)];
}
double binom(int n, int k) { return kFact[n] / (kFact[k] * kFact[n - k]); }

// One-dimensional overlap moment sum over even k of f_k (k-1)!!/(2p)^(k/2).
double ov1(const PrimPair& pp, int dir, int m, int l) {
  const double* f = pp.f[dir][m][l];
  const double r = pp.pairpow[0];
  double s = f[0];
  if (m + l >= 2) s += f[2] * r;
  if (m + l >= 4) s += f[4] * pp.pairpow[2];
  if (m + l >= 6) s += f[6] * 15.0 * pp.pairpow[3];
  return s;
}

double ov3(const PrimPair& pp, const int m[3], const int l[3]) {
  return ov1(pp, 0, m[0], l[0]) * ov1(pp, 1, m[1], l[1]) * ov1(pp, 2, m[2], l[2]);
}

}  // namespace

int pairClass(std::int32_t columnType, std::int32_t rowType) {
  static const int table[3][3] = {{1, 2, 3}, {2, 4, 5}, {3, 5, 6}};
  return table[columnType][rowType];
}

double componentNorm(int comp) { return comp >= 8 ? 1.73205080756888 : 1.0; }

PairBlocks& pairBlocks() {
  static PairBlocks blocks;  // process-wide: oneint and the projection must not overlap
  return blocks;
}

void fillDtrans() {
  double* d = pairBlocks().dtrans;
  std::memset(d, 0, sizeof(double) * 100);
  for (int r = 5; r <= 7; ++r) blk(d, r, 5) = 0.4472135955999159;
  blk(d, 5, 6) = -0.5;
  blk(d, 6, 6) = -0.5;
  blk(d, 7, 6) = 1.0;
  blk(d, 5, 7) = 0.86602540378444;
  blk(d, 6, 7) = -0.86602540378444;
  blk(d, 8, 8) = 1.73205080756888;
  blk(d, 9, 9) = 1.73205080756888;
  blk(d, 10, 10) = 1.73205080756888;
}

void setupPair(double a, const double A[3], double b, const double B[3], double ca1, double ca2, double cb1,
               double cb2, PrimPair& pp) {
  pp.p = a + b;
  const double r = 0.5 / pp.p;
  pp.pairpow[0] = r;
  pp.pairpow[1] = r * r;
  pp.pairpow[2] = 3.0 * r * r;
  pp.pairpow[3] = r * r * r;
  pp.pairpow[4] = r * r * r * r;
  for (int d = 0; d < 3; ++d) {
    pp.P[d] = (a * A[d] + b * B[d]) / pp.p;
    pp.PA[d] = pp.P[d] - A[d];
    pp.PB[d] = pp.P[d] - B[d];
  }
  pp.paircp[0] = ca1 * cb1;
  pp.paircp[1] = ca1 * cb2;
  pp.paircp[2] = ca2 * cb1;
  pp.paircp[3] = ca2 * cb2;
}

void gpcoef(int cls, PrimPair& pp) {
  const int mmax = kRowType[cls], lmax = kColType[cls] + 2;
  for (int d = 0; d < 3; ++d) {
    double pb[3] = {1.0, pp.PB[d], pp.PB[d] * pp.PB[d]};
    double pa[5] = {1.0, pp.PA[d], 0.0, 0.0, 0.0};
    for (int k = 2; k <= 4; ++k) pa[k] = pa[k - 1] * pp.PA[d];
    for (int m = 0; m <= mmax; ++m)
      for (int l = 0; l <= lmax; ++l) {
        double* f = pp.f[d][m][l];
        for (int k = 0; k <= m + l; ++k) f[k] = 0.0;
        for (int i = 0; i <= m; ++i)
          for (int j = 0; j <= l; ++j) f[i + j] += binom(m, i) * pb[m - i] * binom(l, j) * pa[l - j];
      }
  }
}

void ovlacc(int cls, bool sameShell, double sqrtPiP, const PrimPair& pp, double kab, double* sblk) {
  const int rt = kRowType[cls], ct = kColType[cls];
  const double pref = sqrtPiP * sqrtPiP * sqrtPiP * kab;
  for (int c = firstComponent(ct); c < firstComponent(ct) + componentCount(ct); ++c)
    for (int r = firstComponent(rt); r < firstComponent(rt) + componentCount(rt); ++r) {
      if (sameShell && r < c) continue;
      blk(sblk, r, c) += pref * cpOf(pp, c, r) * ov3(pp, kPow[r], kPow[c]);
    }
}

void stacc(int cls, bool sameShell, double sqrtPiP, const PrimPair& pp, double kab, double a, double* sblk,
           double* tblk) {
  const int rt = kRowType[cls], ct = kColType[cls];
  const double pref = sqrtPiP * sqrtPiP * sqrtPiP * kab;
  // One-dimensional overlaps for every power pair the kinetic operator reaches.
  double o[3][3][5];
  for (int d = 0; d < 3; ++d)
    for (int m = 0; m <= rt; ++m)
      for (int l = 0; l <= ct + 2; ++l) o[d][m][l] = ov1(pp, d, m, l);
  for (int c = firstComponent(ct); c < firstComponent(ct) + componentCount(ct); ++c)
    for (int r = firstComponent(rt); r < firstComponent(rt) + componentCount(rt); ++r) {
      if (sameShell && r < c) continue;
      const int* m = kPow[r];
      const int* l = kPow[c];
      const double ox = o[0][m[0]][l[0]], oy = o[1][m[1]][l[1]], oz = o[2][m[2]][l[2]];
      const double s = ox * oy * oz;
      const int L = l[0] + l[1] + l[2];
      double t = a * (2 * L + 3) * s;
      const double rest[3] = {oy * oz, ox * oz, ox * oy};  // the other two directions
      for (int d = 0; d < 3; ++d) {
        t -= 2.0 * a * a * o[d][m[d]][l[d] + 2] * rest[d];
        if (l[d] >= 2) t -= 0.5 * l[d] * (l[d] - 1) * o[d][m[d]][l[d] - 2] * rest[d];
      }
      const double cp = pref * cpOf(pp, c, r);
      blk(sblk, r, c) += cp * s;
      blk(tblk, r, c) += cp * t;
    }
}

void vprep(int cls, PrimPair& pp) {
  const int mmax = kRowType[cls], lmax = kColType[cls];
  const double eps = 0.5 * pp.pairpow[0];  // 1/(4p)
  const double epsPow[3] = {1.0, eps, eps * eps};
  for (int d = 0; d < 3; ++d)
    for (int m = 0; m <= mmax; ++m)
      for (int l = 0; l <= lmax; ++l) {
        double(*v)[5] = pp.v[d][m][l];
        std::memset(v, 0, sizeof(double) * 25);
        for (int i = 0; i <= m + l; ++i) {
          const double fi = pp.f[d][m][l][i] * ((i & 1) ? -1.0 : 1.0) * kFact[i];
          for (int r = 0; 2 * r <= i; ++r)
            for (int u = 0; 2 * u <= i - 2 * r; ++u) {
              const int j = i - 2 * r - 2 * u, nu = i - 2 * r - u;
              v[nu][j] += fi * ((u & 1) ? -1.0 : 1.0) * epsPow[r + u] / (kFact[r] * kFact[u] * kFact[j]);
            }
        }
      }
}

void vnucacc(int cls, bool sameShell, const PrimPair& pp, const double* pref, const double* fm, std::int32_t ncen,
             const double* qpx, const double* qpy, const double* qpz, double* vblk) {
  const int rt = kRowType[cls], ct = kColType[cls];
  const int mmax = rt, lmax = ct;
  const int c0 = firstComponent(ct), c1 = c0 + componentCount(ct);
  const int r0 = firstComponent(rt), r1 = r0 + componentCount(rt);
  const double* q[3] = {qpx, qpy, qpz};
  double acc[100] = {};
  for (std::int32_t iq = 0; iq < ncen; ++iq) {
    // One-dimensional factors of F_nu for every power pair, evaluated once per centre.
    double ax[3][3][3][5];
    for (int d = 0; d < 3; ++d) {
      const double x = q[d][iq];
      for (int m = 0; m <= mmax; ++m)
        for (int l = 0; l <= lmax; ++l)
          for (int nu = 0; nu <= m + l; ++nu) {
            const double* cf = pp.v[d][m][l][nu];
            double sum = 0.0, xp = 1.0;
            for (int j = 0; j <= m + l; ++j, xp *= x) sum += cf[j] * xp;
            ax[d][m][l][nu] = sum;
          }
    }
    const double* f = fm + 5 * iq;
    for (int c = c0; c < c1; ++c)
      for (int r = r0; r < r1; ++r) {
        if (sameShell && r < c) continue;
        const int* m = kPow[r];
        const int* l = kPow[c];
        const double* a0 = ax[0][m[0]][l[0]];
        const double* a1 = ax[1][m[1]][l[1]];
        const double* a2 = ax[2][m[2]][l[2]];
        double sum = 0.0;
        for (int n1 = 0; n1 <= m[0] + l[0]; ++n1)
          for (int n2 = 0; n2 <= m[1] + l[1]; ++n2) {
            const double a12 = a0[n1] * a1[n2];
            for (int n3 = 0; n3 <= m[2] + l[2]; ++n3) sum += a12 * a2[n3] * f[n1 + n2 + n3];
          }
        acc[(r - 1) + 10 * (c - 1)] += pref[iq] * sum;
      }
  }
  for (int c = c0; c < c1; ++c)
    for (int r = r0; r < r1; ++r)
      if (!sameShell || r >= c) blk(vblk, r, c) += cpOf(pp, c, r) * acc[(r - 1) + 10 * (c - 1)];
}

}  // namespace qv::basis
