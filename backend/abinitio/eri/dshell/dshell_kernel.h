// Shared by the files of the d-shell kernels (classes 9 to 12), one entry point each: the kernel
// is inlined twice per entry point (the AVX2 clone), which makes one file slow to compile, above
// all under the sanitizers.
//
// Kernels of classes 9 to 12: one D shell (the kernel's shell 1, on A) with S and L shells, in the
// quartet's local axes, by Rys quadrature. Per root the integrals are moments of a Gaussian pair
// (bra coordinate, ket coordinate) with the root's means and covariances, taken per axis, as
// powers about A and C only; the sums over roots and primitive quartets (four quartets at a time,
// one per vector lane) are then moved to B and D once per shell quartet, and the block is turned
// back to the molecular axes once, the d index with drot6's matrix and the p indices with rot.
// Coefficients are applied per component, so no L primitive's p coefficient is ever divided by.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#include "qv/eri/eri_kernels.h"
#include "qv/farray/farray.h"
#include "qv/eri/quartet_class.h"
#include "qv/numeric/avx2_clones.h"
#include "qv/rys/rys_roots.h"
#include "sl_local_engine.h"

namespace qv::eri {

namespace {

// Powers of the six D components xx, yy, zz, xy, xz, yz.
constexpr int kDPow[6][3] = {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};

// Primitive quartets are summed before the transfer steps: the bra is taken as powers of the
// coordinate about A alone (the six d and, when shell 2 is an L shell, the ten f its p components
// raise them to), the ket as powers about C alone (s, p and, when shell 4 is an L shell, d). Both
// transfers (to B and to D) depend on the centres only, so they run once on the contracted sums.
constexpr int kBraPow[16][3] = {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1},
                                {3, 0, 0}, {0, 3, 0}, {0, 0, 3}, {2, 1, 0}, {2, 0, 1}, {1, 2, 0},
                                {0, 2, 1}, {1, 0, 2}, {0, 1, 2}, {1, 1, 1}};
constexpr int kKetPow[10][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 0, 0},
                                {0, 2, 0}, {0, 0, 2}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};

constexpr int braIndex(int x, int y, int z) {
  for (int i = 0; i < 16; ++i)
    if (kBraPow[i][0] == x && kBraPow[i][1] == y && kBraPow[i][2] == z) return i;
  return -1;
}
constexpr int ketIndex(int x, int y, int z) {
  for (int i = 0; i < 10; ++i)
    if (kKetPow[i][0] == x && kKetPow[i][1] == y && kKetPow[i][2] == z) return i;
  return -1;
}

// Index of the bra component d + 1_k (k an axis) and of the ket component p_j + 1_k, for the
// transfer steps.
struct UpTables {
  int bra[6][3], ket[3][3];
};
constexpr UpTables upTables() {
  UpTables t{};
  for (int k = 0; k < 3; ++k) {
    for (int d = 0; d < 6; ++d)
      t.bra[d][k] = braIndex(kDPow[d][0] + (k == 0), kDPow[d][1] + (k == 1), kDPow[d][2] + (k == 2));
    for (int j = 0; j < 3; ++j)
      t.ket[j][k] = ketIndex((j == 0) + (k == 0), (j == 1) + (k == 1), (j == 2) + (k == 2));
  }
  return t;
}
constexpr UpTables kUp = upTables();

struct BraPair {
  int i, j;
  double zeta, Pz, C;    // C = 2 pi^(5/2) multiplier E_ab / zeta (no coefficients)
  double mag;            // the pair's screening magnitude where a later test needs it
  double cs, cp;         // coefficient of the bra components with shell 2's s and its p
};
struct KetPair {
  int k, l;
  double eta, xQ, yQ, zQ;
  double h;                    // E_cd / eta
  double mag;
  double css, cps, csp, cpp;   // coefficient of the ket components (shell 3's, shell 4's)
};
struct Entry {
  int bra;
  double T;
};

