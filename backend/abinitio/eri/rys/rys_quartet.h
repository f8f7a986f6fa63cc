// The molecular-frame Rys method shared by the quartet kernels of classes 7, 8 and 13 to 21.
//
// Shells 1 and 2 form the first (retained) pair, shells 3 and 4 the second (eliminated) pair. For a
// primitive quartet with exponent sums zeta, eta and product centres P, Q, and for each Rys root t^2
// with weight W: u = rho t^2/(1 - t^2), v = 1/(eta + u), w = u v, B = eta w, kappa = 1/(zeta + B),
// D = (zeta P + B Q) kappa. Along each axis the first pair's coordinate is D + y, y normal with
// variance kappa/2; the second pair's is Q + w(D + y - Q) + z, z normal with variance v/2. The
// two-dimensional integral of powers p1..p4 is the average of the four factors; the average over z
// is taken in closed form and the one over y with a Gauss-Hermite rule of as many nodes as the
// degree needs, so every value is exact up to rounding.
//
// L shells enter the pair prefactors with coefficient 1; the s or p coefficient of each L component
// multiplies the element afterwards, so no coefficient is ever divided by another.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "qv/chem/basis_set.h"
#include "qv/eri/eri_convention.h"
#include "qv/rys/rys_roots.h"
#include "rys_elements.h"

// Loops with compile-time bounds, unrolled so that the power look-ups fold.
#define QV_RYS_UNROLL _Pragma("GCC unroll 16")

// Four-double vectors stay inside the always-inlined kernels; no call passes one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace qv::rys {

inline constexpr double kTwoPi52 = eri::kTwoPiToFiveHalves;

// Two doubles, for sums that run two Rys roots at a time; four, for four primitive quartets.
using V2 = double __attribute__((vector_size(16)));
using V4 = double __attribute__((vector_size(32)));

// Lanes 0-1 and 2-3 of a V4.
[[gnu::always_inline]] inline V2 lowHalf(V4 v) { return __builtin_shufflevector(v, v, 0, 1); }
[[gnu::always_inline]] inline V2 highHalf(V4 v) { return __builtin_shufflevector(v, v, 2, 3); }

struct GaussRule {
  int n;
  double h[5];
  double w[5];
};

// Gauss-Hermite rules for exp(-h^2), weights divided by sqrt(pi) so they add up to 1.
inline constexpr GaussRule kHermite[6] = {
    {0, {}, {}},
    {1, {0.0}, {1.0}},
    {2, {-0.7071067811865476, 0.7071067811865476}, {0.5, 0.5}},
    {3, {-1.224744871391589, 0.0, 1.224744871391589}, {1.0 / 6.0, 2.0 / 3.0, 1.0 / 6.0}},
    {4,
     {-1.6506801238857844, -0.5246476232752904, 0.5246476232752904, 1.6506801238857844},
     {0.04587585476806849, 0.4541241452319315, 0.4541241452319315, 0.04587585476806849}},
    {5,
     {-2.0201828704560856, -0.9585724646138185, 0.0, 0.9585724646138185, 2.0201828704560856},
     {0.01125741132772069, 0.22207592200561266, 8.0 / 15.0, 0.22207592200561266, 0.01125741132772069}},
};

// Highest power along one axis of a shell of each kind.
inline constexpr int kMaxPower[3] = {0, 1, 2};

// Coefficient of a primitive in the pair prefactor (1 for L: its components carry theirs), its
// screening magnitude, and the factor of each component.
inline double prefCoef(int kind, const chem::PrimCoefRecord& c) {
  return kind == kKindS ? c.s : kind == kKindD ? c.d : 1.0;
}
inline double screenCoef(int kind, const chem::PrimCoefRecord& c) {
  return kind == kKindS ? std::abs(c.s)
         : kind == kKindD ? std::abs(c.d)
                          : std::max(std::abs(c.s), std::abs(c.p));
}

// How primitive pairs and quartets are screened.
enum class RysScreen {
  kBounds,       // coefficient bounds times weights against cutpair and cutquart
  kBoundsClass16,  // the same, but the first-pair test leaves out |2 pi^(5/2) s|
  kExponent30,   // class 21: exponent arguments above 30 are dropped, nothing else
  kNone,         // pair kernels of the Schwarz bounds: every primitive pair and quartet is kept
};

// How a kernel runs the shared method: its screening rule, its identical-shell flags and, for the
// pair kernels, its own element set.
struct RysMode {
  RysScreen screen;
  unsigned flags;  // kSame12 | kSame34 | kSamePair
  const RysElementSet* elements = nullptr;  // when given, replaces the set the flags choose
};

