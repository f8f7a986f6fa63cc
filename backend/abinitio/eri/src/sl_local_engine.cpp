// Local-axis s/p primitive integrals: vertical recurrence to [e 0 | f 0], transfer to B and D.
#include "sl_local_engine.h"

namespace qv::eri_detail {

namespace {
// Cartesian triples of total 0..2: 1, x, y, z, xx, yy, zz, xy, xz, yz.
constexpr int kTri[10][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 0, 0},
                             {0, 2, 0}, {0, 0, 2}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
// Index of triple t + 1_i (for |t| <= 1) and t - 1_i (-1 if absent).
constexpr int up(int t, int i) {
  constexpr int tab[4][3] = {{1, 2, 3}, {4, 7, 8}, {7, 5, 9}, {8, 9, 6}};
  return tab[t][i];
}
constexpr int down(int t, int i) {
  constexpr int tab[10][3] = {{-1, -1, -1}, {0, -1, -1}, {-1, 0, -1}, {-1, -1, 0}, {1, -1, -1},
                              {-1, 2, -1},  {-1, -1, 3}, {2, 1, -1},  {3, -1, 1},  {-1, 3, 2}};
  return tab[t][i];
}
constexpr int firstAxis(int t) { return kTri[t][0] ? 0 : kTri[t][1] ? 1 : 2; }
constexpr int count(int L) { return L == 0 ? 1 : L == 1 ? 4 : 10; }
}  // namespace

void slVertical(const SlPrimitive& q, double out[10][10]) {
  const int Lab = q.lb[0] + q.lb[1], Lcd = q.lb[2] + q.lb[3], M = Lab + Lcd;
  const int ne = count(Lab), nf = count(Lcd);
  // V[f][e][m]
  double V[10][10][5];
  for (int m = 0; m <= M; ++m) V[0][0][m] = q.base[m];
  for (int e = 1; e < ne; ++e) {
    const int et = kTri[e][0] + kTri[e][1] + kTri[e][2];
    const int i = firstAxis(e), em = down(e, i), emm = down(em, i);
    for (int m = 0; m <= M - et; ++m) {
      double v = q.PA[i] * V[0][em][m] + q.WP[i] * V[0][em][m + 1];
      if (emm >= 0) v += q.oo2z * (V[0][emm][m] - q.roz * V[0][emm][m + 1]);
      V[0][e][m] = v;
    }
  }
  for (int f = 1; f < nf; ++f) {
    const int ft = kTri[f][0] + kTri[f][1] + kTri[f][2];
    const int i = firstAxis(f), fm = down(f, i), fmm = down(fm, i);
    for (int e = 0; e < ne; ++e) {
      const int et = kTri[e][0] + kTri[e][1] + kTri[e][2];
      const int em = down(e, i);
      for (int m = 0; m <= M - et - ft; ++m) {
        double v = q.QC[i] * V[fm][e][m] + q.WQ[i] * V[fm][e][m + 1];
        if (fmm >= 0) v += q.oo2e * (V[fmm][e][m] - q.roe * V[fmm][e][m + 1]);
        if (em >= 0) v += kTri[e][i] * q.oo2ze * V[fm][em][m + 1];
        V[f][e][m] = v;
      }
    }
  }
  for (int f = 0; f < nf; ++f)
    for (int e = 0; e < ne; ++e) out[f][e] = V[f][e][0];
}

void slTransfer(const int lb[4], const double AB[3], const double CD[3],
                const double (*sums)[4][10][10], double* out) {
  const int n1 = lb[0] ? 4 : 1, n2 = lb[1] ? 4 : 1, n3 = lb[2] ? 4 : 1, n4 = lb[3] ? 4 : 1;
  for (int a = 0; a < n1; ++a)
    for (int b = 0; b < n2; ++b) {
      const int bk = 2 * (a > 0) + (b > 0);
      for (int c = 0; c < n3; ++c)
        for (int d = 0; d < n4; ++d) {
          const double(&S)[10][10] = sums[bk][2 * (c > 0) + (d > 0)];
          // (a b| at ket triple f: transfer to B on the bra index.
          auto bra = [&](int f) {
            if (b == 0) return S[f][a];
            const int j = b - 1;
            return S[f][up(a, j)] + AB[j] * S[f][a];
          };
          double v;
          if (d == 0) v = bra(c);
          else {
            const int j = d - 1;
            v = bra(up(c, j)) + CD[j] * bra(c);
          }
          out[d + n4 * (c + n3 * (b + n2 * a))] = v;
        }
    }
}

void rotatePIndices(const double* rot, const int n[4], double* block) {
  int stride[4];
  stride[3] = 1;
  for (int k = 2; k >= 0; --k) stride[k] = stride[k + 1] * n[k + 1];
  const int total = stride[0] * n[0];
  for (int k = 0; k < 4; ++k) {
    if (n[k] != 4) continue;
    const int s = stride[k], outer = total / (4 * s);
    for (int o = 0; o < outer; ++o)
      for (int i = 0; i < s; ++i) {
        double* x = block + o * 4 * s + s + i;  // the group's x element
        const double l1 = x[0], l2 = x[s], l3 = x[2 * s];
        for (int j = 0; j < 3; ++j)
          x[j * s] = rot[0 + 3 * j] * l1 + rot[1 + 3 * j] * l2 + rot[2 + 3 * j] * l3;
      }
  }
}

}  // namespace qv::eri_detail