struct DWork {
  std::vector<BraPair> bra;
  std::vector<KetPair> ket;
  std::vector<Entry> quart;
  std::vector<double> X, roots, acc;
  std::vector<size_t> ketFirst;
};
DWork& work() {
  static thread_local DWork w;  // not reentrant within one thread
  return w;
}

// Component counts of the kernel's shells 2, 3, 4 per class (shell 1 is the D shell).
struct ClassShape {
  int n2, n3, n4, nroots;
};
constexpr ClassShape shapeOf(int cls) {
  switch (cls) {
    case 9: return {1, 4, 1, 2};
    case 10: return {4, 4, 1, 3};
    case 11: return {1, 4, 4, 3};
    default: return {4, 4, 4, 3};
  }
}

// Sizes of the contracted sums of a class whose shells 2 and 4 have N2 and N4 components.
template <int N2, int N4>
struct SumShape {
  static constexpr int LA = N2 == 4 ? 3 : 2;   // highest bra power along an axis
  static constexpr int LC = N4 == 4 ? 2 : 1;   // highest ket power
  static constexpr int NE = N2 == 4 ? 16 : 6;  // bra components about A
  static constexpr int NF = N4 == 4 ? 10 : 4;  // ket components about C
  // Bra sums: the d components with shell 2's s coefficient, then (L) the d and f components with
  // its p coefficient. Ket sums: s and p with (s3 s4) and (p3 s4); for an L shell 4 also s and p
  // with (s3 p4), and p and d with (p3 p4).
  static constexpr int NB = N2 == 4 ? 22 : 6;
  static constexpr int NK = N4 == 4 ? 17 : 4;
};

// Quartet geometry in the local axes, read by every root.
struct Frame {
  QuartetGeometry g;
  double xD, zD;
  double T6[36];
};

// Two primitive quartets side by side, one in each lane; or four.
using V2 = double __attribute__((vector_size(16)));
using V4 = double __attribute__((vector_size(32)));  // two SSE2 registers by default

// g0 E[(mA + X)^i (kC + Y)^j] for i <= LA, j <= LC, with var X = V, var Y = K, cov = Bc.
template <int LA, int LC, class W>
[[gnu::always_inline]] inline void axisMoments(const W& g0, const W& mA, const W& kC, const W& V, const W& K,
                                               const W& Bc, W G[LA + 1][LC + 1]) {
  G[0][0] = g0;
  QV_UNROLL
  for (int i = 0; i < LA; ++i) {
    G[i + 1][0] = mA * G[i][0];
    if (i > 0) G[i + 1][0] += static_cast<double>(i) * V * G[i - 1][0];
  }
  QV_UNROLL
  for (int j = 0; j < LC; ++j)
    QV_UNROLL
    for (int i = 0; i <= LA; ++i) {
      W v = kC * G[i][j];
      if (j > 0) v += static_cast<double>(j) * K * G[i][j - 1];
      if (i > 0) v += static_cast<double>(i) * Bc * G[i - 1][j];
      G[i][j + 1] = v;
    }
}

// What primitive quartets bring to the sums, a lane each: the exponent sums, the product
// centres' coordinates the roots read, the roots t^2 and the weights (times W0), and the
// coefficients kc[bra][ket] of (bra s, bra p) x (ket s3 s4, p3 s4, s3 p4, p3 p4).
template <int R, class W = V2>
struct Lanes {
  W zeta, Pz, eta, Qx, Qy, Qz;
  W t2[R], wt[R];
  W kc[2][4];
};