// One primitive pair of the first two shells, kept for every pair of the last two.
struct RysFirstPair {
  double zeta, P[3], G, M, R12;
  double f1[6], f2[6];
};

inline double dist2(const double* x, const double* y) {
  return (x[0] - y[0]) * (x[0] - y[0]) + (x[1] - y[1]) * (x[1] - y[1]) + (x[2] - y[2]) * (x[2] - y[2]);
}

// Factors of the components of a primitive: its s or p coefficient for an L shell, 1 otherwise.
inline void compFactors(int kind, const chem::PrimCoefRecord& c, double* f) {
  for (int i = 0; i < eri::kComponents[kind]; ++i) f[i] = 1.0;
  if (kind == kKindL) {
    f[0] = c.s;
    f[1] = f[2] = f[3] = c.p;
  }
}

// The primitive pairs of shells 1 and 2 that the mode's screening keeps.
template <int K1, int K2>
void listFirstPairs(const eri::ShellQuartet& quartet, const eri::Screening& screening, RysScreen screen,
                    std::vector<RysFirstPair>& bra) {
  const eri::QuartetShell& s1 = quartet.sh[0];
  const eri::QuartetShell& s2 = quartet.sh[1];
  const double mult = screening.multiplier, wbra = screening.wbra, cutpair = screening.cutpair;
  const double* pairfac = screening.primPairFactor;
  const std::int32_t pairld = screening.pairld;
  auto pf = [&](int p, int q2) { return pairfac[(p - 1) + static_cast<std::int64_t>(q2 - 1) * pairld]; };
  const double r12 = dist2(s1.cen, s2.cen);
  bra.clear();
  for (int k = 1; k <= s1.nprim; ++k) {
    for (int l = 1; l <= s2.nprim; ++l) {
      const double al = s1.expo[k - 1], be = s2.expo[l - 1];
      const chem::PrimCoefRecord& c1 = s1.coef[k - 1];
      const chem::PrimCoefRecord& c2 = s2.coef[l - 1];
      RysFirstPair e;
      e.zeta = al + be;
      const double X = pf(s1.poff + k, s2.poff + l) / e.zeta;
      const double bound = screenCoef(K1, c1) * screenCoef(K2, c2) * X;
      e.M = std::abs(kTwoPi52 * mult) * bound;
      e.R12 = al * be * r12 / e.zeta;
      if (screen == RysScreen::kNone) {
      } else if (screen == RysScreen::kExponent30) {
        if (e.R12 > 30.0) continue;
      } else if (screen == RysScreen::kBoundsClass16) {
        if (!(bound * wbra > cutpair)) continue;
      } else if (!(e.M * wbra > cutpair)) {
        continue;
      }
      for (int x = 0; x < 3; ++x) e.P[x] = (al * s1.cen[x] + be * s2.cen[x]) / e.zeta;
      e.G = kTwoPi52 * mult * prefCoef(K1, c1) * prefCoef(K2, c2) * X;
      compFactors(K1, c1, e.f1);
      compFactors(K2, c2, e.f2);
      bra.push_back(e);
    }
  }
}

// One primitive pair of the last two shells, as the quartet loops take it.
struct RysKetPair {
  double eta, N, R34, Q[3], H, f3[6], f4[6];
};

// The primitive pair (l, m) of shells 3 and 4; false when the mode's screening drops it.
template <int K3, int K4>
inline bool rysKetPair(const eri::ShellQuartet& quartet, const eri::Screening& screening, RysScreen screen,
                       double r34, int l, int m, RysKetPair& k) {
  const eri::QuartetShell& s3 = quartet.sh[2];
  const eri::QuartetShell& s4 = quartet.sh[3];
  const double ga = s3.expo[l - 1], de = s4.expo[m - 1];
  const chem::PrimCoefRecord& c3 = s3.coef[l - 1];
  const chem::PrimCoefRecord& c4 = s4.coef[m - 1];
  k.eta = ga + de;
  const std::int64_t at = (s3.poff + l - 1) + static_cast<std::int64_t>(s4.poff + m - 1) * screening.pairld;
  const double Y = screening.primPairFactor[at] / k.eta;
  k.N = screenCoef(K3, c3) * screenCoef(K4, c4) * Y;
  k.R34 = ga * de * r34 / k.eta;
  if (screen == RysScreen::kNone) {
  } else if (screen == RysScreen::kExponent30) {
    if (k.R34 > 30.0) return false;
  } else if (!(k.N * screening.wket > screening.cutpair)) {
    return false;
  }
  for (int x = 0; x < 3; ++x) k.Q[x] = (ga * s3.cen[x] + de * s4.cen[x]) / k.eta;
  k.H = prefCoef(K3, c3) * prefCoef(K4, c4) * Y;
  compFactors(K3, c3, k.f3);
  compFactors(K4, c4, k.f4);
  return true;
}

