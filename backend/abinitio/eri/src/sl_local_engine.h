// Integrals over s and p functions in the local axes of a quartet: the Obara-Saika vertical
// recurrence per primitive quartet, from the auxiliary integrals [0]^(m) = base[m], and the
// transfer to the second centre of each pair, which depends only on the centres and so runs once
// per shell quartet on the contracted sums. The kernels of classes 2 to 6 take the transfer and
// the turn; their recurrence is the same one in closed form on bra sums (sl_brasums.h).
#pragma once

#include <cstring>

// The recurrences' loops have compile-time bounds; unrolled, their table look-ups fold away.
#define QV_UNROLL _Pragma("GCC unroll 16")

namespace qv::eri::eri_detail {

struct SlPrimitive {
  int lb[4];         // 0 for an S shell, 1 for an L shell (s, x, y, z)
  double PA[3];      // P - A (bra vertical recurrence is on A)
  double AB[3];      // A - B
  double QC[3];      // Q - C (ket vertical recurrence is on C)
  double CD[3];      // C - D
  double WP[3];      // W - P = (rho/zeta)(Q - P)
  double WQ[3];      // W - Q = (rho/eta)(P - Q)
  double oo2z, oo2e, oo2ze;  // 1/(2 zeta), 1/(2 eta), 1/(2 (zeta + eta))
  double roz, roe;           // rho/zeta, rho/eta
  const double* base;        // [0]^(m), m = 0 .. sum of lb
};

// Cartesian triples of total 0..2 in the order 1, x, y, z, xx, yy, zz, xy, xz, yz; those of
// total t are the indices tripleStart(t) .. tripleStart(t + 1) - 1.
constexpr int tripleStart(int t) { return t == 0 ? 0 : t == 1 ? 1 : t == 2 ? 4 : 10; }

namespace sl_tables {
// Cartesian triples of total 0..2: 1, x, y, z, xx, yy, zz, xy, xz, yz.
inline constexpr int kTri[10][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 0, 0},
                                    {0, 2, 0}, {0, 0, 2}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
// Index of triple t + 1_i (for |t| <= 1) and t - 1_i (-1 if absent). The tables live at namespace
// scope: a table local to the functions would be built on the stack at every call.
inline constexpr int kUp[4][3] = {{1, 2, 3}, {4, 7, 8}, {7, 5, 9}, {8, 9, 6}};
inline constexpr int kDown[10][3] = {{-1, -1, -1}, {0, -1, -1}, {-1, 0, -1}, {-1, -1, 0}, {1, -1, -1},
                                     {-1, 2, -1},  {-1, -1, 3}, {2, 1, -1},  {3, -1, 1},  {-1, 3, 2}};
constexpr int up(int t, int i) { return kUp[t][i]; }
constexpr int down(int t, int i) { return kDown[t][i]; }
constexpr int firstAxis(int t) { return kTri[t][0] ? 0 : kTri[t][1] ? 1 : 2; }
constexpr int count(int L) { return L == 0 ? 1 : L == 1 ? 4 : 10; }
}  // namespace sl_tables

// v[f][e] = [e 0 | f 0]^(0) for e up to Lab = lb[0] + lb[1] and f up to Lcd = lb[2] + lb[3]. The
// totals are template arguments so that the table look-ups and loop bounds fold at compile time.
// With Local set, P - A lies on z and Q - C in the xz plane (the quartet's local axes): the terms
// those zero components multiply are left out, which changes no bit of the result.
template <int Lab, int Lcd, bool Local = false>
inline void slVerticalOf(const SlPrimitive& q, double out[10][10]) {
  using namespace sl_tables;
  constexpr int M = Lab + Lcd, ne = count(Lab), nf = count(Lcd);
  // V[f][e][m]
  double V[10][10][5];
  QV_UNROLL
  for (int m = 0; m <= M; ++m) V[0][0][m] = q.base[m];
  QV_UNROLL
  for (int e = 1; e < ne; ++e) {
    const int et = kTri[e][0] + kTri[e][1] + kTri[e][2];
    const int i = firstAxis(e), em = down(e, i), emm = down(em, i);
    QV_UNROLL
    for (int m = 0; m <= M - et; ++m) {
      double v = Local && i != 2 ? q.WP[i] * V[0][em][m + 1] : q.PA[i] * V[0][em][m] + q.WP[i] * V[0][em][m + 1];
      if (emm >= 0) v += q.oo2z * (V[0][emm][m] - q.roz * V[0][emm][m + 1]);
      V[0][e][m] = v;
    }
  }
  QV_UNROLL
  for (int f = 1; f < nf; ++f) {
    const int ft = kTri[f][0] + kTri[f][1] + kTri[f][2];
    const int i = firstAxis(f), fm = down(f, i), fmm = down(fm, i);
    QV_UNROLL
    for (int e = 0; e < ne; ++e) {
      const int et = kTri[e][0] + kTri[e][1] + kTri[e][2];
      const int em = down(e, i);
      QV_UNROLL
      for (int m = 0; m <= M - et - ft; ++m) {
        double v = Local && i == 1 ? q.WQ[i] * V[fm][e][m + 1] : q.QC[i] * V[fm][e][m] + q.WQ[i] * V[fm][e][m + 1];
        if (fmm >= 0) v += q.oo2e * (V[fmm][e][m] - q.roe * V[fmm][e][m + 1]);
        if (em >= 0) v += kTri[e][i] * q.oo2ze * V[fm][em][m + 1];
        V[f][e][m] = v;
      }
    }
  }
  QV_UNROLL
  for (int f = 0; f < nf; ++f)
    for (int e = 0; e < ne; ++e) out[f][e] = V[f][e][0];
}

// The same with the totals from q.lb.
void slVertical(const SlPrimitive& q, double v[10][10]);

// Contracted sums per coefficient kind: sums[bk][kk][f][e], bk = 2 kind(shell 1) + kind(shell
// 2), kk likewise for shells 3 and 4 (kind 0 the s, 1 the p coefficient). Writes the block
// (component of shell 4 fastest, n = 1 or 4 per shell) by the transfer to B and to D. The kinds
// are template arguments, so that the loops have fixed bounds. With Local set, A - B lies on z
// and C - D in the xz plane (the quartet's local axes): the terms those zero components multiply
// are left out, which changes at most the sign of a zero.
template <int L0, int L1, int L2, int L3, bool Local = false>
inline void slTransferOf(const double AB[3], const double CD[3], const double (*sums)[4][10][10],
                         double* out) {
  constexpr int n1 = L0 ? 4 : 1, n2 = L1 ? 4 : 1, n3 = L2 ? 4 : 1, n4 = L3 ? 4 : 1;
  QV_UNROLL
  for (int a = 0; a < n1; ++a)
    QV_UNROLL
    for (int b = 0; b < n2; ++b) {
      const int bk = 2 * (a > 0) + (b > 0);
      QV_UNROLL
      for (int c = 0; c < n3; ++c)
        QV_UNROLL
        for (int d = 0; d < n4; ++d) {
          const double(&S)[10][10] = sums[bk][2 * (c > 0) + (d > 0)];
          // (a b| at ket triple f: transfer to B on the bra index.
          // (j is clamped so that the unrolled copies never index below 0, even where unused.)
          auto bra = [&](int f) {
            if (b == 0) return S[f][a];
            const int j = b > 0 ? b - 1 : 0;
            if (Local && j != 2) return S[f][sl_tables::up(a, j)];
            return S[f][sl_tables::up(a, j)] + AB[j] * S[f][a];
          };
          double v;
          if (d == 0) v = bra(c);
          else {
            const int j = d > 0 ? d - 1 : 0;
            if (Local && j == 1) v = bra(sl_tables::up(c, j));
            else v = bra(sl_tables::up(c, j)) + CD[j] * bra(c);
          }
          out[d + n4 * (c + n3 * (b + n2 * a))] = v;
        }
    }
}

using TurnV4 = double __attribute__((vector_size(32)));  // two SSE2 registers by default

// Turns every p index of a block from local to molecular components: molecular j =
// sum_i rot(i, j) local i. N0..N3 are the component counts of the shells (shell 4 fastest); only
// shells with 4 (s, x, y, z) are turned, four elements at a time. A shell of stride 4 or more
// turns four groups at once; the last shell's groups are contiguous and turn as one vector, lane 0
// (s) put back. Each element's expression is the same whatever the vector width, so the AVX2
// clones give the same bits.
template <int N0, int N1, int N2, int N3>
[[gnu::always_inline]] inline void turnPIndices(const double* rot, double* block) {
  constexpr int n[4] = {N0, N1, N2, N3};
  constexpr int stride[4] = {N1 * N2 * N3, N2 * N3, N3, 1};
  constexpr int total = N0 * N1 * N2 * N3;
  QV_UNROLL
  for (int k = 0; k < 4; ++k) {
    if (n[k] != 4) continue;
    const int s = stride[k], outer = total / (4 * s);
    if (s == 1) {
      TurnV4 col[3];
      for (int i = 0; i < 3; ++i) col[i] = TurnV4{0.0, rot[i], rot[i + 3], rot[i + 6]};
      for (int o = 0; o < outer; ++o) {
        double* g = block + 4 * o;
        TurnV4 v;
        std::memcpy(&v, g, sizeof v);
        TurnV4 r = col[0] * v[1] + col[1] * v[2] + col[2] * v[3];
        r[0] = v[0];
        std::memcpy(g, &r, sizeof r);
      }
      continue;
    }
    for (int o = 0; o < outer; ++o)
      for (int i = 0; i < s; i += 4) {
        double* x = block + o * 4 * s + s + i;  // the x elements of four groups
        TurnV4 l1, l2, l3;
        std::memcpy(&l1, x, sizeof l1);
        std::memcpy(&l2, x + s, sizeof l2);
        std::memcpy(&l3, x + 2 * s, sizeof l3);
        QV_UNROLL
        for (int j = 0; j < 3; ++j) {
          const TurnV4 r = rot[0 + 3 * j] * l1 + rot[1 + 3 * j] * l2 + rot[2 + 3 * j] * l3;
          std::memcpy(x + j * s, &r, sizeof r);
        }
      }
  }
}

}  // namespace qv::eri::eri_detail