// Adds two primitive quartets (W = V2) or four (W = V4), all their roots, to the lane sums
// A[NB][NK], coefficients applied. Two-lane sums (Acc = V2) take four quartets as two pairs, lanes
// 0-1 first; four-lane sums take two quartets into lanes 0-1. The first call of a shell quartet
// starts the sums (FIRST), as an addition onto zero would: every sum is written by every call.
template <int N2, int N4, int R, bool FIRST, class W, class Acc>
[[gnu::always_inline]] inline void addQuartetsOf(const Frame& f, const Lanes<R, W>& L, Acc* A) {
  using S = SumShape<N2, N4>;
  const W zeta = L.zeta, eta = L.eta;
  const W ize = 1.0 / (zeta + eta), oo2z = 0.5 / zeta, oo2e = 0.5 / eta;
  const W zero = W{} * 0.0, one = zero + 1.0;
  const W Pv[3] = {zero, zero, L.Pz}, Qv[3] = {L.Qx, L.Qy, L.Qz};
  const double Cv[3] = {f.g.xc, f.g.yc, f.g.zc};
  // G[axis][bra power][ket power][root]; the root's weight is carried by the z axis.
  W G[3][S::LA + 1][S::LC + 1][R];
  QV_UNROLL
  for (int k = 0; k < R; ++k) {
    const W t2 = L.t2[k];
    const W etaT = eta * t2 * ize, zetaT = zeta * t2 * ize;
    const W Bc = 0.5 * t2 * ize;
    const W V = (1.0 - etaT) * oo2z;
    const W K = (1.0 - zetaT) * oo2e;
    QV_UNROLL
    for (int x = 0; x < 3; ++x) {
      const W mA = Pv[x] + etaT * (Qv[x] - Pv[x]);
      const W kC = zetaT * (Pv[x] - Qv[x]) + (Qv[x] - Cv[x]);
      W g[S::LA + 1][S::LC + 1];
      axisMoments<S::LA, S::LC>(x == 2 ? L.wt[k] : one, mA, kC, V, K, Bc, g);
      QV_UNROLL
      for (int i = 0; i <= S::LA; ++i)
        QV_UNROLL
        for (int j = 0; j <= S::LC; ++j) G[x][i][j][k] = g[i][j];
    }
  }
  QV_UNROLL
  for (int e = 0; e < S::NE; ++e)
    QV_UNROLL
    for (int c = 0; c < S::NF; ++c) {
      const int ex = kBraPow[e][0], ey = kBraPow[e][1], ez = kBraPow[e][2];
      const int cx = kKetPow[c][0], cy = kKetPow[c][1], cz = kKetPow[c][2];
      W v = G[0][ex][cx][0] * G[1][ey][cy][0] * G[2][ez][cz][0];
      QV_UNROLL
      for (int k = 1; k < R; ++k) v += G[0][ex][cx][k] * G[1][ey][cy][k] * G[2][ez][cz][k];
      // bra sum b with bra coefficient bt: ket s goes to (s3 s4) and (s3 p4), p to (p3 s4),
      // (s3 p4) and (p3 p4), d to (p3 p4)
      auto add = [&](int b, int bt) {
        Acc* z = A + b * S::NK;
        auto to = [&](int t, const W& p) {
          if constexpr (sizeof(Acc) == sizeof(V4)) {
            if constexpr (sizeof(W) == sizeof(V2)) {
              const V4 p4 = __builtin_shufflevector(p, V2{}, 0, 1, 2, 3);
              if constexpr (FIRST) z[t] = p4;
              else z[t] += p4;
            } else if constexpr (FIRST) {
              z[t] = p;
            } else {
              z[t] += p;
            }
          } else if constexpr (sizeof(W) == sizeof(V2)) {
            z[t] = (FIRST ? V2{} : z[t]) + p;
          } else {
            z[t] = ((FIRST ? V2{} : z[t]) + __builtin_shufflevector(p, p, 0, 1)) + __builtin_shufflevector(p, p, 2, 3);
          }
        };
        if (c == 0) {
          to(0, L.kc[bt][0] * v);
          if constexpr (N4 == 4) to(4, L.kc[bt][2] * v);
        } else if (c <= 3) {
          to(c, L.kc[bt][1] * v);
          if constexpr (N4 == 4) {
            to(4 + c, L.kc[bt][2] * v);
            to(7 + c, L.kc[bt][3] * v);
          }
        } else {
          to(7 + c, L.kc[bt][3] * v);
        }
      };
      if (e < 6) add(e, 0);
      if (N2 == 4) add(6 + e, 1);
    }
}

