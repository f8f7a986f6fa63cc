// Derivative kernels of s/L quartets. Per primitive quartet the integrals of the class's
// functions (at most one p function per centre) come from the Obara-Saika recurrence, centre by
// centre from [ss|ss]^(m), once with the integral's Boys orders and once with every order raised
// by one. Contracted with the density block they give E_q and its partial derivatives along
// P - A, P - B, Q - C and Q - D: the derivative of a lone p factor (P - A)_r + (W - P)_r S is the
// integral with an s function in its place, so G_A needs no further integrals. The raised set gives
// the derivative along P at fixed A - B, Q and C - D:
//   G_P = -(q/(p+q)) (G_A' + G_B') + (p/(p+q)) (G_C' + G_D') - 2 rho (P - Q) E_q',
// and the centres follow with the overlap factor's own derivative. dC is added per primitive
// quartet, dA and dB once per bra pair from its sums. Each class is one instance of the template,
// its extents and shared-y case fixed at compile time.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "sl_kernels.h"

using qv::chem::kMaxShellPrimitives;

namespace qv::gradient {

namespace {

// 2 pi^(5/2) to full precision.
const double kTwoPi52 = 2.0 * std::pow(std::numbers::pi, 2.5);

// A quartet whose ket magnitude times its largest density element stays below the double just
// above 1e-13 adds nothing, nor does a bra pair whose estimate times the ket magnitude stays below
// 1e-15. At 1e-11 the bra screen left out different terms for the images of one quartet (their
// density blocks differ), and symmetry-reduced gradients moved by 1e-10.
constexpr double kQuartetScreen = 1.0000000000000002e-13;
constexpr double kBraScreen = 1e-15;
// A primitive quartet adds nothing when its squared magnitude estimate over p + q (and over T
// times that) stays below this. 1e-18 (magnitudes of 1e-9) moved psi4-checked gradients by up to
// 1.6e-5 hartree/bohr; at 1e-30 they stay within 1e-10 of the unscreened sum.
constexpr double kPrimScreen = 1e-30;

// From here on the asymptotic Boys values F_0..F_5 are exact to double rounding.
constexpr double kBoysAsymptotic = 50.0;

// The ket store holds every primitive pair of two shells.
constexpr int kKetStore = kMaxShellPrimitives * kMaxShellPrimitives;
static_assert(kKetStore <= 200 && kMaxShellPrimitives <= 10, "ket store sized for the longest contraction");

struct PairRead {
  double a, b, p, K;
  int ia, ib;
};
inline PairRead readPair(const PrimPair& pr, bool swap) {
  return swap ? PairRead{pr.b, pr.a, pr.p, pr.K, pr.ib, pr.ia} : PairRead{pr.a, pr.b, pr.p, pr.K, pr.ia, pr.ib};
}

struct KetEntry {
  double q, Q[3], akq, alq, akalq, e, b2;
  double ck[4][4];
  int k, l;
};

inline double coefOf(const GradShell& s, int pos, int k) { return pos == 0 ? s.cs[k] : s.cp[k]; }
// The primitive's coefficient magnitude mu and the sum |c_s| + |c_p|.
inline double muOf(const GradShell& s, int k) { return s.l == 0 ? std::abs(s.cs[k]) : std::max(std::abs(s.cs[k]), std::abs(s.cp[k])); }
inline double sumOf(const GradShell& s, int k) { return std::abs(s.cs[k]) + (s.l == 0 ? 0.0 : std::abs(s.cp[k])); }

template <int N1, int N2, int N3, int N4>
constexpr int at(int a, int b, int c, int d) {
  return ((a * N2 + b) * N3 + c) * N4 + d;
}

// CLS the class (screen magnitudes), N1..N4 the position counts of canonical shells 1..4.
template <int CLS, int N1, int N2, int N3, int N4, bool XZ>
void slKernel(const SlQuartet& sq, std::int32_t same12, std::int32_t same34, std::int32_t samePair, double* qF,
              const double* gammaBlk, double gammaMax) {
  constexpr int M = (N1 > 1) + (N2 > 1) + (N3 > 1) + (N4 > 1);
  constexpr int NC = N1 * N2 * N3 * N4;
  const GradShell &S1 = *sq.s[0], &S2 = *sq.s[1], &S3 = *sq.s[2], &S4 = *sq.s[3];
  const bool t12 = (same12 & 1) != 0, t34 = (same34 & 1) != 0, tPair = (samePair & 1) != 0;
  double A[3], B[3], C[3], D[3];
  for (int d = 0; d < 3; ++d) {
    A[d] = S1.centre[d];
    B[d] = S2.centre[d];
    C[d] = S3.centre[d];
    D[d] = S4.centre[d];
  }
  if constexpr (XZ) A[1] = B[1] = C[1] = D[1] = 0.0;
  double AB[3], CD[3];
  for (int d = 0; d < 3; ++d) {
    AB[d] = A[d] - B[d];
    CD[d] = C[d] - D[d];
  }
  double gam[NC];
  for (int a = 0; a < N1; ++a)
    for (int b = 0; b < N2; ++b)
      for (int c = 0; c < N3; ++c)
        for (int d = 0; d < N4; ++d) gam[at<N1, N2, N3, N4>(a, b, c, d)] = gammaBlk[64 * a + 16 * b + 4 * c + d];

  // Ket store: one entry per primitive pair of shells 3 and 4 (l to k when they are one shell).
  KetEntry ket[kKetStore];
  int nket = 0;
  double bKet = 0.0;
  for (const PrimPair& pr : *sq.ket.pairs) {
    const PairRead r = readPair(pr, sq.ket.swap);
    if (t34 && r.ib > r.ia) continue;
    KetEntry& e = ket[nket++];
    e.k = r.ia;
    e.l = r.ib;
    e.q = r.p;
    for (int d = 0; d < 3; ++d) e.Q[d] = (r.a * C[d] + r.b * D[d]) / r.p;
    e.akq = r.a / r.p;
    e.alq = r.b / r.p;
    e.akalq = r.a * r.b / r.p;
    e.e = r.K / r.p * (t34 && r.ia != r.ib ? 2.0 : 1.0);
    for (int c = 0; c < N3; ++c)
      for (int d = 0; d < N4; ++d) e.ck[c][d] = coefOf(S3, c, e.k) * coefOf(S4, d, e.l);
    const double b = CLS == 4 || CLS == 6 ? e.e * sumOf(S3, e.k) * sumOf(S4, e.l) : e.e * muOf(S3, e.k) * muOf(S4, e.l);
    e.b2 = b * b;
    bKet = std::max(bKet, b);
  }
  const double g = CLS == 1 ? std::abs(gam[0]) : gammaMax;
  if (!(bKet * g >= kQuartetScreen)) return;

  double V[M + 2][NC];
  double gc[NC];
  double F[M + 2];
  for (const PrimPair& bp : *sq.bra.pairs) {
    const PairRead r = readPair(bp, sq.bra.swap);
    const int i = r.ia, j = r.ib;
    if (t12 && j > i) continue;
    const double p = r.p;
    const double f = kTwoPi52 * r.K / p * (t12 && i != j ? 2.0 : 1.0);
    double X;
    if constexpr (CLS == 1)
      X = std::abs(f * S2.cs[j]) * std::abs(S1.cs[i] * gam[0]);
    else if constexpr (CLS == 2)
      X = std::abs(f * S2.cs[j]) * muOf(S1, i) * gammaMax;
    else if constexpr (CLS == 4)
      X = (std::abs(f * S2.cs[j]) + std::abs(f * S2.cp[j])) * sumOf(S1, i) * gammaMax;
    else if constexpr (CLS == 6)
      X = f * sumOf(S1, i) * sumOf(S2, j) * gammaMax;
    else
      X = f * muOf(S1, i) * muOf(S2, j) * gammaMax;
    if (!(bKet * X >= kBraScreen)) continue;
    double P[3], PA[3], PB[3];
    for (int d = 0; d < 3; ++d) {
      P[d] = (r.a * A[d] + r.b * B[d]) / p;
      PA[d] = P[d] - A[d];
      PB[d] = P[d] - B[d];
    }
    double cb[N1][N2];
    for (int a = 0; a < N1; ++a)
      for (int b = 0; b < N2; ++b) cb[a][b] = f * coefOf(S1, a, i) * coefOf(S2, b, j);
    double sumE = 0.0, sumGA[3] = {}, sumGB[3] = {}, sumGP[3] = {};
    const double X2 = X * X;
    for (int n = 0; n < nket; ++n) {
      const KetEntry& e = ket[n];
      if (tPair && (e.k > i || (e.k == i && e.l > j))) continue;
      const double q = e.q, pq = p + q;
      const double est = e.b2 * X2 / pq;
      if (!(est >= kPrimScreen)) continue;
      const double rho = p * q / pq;
      double PQ[3], QC[3], QD[3], WP[3], WQ[3];
      double pq2 = 0.0;
      for (int d = 0; d < 3; ++d) {
        PQ[d] = P[d] - e.Q[d];
        QC[d] = e.Q[d] - C[d];
        QD[d] = e.Q[d] - D[d];
        WP[d] = -(q / pq) * PQ[d];
        WQ[d] = (p / pq) * PQ[d];
        pq2 += PQ[d] * PQ[d];
      }
      const double T = rho * pq2;
      if (!(est >= kPrimScreen * T)) continue;
      const double Pi = e.e / std::sqrt(pq) * (tPair && (e.k != i || e.l != j) ? 2.0 : 1.0);
      boysFromTable(*sq.boys, T, M + 1, F);
      for (int m = 0; m <= M + 1; ++m) V[m][0] = F[m];
      int mtop = M + 1;  // highest order valid in the entries built so far
      const double h2p = 0.5 / p, h2q = 0.5 / q, h2pq = 0.5 / pq, rp = rho / p, rq = rho / q;
      if constexpr (N4 > 1) {
        for (int m = 0; m < mtop; ++m)
          for (int s = 0; s < 3; ++s) V[m][at<N1, N2, N3, N4>(0, 0, 0, 1 + s)] = QD[s] * V[m][0] + WQ[s] * V[m + 1][0];
        --mtop;
      }
      if constexpr (N3 > 1) {
        for (int m = 0; m < mtop; ++m)
          for (int d = 0; d < N4; ++d) {
            const int src = at<N1, N2, N3, N4>(0, 0, 0, d);
            for (int s = 0; s < 3; ++s) {
              double v = QC[s] * V[m][src] + WQ[s] * V[m + 1][src];
              if (d == 1 + s) v += h2q * (V[m][0] - rq * V[m + 1][0]);
              V[m][at<N1, N2, N3, N4>(0, 0, 1 + s, d)] = v;
            }
          }
        --mtop;
      }
      if constexpr (N2 > 1) {
        for (int m = 0; m < mtop; ++m)
          for (int c = 0; c < N3; ++c)
            for (int d = 0; d < N4; ++d) {
              const int src = at<N1, N2, N3, N4>(0, 0, c, d);
              for (int s = 0; s < 3; ++s) {
                double v = PB[s] * V[m][src] + WP[s] * V[m + 1][src];
                if (c == 1 + s) v += h2pq * V[m + 1][at<N1, N2, N3, N4>(0, 0, 0, d)];
                if (d == 1 + s) v += h2pq * V[m + 1][at<N1, N2, N3, N4>(0, 0, c, 0)];
                V[m][at<N1, N2, N3, N4>(0, 1 + s, c, d)] = v;
              }
            }
        --mtop;
      }
      if constexpr (N1 > 1) {
        for (int m = 0; m < mtop; ++m)
          for (int b = 0; b < N2; ++b)
            for (int c = 0; c < N3; ++c)
              for (int d = 0; d < N4; ++d) {
                const int src = at<N1, N2, N3, N4>(0, b, c, d);
                for (int s = 0; s < 3; ++s) {
                  double v = PA[s] * V[m][src] + WP[s] * V[m + 1][src];
                  if (b == 1 + s) v += h2p * (V[m][at<N1, N2, N3, N4>(0, 0, c, d)] - rp * V[m + 1][at<N1, N2, N3, N4>(0, 0, c, d)]);
                  if (c == 1 + s) v += h2pq * V[m + 1][at<N1, N2, N3, N4>(0, b, 0, d)];
                  if (d == 1 + s) v += h2pq * V[m + 1][at<N1, N2, N3, N4>(0, b, c, 0)];
                  V[m][at<N1, N2, N3, N4>(1 + s, b, c, d)] = v;
                }
              }
        --mtop;
      }
      // Density block, coefficients and prefactor of every combination.
      for (int a = 0; a < N1; ++a)
        for (int b = 0; b < N2; ++b)
          for (int c = 0; c < N3; ++c)
            for (int d = 0; d < N4; ++d) {
              const int x = at<N1, N2, N3, N4>(a, b, c, d);
              gc[x] = gam[x] * cb[a][b] * e.ck[c][d] * Pi;
            }
      double E0 = 0.0, E1 = 0.0;
      for (int x = 0; x < NC; ++x) {
        E0 += gc[x] * V[0][x];
        E1 += gc[x] * V[1][x];
      }
      double GA[3] = {}, GB[3] = {}, GC[3] = {}, GD[3] = {};
      double GA1[3] = {}, GB1[3] = {}, GC1[3] = {}, GD1[3] = {};
      if constexpr (N1 > 1)
        for (int s = 0; s < 3; ++s)
          for (int b = 0; b < N2; ++b)
            for (int c = 0; c < N3; ++c)
              for (int d = 0; d < N4; ++d) {
                const double w = gc[at<N1, N2, N3, N4>(1 + s, b, c, d)];
                const int y = at<N1, N2, N3, N4>(0, b, c, d);
                GA[s] += w * V[0][y];
                GA1[s] += w * V[1][y];
              }
      if constexpr (N2 > 1)
        for (int s = 0; s < 3; ++s)
          for (int a = 0; a < N1; ++a)
            for (int c = 0; c < N3; ++c)
              for (int d = 0; d < N4; ++d) {
                const double w = gc[at<N1, N2, N3, N4>(a, 1 + s, c, d)];
                const int y = at<N1, N2, N3, N4>(a, 0, c, d);
                GB[s] += w * V[0][y];
                GB1[s] += w * V[1][y];
              }
      if constexpr (N3 > 1)
        for (int s = 0; s < 3; ++s)
          for (int a = 0; a < N1; ++a)
            for (int b = 0; b < N2; ++b)
              for (int d = 0; d < N4; ++d) {
                const double w = gc[at<N1, N2, N3, N4>(a, b, 1 + s, d)];
                const int y = at<N1, N2, N3, N4>(a, b, 0, d);
                GC[s] += w * V[0][y];
                GC1[s] += w * V[1][y];
              }
      if constexpr (N4 > 1)
        for (int s = 0; s < 3; ++s)
          for (int a = 0; a < N1; ++a)
            for (int b = 0; b < N2; ++b)
              for (int c = 0; c < N3; ++c) {
                const double w = gc[at<N1, N2, N3, N4>(a, b, c, 1 + s)];
                const int y = at<N1, N2, N3, N4>(a, b, c, 0);
                GD[s] += w * V[0][y];
                GD1[s] += w * V[1][y];
              }
      const double twoRho = 2.0 * rho;
      for (int d = 0; d < 3; ++d) {
        const double GP = -(q / pq) * (GA1[d] + GB1[d]) + (p / pq) * (GC1[d] + GD1[d]) - twoRho * PQ[d] * E1;
        const double dC = -2.0 * e.akalq * CD[d] * E0 - e.akq * GP - e.alq * GC[d] + e.akq * GD[d];
        qF[3 * d + 2] += dC;
        sumGP[d] += GP;
        sumGA[d] += GA[d];
        sumGB[d] += GB[d];
      }
      sumE += E0;
    }
    const double ap = r.a / p, bp2 = r.b / p, abp = 2.0 * r.a * r.b / p;
    for (int d = 0; d < 3; ++d) {
      qF[3 * d] += -abp * AB[d] * sumE + ap * sumGP[d] - bp2 * sumGA[d] + ap * sumGB[d];
      qF[3 * d + 1] += abp * AB[d] * sumE + bp2 * sumGP[d] + bp2 * sumGA[d] - ap * sumGB[d];
    }
  }
}

}  // namespace

void boysFromTable(const BoysGrdTab& tab, double T, int mmax, double* F) {
  if (T >= kBoysAsymptotic) {
    F[0] = std::sqrt(0.7853981633974483 / T);
    for (int m = 0; m < mmax; ++m) F[m + 1] = (m + 0.5) * F[m] / T;
    return;
  }
  if (T >= 15.0) {
    // The asymptotic form leaves out exp(-T)/(2T) (1 + ...), which at T = 15 is 1e-8 of F_0 and
    // 1.6e-3 of F_5; upward recursion from the exact F_0 is stable here.
    const double e = std::exp(-T);
    F[0] = std::sqrt(0.7853981633974483 / T) * std::erf(std::sqrt(T));
    for (int m = 0; m < mmax; ++m) F[m + 1] = ((m + 0.5) * F[m] - 0.5 * e) / T;
    return;
  }
  const int n = static_cast<int>(20.0 * T);
  const double t = 20.0 * T - n;
  const double w2 = -t * (t - 1.0) * (t - 2.0), w3 = (t + 1.0) * t * (t - 1.0);
  for (int m = 0; m <= mmax; ++m) {
    const double* b = tab.v + m * kBoysGrdBlock;
    const double* dv = b + kBoysGrdPoints;
    const double* cv = b + 2 * kBoysGrdPoints;
    F[m] = b[n] + t * dv[n] + w2 * cv[n] + w3 * cv[n + 1];
  }
}

bool sharedY(const double y[4]) {
  for (int a = 0; a < 4; ++a)
    for (int b = a + 1; b < 4; ++b)
      if (!(std::abs(y[a] - y[b]) <= 1e-8)) return false;
  return true;
}

void derSSSS(const SlQuartet& q, std::int32_t same12, std::int32_t same34, std::int32_t samePair, double* qForce,
             const double* gammaBlk) {
  slKernel<1, 1, 1, 1, 1, false>(q, same12, same34, samePair, qForce, gammaBlk, std::abs(gammaBlk[0]));
}
void derSSSL(const SlQuartet& q, std::int32_t same34, double* qForce, const double* gammaBlk, double gammaMax) {
  slKernel<2, 4, 1, 1, 1, false>(q, 0, same34, 0, qForce, gammaBlk, gammaMax);
}
void derSSSLxz(const SlQuartet& q, std::int32_t same34, double* qForce, const double* gammaBlk, double gammaMax) {
  slKernel<2, 4, 1, 1, 1, true>(q, 0, same34, 0, qForce, gammaBlk, gammaMax);
}
void derSSLL(const SlQuartet& q, std::int32_t same12, std::int32_t same34, double* qForce, const double* gammaBlk,
             double gammaMax) {
  slKernel<3, 4, 4, 1, 1, false>(q, same12, same34, 0, qForce, gammaBlk, gammaMax);
}
void derSSLLxz(const SlQuartet& q, std::int32_t same12, std::int32_t same34, double* qForce,
               const double* gammaBlk, double gammaMax) {
  slKernel<3, 4, 4, 1, 1, true>(q, same12, same34, 0, qForce, gammaBlk, gammaMax);
}
void derSLSL(const SlQuartet& q, std::int32_t same12, std::int32_t same34, std::int32_t samePair, double* qForce,
             const double* gammaBlk, double gammaMax) {
  slKernel<4, 4, 1, 4, 1, false>(q, same12, same34, samePair, qForce, gammaBlk, gammaMax);
}
void derSLLL(const SlQuartet& q, std::int32_t same12, double* qForce, const double* gammaBlk, double gammaMax) {
  slKernel<5, 4, 4, 4, 1, false>(q, same12, 0, 0, qForce, gammaBlk, gammaMax);
}
void derSLLLxz(const SlQuartet& q, std::int32_t same12, double* qForce, const double* gammaBlk, double gammaMax) {
  slKernel<5, 4, 4, 4, 1, true>(q, same12, 0, 0, qForce, gammaBlk, gammaMax);
}
void derLLLL(const SlQuartet& q, std::int32_t same12, std::int32_t same34, std::int32_t samePair, double* qForce,
             const double* gammaBlk, double gammaMax) {
  slKernel<6, 4, 4, 4, 4, false>(q, same12, same34, samePair, qForce, gammaBlk, gammaMax);
}
void derLLLLxz(const SlQuartet& q, std::int32_t same12, std::int32_t same34, std::int32_t samePair,
               double* qForce, const double* gammaBlk, double gammaMax) {
  slKernel<6, 4, 4, 4, 4, true>(q, same12, same34, samePair, qForce, gammaBlk, gammaMax);
}

}  // namespace qv::gradient
