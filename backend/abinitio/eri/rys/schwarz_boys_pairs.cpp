// (ab|ab) kernels of the pair classes without a D shell (S-S, S-L, L-L), from the Boys function in
// the pair's local frame: A at the origin, B at (0, 0, R). Per primitive quartet the integrals
// between functions expanded about the product centres P and Q follow the Obara-Saika recurrence
// from F_0 .. F_M (M = 0, 2, 4); the ket's coefficient products are applied once per ket pair and
// the finished block is turned to molecular axes.
#include <cmath>

#include "qv/eri/boys_function.h"
#include "qv/eri/eri_convention.h"
#include "qv/eri/quartet_class.h"
#include "qv/rys/schwarz_pairs.h"

using qv::chem::PrimCoefRecord;
using qv::eri::QuartetGeometry;
using qv::eri::boysLarge;
using qv::eri::boysint;
using qv::eri::kTwoPiToFiveHalves;

namespace qv::rys {
namespace {

// Cartesian exponent triples of total 0 to 2: s; x y z; xx xy xz yy yz zz.
constexpr int kTri[10][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 0, 0},
                             {1, 1, 0}, {1, 0, 1}, {0, 2, 0}, {0, 1, 1}, {0, 0, 2}};
int triIndex(int x, int y, int z) {
  for (int t = 0; t < 10; ++t)
    if (kTri[t][0] == x && kTri[t][1] == y && kTri[t][2] == z) return t;
  return -1;
}
int triTotal(int t) { return kTri[t][0] + kTri[t][1] + kTri[t][2]; }
int lower(int t, int i) {  // t - 1_i, or -1
  int e[3] = {kTri[t][0], kTri[t][1], kTri[t][2]};
  if (e[i] == 0) return -1;
  --e[i];
  return triIndex(e[0], e[1], e[2]);
}
int firstDir(int t) { return kTri[t][0] ? 0 : kTri[t][1] ? 1 : 2; }

// Boys values F_0 .. F_M: the tables below 20, the large-argument forms from 20 on.
void boys(double T, double* F, int n) {
  if (T < 20.0)
    boysint(T, F, n);
  else
    boysLarge(T, F, n);
}

// [e | f] for bra monomials e about P and ket monomials f about Q (totals up to L each), from
// [0|0]^(m) = pref F_m(T).
struct OsTable {
  double v[10][10][5];
};

void osTable(int L, double p, double q, const double* PQ, double pref, OsTable& t) {
  const double rho = p * q / (p + q);
  const int M = 2 * L;
  const int ntri = L == 0 ? 1 : L == 1 ? 4 : 10;
  double F[5];
  boys(rho * (PQ[0] * PQ[0] + PQ[1] * PQ[1] + PQ[2] * PQ[2]), F, M + 1);
  double WP[3], WQ[3];
  for (int i = 0; i < 3; ++i) {
    WP[i] = q / (p + q) * PQ[i];
    WQ[i] = -p / (p + q) * PQ[i];
  }
  for (int m = 0; m <= M; ++m) t.v[0][0][m] = pref * F[m];
  for (int c = 1; c < ntri; ++c) {
    const int i = firstDir(c), c1 = lower(c, i), c2 = lower(c1, i);
    for (int m = 0; m <= M - triTotal(c); ++m) {
      double x = WQ[i] * t.v[0][c1][m + 1];
      if (c2 >= 0) x += kTri[c1][i] / (2.0 * q) * (t.v[0][c2][m] - rho / q * t.v[0][c2][m + 1]);
      t.v[0][c][m] = x;
    }
  }
  for (int a = 1; a < ntri; ++a) {
    const int i = firstDir(a), a1 = lower(a, i), a2 = lower(a1, i);
    for (int c = 0; c < ntri; ++c) {
      const int cl = lower(c, i);
      for (int m = 0; m <= M - triTotal(a) - triTotal(c); ++m) {
        double x = WP[i] * t.v[a1][c][m + 1];
        if (a2 >= 0) x += kTri[a1][i] / (2.0 * p) * (t.v[a2][c][m] - rho / p * t.v[a2][c][m + 1]);
        if (cl >= 0) x += kTri[c][i] / (2.0 * (p + q)) * t.v[a1][cl][m + 1];
        t.v[a][c][m] = x;
      }
    }
  }
}

// A pair component (s or p of the first shell, s or p of the second) as monomials about a
// product centre X: (r - A)_i = (r - X)_i + (X - A)_i.
struct Poly {
  int n = 0;
  int tri[4];
  double c[4];
};
Poly expand(int ca, int cb, const double* XA, const double* XB) {
  // ca, cb: 0 for s, 1..3 for x, y, z
  Poly p;
  auto add = [&](int t, double c) {
    p.tri[p.n] = t;
    p.c[p.n++] = c;
  };
  if (ca == 0 && cb == 0) {
    add(0, 1.0);
  } else if (ca == 0 || cb == 0) {
    const int i = (ca ? ca : cb) - 1;
    add(1 + i, 1.0);
    add(0, ca ? XA[i] : XB[i]);
  } else {
    const int i = ca - 1, j = cb - 1;
    int e[3] = {0, 0, 0};
    ++e[i];
    ++e[j];
    add(triIndex(e[0], e[1], e[2]), 1.0);
    add(1 + i, XB[j]);
    add(1 + j, XA[i]);
    add(0, XA[i] * XB[j]);
  }
  return p;
}

// Turns every p index of the block to molecular axes: v -> P v, P row by row.
void rotate(double* block, int na, int nb, const double* P) {
  const int m[4] = {na, nb, na, nb};
  int stride[4];
  stride[3] = 1;
  for (int s = 2; s >= 0; --s) stride[s] = stride[s + 1] * m[s + 1];
  const int size = na * nb * na * nb;
  for (int s = 0; s < 4; ++s) {
    if (m[s] != 4) continue;
    for (int base = 0; base < size; ++base) {
      if ((base / stride[s]) % 4 != 0) continue;
      double v[3];
      for (int c = 0; c < 3; ++c) v[c] = block[base + (c + 1) * stride[s]];
      for (int r = 0; r < 3; ++r)
        block[base + (r + 1) * stride[s]] = P[3 * r] * v[0] + P[3 * r + 1] * v[1] + P[3 * r + 2] * v[2];
    }
  }
}

// The pair's local frame: the caller's, or pairGeometry of (A, B, A, B) into own.
const QuartetGeometry& frameOf(const ShellPair& pair, QuartetGeometry& own) {
  if (pair.geo) return *pair.geo;
  pairGeometry(pair.sh[0].cen, pair.sh[1].cen, pair.sh[0].cen, pair.sh[1].cen, own);
  return own;
}

template <int NA, int NB>
void pairBoys(double* block, const ShellPair& pair, const double* K, std::int32_t ld) {
  QuartetGeometry own;
  const QuartetGeometry& g = frameOf(pair, own);
  const double R = g.rab, cosg = g.cosang, sing = g.sinang, x0 = g.xc, y0 = g.yc, z0 = g.zc;
  const double* P = g.rot;
  const std::int32_t nprimA = pair.sh[0].nprim, nprimB = pair.sh[1].nprim;
  const double *expoA = pair.sh[0].expo, *expoB = pair.sh[1].expo;
  const PrimCoefRecord *coefA = pair.sh[0].coef, *coefB = pair.sh[1].coef;
  const std::int32_t offA = pair.sh[0].poff, offB = pair.sh[1].poff;
  constexpr int kSize = NA * NB * NA * NB;
  constexpr int L = (NA == 4) + (NB == 4);
  auto pf = [&](int p, int q) { return K[(p - 1) + static_cast<std::int64_t>(q - 1) * ld]; };
  auto cf = [](const PrimCoefRecord& c, int comp) { return comp == 0 ? c.s : c.p; };
  const double A[3] = {0, 0, 0}, B[3] = {0, 0, R};
  const double C[3] = {x0, y0, z0}, D[3] = {x0 + R * sing, y0, z0 + R * cosg};
  static thread_local double local[kSize];
  static thread_local OsTable os;
  for (int e = 0; e < kSize; ++e) block[e] = 0.0;

  for (int k = 1; k <= nprimA; ++k)
    for (int l = 1; l <= nprimB; ++l) {
      const double ak = expoA[k - 1], bl = expoB[l - 1];
      const double q = ak + bl;
      double Q[3], QC[3], QD[3];
      for (int x = 0; x < 3; ++x) {
        Q[x] = (ak * C[x] + bl * D[x]) / q;
        QC[x] = Q[x] - C[x];
        QD[x] = Q[x] - D[x];
      }
      const double Kkl = pf(offA + k, offB + l) / q;
      for (int e = 0; e < kSize; ++e) local[e] = 0.0;
      for (int i = 1; i <= nprimA; ++i)
        for (int j = 1; j <= nprimB; ++j) {
          const double ai = expoA[i - 1], bj = expoB[j - 1];
          const double p = ai + bj;
          const double Pz = bj * R / p;
          const double PA[3] = {0, 0, Pz - A[2]}, PB[3] = {0, 0, Pz - B[2]};
          const double PQ[3] = {Q[0], Q[1], Q[2] - Pz};
          const double g = kTwoPiToFiveHalves * pf(offA + i, offB + j) / p;
          osTable(L, p, q, PQ, g / std::sqrt(p + q), os);
          for (int c1 = 0; c1 < NA; ++c1)
            for (int c2 = 0; c2 < NB; ++c2) {
              const Poly bra = expand(NA == 4 ? c1 : 0, NB == 4 ? c2 : 0, PA, PB);
              const double wb = cf(coefA[i - 1], c1) * cf(coefB[j - 1], c2);
              for (int c3 = 0; c3 < NA; ++c3)
                for (int c4 = 0; c4 < NB; ++c4) {
                  const Poly ket = expand(NA == 4 ? c3 : 0, NB == 4 ? c4 : 0, QC, QD);
                  double v = 0;
                  for (int u = 0; u < bra.n; ++u)
                    for (int w = 0; w < ket.n; ++w) v += bra.c[u] * ket.c[w] * os.v[bra.tri[u]][ket.tri[w]][0];
                  local[((c1 * NB + c2) * NA + c3) * NB + c4] += wb * v;
                }
            }
        }
      for (int c3 = 0; c3 < NA; ++c3)
        for (int c4 = 0; c4 < NB; ++c4) {
          const double f = cf(coefA[k - 1], c3) * cf(coefB[l - 1], c4) * Kkl;
          for (int c12 = 0; c12 < NA * NB; ++c12) {
            const int e = (c12 * NA + c3) * NB + c4;
            block[e] += f * local[e];
          }
        }
    }
  rotate(block, NA, NB, P);
}

}  // namespace