// The local block (kernel order, shell 4 fastest) from the quartet's sums: the transfer to B of
// the bra, along the local z axis only, and the transfer to D of the ket.
template <int N2, int N4>
[[gnu::always_inline]] inline void transferOf(const Frame& f, const double* Z, double* acc) {
  using S = SumShape<N2, N4>;
  const double AB = -f.g.rab;
  const double CD[3] = {f.g.xc - f.xD, 0.0, f.g.zc - f.zD};
  QV_UNROLL
  for (int d = 0; d < 6; ++d)
    QV_UNROLL
    for (int l2 = 0; l2 < N2; ++l2) {
      double row[S::NK];
      if (l2 == 0) {
        for (int s = 0; s < S::NK; ++s) row[s] = Z[d * S::NK + s];
      } else {
        const int k = l2 - 1;
        const double* zf = Z + (6 + kUp.bra[d][k]) * S::NK;
        if (k == 2) {
          const double* zd = Z + (6 + d) * S::NK;
          for (int s = 0; s < S::NK; ++s) row[s] = zf[s] + AB * zd[s];
        } else {
          for (int s = 0; s < S::NK; ++s) row[s] = zf[s];
        }
      }
      double* out = acc + 4 * N4 * (l2 + N2 * d);
      for (int l3 = 0; l3 < 4; ++l3) out[l3 * N4] = row[l3];
      if constexpr (N4 == 4) {
        QV_UNROLL
        for (int k = 0; k < 3; ++k) {
          out[1 + k] = row[5 + k] + CD[k] * row[4];
          QV_UNROLL
          for (int j = 0; j < 3; ++j) {
            out[(1 + j) * 4 + 1 + k] = row[7 + kUp.ket[j][k]] + CD[k] * row[8 + j];
          }
        }
      }
    }
}

// Q as the phi frame sees it when the turn is skipped: on the local z axis below rhoMin, in the
// xz plane when |sin phi| is at most (or, for class 9, below) sinMin.
[[gnu::always_inline]] inline void effectiveQ(int cls, const KetPair& q, double& Qx, double& Qy) {
  const double rhoMin = cls <= 10 ? 1e-10 : 1e-12;
  const double rhoQ = std::sqrt(q.xQ * q.xQ + q.yQ * q.yQ);
  Qx = q.xQ;
  Qy = q.yQ;
  if (!(rhoQ > rhoMin)) {
    Qx = rhoQ;
    Qy = 0.0;
    return;
  }
  const double sinphi = q.yQ / rhoQ;
  const bool skip = cls == 9 ? std::fabs(sinphi) < 1e-10 : std::fabs(sinphi) <= rhoMin;
  if (skip) {
    Qx = q.xQ > 0 ? rhoQ : -rhoQ;
    Qy = 0.0;
  }
}

// Local block to molecular axes: the d index through T, then every p index through rot.
// The d index of a block whose other shells have N2, N3, N4 components; the elements sharing d
// run innermost, so that consecutive ones are turned together.
template <int N2, int N3, int N4>
[[gnu::always_inline]] inline void toMolecularOf(const Frame& f, const double* acc, double* block) {
  constexpr int inner = N2 * N3 * N4;
  for (int k = 0; k < 6; ++k) {
    double t[6];
    for (int i = 0; i < 6; ++i) t[i] = f.T6[i + 6 * k];
    for (int r = 0; r < inner; ++r) {
      double v = 0;
      QV_UNROLL
      for (int i = 0; i < 6; ++i) v += t[i] * acc[r + inner * i];
      block[r + inner * k] = v;
    }
  }
  eri_detail::turnPIndices<6, N2, N3, N4>(f.g.rot, block);
}

