// Kernels of classes 1 to 6 (S and L shells): bra and ket primitive-pair lists screened as each
// class's rules say, the Boys function from the tables (or its large-argument form from T = 20
// on), local-axis integrals formed per ket pair from sums over the bra list, and the p indices
// turned to the molecular axes at the end.
// The coefficients are applied per component, so an L primitive with a zero p coefficient needs
// no ratio and divides by nothing.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "qv/eri/boys_function.h"
#include "qv/eri/eri_kernels.h"
#include "qv/eri/quartet_class.h"
#include "qv/numeric/avx2_clones.h"
#include "boys_tabulated.h"
#include "sl_brasums.h"
#include "sl_local_engine.h"

using qv::chem::PrimCoefRecord;
using qv::farray::F2;

namespace qv::eri {

namespace {

struct BraPair {
  int i, j;
  double zeta, Pz, K, bound;  // K = 2 pi^(5/2) multiplier E_ab / zeta (times 2 for a doubled pair)
  double izeta;               // 1 / zeta
  double ck[4];               // coefficient product per kind pair: 2 kind(shell 1) + kind(shell 2)
};
struct KetPair {
  int k, l;
  double eta, h, Qx, Qy, Qz, bound;  // h = E_cd / eta
  double ieta, u;                     // 1 / eta, distance of Q from C along CD
  double ck[4];                       // as for the bra, shells 3 and 4
};

// What a bra pair needs of one ket pair before its Boys values: formed for the whole bra list
// first, two pairs at a time, so that the divisions and square roots leave the chain of each
// primitive quartet.
struct BraWithKet {
  double invs, rho;  // 1/sqrt(zeta + eta), zeta eta/(zeta + eta)
  double Dz, T;      // Qz - Pz, the Boys argument
  double iT, f0;     // 1/T and sqrt(pi/4T), read when T >= 20
};

// One call's lists; static so that a call allocates only when a shell pair outgrows them.
struct SlWork {
  std::vector<BraPair> bra;
  std::vector<KetPair> ket;
  std::vector<BraWithKet> pre;  // per bra pair, for one ket pair
  struct Term {
    double T, g;  // class 1: the Boys argument and the factor of F_0
  };
  std::vector<Term> terms;
};
SlWork& work() {
  static thread_local SlWork w;  // not reentrant within one thread
  return w;
}

inline double cs(const PrimCoefRecord& c) { return c.s; }
inline double cp(const PrimCoefRecord& c) { return c.p; }
inline double cmax(const PrimCoefRecord& c) { return c.fourth; }

// Products of the two primitives' coefficients for every kind pair the shells have (S shells
// have the s kind only).
inline void fillKindCoefs(double* out, const PrimCoefRecord& x, int lx, const PrimCoefRecord& y,
                          int ly) {
  out[0] = x.s * y.s;
  if (ly) out[1] = x.s * y.p;
  if (lx) out[2] = x.p * y.s;
  if (lx && ly) out[3] = x.p * y.p;
}

// Bra and ket tests of each class (strict: a magnitude equal to its bound drops the pair).
bool braKept(int cls, const PrimCoefRecord& c1, const PrimCoefRecord& c2, double E, double zeta,
             double twice, double wbra, double cutpair) {
  switch (cls) {
    case 1: return std::fabs(cs(c1) * cs(c2) * E / zeta) > cutpair / wbra;
    case 2: return std::fabs(cs(c1) * cs(c2) * E / zeta) * twice > cutpair / wbra;
    case 3: return std::fabs(cs(c1) * cs(c2) * E / zeta) * twice * wbra > cutpair;
    case 4:
    case 5: return std::fabs(cs(c1) * E / zeta) * cmax(c2) * wbra > cutpair;
    default: return wbra * E / zeta * cmax(c1) * cmax(c2) > cutpair;
  }
}
bool ketKept(int cls, const PrimCoefRecord& c3, const PrimCoefRecord& c4, double E, double eta,
             double wket, double cutpair) {
  switch (cls) {
    case 1: return std::fabs(cs(c3) * cs(c4) * E / eta) > cutpair / wket;
    case 2: return std::fabs(cs(c3) * E / eta) * cmax(c4) > cutpair / wket;
    case 3:
    case 5: return cmax(c3) * (E / eta) * cmax(c4) * wket > cutpair;
    case 4: return std::fabs(cs(c3) * E / eta) * cmax(c4) * wket > cutpair;
    default: return wket * E / eta * cmax(c3) * cmax(c4) > cutpair;
  }
}

// Largest magnitude of the four s/p coefficient products of two L primitives.
inline double maxProduct(const PrimCoefRecord& x, const PrimCoefRecord& y) {
  return std::max({std::fabs(x.s * y.s), std::fabs(x.s * y.p), std::fabs(x.p * y.s),
                   std::fabs(x.p * y.p)});
}

// What a class fixes: the kinds of its shells (0 S, 1 L) and the sizes that follow.
struct SlClass {
  int cls;
  const int* lb;
  int n[4];
  int nblock, norders;
  bool halfBra;  // classes 2 and 3 with shells 1 and 2 the same: the bra's lower triangle only
};

// Kind (0 S, 1 L) of each shell of the classes.
constexpr int kKinds[7][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 1, 1},
                              {0, 1, 0, 1}, {0, 1, 1, 1}, {1, 1, 1, 1}};

SlClass slClass(int cls, std::int32_t same12) {
  SlClass c;
  c.cls = cls;
  c.lb = kKinds[cls];
  for (int s = 0; s < 4; ++s) c.n[s] = c.lb[s] ? 4 : 1;
  c.nblock = c.n[0] * c.n[1] * c.n[2] * c.n[3];
  c.norders = c.lb[0] + c.lb[1] + c.lb[2] + c.lb[3] + 1;
  c.halfBra = (cls == 2 || cls == 3) && isSet(same12);
  return c;
}

// The local axes of the quartet: the caller's, or pairGeometry of the centres into own.
const QuartetGeometry& frameOf(const ShellQuartet& q, QuartetGeometry& own) {
  if (q.geo) return *q.geo;
  pairGeometry(q.sh[0].cen, q.sh[1].cen, q.sh[2].cen, q.sh[3].cen, own);
  return own;
}

// The bra primitive pairs (shells 1 and 2) that pass the class's test, with the bounds that the
// quartet test of classes 5 and 6 reads.
// The class is a template argument (as for the sums below), so that its tests fold.
template <int CLS>
[[gnu::always_inline]] inline void listBraPairs(bool halfBra, const ShellQuartet& quartet,
                                                const Screening& sc, const QuartetGeometry& geo,
                                                std::vector<BraPair>& bra) {
  constexpr int cls = CLS;
  constexpr const int* lbFixed = kKinds[CLS];
  const std::int32_t nprim1 = quartet.sh[0].nprim, nprim2 = quartet.sh[1].nprim;
  const double *expo1 = quartet.sh[0].expo, *expo2 = quartet.sh[1].expo;
  const PrimCoefRecord *coef1 = quartet.sh[0].coef, *coef2 = quartet.sh[1].coef;
  const std::int32_t poff1 = quartet.sh[0].poff, poff2 = quartet.sh[1].poff;
  const double wbra = sc.wbra, cutpair = sc.cutpair;
  const F2<const double> pf(sc.primPairFactor, sc.pairld, sc.pairld, sc.pairld);
  const double pre = kTwoPiToFiveHalves * sc.multiplier;
  bra.clear();
  for (int i = 1; i <= nprim1; ++i) {
    const int jmax = halfBra ? i : nprim2;
    for (int j = 1; j <= jmax; ++j) {
      const PrimCoefRecord &c1 = coef1[i - 1], &c2 = coef2[j - 1];
      const double zeta = expo1[i - 1] + expo2[j - 1];
      const double E = pf(poff1 + i, poff2 + j);
      const double twice = halfBra && j != i ? 2.0 : 1.0;
      if (!braKept(cls, c1, c2, E, zeta, twice, wbra, cutpair)) continue;
      BraPair b;
      b.i = i;
      b.j = j;
      b.zeta = zeta;
      // The pair's quotients by zeta two at a time (the same IEEE divisions, so the same bits).
      const __m128d z2 = _mm_set1_pd(zeta);
      double q[4];
      _mm_storeu_pd(q, _mm_div_pd(_mm_set_pd(twice * E, expo2[j - 1] * geo.rab), z2));
      _mm_storeu_pd(q + 2, _mm_div_pd(_mm_set_pd(cs(c1) * E, 1.0), z2));
      b.Pz = q[0];
      b.K = q[1] * pre;
      b.izeta = q[2];
      if (cls == 5) {
        b.bound = std::fabs(q[3] * pre) * cmax(c2);
      } else if (cls == 6) {
        const double pp = pre * cp(c1) * cp(c2) * E / zeta;
        if (cp(c1) != 0 && cp(c2) != 0) {
          double r[2];
          _mm_storeu_pd(r, _mm_div_pd(_mm_set_pd(cs(c2), cs(c1)), _mm_set_pd(cp(c2), cp(c1))));
          const double rA = r[0], rB = r[1], rAB = rA * rB;
          b.bound = std::fabs(pp) * std::max({1.0, std::fabs(rA), std::fabs(rB), std::fabs(rAB)});
        } else {
          b.bound = std::fabs(pre * E / zeta) * maxProduct(c1, c2);
        }
      }
      fillKindCoefs(b.ck, c1, lbFixed[0], c2, lbFixed[1]);
      bra.push_back(b);
    }
  }
}

// The ket primitive pairs (shells 3 and 4) that pass the class's test, with their product
// centres in the local axes.
template <int CLS>
[[gnu::always_inline]] inline void listKetPairs(const ShellQuartet& quartet, const Screening& sc,
                                                const QuartetGeometry& geo,
                                                std::vector<KetPair>& ket) {
  constexpr int cls = CLS;
  constexpr const int* lbFixed = kKinds[CLS];
  const std::int32_t nprim3 = quartet.sh[2].nprim, nprim4 = quartet.sh[3].nprim;
  const double *expo3 = quartet.sh[2].expo, *expo4 = quartet.sh[3].expo;
  const PrimCoefRecord *coef3 = quartet.sh[2].coef, *coef4 = quartet.sh[3].coef;
  const std::int32_t poff3 = quartet.sh[2].poff, poff4 = quartet.sh[3].poff;
  const double wbra = sc.wbra, wket = sc.wket, cutpair = sc.cutpair;
  const F2<const double> pf(sc.primPairFactor, sc.pairld, sc.pairld, sc.pairld);
  ket.clear();
  for (int k = 1; k <= nprim3; ++k)
    for (int l = 1; l <= nprim4; ++l) {
      const PrimCoefRecord &c3 = coef3[k - 1], &c4 = coef4[l - 1];
      const double eta = expo3[k - 1] + expo4[l - 1];
      const double E = pf(poff3 + k, poff4 + l);
      if (!ketKept(cls, c3, c4, E, eta, wket, cutpair)) continue;
      KetPair q;
      q.k = k;
      q.l = l;
      q.eta = eta;
      double hu[2];
      _mm_storeu_pd(hu, _mm_div_pd(_mm_set_pd(expo4[l - 1] * geo.rcd, E), _mm_set1_pd(eta)));
      q.h = hu[0];
      q.u = hu[1];
      q.ieta = 1.0 / eta;
      const double u = q.u;
      q.Qx = geo.xc + u * geo.sinang;
      q.Qy = geo.yc;
      q.Qz = geo.zc + u * geo.cosang;
      if (cls == 5)
        q.bound = maxProduct(c3, c4) * (E / eta) * std::max(wbra, wket);
      else if (cls == 6)
        q.bound = std::max({std::fabs(cs(c3) * cs(c4) * q.h), std::fabs(cs(c3) * cp(c4) * q.h),
                            std::fabs(cp(c3) * cs(c4) * q.h), std::fabs(cp(c3) * cp(c4) * q.h)}) *
                  std::max(wbra, wket);
      fillKindCoefs(q.ck, c3, lbFixed[2], c4, lbFixed[3]);
      ket.push_back(q);
    }
}

using eri_detail::V4;

// r = sqrt(x) per lane (out by reference: a V4 returned by value changes the default clone's ABI).
[[gnu::always_inline]] inline void sqrt4(const V4& x, V4& r) {
  __m128d h[2];
  __builtin_memcpy(h, &x, sizeof x);
  h[0] = _mm_sqrt_pd(h[0]);
  h[1] = _mm_sqrt_pd(h[1]);
  __builtin_memcpy(&r, h, sizeof r);
}

// The sums of ket pairs kq .. kq + nl - 1 (nl from 2 to 4), one per lane of V4, added to sums in
// the list's order. A lane past nl repeats the last ket pair with h = 0 and is never read.
// A primitive quartet that fails the quartet test gives F = 0 in its lane: its W are zeros, and
// adding a zero leaves a sum as it was (a sum that starts at +0 never becomes -0).
template <int CLS>
[[gnu::always_inline]] inline void ketGroup(const QuartetGeometry& geo, double cutquart, SlWork& w,
                                            std::size_t kq, std::size_t nl,
                                            double (*sums)[4][10][10]) {
  constexpr int cls = CLS;
  constexpr const int* lbFixed = kKinds[CLS];
  constexpr int norders = kKinds[CLS][0] + kKinds[CLS][1] + kKinds[CLS][2] + kKinds[CLS][3] + 1;
  using eri_detail::tripleStart;
  using Sums = eri_detail::SlBraSums<CLS>;
  V4 qx, qy, QCx, QCz, ieta, eta, Qz, S2, h;
  double qbound[4];
  for (int l = 0; l < 4; ++l) {
    const KetPair& q = w.ket[kq + std::min<std::size_t>(l, nl - 1)];
    const double s2 = q.Qx * q.Qx + q.Qy * q.Qy;
    const double S = std::sqrt(s2);
    double x = q.Qx, y = q.Qy;
    if (S <= 1e-12) {
      x = cls == 6 ? 0.0 : S;
      y = 0.0;
    } else if (std::fabs(q.Qy / S) <= 1e-12) {
      y = 0.0;
    }
    qx[l] = x;
    qy[l] = y;
    QCx[l] = q.u * geo.sinang;
    QCz[l] = q.u * geo.cosang;
    ieta[l] = q.ieta;
    eta[l] = q.eta;
    Qz[l] = q.Qz;
    S2[l] = s2;
    h[l] = static_cast<std::size_t>(l) < nl ? q.h : 0.0;
    qbound[l] = q.bound;
  }
  V4 s[Sums::kSums];
  for (int j = 0; j < Sums::kSums; ++j) s[j] = V4{};
  int kept[4] = {0, 0, 0, 0};
  double Fl[6];
  V4 F[6], W[6];
  for (const BraPair& b : w.bra) {
    V4 invs;
    sqrt4(b.zeta + eta, invs);
    invs = 1.0 / invs;
    bool on[4];
    bool any = false;
    for (int l = 0; l < 4; ++l) {
      on[l] = static_cast<std::size_t>(l) < nl;
      if (cls == 5) on[l] = on[l] && qbound[l] * b.bound * invs[l] > cutquart;
      if (cls == 6) on[l] = on[l] && qbound[l] * invs[l] * b.bound > cutquart;
      any = any || on[l];
    }
    if (!any) continue;
    const V4 rho = 1.0 / (b.izeta + ieta);
    const V4 Dz = Qz - b.Pz;
    const V4 T = rho * (Dz * Dz + S2);
    const V4 iT = 1.0 / T;  // T = 0 gives inf, read only from T >= 20
    V4 f0;
    sqrt4(kBoysQuarterPi * iT, f0);
    for (int l = 0; l < 4; ++l) {
      if (on[l]) {
        if (T[l] >= 20.0) boysLargeFrom(T[l], iT[l], f0[l], Fl, norders);
        else eri_detail::boysTabulated<norders>(T[l], Fl);
        ++kept[l];
      } else {
        for (int m = 0; m < norders; ++m) Fl[m] = 0.0;
      }
      for (int m = 0; m < norders; ++m) F[m][l] = Fl[m];
    }
    const V4 G = b.K * invs * h;
    V4 r = V4{} + 1.0;
    QV_UNROLL
    for (int m = 0; m < norders; ++m, r *= rho) W[m] = G * F[m] * r;
    Sums::add4(s, b.ck, b.izeta, Dz, b.Pz, W);
  }
  if (kept[0] + kept[1] + kept[2] + kept[3] == 0) return;
  V4 out[4][10][10];
  Sums::close4(s, qx, qy, QCx, QCz, ieta, out);
  for (std::size_t l = 0; l < nl; ++l) {
    if (kept[l] == 0) continue;  // every sum is zero: the ket pair adds nothing
    const KetPair& q = w.ket[kq + l];
    QV_UNROLL
    for (int ka = 0; ka <= lbFixed[0]; ++ka)
      QV_UNROLL
      for (int kb = 0; kb <= lbFixed[1]; ++kb)
        QV_UNROLL
        for (int kc = 0; kc <= lbFixed[2]; ++kc)
          QV_UNROLL
          for (int kd = 0; kd <= lbFixed[3]; ++kd) {
            const int bk = 2 * ka + kb, kk = 2 * kc + kd;
            const double c = q.ck[kk];
            for (int f = tripleStart(kc); f < tripleStart(kc + kd + 1); ++f)
              for (int e = tripleStart(ka); e < tripleStart(ka + kb + 1); ++e)
                sums[bk][kk][f][e] += c * out[bk][f][e][l];
          }
  }
}

// Contracted sums of [e 0 | f 0] per kind pair of bra and ket over every kept primitive quartet;
// the transfer to B and D runs on them once afterwards. sums[bk][kk][f][e] as slTransfer reads it.
// Kept apart from the list steps (inlined beside them, its loops compile to more instructions):
// it goes into the per-class functions below. The class is a template argument, so that its
// shell kinds fix every loop bound at compile time.
template <int CLS>
[[gnu::always_inline]] inline void contractPairs(const QuartetGeometry& geo, double cutquart,
                                     SlWork& w, double (*sums)[4][10][10]) {
  constexpr int cls = CLS;
  constexpr const int* lbFixed = kKinds[CLS];
  constexpr int norders = kKinds[CLS][0] + kKinds[CLS][1] + kKinds[CLS][2] + kKinds[CLS][3] + 1;
  // braSums: one ket pair's sums over the bra list.
  using eri_detail::tripleStart;
  // Only the entries the ket pairs add to and the transfer reads: those of each kind's triples.
  QV_UNROLL
  for (int ka = 0; ka <= lbFixed[0]; ++ka)
    QV_UNROLL
    for (int kb = 0; kb <= lbFixed[1]; ++kb)
      QV_UNROLL
      for (int kc = 0; kc <= lbFixed[2]; ++kc)
        QV_UNROLL
        for (int kd = 0; kd <= lbFixed[3]; ++kd)
          for (int f = tripleStart(kc); f < tripleStart(kc + kd + 1); ++f)
            for (int e = tripleStart(ka); e < tripleStart(ka + kb + 1); ++e) sums[2 * ka + kb][2 * kc + kd][f][e] = 0.0;
  using Sums = eri_detail::SlBraSums<CLS>;
  // Ket pairs four at a time, one per vector lane, while two or more are left; a lone one on its
  // own below. Each lane does the operations of the lone pair's steps in their order, and the
  // lanes are added to sums in the list's order, so both give the same bits. Class 2's sums are
  // too few for the lanes to pay.
  const std::size_t nk = w.ket.size();
  std::size_t kq = 0;
  if constexpr (CLS >= 3)
    for (; kq + 2 <= nk; kq += 4) ketGroup<CLS>(geo, cutquart, w, kq, std::min<std::size_t>(4, nk - kq), sums);
  double F[6], W[6], braSums[4][10][10], s[Sums::kSums];
  for (; kq < nk; ++kq) {
    const KetPair& q = w.ket[kq];
    const double S2 = q.Qx * q.Qx + q.Qy * q.Qy;
    const double S = std::sqrt(S2);
    // Q relative to the AB axis as the recurrences see it: on the axis (class 6) or in the xz
    // plane when the turn angle vanishes.
    double qx = q.Qx, qy = q.Qy;
    if (S <= 1e-12) {
      qx = cls == 6 ? 0.0 : S;
      qy = 0.0;
    } else if (std::fabs(q.Qy / S) <= 1e-12) {
      qy = 0.0;
    }
    const double eta = q.eta;
    const double ieta = q.ieta;
    const double uC = q.u;  // Q - C along CD
    // The primitive quartets add only their bra sums; the recurrence runs once per ket pair, on
    // the sums (sl_brasums.h).
    // The square roots and reciprocals of the whole list first, two at a time (the same IEEE
    // operations as one at a time, so the same bits).
    const std::size_t nb = w.bra.size();
    BraWithKet* pre = w.pre.data();
    {
      const __m128d one = _mm_set1_pd(1.0), e2 = _mm_set1_pd(eta), ie2 = _mm_set1_pd(ieta);
      const __m128d qz = _mm_set1_pd(q.Qz), s2 = _mm_set1_pd(S2), quarterPi = _mm_set1_pd(kBoysQuarterPi);
      std::size_t i = 0;
      for (; i + 1 < nb; i += 2) {
        const BraPair &b0 = w.bra[i], &b1 = w.bra[i + 1];
        const __m128d z = _mm_set_pd(b1.zeta, b0.zeta), iz = _mm_set_pd(b1.izeta, b0.izeta);
        const __m128d invs = _mm_div_pd(one, _mm_sqrt_pd(_mm_add_pd(z, e2)));
        const __m128d rho = _mm_div_pd(one, _mm_add_pd(iz, ie2));
        const __m128d Dz = _mm_sub_pd(qz, _mm_set_pd(b1.Pz, b0.Pz));
        const __m128d T = _mm_mul_pd(rho, _mm_add_pd(_mm_mul_pd(Dz, Dz), s2));
        const __m128d iT = _mm_div_pd(one, T);  // T = 0 gives inf, read only from T >= 20
        const __m128d f0 = _mm_sqrt_pd(_mm_mul_pd(quarterPi, iT));
        _mm_storeu_pd(&pre[i].invs, _mm_unpacklo_pd(invs, rho));
        _mm_storeu_pd(&pre[i].Dz, _mm_unpacklo_pd(Dz, T));
        _mm_storeu_pd(&pre[i].iT, _mm_unpacklo_pd(iT, f0));
        _mm_storeu_pd(&pre[i + 1].invs, _mm_unpackhi_pd(invs, rho));
        _mm_storeu_pd(&pre[i + 1].Dz, _mm_unpackhi_pd(Dz, T));
        _mm_storeu_pd(&pre[i + 1].iT, _mm_unpackhi_pd(iT, f0));
      }
      for (; i < nb; ++i) {
        BraWithKet& p = pre[i];
        p.invs = 1.0 / std::sqrt(w.bra[i].zeta + eta);
        p.rho = 1.0 / (w.bra[i].izeta + ieta);
        p.Dz = q.Qz - w.bra[i].Pz;
        p.T = p.rho * (p.Dz * p.Dz + S2);
        p.iT = 1.0 / p.T;
        p.f0 = std::sqrt(kBoysQuarterPi * p.iT);
      }
    }
    std::fill(s, s + Sums::kSums, 0.0);
    int kept = 0;
    for (std::size_t i = 0; i < nb; ++i) {
      const BraPair& b = w.bra[i];
      const BraWithKet& p = pre[i];
      const double invs = p.invs;
      if (cls == 5 && !(q.bound * b.bound * invs > cutquart)) continue;
      if (cls == 6 && !(q.bound * invs * b.bound > cutquart)) continue;
      const double rho = p.rho;
      const double Dz = p.Dz;
      const double T = p.T;
      if (T >= 20.0) boysLargeFrom(T, p.iT, p.f0, F, norders);
      else eri_detail::boysTabulated<norders>(T, F);
      const double G = b.K * invs * q.h;
      double r = 1.0;
      QV_UNROLL
      for (int m = 0; m < norders; ++m, r *= rho) W[m] = G * F[m] * r;
      Sums::add(s, b.ck, b.izeta, Dz, b.Pz, W);
      ++kept;
    }
    if (kept == 0) continue;  // every sum is zero: the ket pair adds nothing
    Sums::close(s, qx, qy, uC * geo.sinang, uC * geo.cosang, ieta, braSums);
    QV_UNROLL
    for (int ka = 0; ka <= lbFixed[0]; ++ka)
      QV_UNROLL
      for (int kb = 0; kb <= lbFixed[1]; ++kb)
        QV_UNROLL
        for (int kc = 0; kc <= lbFixed[2]; ++kc)
          QV_UNROLL
          for (int kd = 0; kd <= lbFixed[3]; ++kd) {
            const int bk = 2 * ka + kb, kk = 2 * kc + kd;
            const double c = q.ck[kk];
            for (int f = tripleStart(kc); f < tripleStart(kc + kd + 1); ++f)
              for (int e = tripleStart(ka); e < tripleStart(ka + kb + 1); ++e)
                sums[bk][kk][f][e] += c * braSums[bk][f][e];
          }
  }
}

// The transfer to B and D of the contracted sums and the turn to the molecular axes, into block.
// Element by element, so wider vectors give the same bits.
template <int CLS>
[[gnu::always_inline]] inline void transferAndTurn(
    double* block, const QuartetGeometry& geo, const double (*sums)[4][10][10]) {
  constexpr const int* lb = kKinds[CLS];
  const double AB[3] = {0.0, 0.0, -geo.rab};
  const double CD[3] = {-geo.rcd * geo.sinang, 0.0, -geo.rcd * geo.cosang};
  eri_detail::slTransferOf<lb[0], lb[1], lb[2], lb[3], true>(AB, CD, sums, block);
  eri_detail::turnPIndices<lb[0] ? 4 : 1, lb[1] ? 4 : 1, lb[2] ? 4 : 1, lb[3] ? 4 : 1>(geo.rot, block);
}

// The contracted sums, the transfer to B and D and the turn to the molecular axes, into block.
template <int CLS>
[[gnu::always_inline]] inline void contractAndTransferOf(double* block, const ShellQuartet& quartet,
                                                         const Screening& sc, bool halfBra,
                                                         const QuartetGeometry& geo, SlWork& w) {
  static thread_local double sums[4][4][10][10];  // not reentrant
  listBraPairs<CLS>(halfBra, quartet, sc, geo, w.bra);
  listKetPairs<CLS>(quartet, sc, geo, w.ket);
  w.pre.resize(w.bra.size());
  contractPairs<CLS>(geo, sc.cutquart, w, sums);
  transferAndTurn<CLS>(block, geo, sums);
}

// One function per class, each with an AVX2 clone taken where the processor has AVX2 (clones
// cannot be templates). Without FMA and with the sums in the same order, both give the same bits.
QV_AVX2_CLONES void contractAndTransfer2(double* block, const ShellQuartet& quartet,
                                         const Screening& sc, bool halfBra,
                                         const QuartetGeometry& geo, SlWork& w) {
  contractAndTransferOf<2>(block, quartet, sc, halfBra, geo, w);
}
QV_AVX2_CLONES void contractAndTransfer3(double* block, const ShellQuartet& quartet,
                                         const Screening& sc, bool halfBra,
                                         const QuartetGeometry& geo, SlWork& w) {
  contractAndTransferOf<3>(block, quartet, sc, halfBra, geo, w);
}
QV_AVX2_CLONES void contractAndTransfer4(double* block, const ShellQuartet& quartet,
                                         const Screening& sc, bool halfBra,
                                         const QuartetGeometry& geo, SlWork& w) {
  contractAndTransferOf<4>(block, quartet, sc, halfBra, geo, w);
}
QV_AVX2_CLONES void contractAndTransfer5(double* block, const ShellQuartet& quartet,
                                         const Screening& sc, bool halfBra,
                                         const QuartetGeometry& geo, SlWork& w) {
  contractAndTransferOf<5>(block, quartet, sc, halfBra, geo, w);
}
QV_AVX2_CLONES void contractAndTransfer6(double* block, const ShellQuartet& quartet,
                                         const Screening& sc, bool halfBra,
                                         const QuartetGeometry& geo, SlWork& w) {
  contractAndTransferOf<6>(block, quartet, sc, halfBra, geo, w);
}

void slKernel(int cls, double* block, const ShellQuartet& quartet, const Screening& screening,
              std::int32_t same12) {
  const SlClass c = slClass(cls, same12);
  QuartetGeometry own;
  const QuartetGeometry& geo = frameOf(quartet, own);
  SlWork& w = work();
  switch (cls) {
    case 2: return contractAndTransfer2(block, quartet, screening, c.halfBra, geo, w);
    case 3: return contractAndTransfer3(block, quartet, screening, c.halfBra, geo, w);
    case 4: return contractAndTransfer4(block, quartet, screening, c.halfBra, geo, w);
    case 5: return contractAndTransfer5(block, quartet, screening, c.halfBra, geo, w);
    default: return contractAndTransfer6(block, quartet, screening, c.halfBra, geo, w);
  }
}

}  // namespace