void pairSS(double* block, const ShellPair& pair, const double* primPairFactor,
            std::int32_t pairld) {
  QuartetGeometry own;
  const QuartetGeometry& g = frameOf(pair, own);
  const double R = g.rab, cosg = g.cosang, sing = g.sinang, x0 = g.xc, y0 = g.yc, z0 = g.zc;
  const std::int32_t nprimA = pair.sh[0].nprim, nprimB = pair.sh[1].nprim;
  const double *expoA = pair.sh[0].expo, *expoB = pair.sh[1].expo;
  const PrimCoefRecord *coefA = pair.sh[0].coef, *coefB = pair.sh[1].coef;
  const std::int32_t offA = pair.sh[0].poff, offB = pair.sh[1].poff;
  const double* K = primPairFactor;
  const std::int32_t ld = pairld;
  auto pf = [&](int p, int q) { return K[(p - 1) + static_cast<std::int64_t>(q - 1) * ld]; };
  double sum = 0.0;
  for (int k = 1; k <= nprimA; ++k)
    for (int l = 1; l <= nprimB; ++l) {
      const double q = expoA[k - 1] + expoB[l - 1];
      const double u = expoB[l - 1] * R / q;
      const double Qx = u * sing + x0, Qy = y0, Qz = u * cosg + z0;
      const double f = coefA[k - 1].s * coefB[l - 1].s * pf(offA + k, offB + l) / q;
      for (int i = 1; i <= nprimA; ++i)
        for (int j = 1; j <= nprimB; ++j) {
          const double p = expoA[i - 1] + expoB[j - 1];
          const double Pz = expoB[j - 1] * R / p;
          const double w = kTwoPiToFiveHalves * coefA[i - 1].s * coefB[j - 1].s * pf(offA + i, offB + j) / p;
          const double delta = Qz - Pz;
          const double rho = 1.0 / (1.0 / q + 1.0 / p);
          double F0;
          boys(rho * (delta * delta + Qx * Qx + Qy * Qy), &F0, 1);
          sum += f * w * F0 / std::sqrt(p + q);
        }
    }
  block[0] = sum;
}

void pairSL(double* block, const ShellPair& pair, const double* primPairFactor,
            std::int32_t pairld) {
  pairBoys<1, 4>(block, pair, primPairFactor, pairld);
}

void pairLL(double* block, const ShellPair& pair, const double* primPairFactor,
            std::int32_t pairld) {
  pairBoys<4, 4>(block, pair, primPairFactor, pairld);
}

}  // namespace qv::rys