template <class Num>
[[gnu::always_inline]] inline Num splat(double x) {
  if constexpr (std::is_same_v<Num, double>) return x;
  else if constexpr (std::is_same_v<Num, V2>) return Num{x, x};
  else return Num{x, x, x, x};
}

// Two-dimensional integrals of one axis into T[(p1 + 3 p2 + 9 p3 + 27 p4) S], every node's weight
// times wscale. Num is double, or V2 or V4 for two or four primitive quartets side by side.
template <int L1, int L2, int L3, int L4, int S, class Num>
[[gnu::always_inline]] inline void rysAxisTableOf(Num* T, Num D, Num Q, Num sqk, Num w, Num halfv, double A1, double A2, double A3,
                           double A4, Num wscale) {
  constexpr int kDeg = L1 + L2 + L3 + L4;
  constexpr GaussRule g = kHermite[kDeg / 2 + 1];
  const Num a = D - A1, b = D - A2;
  const Num f3 = w * (D - Q) + (Q - A3), f4 = w * (D - Q) + (Q - A4);
  const Num one = splat<Num>(1.0);
  for (int p4 = 0; p4 <= L4; ++p4)
    for (int p3 = 0; p3 <= L3; ++p3)
      for (int p2 = 0; p2 <= L2; ++p2)
        for (int p1 = 0; p1 <= L1; ++p1) T[(p1 + 3 * p2 + 9 * p3 + 27 * p4) * S] = Num{};
  QV_RYS_UNROLL
  for (int n = 0; n < g.n; ++n) {
    const Num y = g.h[n] * sqk;
    const Num pa[3] = {one, y + a, (y + a) * (y + a)};
    const Num pb[3] = {one, y + b, (y + b) * (y + b)};
    const Num c3 = w * y + f3, c4 = w * y + f4;
    const Num gw = g.w[n] * wscale;
    // averages over z of (c3 + z)^k (c4 + z)^l
    Num M[3][3];
    M[0][0] = one;
    if constexpr (L3 >= 1) M[1][0] = c3;
    if constexpr (L4 >= 1) M[0][1] = c4;
    if constexpr (L3 >= 2) M[2][0] = c3 * c3 + halfv;
    if constexpr (L4 >= 2) M[0][2] = c4 * c4 + halfv;
    if constexpr (L3 >= 1 && L4 >= 1) M[1][1] = c3 * c4 + halfv;
    if constexpr (L3 >= 2 && L4 >= 1) M[2][1] = c3 * c3 * c4 + halfv * (2.0 * c3 + c4);
    if constexpr (L3 >= 1 && L4 >= 2) M[1][2] = c3 * c4 * c4 + halfv * (c3 + 2.0 * c4);
    if constexpr (L3 >= 2 && L4 >= 2)
      M[2][2] = c3 * c3 * c4 * c4 + halfv * (c3 * c3 + c4 * c4 + 4.0 * c3 * c4) + 3.0 * halfv * halfv;
    QV_RYS_UNROLL
    for (int p4 = 0; p4 <= L4; ++p4)
      QV_RYS_UNROLL
      for (int p3 = 0; p3 <= L3; ++p3) {
        const Num m = gw * M[p3][p4];
        QV_RYS_UNROLL
        for (int p2 = 0; p2 <= L2; ++p2) {
          const Num mb = m * pb[p2];
          for (int p1 = 0; p1 <= L1; ++p1) T[(p1 + 3 * p2 + 9 * p3 + 27 * p4) * S] += mb * pa[p1];
        }
      }
  }
}

template <int L1, int L2, int L3, int L4, int S = 1>
inline void rysAxisTable(double* T, double D, double Q, double sqk, double w, double halfv, double A1,
                         double A2, double A3, double A4) {
  rysAxisTableOf<L1, L2, L3, L4, S, double>(T, D, Q, sqk, w, halfv, A1, A2, A3, A4, 1.0);
}

// Adds one root's products W * Ix * Iy * Iz into q over the computed elements.
struct PlainRootSum {
  void operator()(double* q, const RysElementSet& set, const double* X, const double* Y, const double* Z,
                  double W) const {
    for (const RysElement& e : set.computed) q[e.pos] += W * X[e.ix] * Y[e.iy] * Z[e.iz];
  }
};