void eriSSSS(double* block, const ShellQuartet& quartet, const Screening& screening) {
  // One integral: no frame, no rotation, no quartet test.
  QuartetGeometry own;
  const QuartetGeometry& geo = frameOf(quartet, own);
  const std::int32_t nprim1 = quartet.sh[0].nprim, nprim2 = quartet.sh[1].nprim;
  const std::int32_t nprim3 = quartet.sh[2].nprim, nprim4 = quartet.sh[3].nprim;
  const double *expo1 = quartet.sh[0].expo, *expo2 = quartet.sh[1].expo;
  const double *expo3 = quartet.sh[2].expo, *expo4 = quartet.sh[3].expo;
  const PrimCoefRecord *coef1 = quartet.sh[0].coef, *coef2 = quartet.sh[1].coef;
  const PrimCoefRecord *coef3 = quartet.sh[2].coef, *coef4 = quartet.sh[3].coef;
  const std::int32_t poff1 = quartet.sh[0].poff, poff2 = quartet.sh[1].poff;
  const std::int32_t poff3 = quartet.sh[2].poff, poff4 = quartet.sh[3].poff;
  const double wbra = screening.wbra, wket = screening.wket, cutpair = screening.cutpair;
  const F2<const double> pf(screening.primPairFactor, screening.pairld, screening.pairld,
                            screening.pairld);
  const double pre = kTwoPiToFiveHalves * screening.multiplier;
  SlWork& w = work();
  w.bra.clear();
  for (int i = 1; i <= nprim1; ++i)
    for (int j = 1; j <= nprim2; ++j) {
      const double zeta = expo1[i - 1] + expo2[j - 1];
      const double R = coef1[i - 1].s * coef2[j - 1].s * pf(poff1 + i, poff2 + j) / zeta;
      if (!(std::fabs(R) > cutpair / wbra)) continue;
      BraPair b{};
      b.zeta = zeta;
      b.Pz = expo2[j - 1] * geo.rab / zeta;
      b.K = R * pre;
      b.izeta = 1.0 / zeta;
      w.bra.push_back(b);
    }
  // Per ket pair, the arguments and factors of the whole bra list two at a time (the same IEEE
  // operations as one at a time), then the Boys values and the sum in the list's order.
  const std::size_t nb = w.bra.size();
  w.terms.resize(nb);
  SlWork::Term* terms = w.terms.data();
  double sum = 0.0, F[1];
  for (int k = 1; k <= nprim3; ++k)
    for (int l = 1; l <= nprim4; ++l) {
      const double eta = expo3[k - 1] + expo4[l - 1];
      const double E = pf(poff3 + k, poff4 + l);
      const double h = E / eta;
      const double c34 = coef3[k - 1].s * coef4[l - 1].s;
      if (!(std::fabs(coef3[k - 1].s * coef4[l - 1].s * E / eta) > cutpair / wket)) continue;
      const double u = expo4[l - 1] * geo.rcd / eta;
      const double Qx = geo.xc + u * geo.sinang, Qz = geo.zc + u * geo.cosang;
      const double ieta = 1.0 / eta, Qx2 = Qx * Qx, yc2 = geo.yc * geo.yc;
      {
        const __m128d qz = _mm_set1_pd(Qz), qx2 = _mm_set1_pd(Qx2), y2 = _mm_set1_pd(yc2);
        const __m128d ie2 = _mm_set1_pd(ieta), e2 = _mm_set1_pd(eta);
        std::size_t i = 0;
        for (; i + 1 < nb; i += 2) {
          const BraPair &b0 = w.bra[i], &b1 = w.bra[i + 1];
          const __m128d Dz = _mm_sub_pd(qz, _mm_set_pd(b1.Pz, b0.Pz));
          const __m128d num = _mm_add_pd(_mm_add_pd(_mm_mul_pd(Dz, Dz), qx2), y2);
          const __m128d T = _mm_div_pd(num, _mm_add_pd(_mm_set_pd(b1.izeta, b0.izeta), ie2));
          const __m128d g = _mm_div_pd(_mm_set_pd(b1.K, b0.K),
                                       _mm_sqrt_pd(_mm_add_pd(_mm_set_pd(b1.zeta, b0.zeta), e2)));
          _mm_storeu_pd(&terms[i].T, _mm_unpacklo_pd(T, g));
          _mm_storeu_pd(&terms[i + 1].T, _mm_unpackhi_pd(T, g));
        }
        for (; i < nb; ++i) {
          const BraPair& b = w.bra[i];
          const double Dz = Qz - b.Pz;
          terms[i].T = (Dz * Dz + Qx2 + yc2) / (b.izeta + ieta);
          terms[i].g = b.K / std::sqrt(b.zeta + eta);
        }
      }
      double s = 0.0;
      for (std::size_t i = 0; i < nb; ++i) {
        const double T = terms[i].T;
        if (T >= 20.0) boysLarge(T, F, 1);
        else eri_detail::boysTabulated<1>(T, F);
        s += terms[i].g * F[0];
      }
      sum += c34 * h * s;
    }
  block[0] = sum;
}

void eriSSSL(double* block, const ShellQuartet& quartet, const Screening& screening,
             std::int32_t same12) {
  slKernel(2, block, quartet, screening, same12);
}
void eriSSLL(double* block, const ShellQuartet& quartet, const Screening& screening,
             std::int32_t same12) {
  slKernel(3, block, quartet, screening, same12);
}
void eriSLSL(double* block, const ShellQuartet& quartet, const Screening& screening) {
  slKernel(4, block, quartet, screening, kFalse);
}
void eriSLLL(double* block, const ShellQuartet& quartet, const Screening& screening) {
  slKernel(5, block, quartet, screening, kFalse);
}
void eriLLLL(double* block, const ShellQuartet& quartet, const Screening& screening) {
  slKernel(6, block, quartet, screening, kFalse);
}

}  // namespace qv::eri