// The local axes of the quartet from its centres, D's local x and z, and drot6's matrix.
[[gnu::always_inline]] inline void frameOf(const ShellQuartet& quartet, Frame& f) {
  const double *cen1 = quartet.sh[0].cen, *cen2 = quartet.sh[1].cen;
  const double *cen3 = quartet.sh[2].cen, *cen4 = quartet.sh[3].cen;
  pairGeometry(cen1, cen2, cen3, cen4, f.g);
  double dA[3];
  for (int x = 0; x < 3; ++x) {
    dA[x] = cen4[x] - cen1[x];
    if (std::fabs(dA[x]) < 2e-7) dA[x] = 0;
  }
  f.xD = f.g.rot[0] * dA[0] + f.g.rot[3] * dA[1] + f.g.rot[6] * dA[2];
  f.zD = f.g.rot[2] * dA[0] + f.g.rot[5] * dA[1] + f.g.rot[8] * dA[2];
  drot6(f.g.rot, f.T6);
}

// Bra pairs that pass the class's test: D shell (outer) with shell 2 (inner).
[[gnu::always_inline]] inline void listBraPairs(int cls, const ClassShape& s, const ShellQuartet& quartet,
                  const Screening& screening, const Frame& f, std::vector<BraPair>& bra) {
  const std::int32_t nprim1 = quartet.sh[0].nprim, nprim2 = quartet.sh[1].nprim;
  const double *expo1 = quartet.sh[0].expo, *expo2 = quartet.sh[1].expo;
  const chem::PrimCoefRecord *coef1 = quartet.sh[0].coef, *coef2 = quartet.sh[1].coef;
  const std::int32_t poff1 = quartet.sh[0].poff, poff2 = quartet.sh[1].poff;
  const double wbra = screening.wbra, cutpair = screening.cutpair;
  const farray::F2<const double> pf(screening.primPairFactor, screening.pairld, screening.pairld,
                            screening.pairld);
  const double PF = kTwoPiToFiveHalves * screening.multiplier;
  bra.clear();
  for (int i = 1; i <= nprim1; ++i)
    for (int j = 1; j <= nprim2; ++j) {
      const chem::PrimCoefRecord &c1 = coef1[i - 1], &c2 = coef2[j - 1];
      const double zeta = expo1[i - 1] + expo2[j - 1];
      const double E = pf(poff1 + i, poff2 + j);
      BraPair b;
      b.mag = 0;
      bool keep;
      switch (cls) {
        case 9: {
          const double Cab = PF * c1.s * c2.s * E / zeta;
          keep = !(cutpair >= std::fabs(Cab) * wbra);
          break;
        }
        case 10:
          keep = !(cutpair >= std::fabs(PF * c1.d) * c2.fourth * E / zeta * wbra);
          break;
        case 11: {
          const double Cab = PF * c1.d * c2.s * E / zeta;
          keep = !(cutpair >= std::fabs(Cab) * wbra);
          b.mag = std::fabs(Cab);
          break;
        }
        default: {
          const double fab = E / zeta;
          b.mag = std::fabs(c1.d * PF) * fab * c2.fourth;
          keep = !(cutpair >= wbra * b.mag);
          break;
        }
      }
      if (!keep) continue;
      b.i = i;
      b.j = j;
      b.zeta = zeta;
      b.Pz = expo2[j - 1] * f.g.rab / zeta;
      b.C = PF * E / zeta;
      const double cd = cls == 9 ? c1.s : c1.d;
      b.cs = cd * c2.s;
      b.cp = s.n2 == 1 ? 0.0 : cd * c2.p;
      bra.push_back(b);
    }
}