// Two (V2) or four (V4) primitive quartets side by side, one per lane: what the roots and the
// tables read, and the coefficient of each combination of s and p components of the L shells (bit k
// for shell k + 1).
template <int NROOT, class Vec = V2>
struct RysLanes {
  Vec zeta, eta, rho, P[3], Q[3];
  Vec t2[NROOT], wt[NROOT];
  Vec coef[16];
};

// Lanes first and first + 1 of four, as a pair.
template <int NROOT>
[[gnu::always_inline]] inline RysLanes<NROOT> lanePair(const RysLanes<NROOT, V4>& L, int first) {
  auto two = [first](V4 v) { return V2{v[first], v[first + 1]}; };
  RysLanes<NROOT> p;
  p.zeta = two(L.zeta), p.eta = two(L.eta), p.rho = two(L.rho);
  for (int x = 0; x < 3; ++x) p.P[x] = two(L.P[x]), p.Q[x] = two(L.Q[x]);
  for (int r = 0; r < NROOT; ++r) p.t2[r] = two(L.t2[r]), p.wt[r] = two(L.wt[r]);
  for (int c = 0; c < 16; ++c) p.coef[c] = two(L.coef[c]);
  return p;
}

// Which coefficient of RysLanes an element takes (its p components of L shells, kept with it).
template <int K1, int K2, int K3, int K4>
[[gnu::always_inline]] inline int coefIndex(const RysElement& e) {
  if constexpr (K1 != kKindL && K2 != kKindL && K3 != kKindL && K4 != kKindL) return 0;
  else return e.pBits;
}

// Per root and axis the two-dimensional tables of all lanes at once, into T[axis][index][root].
template <int K1, int K2, int K3, int K4, int NROOT, class Vec>
[[gnu::always_inline]] inline void rysLaneTables(const RysLanes<NROOT, Vec>& L, const eri::ShellQuartet& quartet,
                                                 Vec (*T)[81][NROOT]) {
  constexpr int kL[4] = {kMaxPower[K1], kMaxPower[K2], kMaxPower[K3], kMaxPower[K4]};
  const Vec one = splat<Vec>(1.0);
  QV_RYS_UNROLL
  for (int r = 0; r < NROOT; ++r) {
    const Vec t2 = L.t2[r];
    const Vec u = L.rho * t2 / (1.0 - t2);
    const Vec v = 1.0 / (L.eta + u);
    const Vec w = u * v;
    const Vec B = L.eta * w;
    const Vec kappa = 1.0 / (L.zeta + B);
    Vec sqk = kappa;
    for (int n = 0; n < static_cast<int>(sizeof(Vec) / sizeof(double)); ++n) sqk[n] = std::sqrt(kappa[n]);
    for (int x = 0; x < 3; ++x) {
      const Vec D = (L.zeta * L.P[x] + B * L.Q[x]) * kappa;
      rysAxisTableOf<kL[0], kL[1], kL[2], kL[3], NROOT, Vec>(&T[x][0][r], D, L.Q[x], sqk, w, 0.5 * v,
                                                           quartet.sh[0].cen[x], quartet.sh[1].cen[x],
                                                           quartet.sh[2].cen[x], quartet.sh[3].cen[x],
                                                           x == 2 ? L.wt[r] : one);
    }
  }
}

// How a group of primitive quartets meets the accumulators: the first group starts them from 0 (the
// same addition as onto zeroed accumulators, without the pass that zeroes them) and the last writes
// the block, lane 0 plus lane 1, instead of storing them.
enum : int { kAccFirst = 1, kAccLast = 2 };

template <int M>
[[gnu::always_inline]] inline void accumulate(V2* acc, double* block, int pos, V2 a) {
  if constexpr (M & kAccLast) block[pos] = a[0] + a[1];
  else acc[pos] = a;
}

// acc + add, or 0 + add for the first group.
template <int M>
[[gnu::always_inline]] inline V2 accPlus(const V2* acc, int pos, V2 add) {
  if constexpr (M & kAccFirst) return V2{} + add;
  else return acc[pos] + add;
}

// Runs f with the accumulator mode m as a compile-time constant.
template <class F>
[[gnu::always_inline]] inline void withAccMode(int m, F&& f) {
  switch (m) {
    case 0: f(std::integral_constant<int, 0>{}); break;
    case kAccFirst: f(std::integral_constant<int, kAccFirst>{}); break;
    case kAccLast: f(std::integral_constant<int, kAccLast>{}); break;
    default: f(std::integral_constant<int, kAccFirst | kAccLast>{}); break;
  }
}

// Each element's sum over the roots of two or four primitive quartets, added into acc. Four lanes
// go in as two pairs, lanes 0-1 first, so that every accumulator sees the sums in the order of two
// lanes.
template <int K1, int K2, int K3, int K4, int NROOT, class Vec, int M>
[[gnu::always_inline]] inline void rysLaneElements(const Vec (*T)[81][NROOT], const Vec* coef,
                                                   const RysElementSet& set, V2* acc, double* block) {
  for (const RysElement& e : set.computed) {
    const Vec *X = T[0][e.ix], *Y = T[1][e.iy], *Z = T[2][e.iz];
    Vec sum = X[0] * Y[0] * Z[0];
    QV_RYS_UNROLL
    for (int r = 1; r < NROOT; ++r) sum += X[r] * Y[r] * Z[r];
    const Vec add = coef[coefIndex<K1, K2, K3, K4>(e)] * sum;
    if constexpr (std::is_same_v<Vec, V2>) {
      accumulate<M>(acc, block, e.pos, accPlus<M>(acc, e.pos, add));
    } else {
      accumulate<M>(acc, block, e.pos, accPlus<M>(acc, e.pos, lowHalf(add)) + highHalf(add));
    }
  }
}

// Adds two or four primitive quartets: the tables, then the element sums.
template <int K1, int K2, int K3, int K4, int NROOT, class Vec, int M>
[[gnu::always_inline]] inline void rysAddLanes(const RysLanes<NROOT, Vec>& L, const eri::ShellQuartet& quartet,
                                               const RysElementSet& set, V2* acc, double* block) {
  alignas(32) Vec T[3][81][NROOT];
  rysLaneTables<K1, K2, K3, K4, NROOT, Vec>(L, quartet, T);
  rysLaneElements<K1, K2, K3, K4, NROOT, Vec, M>(T, L.coef, set, acc, block);
}

// A pair of lanes with the roots two at a time: lanes 0-1 of a four-double vector hold root 2k of
// both quartets, lanes 2-3 root 2k + 1 (an odd root count ends with a root of no weight, never
// added). Each lane's sum still takes the roots in order, so the bits are those of the pair.
template <int NROOT>
[[gnu::always_inline]] inline RysLanes<(NROOT + 1) / 2, V4> rootPairLanes(const RysLanes<NROOT>& L) {
  constexpr int kSteps = (NROOT + 1) / 2;
  auto twice = [](V2 v) { return V4{v[0], v[1], v[0], v[1]}; };
  RysLanes<kSteps, V4> R;
  R.zeta = twice(L.zeta), R.eta = twice(L.eta), R.rho = twice(L.rho);
  for (int x = 0; x < 3; ++x) R.P[x] = twice(L.P[x]), R.Q[x] = twice(L.Q[x]);
  for (int k = 0; k < kSteps; ++k) {
    const int b = 2 * k + 1 < NROOT ? 2 * k + 1 : 0;
    const double wb = 2 * k + 1 < NROOT ? 1.0 : 0.0;
    R.t2[k] = V4{L.t2[2 * k][0], L.t2[2 * k][1], L.t2[b][0], L.t2[b][1]};
    R.wt[k] = V4{L.wt[2 * k][0], L.wt[2 * k][1], wb * L.wt[b][0], wb * L.wt[b][1]};
  }
  return R;
}

template <int K1, int K2, int K3, int K4, int NROOT, int M>
[[gnu::always_inline]] inline void rysRootPairElements(const V4 (*T)[81][(NROOT + 1) / 2], const V2* coef,
                                                       const RysElementSet& set, V2* acc, double* block) {
  constexpr int kSteps = (NROOT + 1) / 2;
  for (const RysElement& e : set.computed) {
    const V4 *X = T[0][e.ix], *Y = T[1][e.iy], *Z = T[2][e.iz];
    const V4 p0 = X[0] * Y[0] * Z[0];
    V2 sum = lowHalf(p0);
    if constexpr (NROOT > 1) sum += highHalf(p0);
    QV_RYS_UNROLL
    for (int k = 1; k < kSteps; ++k) {
      const V4 p = X[k] * Y[k] * Z[k];
      sum += lowHalf(p);
      if (2 * k + 1 < NROOT) sum += highHalf(p);
    }
    accumulate<M>(acc, block, e.pos, accPlus<M>(acc, e.pos, coef[coefIndex<K1, K2, K3, K4>(e)] * sum));
  }
}