// Ket pair (k, l) of shells 3 and 4: false when the class's test drops it, else q is filled.
[[gnu::always_inline]] inline bool makeKetPair(int cls, const ClassShape& s, const ShellQuartet& quartet,
                 const Screening& screening, const Frame& f, int k, int l, KetPair& q) {
  const double *expo3 = quartet.sh[2].expo, *expo4 = quartet.sh[3].expo;
  const chem::PrimCoefRecord &c3 = quartet.sh[2].coef[k - 1], &c4 = quartet.sh[3].coef[l - 1];
  const double wbra = screening.wbra, wket = screening.wket, cutpair = screening.cutpair;
  const farray::F2<const double> pf(screening.primPairFactor, screening.pairld, screening.pairld,
                            screening.pairld);
  const double eta = expo3[k - 1] + expo4[l - 1];
  const double E = pf(quartet.sh[2].poff + k, quartet.sh[3].poff + l);
  q.mag = 0;
  bool keep;
  switch (cls) {
    case 9:
      keep = !(cutpair >= std::fabs(c4.s) * std::max(std::fabs(c3.s), std::fabs(c3.p)) * E / eta * wket);
      break;
    case 10:
      keep = !(cutpair >= c3.fourth * std::fabs(c4.s) * E / eta * wket);
      break;
    case 11: {
      const double Fcd = E / eta;
      keep = !(c3.fourth * c4.fourth * Fcd * wket <= cutpair);
      q.mag = Fcd * std::max({std::fabs(c3.s * c4.s), std::fabs(c3.s * c4.p), std::fabs(c3.p * c4.s),
                              std::fabs(c3.p * c4.p)}) *
              std::max(wbra, wket);
      break;
    }
    default: {
      const double h = E / eta;
      q.mag = c3.fourth * h * c4.fourth;
      keep = !(wket * q.mag <= cutpair);
      break;
    }
  }
  if (!keep) return false;
  q.k = k;
  q.l = l;
  q.eta = eta;
  q.h = E / eta;
  q.xQ = (expo3[k - 1] * f.g.xc + expo4[l - 1] * f.xD) / eta;
  q.yQ = f.g.yc;
  q.zQ = (expo3[k - 1] * f.g.zc + expo4[l - 1] * f.zD) / eta;
  q.css = c3.s * c4.s;
  q.cps = c3.p * c4.s;
  q.csp = s.n4 == 1 ? 0.0 : c3.s * c4.p;
  q.cpp = s.n4 == 1 ? 0.0 : c3.p * c4.p;
  return true;
}

// Appends the quartet entries (bra pair, Rys argument) of ket pair q that pass the class's test.
[[gnu::always_inline]] inline void listQuartets(int cls, const KetPair& q, const std::vector<BraPair>& bra,
                  const Screening& screening, std::vector<Entry>& quart) {
  const double wbra = screening.wbra, wket = screening.wket, cutquart = screening.cutquart;
  const double eta = q.eta;
  const double rhoQ2 = q.xQ * q.xQ + q.yQ * q.yQ;
  const double rhoQ = std::sqrt(rhoQ2);
  for (size_t bi = 0; bi < bra.size(); ++bi) {
    const BraPair& b = bra[bi];
    const double ze = b.zeta + eta;
    if (cls == 11 && cutquart >= b.mag * std::sqrt(1.0 / ze) * q.mag) continue;
    if (cls == 12 && !(b.mag * std::sqrt(1.0 / ze) * q.mag * std::max(wbra, wket) > cutquart)) continue;
    const double rho = b.zeta * eta / ze;
    const double dz = b.Pz - q.zQ;
    const double T = (cls == 10 || cls == 11) ? rho * (dz * dz + rhoQ * rhoQ)
                                              : rho * (dz * dz + q.xQ * q.xQ + q.yQ * q.yQ);
    quart.push_back({static_cast<int>(bi), T});
  }
}

// From this many primitive quartets in a shell quartet on, the sums run four lanes wide.
constexpr std::size_t kFourLaneQuartets = 8;