// The same sums as rysAddLanes for a pair of lanes, with the roots two at a time; the accumulator
// mode m is chosen at run time.
template <int K1, int K2, int K3, int K4, int NROOT>
[[gnu::always_inline]] inline void rysAddRootPairs(const RysLanes<NROOT>& L, const eri::ShellQuartet& quartet,
                                                   const RysElementSet& set, V2* acc, double* block, int m) {
  constexpr int kSteps = (NROOT + 1) / 2;
  const RysLanes<kSteps, V4> R = rootPairLanes(L);
  alignas(32) V4 T[3][81][kSteps];
  rysLaneTables<K1, K2, K3, K4, kSteps, V4>(R, quartet, T);
  withAccMode(m, [&](auto M) { rysRootPairElements<K1, K2, K3, K4, NROOT, decltype(M)::value>(T, L.coef, set, acc, block); });
}

// The quartet sums of the plain quartet kernels, four primitive quartets at a time and the rest two
// or one at a time: the screening and the roots of each are those of the one-at-a-time loop of
// rysQuartet.
template <int K1, int K2, int K3, int K4, int NROOT>
[[gnu::always_inline]] inline void rysQuartetLanes(double* block, const eri::ShellQuartet& quartet, const eri::Screening& screening,
                     const RysMode& mode, const RysElementSet& set, const std::vector<RysFirstPair>& bra) {
  constexpr int kSize = eri::kComponents[K1] * eri::kComponents[K2] * eri::kComponents[K3] * eri::kComponents[K4];
  // coefficient combinations that occur: bits of the L shells only
  constexpr int kMask = (K1 == kKindL ? 1 : 0) | (K2 == kKindL ? 2 : 0) | (K3 == kKindL ? 4 : 0) |
                        (K4 == kKindL ? 8 : 0);
  static thread_local V2 acc[kSize];
  int first = kAccFirst;  // until the first group has gone in
  const eri::QuartetShell& s3 = quartet.sh[2];
  const eri::QuartetShell& s4 = quartet.sh[3];
  const double r34 = dist2(s3.cen, s4.cen);
  const double wmax = std::max(screening.wbra, screening.wket);
  RysLanes<NROOT, V4> lanes{};
  int filled = 0;
  double roots[2 * NROOT];
  for (int l = 1; l <= s3.nprim; ++l) {
    for (int m = 1; m <= s4.nprim; ++m) {
      RysKetPair k;
      if (bra.empty() || !rysKetPair<K3, K4>(quartet, screening, mode.screen, r34, l, m, k)) continue;
      const double eta = k.eta, N = k.N, R34 = k.R34, H = k.H;
      const double *Q = k.Q, *f3 = k.f3, *f4 = k.f4;
      for (const RysFirstPair& b : bra) {
        const double sq = std::sqrt(1.0 / (b.zeta + eta));
        if (mode.screen == RysScreen::kNone) {
        } else if (mode.screen == RysScreen::kExponent30) {
          if (b.R12 + R34 > 30.0) continue;
        } else if (!(b.M * N * sq * wmax > screening.cutquart)) {
          continue;
        }
        const double pref = b.G * H * sq;
        const double rho = b.zeta * eta / (b.zeta + eta);
        const double T2 = rho * dist2(b.P, Q);
        rysRootsWeights(T2, roots, NROOT);
        if (filled == 4) {
          // a full group goes in when the next quartet comes, so that the last one writes the block
          if (first) rysAddLanes<K1, K2, K3, K4, NROOT, V4, kAccFirst>(lanes, quartet, set, acc, block);
          else rysAddLanes<K1, K2, K3, K4, NROOT, V4, 0>(lanes, quartet, set, acc, block);
          first = 0;
          filled = 0;
        }
        const int n = filled++;
        lanes.zeta[n] = b.zeta;
        lanes.eta[n] = eta;
        lanes.rho[n] = rho;
        for (int x = 0; x < 3; ++x) {
          lanes.P[x][n] = b.P[x];
          lanes.Q[x][n] = Q[x];
        }
        for (int r = 0; r < NROOT; ++r) {
          lanes.t2[r][n] = roots[r];
          lanes.wt[r][n] = roots[NROOT + r];
        }
        for (int c = 0; c < 16; ++c) {
          if ((c & kMask) != c) continue;
          lanes.coef[c][n] = pref * (c & 1 ? b.f1[1] : b.f1[0]) * (c & 2 ? b.f2[1] : b.f2[0]) *
                             (c & 4 ? f3[1] : f3[0]) * (c & 8 ? f4[1] : f4[0]);
        }
      }
    }
  }
  if (filled == 4) {
    if (first) rysAddLanes<K1, K2, K3, K4, NROOT, V4, kAccFirst | kAccLast>(lanes, quartet, set, acc, block);
    else rysAddLanes<K1, K2, K3, K4, NROOT, V4, kAccLast>(lanes, quartet, set, acc, block);
    return;
  }
  if (filled == 0) {
    // nothing passed the screening (no group is ever left over after a full one)
    for (const RysElement& e : set.computed) block[e.pos] = 0.0;
    return;
  }
  if (filled >= 2) {
    rysAddRootPairs<K1, K2, K3, K4, NROOT>(lanePair(lanes, 0), quartet, set, acc, block,
                                           first | (filled == 2 ? kAccLast : 0));
    first = 0;
  }
  if (filled % 2 == 1) {
    // A lone last quartet takes both lanes with half of its roots in each (an odd root count is
    // padded with a root of no weight).
    const int lone = filled - 1;
    constexpr int kHalf = (NROOT + 1) / 2;
    RysLanes<kHalf> half;
    auto both = [lone](V4 v) { return V2{v[lone], v[lone]}; };
    half.zeta = both(lanes.zeta), half.eta = both(lanes.eta), half.rho = both(lanes.rho);
    for (int x = 0; x < 3; ++x) half.P[x] = both(lanes.P[x]), half.Q[x] = both(lanes.Q[x]);
    for (int r = 0; r < kHalf; ++r)
      for (int n = 0; n < 2; ++n) {
        const int k = n * kHalf + r;
        half.t2[r][n] = lanes.t2[k < NROOT ? k : 0][lone];
        half.wt[r][n] = k < NROOT ? lanes.wt[k][lone] : 0.0;
      }
    for (int c = 0; c < 16; ++c) half.coef[c] = both(lanes.coef[c]);
    if constexpr (kHalf > 1) {
      rysAddRootPairs<K1, K2, K3, K4, kHalf>(half, quartet, set, acc, block, first | kAccLast);
    } else if (first) {
      rysAddLanes<K1, K2, K3, K4, kHalf, V2, kAccFirst | kAccLast>(half, quartet, set, acc, block);
    } else {
      rysAddLanes<K1, K2, K3, K4, kHalf, V2, kAccLast>(half, quartet, set, acc, block);
    }
  }
}

// The whole quartet: pair lists, screening, roots, accumulation and the symmetric completion.
// Work arrays are per instantiation and per thread; kernels of the same kinds pass different tags
// so that no two kernels share one. Not reentrant.
template <int K1, int K2, int K3, int K4, int NROOT, class RootSum = PlainRootSum, int TAG = 0>
[[gnu::always_inline]] inline void rysQuartet(double* block, const eri::ShellQuartet& quartet, const eri::Screening& screening,
                const RysMode& mode) {
  constexpr int kKinds[4] = {K1, K2, K3, K4};
  constexpr int kSize = eri::kComponents[K1] * eri::kComponents[K2] * eri::kComponents[K3] * eri::kComponents[K4];
  static thread_local std::vector<RysElementSet> sets;
  if (sets.empty()) {
    for (unsigned f = 0; f < 8; ++f) sets.push_back(buildElementSet(kKinds, f));
  }
  const RysElementSet& set = mode.elements ? *mode.elements : sets[mode.flags & 7u];

  static thread_local std::vector<RysFirstPair> bra;
  static thread_local double q[kSize], work[kSize];

  const eri::QuartetShell& s1 = quartet.sh[0];
  const eri::QuartetShell& s2 = quartet.sh[1];
  const eri::QuartetShell& s3 = quartet.sh[2];
  const eri::QuartetShell& s4 = quartet.sh[3];
  const double r34 = dist2(s3.cen, s4.cen);

  // First pair: screened and listed once, reused for every second pair.
  listFirstPairs<K1, K2>(quartet, screening, mode.screen, bra);

  constexpr bool kLanes = std::is_same_v<RootSum, PlainRootSum> && TAG == 0;
  // The lane sums write every computed element and the flags' sets copy the rest; a set of its own
  // may leave elements out.
  if (!kLanes || mode.elements)
    for (int i = 0; i < kSize; ++i) block[i] = 0.0;
  if constexpr (kLanes) {
    rysQuartetLanes<K1, K2, K3, K4, NROOT>(block, quartet, screening, mode, set, bra);
    for (std::size_t i = 0; i < set.copyTo.size(); ++i) block[set.copyTo[i]] = block[set.copyFrom[i]];
    return;
  }
  const double wmax = std::max(screening.wbra, screening.wket);
  double roots[2 * NROOT];
  double T[NROOT][3][81];
  for (int l = 1; l <= s3.nprim; ++l) {
    for (int m = 1; m <= s4.nprim; ++m) {
      RysKetPair k;
      if (bra.empty() || !rysKetPair<K3, K4>(quartet, screening, mode.screen, r34, l, m, k)) continue;
      const double eta = k.eta, N = k.N, R34 = k.R34, H = k.H;
      const double *Q = k.Q, *f3 = k.f3, *f4 = k.f4;
      for (const RysElement& e : set.computed) work[e.pos] = 0.0;

      for (const RysFirstPair& b : bra) {
        const double sq = std::sqrt(1.0 / (b.zeta + eta));
        if (mode.screen == RysScreen::kNone) {
        } else if (mode.screen == RysScreen::kExponent30) {
          if (b.R12 + R34 > 30.0) continue;
        } else if (!(b.M * N * sq * wmax > screening.cutquart)) {
          continue;
        }
        const double pref = b.G * H * sq;
        const double rho = b.zeta * eta / (b.zeta + eta);
        const double T2 = rho * dist2(b.P, Q);
        rysRootsWeights(T2, roots, NROOT);
        constexpr bool kPlain = std::is_same_v<RootSum, PlainRootSum>;
        if constexpr (!kPlain) {
          for (const RysElement& e : set.computed) q[e.pos] = 0.0;
        }
        for (int r = 0; r < NROOT; ++r) {
          const double t2 = roots[r];
          const double u = rho * t2 / (1.0 - t2);
          const double v = 1.0 / (eta + u);
          const double w = u * v;
          const double B = eta * w;
          const double kappa = 1.0 / (b.zeta + B);
          const double sqk = std::sqrt(kappa);
          for (int x = 0; x < 3; ++x) {
            const double D = (b.zeta * b.P[x] + B * Q[x]) * kappa;
            rysAxisTable<kMaxPower[K1], kMaxPower[K2], kMaxPower[K3], kMaxPower[K4]>(
                T[r][x], D, Q[x], sqk, w, 0.5 * v, s1.cen[x], s2.cen[x], s3.cen[x], s4.cen[x]);
          }
          if constexpr (kPlain) {
            // only the entries the axis table wrote
            const double W = roots[NROOT + r];
            constexpr int L1 = kMaxPower[K1], L2 = kMaxPower[K2], L3 = kMaxPower[K3], L4 = kMaxPower[K4];
            for (int p4 = 0; p4 <= L4; ++p4)
              for (int p3 = 0; p3 <= L3; ++p3)
                for (int p2 = 0; p2 <= L2; ++p2)
                  for (int p1 = 0; p1 <= L1; ++p1) T[r][2][p1 + 3 * p2 + 9 * p3 + 27 * p4] *= W;
          } else {
            RootSum()(q, set, T[r][0], T[r][1], T[r][2], roots[NROOT + r]);
          }
        }
        if constexpr (kPlain) {
          // all roots of one element at once: sum_r X_r Y_r (W_r Z_r), added straight to work
          for (const RysElement& e : set.computed) {
            double sum = 0.0;
            QV_RYS_UNROLL
            for (int r = 0; r < NROOT; ++r) sum += T[r][0][e.ix] * T[r][1][e.iy] * T[r][2][e.iz];
            if constexpr (K1 == kKindL || K2 == kKindL) work[e.pos] += pref * b.f1[e.j[0]] * b.f2[e.j[1]] * sum;
            else work[e.pos] += pref * sum;
          }
        } else if constexpr (K1 == kKindL || K2 == kKindL) {
          for (const RysElement& e : set.computed) work[e.pos] += pref * b.f1[e.j[0]] * b.f2[e.j[1]] * q[e.pos];
        } else {
          for (const RysElement& e : set.computed) work[e.pos] += pref * q[e.pos];
        }
      }
      if constexpr (K3 == kKindL || K4 == kKindL) {
        for (const RysElement& e : set.computed) block[e.pos] += f3[e.j[2]] * f4[e.j[3]] * work[e.pos];
      } else {
        for (const RysElement& e : set.computed) block[e.pos] += work[e.pos];
      }
    }
  }

  for (std::size_t i = 0; i < set.copyTo.size(); ++i) block[set.copyTo[i]] = block[set.copyFrom[i]];
}

}  // namespace qv::rys

#pragma GCC diagnostic pop