template <int CLS>
[[gnu::always_inline]] inline void dKernel(double* block, const ShellQuartet& quartet, const Screening& screening) {
  constexpr int cls = CLS;
  constexpr ClassShape s = shapeOf(CLS);
  constexpr int N2 = s.n2, N4 = s.n4, R = s.nroots;
  using S = SumShape<N2, N4>;
  Frame f;
  frameOf(quartet, f);
  DWork& w = work();
  listBraPairs(cls, s, quartet, screening, f, w.bra);

  double Z[S::NB * S::NK];
  constexpr int kSums = S::NB * S::NK;
  V2 A2[kSums];
  V4 A4[kSums];
  w.ket.clear();
  w.quart.clear();
  auto rootsFor = [&](size_t first, size_t count) __attribute__((always_inline)) {
    w.X.resize(std::max<size_t>(count, 1));
    w.roots.resize(std::max<size_t>(count, 1) * 2 * R);
    for (size_t e = 0; e < count; ++e) w.X[e] = w.quart[first + e].T;
    rys::rysrtd(static_cast<std::int32_t>(count), w.X.data(), w.roots.data(), R);
  };
  // Quartets go four at a time, one in each lane; the last one to three as a pair and a lone one.
  Lanes<R, V4> lanes;
  int filled = 0;
  auto setLane = [&](int n, const BraPair& b, const KetPair& q, double Qx, double Qy, const double* r,
                     double W0) __attribute__((always_inline)) {
    lanes.zeta[n] = b.zeta;
    lanes.Pz[n] = b.Pz;
    lanes.eta[n] = q.eta;
    lanes.Qx[n] = Qx;
    lanes.Qy[n] = Qy;
    lanes.Qz[n] = q.zQ;
    for (int k = 0; k < R; ++k) {
      lanes.t2[k][n] = r[k];
      lanes.wt[k][n] = r[R + k] * W0;
    }
    const double cb[2] = {b.cs, b.cp}, ck[4] = {q.css, q.cps, q.csp, q.cpp};
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 4; ++j) lanes.kc[i][j][n] = cb[i] * ck[j];
  };
  bool started = false;  // whether a call has started the sums
  auto flush = [&]<class Acc>(Acc* A) __attribute__((always_inline)) {
    auto add = [&](const auto& lanesOf) __attribute__((always_inline)) {
      constexpr int kR = std::extent_v<decltype(lanesOf.t2)>;
      if (started) addQuartetsOf<N2, N4, kR, false>(f, lanesOf, A);
      else addQuartetsOf<N2, N4, kR, true>(f, lanesOf, A);
      started = true;
    };
    if (filled == 4) {
      add(lanes);
      filled = 0;
      return;
    }
    if (filled >= 2) {
      auto pair = [](const V4& v) { return V2{v[0], v[1]}; };
      Lanes<R> two;
      two.zeta = pair(lanes.zeta), two.Pz = pair(lanes.Pz), two.eta = pair(lanes.eta);
      two.Qx = pair(lanes.Qx), two.Qy = pair(lanes.Qy), two.Qz = pair(lanes.Qz);
      for (int k = 0; k < R; ++k) two.t2[k] = pair(lanes.t2[k]), two.wt[k] = pair(lanes.wt[k]);
      for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 4; ++j) two.kc[i][j] = pair(lanes.kc[i][j]);
      add(two);
    }
    if (filled % 2 == 1) {
      // A lone quartet takes both lanes with half of its roots in each (an odd root count is
      // padded with a root of no weight).
      const int n0 = filled - 1;
      constexpr int kHalf = (R + 1) / 2;
      Lanes<kHalf> half;
      auto both = [n0](const V4& v) { return V2{v[n0], v[n0]}; };
      half.zeta = both(lanes.zeta), half.Pz = both(lanes.Pz), half.eta = both(lanes.eta);
      half.Qx = both(lanes.Qx), half.Qy = both(lanes.Qy), half.Qz = both(lanes.Qz);
      for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 4; ++j) half.kc[i][j] = both(lanes.kc[i][j]);
      for (int r = 0; r < kHalf; ++r)
        for (int n = 0; n < 2; ++n) {
          const int k = n * kHalf + r;
          half.t2[r][n] = lanes.t2[k < R ? k : 0][n0];
          half.wt[r][n] = k < R ? lanes.wt[k][n0] : 0.0;
        }
      add(half);
    }
    filled = 0;
  };
  // Adds the ket pair's quartet entries first .. first+count-1, whose roots start at rootBase.
  auto accumulate = [&]<class Acc>(Acc* A, const KetPair& q, size_t first, size_t count, size_t rootBase) __attribute__((always_inline)) {
    if (count == 0) return;
    double Qx, Qy;
    effectiveQ(cls, q, Qx, Qy);
    for (size_t e = 0; e < count; ++e) {
      const BraPair& b = w.bra[w.quart[first + e].bra];
      const double W0 = b.C * q.h / std::sqrt(b.zeta + q.eta);
      const double* r = w.roots.data() + 2 * R * (rootBase + e);
      setLane(filled++, b, q, Qx, Qy, r, W0);
      if (filled == 4) flush(A);
    }
  };
  std::vector<size_t>& ketFirst = w.ketFirst;
  ketFirst.clear();
  for (int k = 1; k <= quartet.sh[2].nprim; ++k)
    for (int l = 1; l <= quartet.sh[3].nprim; ++l) {
      KetPair q;
      if (!makeKetPair(cls, s, quartet, screening, f, k, l, q)) continue;
      ketFirst.push_back(w.quart.size());
      listQuartets(cls, q, w.bra, screening, w.quart);
      w.ket.push_back(q);
    }
  ketFirst.push_back(w.quart.size());
  // The roots of every quartet of the shell quartet in one call (each root set depends on its
  // own argument alone), then the quartets in list order.
  rootsFor(0, w.quart.size());
  // Few quartets go into two-lane sums: four-lane ones would cost more to close than they save.
  if (w.quart.size() < kFourLaneQuartets) {
    for (size_t kp = 0; kp < w.ket.size(); ++kp)
      accumulate(A2, w.ket[kp], ketFirst[kp], ketFirst[kp + 1] - ketFirst[kp], ketFirst[kp]);
    flush(A2);
    int i = 0;
    for (; i + 4 <= kSums; i += 4) {
      V4 a, b;
      std::memcpy(&a, A2 + i, sizeof a);
      std::memcpy(&b, A2 + i + 2, sizeof b);
      const V4 z = __builtin_shufflevector(a, b, 0, 2, 4, 6) + __builtin_shufflevector(a, b, 1, 3, 5, 7);
      std::memcpy(Z + i, &z, sizeof z);
    }
    for (; i < kSums; ++i) Z[i] = A2[i][0] + A2[i][1];
  } else {
    for (size_t kp = 0; kp < w.ket.size(); ++kp)
      accumulate(A4, w.ket[kp], ketFirst[kp], ketFirst[kp + 1] - ketFirst[kp], ketFirst[kp]);
    flush(A4);
    // (0 + 1) + (2 + 3), four sums at a time
    int i = 0;
    for (; i + 4 <= kSums; i += 4) {
      const V4 ab01 = __builtin_shufflevector(A4[i], A4[i + 1], 0, 4, 2, 6) + __builtin_shufflevector(A4[i], A4[i + 1], 1, 5, 3, 7);
      const V4 cd01 = __builtin_shufflevector(A4[i + 2], A4[i + 3], 0, 4, 2, 6) + __builtin_shufflevector(A4[i + 2], A4[i + 3], 1, 5, 3, 7);
      const V4 z = __builtin_shufflevector(ab01, cd01, 0, 1, 4, 5) + __builtin_shufflevector(ab01, cd01, 2, 3, 6, 7);
      std::memcpy(Z + i, &z, sizeof z);
    }
    for (; i < kSums; ++i) Z[i] = (A4[i][0] + A4[i][1]) + (A4[i][2] + A4[i][3]);
  }
  if (!started) std::fill(Z, Z + kSums, 0.0);
  std::vector<double>& acc = w.acc;
  acc.resize(6 * N2 * 4 * N4);
  transferOf<N2, N4>(f, Z, acc.data());
  toMolecularOf<N2, 4, N4>(f, acc.data(), block);
}

}  // namespace

}  // namespace qv::eri
