// Coulomb and exchange contraction of a buffer load of integrals into the Fock increment.
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "qv/numeric/avx2_clones.h"
#include "qv/scf/direct_fock.h"
#include "qv/scf/fock_tables.h"

// The lanes are passed between inlined helpers only; the AVX2 clones and the default ones never
// call each other.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace qv::scf {

namespace {

std::int32_t maskVariant(std::int32_t cls, std::int32_t code) {
  if ((cls == 17 || cls == 21) && (code == 2 || code == 3)) return code == 2 ? 3 : 2;
  return code;
}

struct Quartet {
  int m[4];
  std::int32_t f[4];  // first Cartesian function of each batch-order shell (1-based)
};

// Packed position (0-based) of the function pair (u, v), 1-based functions, in the lower
// triangle by rows (trindx's layout). Formed, not looked up: the n x n table is larger than the
// second-level cache from about 200 functions, and a quartet reads up to 216 of its entries.
struct Pos {
  std::int64_t operator()(std::int64_t u, std::int64_t v) const {
    const std::int64_t hi = u > v ? u : v, lo = u > v ? v : u;
    return hi * (hi - 1) / 2 + lo - 1;
  }
};

// Packed positions of the function pairs of one integral (pq|rs), with the functions themselves.
struct Pairs {
  std::int64_t p, q, r, s, pq, rs, pr, qs, ps, qr;
};

constexpr int kMaxShell = 6;  // functions of the largest shell (Cartesian d)

// Packed positions of every function pair of two batch-order shells: out[i * m[b] + j]. Two
// different shells hold disjoint function ranges, so one of them gives the row of every pair and
// the positions run along rows.
// MA, MB: the shell sizes when fixed at compile time, else 0.
template <int MA, int MB>
inline void pairPositions(const Quartet& qt, const Pos& at, int a, int b, std::int64_t* out) {
  const std::int64_t fa = qt.f[a], fb = qt.f[b];
  const int ma = MA ? MA : qt.m[a], mb = MB ? MB : qt.m[b];
  if (fa >= fb + mb) {
    for (int i = 0; i < ma; ++i) {
      const std::int64_t u = fa + i, row = u * (u - 1) / 2 + fb - 1;
      for (int j = 0; j < mb; ++j) *out++ = row + j;
    }
  } else if (fb >= fa + ma) {
    for (int i = 0; i < ma; ++i)
      for (int j = 0; j < mb; ++j) {
        const std::int64_t v = fb + j;
        *out++ = v * (v - 1) / 2 + fa + i - 1;
      }
  } else {
    for (int i = 0; i < ma; ++i)
      for (int j = 0; j < mb; ++j) *out++ = at(fa + i, fb + j);
  }
}

// The packed positions of the six shell pairs of a quartet, looked up once per batch.
template <int M0, int M1, int M2, int M3>
struct PairTables {
  std::int64_t pq[kMaxShell * kMaxShell], rs[kMaxShell * kMaxShell], pr[kMaxShell * kMaxShell],
      qs[kMaxShell * kMaxShell], ps[kMaxShell * kMaxShell], qr[kMaxShell * kMaxShell];
  PairTables(const Quartet& qt, const Pos& at) {
    pairPositions<M0, M1>(qt, at, 0, 1, pq);
    pairPositions<M2, M3>(qt, at, 2, 3, rs);
    pairPositions<M0, M2>(qt, at, 0, 2, pr);
    pairPositions<M1, M3>(qt, at, 1, 3, qs);
    pairPositions<M0, M3>(qt, at, 0, 3, ps);
    pairPositions<M1, M2>(qt, at, 1, 2, qr);
  }
};

// Walks a batch in step with the functions of its four batch-order shells (the fourth fastest).
// Nonzero M0..M3 are the class's shell sizes, fixed at compile time; zero takes them from qt.
template <int M0, int M1, int M2, int M3, class Body>
inline void forEachIntegral(const Quartet& qt, const Pos& at, const double* x, Body body) {
  const PairTables<M0, M1, M2, M3> t(qt, at);
  const int m0 = M0 ? M0 : qt.m[0], m1 = M1 ? M1 : qt.m[1], m2 = M2 ? M2 : qt.m[2], m3 = M3 ? M3 : qt.m[3];
  const double* v = x;
  Pairs f;
  for (int ip = 0; ip < m0; ++ip) {
    f.p = qt.f[0] + ip;
    for (int iq = 0; iq < m1; ++iq) {
      f.q = qt.f[1] + iq;
      f.pq = t.pq[ip * m1 + iq];
      for (int ir = 0; ir < m2; ++ir) {
        f.r = qt.f[2] + ir;
        f.pr = t.pr[ip * m2 + ir];
        f.qr = t.qr[iq * m2 + ir];
        for (int is = 0; is < m3; ++is, ++v) {
          f.s = qt.f[3] + is;
          f.rs = t.rs[ir * m3 + is];
          f.qs = t.qs[iq * m3 + is];
          f.ps = t.ps[ip * m3 + is];
          body(*v, f);
        }
      }
    }
  }
}

struct Spin {
  const double* P;
  double* F;
};

// The packed positions of the function pairs (i, j) of two different batch-order shells a, b,
// formed on the way rather than stored: the shell with the later functions gives the row, so
// the position is base[i] + j (a later) or base[j] + i (b later).
template <int MA, int MB>
struct PairRows {
  std::int64_t base[std::max(MA, MB)] = {};  // only one shell's entries are formed
  bool byRow;
  [[gnu::always_inline]] PairRows(const Quartet& qt, int a, int b) {
    const std::int64_t fa = qt.f[a], fb = qt.f[b];
    byRow = fa >= fb + MB;
    if (byRow) {
      for (int i = 0; i < MA; ++i) {
        const std::int64_t u = fa + i;
        base[i] = u * (u - 1) / 2 + fb - 1;
      }
    } else {
      for (int j = 0; j < MB; ++j) {
        const std::int64_t v = fb + j;
        base[j] = v * (v - 1) / 2 + fa - 1;
      }
    }
  }
};

// dens = scale P over the pairs of t: rows of MB values.
template <int MA, int MB>
[[gnu::always_inline]] inline void gatherPair(const PairRows<MA, MB>& t, const double* P, double scale,
                                              double* dens) {
  if (t.byRow) {
    for (int i = 0; i < MA; ++i)
      for (int j = 0; j < MB; ++j) dens[i * MB + j] = scale * P[t.base[i] + j];
  } else {
    for (int i = 0; i < MA; ++i)
      for (int j = 0; j < MB; ++j) dens[i * MB + j] = scale * P[t.base[j] + i];
  }
}

// dens = scale P over the pairs of t, inc = 0.
template <int MA, int MB>
[[gnu::always_inline]] inline void gatherPairZero(const PairRows<MA, MB>& t, const double* P, double scale,
                                                  double* dens, double* inc) {
  gatherPair(t, P, scale, dens);
  for (int i = 0; i < MA * MB; ++i) inc[i] = 0.0;
}

// F += sign inc over the pairs of t.
template <int MA, int MB>
[[gnu::always_inline]] inline void scatterPair(const PairRows<MA, MB>& t, const double* inc, double sign,
                                               double* F) {
  if (t.byRow) {
    for (int i = 0; i < MA; ++i)
      for (int j = 0; j < MB; ++j) F[t.base[i] + j] += sign * inc[i * MB + j];
  } else {
    for (int i = 0; i < MA; ++i)
      for (int j = 0; j < MB; ++j) F[t.base[j] + i] += sign * inc[i * MB + j];
  }
}

using V2 = double __attribute__((vector_size(16)));
using V4 = double __attribute__((vector_size(32)));  // two SSE2 registers by default

// x with the values below the threshold (theta > |x|) made +0: their terms add nothing.
template <class V>
[[gnu::always_inline]] inline V keptOf(V x, double theta) {
  using I = decltype(x < x);
  const V magnitude = (V)((I)x & (I{} + 0x7fffffffffffffffLL));
  return (V)((I)x & ~((V{} + theta) > magnitude));
}

// N values along the fastest function of a batch, added lane by lane. Written with GCC vectors,
// so the AVX2 clone and the default one make the same additions in the same order.
template <int N>
struct Lanes;
template <>
struct Lanes<1> {
  double a = 0.0;
  template <class G>
  [[gnu::always_inline]] static Lanes of(G g) {
    return {g(0)};
  }
  [[gnu::always_inline]] static Lanes load(const double* x) { return {x[0]}; }
  [[gnu::always_inline]] static Lanes load(const double* x, double scale) { return {scale * x[0]}; }
  [[gnu::always_inline]] Lanes kept(double theta) const { return {theta > std::fabs(a) ? 0.0 : a}; }
  [[gnu::always_inline]] void addTo(double* y, double sign) const { y[0] += sign * a; }
  [[gnu::always_inline]] void store(double* y) const { y[0] = a; }
  [[gnu::always_inline]] double sum() const { return a; }
  [[gnu::always_inline]] void add(const Lanes& x, const Lanes& y) { a += x.a * y.a; }
  [[gnu::always_inline]] void add(const Lanes& x, double y) { a += x.a * y; }
};
template <>
struct Lanes<4> {
  V4 a = {};
  template <class G>
  [[gnu::always_inline]] static Lanes of(G g) {
    Lanes l;
    l.a = V4{g(0), g(1), g(2), g(3)};
    return l;
  }
  [[gnu::always_inline]] static Lanes load(const double* x) {
    Lanes l;
    __builtin_memcpy(&l.a, x, sizeof l.a);
    return l;
  }
  [[gnu::always_inline]] static Lanes load(const double* x, double scale) {
    Lanes l = load(x);
    l.a *= scale;
    return l;
  }
  [[gnu::always_inline]] Lanes kept(double theta) const {
    Lanes l;
    l.a = keptOf(a, theta);
    return l;
  }
  [[gnu::always_inline]] void addTo(double* y, double sign) const {
    V4 t;
    __builtin_memcpy(&t, y, sizeof t);
    t += sign * a;
    __builtin_memcpy(y, &t, sizeof t);
  }
  [[gnu::always_inline]] void store(double* y) const { __builtin_memcpy(y, &a, sizeof a); }
  [[gnu::always_inline]] double sum() const {
    const V2 s = V2{a[0], a[1]} + V2{a[2], a[3]};
    return s[0] + s[1];
  }
  [[gnu::always_inline]] void add(const Lanes& x, const Lanes& y) { a += x.a * y.a; }
  [[gnu::always_inline]] void add(const Lanes& x, double y) { a += x.a * y; }
};
template <>
struct Lanes<6> {
  V4 a = {};
  V2 b = {};
  template <class G>
  [[gnu::always_inline]] static Lanes of(G g) {
    Lanes l;
    l.a = V4{g(0), g(1), g(2), g(3)};
    l.b = V2{g(4), g(5)};
    return l;
  }
  [[gnu::always_inline]] static Lanes load(const double* x) {
    Lanes l;
    __builtin_memcpy(&l.a, x, sizeof l.a);
    __builtin_memcpy(&l.b, x + 4, sizeof l.b);
    return l;
  }
  [[gnu::always_inline]] static Lanes load(const double* x, double scale) {
    Lanes l = load(x);
    l.a *= scale;
    l.b *= scale;
    return l;
  }
  [[gnu::always_inline]] Lanes kept(double theta) const {
    Lanes l;
    l.a = keptOf(a, theta);
    l.b = keptOf(b, theta);
    return l;
  }
  [[gnu::always_inline]] void addTo(double* y, double sign) const {
    V4 t;
    V2 u;
    __builtin_memcpy(&t, y, sizeof t);
    __builtin_memcpy(&u, y + 4, sizeof u);
    t += sign * a;
    u += sign * b;
    __builtin_memcpy(y, &t, sizeof t);
    __builtin_memcpy(y + 4, &u, sizeof u);
  }
  [[gnu::always_inline]] void store(double* y) const {
    __builtin_memcpy(y, &a, sizeof a);
    __builtin_memcpy(y + 4, &b, sizeof b);
  }
  [[gnu::always_inline]] double sum() const {
    const V2 s = V2{a[0], a[1]} + V2{a[2], a[3]} + b;
    return s[0] + s[1];
  }
  [[gnu::always_inline]] void add(const Lanes& x, const Lanes& y) {
    a += x.a * y.a;
    b += x.b * y.b;
  }
  [[gnu::always_inline]] void add(const Lanes& x, double y) {
    a += x.a * y;
    b += x.b * y;
  }
};

// Rows i of scale P over the pairs of t, along the second shell.
template <class L, int MA, int MB>
[[gnu::always_inline]] inline void gatherRows(const PairRows<MA, MB>& t, const double* P, double scale, L* rows) {
  if (t.byRow) {
    for (int i = 0; i < MA; ++i) rows[i] = L::load(P + t.base[i], scale);
  } else {
    for (int i = 0; i < MA; ++i) rows[i] = L::of([&](int j) { return scale * P[t.base[j] + i]; });
  }
}

// F += sign rows over the pairs of t.
template <class L, int MA, int MB>
[[gnu::always_inline]] inline void scatterRows(const PairRows<MA, MB>& t, const L* rows, double sign, double* F) {
  if (t.byRow) {
    for (int i = 0; i < MA; ++i) rows[i].addTo(F + t.base[i], sign);
  } else {
    double inc[MA * MB];
    for (int i = 0; i < MA; ++i) rows[i].store(inc + i * MB);
    for (int i = 0; i < MA; ++i)
      for (int j = 0; j < MB; ++j) F[t.base[j] + i] += sign * inc[i * MB + j];
  }
}

// RHF, four different shells: every integral is used, no threshold. The six shell pairs are
// different, so their packed positions never meet: the densities are gathered and the six
// increments summed in small arrays of the batch, then added once. M0..M3: the shell sizes, so
// that the loops have fixed bounds; M3 > 1 but for a quartet of four S shells. A row of M3 values
// goes through lanes: the sums over the fourth function (Coulomb (pq), exchange (pr) and (qr))
// are closed once per row of lanes, the others run lane by lane.
template <int M0, int M1, int M2, int M3>
[[gnu::always_inline]] inline void jkrhf0(const Quartet& qt, const double* x, const double* P, double* F) {
  using L = Lanes<M3>;
  const PairRows<M0, M1> tpq(qt, 0, 1);
  const PairRows<M2, M3> trs(qt, 2, 3);
  const PairRows<M0, M2> tpr(qt, 0, 2);
  const PairRows<M1, M3> tqs(qt, 1, 3);
  const PairRows<M0, M3> tps(qt, 0, 3);
  const PairRows<M1, M2> tqr(qt, 1, 2);
  double Ppq[M0 * M1], Ppr[M0 * M2], Pqr[M1 * M2];
  // The densities carry the factors 2 (Coulomb) and 1/2 (exchange): scaling by a power of two is
  // exact, so the products are those of 2 x and x / 2 to the bit, one multiplication fewer each.
  gatherPair(tpq, P, 2.0, Ppq);
  gatherPair(tpr, P, 0.5, Ppr);
  gatherPair(tqr, P, 0.5, Pqr);
  // Rows along the fourth shell go straight into lanes (a vector read of values just stored one
  // by one would wait for the stores).
  L prs[M2], pqs[M1], pps[M0];
  gatherRows(trs, P, 2.0, prs);
  gatherRows(tqs, P, 0.5, pqs);
  gatherRows(tps, P, 0.5, pps);
  L jrs[M2], kqs[M1], kps[M0], aqr[M1 * M2];
  double Jpq[M0 * M1], Kpr[M0 * M2], Kqr[M1 * M2];
  const double* v = x;
  for (int p = 0; p < M0; ++p) {
    L kp, apr[M2];
    for (int q = 0; q < M1; ++q) {
      const double ppq = Ppq[p * M1 + q];
      L apq, kq = kqs[q];
      for (int r = 0; r < M2; ++r, v += M3) {
        const L xv = L::load(v);
        apq.add(xv, prs[r]);
        jrs[r].add(xv, ppq);
        apr[r].add(xv, pqs[q]);
        kq.add(xv, Ppr[p * M2 + r]);
        kp.add(xv, Pqr[q * M2 + r]);
        aqr[q * M2 + r].add(xv, pps[p]);
      }
      Jpq[p * M1 + q] = apq.sum();
      kqs[q] = kq;
    }
    kps[p] = kp;
    for (int r = 0; r < M2; ++r) Kpr[p * M2 + r] = apr[r].sum();
  }
  for (int t = 0; t < M1 * M2; ++t) Kqr[t] = aqr[t].sum();
  scatterPair(tpq, Jpq, 1.0, F);
  scatterRows(trs, jrs, 1.0, F);
  scatterPair(tpr, Kpr, -1.0, F);
  scatterRows(tqs, kqs, -1.0, F);
  scatterRows(tps, kps, -1.0, F);
  scatterPair(tqr, Kqr, -1.0, F);
}

// The same for quartets of S and L shells only, each sum of a Fock element in function order:
// bases without D shells keep the bits they had.
template <int M0, int M1, int M2, int M3>
[[gnu::always_inline]] inline void jkrhf0Ordered(const Quartet& qt, const double* x, const double* P, double* F) {
  constexpr int kPair = kMaxShell * kMaxShell;
  constexpr int m0 = M0, m1 = M1, m2 = M2, m3 = M3;
  const PairRows<M0, M1> tpq(qt, 0, 1);
  const PairRows<M2, M3> trs(qt, 2, 3);
  const PairRows<M0, M2> tpr(qt, 0, 2);
  const PairRows<M1, M3> tqs(qt, 1, 3);
  const PairRows<M0, M3> tps(qt, 0, 3);
  const PairRows<M1, M2> tqr(qt, 1, 2);
  double Ppq[kPair], Prs[kPair], Ppr[kPair], Pqs[kPair], Pps[kPair], Pqr[kPair];
  double Jpq[kPair], Jrs[kPair], Kpr[kPair], Kqs[kPair], Kps[kPair], Kqr[kPair];
  // The densities carry the factors 2 (Coulomb) and 1/2 (exchange): scaling by a power of two is
  // exact, so the products are those of 2 x and x / 2 to the bit, one multiplication fewer each.
  gatherPairZero(tpq, P, 2.0, Ppq, Jpq);
  gatherPairZero(trs, P, 2.0, Prs, Jrs);
  gatherPairZero(tpr, P, 0.5, Ppr, Kpr);
  gatherPairZero(tqs, P, 0.5, Pqs, Kqs);
  gatherPairZero(tps, P, 0.5, Pps, Kps);
  gatherPairZero(tqr, P, 0.5, Pqr, Kqr);
  const double* v = x;
  for (int ip = 0; ip < m0; ++ip)
    for (int iq = 0; iq < m1; ++iq) {
      const double ppq = Ppq[ip * m1 + iq];
      double jpq = 0.0;
      for (int ir = 0; ir < m2; ++ir) {
        const double ppr = Ppr[ip * m2 + ir], pqr = Pqr[iq * m2 + ir];
        const double* prs = Prs + ir * m3;
        const double* pqs = Pqs + iq * m3;
        const double* pps = Pps + ip * m3;
        double* jrs = Jrs + ir * m3;
        double* kqs = Kqs + iq * m3;
        double* kps = Kps + ip * m3;
        double kpr = 0.0, kqr = 0.0;
        for (int is = 0; is < m3; ++is, ++v) {
          const double val = *v;
          jpq += val * prs[is];
          jrs[is] += val * ppq;
          kpr += val * pqs[is];
          kqs[is] += val * ppr;
          kps[is] += val * pqr;
          kqr += val * pps[is];
        }
        Kpr[ip * m2 + ir] += kpr;
        Kqr[iq * m2 + ir] += kqr;
      }
      Jpq[ip * m1 + iq] += jpq;
    }
  scatterPair(tpq, Jpq, 1.0, F);
  scatterPair(trs, Jrs, 1.0, F);
  scatterPair(tpr, Kpr, -1.0, F);
  scatterPair(tqs, Kqs, -1.0, F);
  scatterPair(tps, Kps, -1.0, F);
  scatterPair(tqr, Kqr, -1.0, F);
}

// UHF, four different shells with a D shell: the RHF lanes with the values below the threshold
// made zero, Coulomb with the total density into both spins and exchange per spin (no factor 1/2).
template <int M0, int M1, int M2, int M3>
[[gnu::always_inline]] inline void jkuhf0Lanes(const Quartet& qt, const double* x, const double* Pa,
                                               const double* Pb, const double* Pt, double theta, double* Fa,
                                               double* Fb) {
  using L = Lanes<M3>;
  const PairRows<M0, M1> tpq(qt, 0, 1);
  const PairRows<M2, M3> trs(qt, 2, 3);
  const PairRows<M0, M2> tpr(qt, 0, 2);
  const PairRows<M1, M3> tqs(qt, 1, 3);
  const PairRows<M0, M3> tps(qt, 0, 3);
  const PairRows<M1, M2> tqr(qt, 1, 2);
  const double* Ps[2] = {Pa, Pb};
  double* Fs[2] = {Fa, Fb};
  double Ppq[M0 * M1], Ppr[2][M0 * M2], Pqr[2][M1 * M2];
  L prs[M2], pqs[2][M1], pps[2][M0];
  gatherPair(tpq, Pt, 2.0, Ppq);
  gatherRows(trs, Pt, 2.0, prs);
  for (int sp = 0; sp < 2; ++sp) {
    gatherPair(tpr, Ps[sp], 1.0, Ppr[sp]);
    gatherPair(tqr, Ps[sp], 1.0, Pqr[sp]);
    gatherRows(tqs, Ps[sp], 1.0, pqs[sp]);
    gatherRows(tps, Ps[sp], 1.0, pps[sp]);
  }
  L jrs[M2], kqs[2][M1], kps[2][M0], aqr[2][M1 * M2];
  double Jpq[M0 * M1], Kpr[2][M0 * M2], Kqr[2][M1 * M2];
  const double* v = x;
  for (int p = 0; p < M0; ++p) {
    L kp[2], apr[2][M2];
    for (int q = 0; q < M1; ++q) {
      const double ppq = Ppq[p * M1 + q];
      L apq, kq[2] = {kqs[0][q], kqs[1][q]};
      for (int r = 0; r < M2; ++r, v += M3) {
        const L xv = L::load(v).kept(theta);
        apq.add(xv, prs[r]);
        jrs[r].add(xv, ppq);
        for (int sp = 0; sp < 2; ++sp) {
          apr[sp][r].add(xv, pqs[sp][q]);
          kq[sp].add(xv, Ppr[sp][p * M2 + r]);
          kp[sp].add(xv, Pqr[sp][q * M2 + r]);
          aqr[sp][q * M2 + r].add(xv, pps[sp][p]);
        }
      }
      Jpq[p * M1 + q] = apq.sum();
      kqs[0][q] = kq[0];
      kqs[1][q] = kq[1];
    }
    for (int sp = 0; sp < 2; ++sp) {
      kps[sp][p] = kp[sp];
      for (int r = 0; r < M2; ++r) Kpr[sp][p * M2 + r] = apr[sp][r].sum();
    }
  }
  for (int sp = 0; sp < 2; ++sp) {
    for (int t = 0; t < M1 * M2; ++t) Kqr[sp][t] = aqr[sp][t].sum();
    scatterPair(tpq, Jpq, 1.0, Fs[sp]);
    scatterRows(trs, jrs, 1.0, Fs[sp]);
    scatterPair(tpr, Kpr[sp], -1.0, Fs[sp]);
    scatterRows(tqs, kqs[sp], -1.0, Fs[sp]);
    scatterRows(tps, kps[sp], -1.0, Fs[sp]);
    scatterPair(tqr, Kqr[sp], -1.0, Fs[sp]);
  }
}

// Which batch-order shells of a quartet coincide: bit 0 shells 0 and 1, bit 1 shells 2 and 3,
// bit 2 shells 0 and 2, bit 3 shells 1 and 3, bit 4 shells 0 and 3, bit 5 shells 1 and 2.
enum : int { kE01 = 1, kE23 = 2, kE02 = 4, kE13 = 8, kE03 = 16, kE12 = 32, kAnyCoincidence = 63 };

inline int coincidences(const Quartet& qt) {
  const std::int32_t* f = qt.f;
  return (f[0] == f[1] ? kE01 : 0) | (f[2] == f[3] ? kE23 : 0) | (f[0] == f[2] ? kE02 : 0) |
         (f[1] == f[3] ? kE13 : 0) | (f[0] == f[3] ? kE03 : 0) | (f[1] == f[2] ? kE12 : 0);
}

// x times a pair weight of 2 (twice) or 1 (nothing to multiply).
inline double weighted(double x, bool twice) { return twice ? x * 2.0 : x; }

// One value of a quartet with coincident shells: the packed positions of its function pairs,
// whether (pq) is (rs), and which pairs sit on the diagonal.
struct Element {
  std::int64_t pq, rs, pr, qs, ps, qr;
  bool same, pqDiag, rsDiag, prDiag, qsDiag, psDiag, qrDiag;
};

// Walks the values of a quartet with coincident shells that pass the mask and the threshold.
// E: the shell coincidences the quartet may have (a superset of its own); a function pair can
// only coincide with another, or sit on the diagonal, where its shells do, so the other tests
// are dropped at compile time. A masked value would be zero and fall below a positive
// threshold; with no positive threshold it adds zeros, which leave an increment that started
// at +0 as it is.
template <int M0, int M1, int M2, int M3, int E, class Body>
inline void forEachCoincident(const Quartet& qt, const Pos& at, const std::int32_t* __restrict mask,
                              const double* __restrict x, double theta, Body body) {
  constexpr bool e01 = (E & kE01) != 0, e23 = (E & kE23) != 0, e02 = (E & kE02) != 0,
                 e13 = (E & kE13) != 0, e03 = (E & kE03) != 0, e12 = (E & kE12) != 0;
  constexpr bool pairsMeet = (e02 && e13) || (e03 && e12);  // (pq) may be (rs)
  const PairTables<M0, M1, M2, M3> t(qt, at);
  const std::int64_t f0 = qt.f[0], f1 = qt.f[1], f2 = qt.f[2], f3 = qt.f[3];
  Element el;
  int e = 0;
  for (int ip = 0; ip < M0; ++ip) {
    const std::int64_t p = f0 + ip;
    for (int iq = 0; iq < M1; ++iq) {
      const std::int64_t q = f1 + iq;
      el.pq = t.pq[ip * M1 + iq];
      el.pqDiag = e01 && p == q;
      for (int ir = 0; ir < M2; ++ir) {
        const std::int64_t r = f2 + ir;
        el.pr = t.pr[ip * M2 + ir];
        el.qr = t.qr[iq * M2 + ir];
        el.prDiag = e02 && p == r;
        el.qrDiag = e12 && q == r;
        for (int is = 0; is < M3; ++is, ++e) {
          if (mask[e] == 0) continue;
          const double val = x[e];
          if (theta > std::fabs(val)) continue;
          const std::int64_t s = f3 + is;
          el.rs = t.rs[ir * M3 + is];
          el.qs = t.qs[iq * M3 + is];
          el.ps = t.ps[ip * M3 + is];
          el.rsDiag = e23 && r == s;
          el.qsDiag = e13 && q == s;
          el.psDiag = e03 && p == s;
          el.same = pairsMeet && el.pq == el.rs;
          body(val, el);
        }
      }
    }
  }
}

// Exchange terms of one value with coincident shells, y the exchange factor, in a fixed order;
// fockidx's exchange weights (2 on the diagonal) apply unless (pq) is (rs). A pair met twice
// takes its term once.
template <int E>
inline void exchangeCoincident(const Element& el, double y, const double* __restrict P,
                               double* __restrict F) {
  constexpr bool e01 = (E & kE01) != 0, e23 = (E & kE23) != 0, e02 = (E & kE02) != 0,
                 e13 = (E & kE13) != 0, e03 = (E & kE03) != 0, e12 = (E & kE12) != 0;
  constexpr bool prMeetsQs = (e01 && e23) || (e03 && e12);
  constexpr bool psMeetsQr = (e01 && e23) || (e02 && e13);
  F[el.pr] -= weighted(y * P[el.qs], !el.same && el.prDiag);
  if (!(prMeetsQs && el.pr == el.qs)) F[el.qs] -= weighted(y * P[el.pr], !el.same && el.qsDiag);
  if (!el.rsDiag && !el.pqDiag) {
    F[el.ps] -= weighted(y * P[el.qr], !el.same && el.psDiag);
    if (!(psMeetsQr && el.qr == el.ps)) F[el.qr] -= weighted(y * P[el.ps], !el.same && el.qrDiag);
  }
}

// RHF, coincident shells: duplicates removed by the mask, diagonal pairs weighted (the weights
// of fockidx: Coulomb 1 / 2 on / off the diagonal, exchange 2 / 1). Each Fock element receives
// the same terms in the same order as with every test made.
template <int M0, int M1, int M2, int M3, int E>
void jkrhfw(const Quartet& qt, const Pos& at, const std::int32_t* __restrict mask, const double* __restrict x,
            const double* __restrict P, double theta, double* __restrict F) {
  forEachCoincident<M0, M1, M2, M3, E>(qt, at, mask, x, theta, [P, F](double val, const Element& el) {
    const double cq = val * P[el.rs];
    F[el.pq] += weighted(cq, !el.rsDiag);
    if (!el.same) F[el.rs] += weighted(val * P[el.pq], !el.pqDiag);
    exchangeCoincident<E>(el, 0.5 * val, P, F);
  });
}

// UHF, four different shells: values below the threshold are skipped.
template <int M0, int M1, int M2, int M3>
void jkuhf0(const Quartet& qt, const Pos& at, const double* x, Spin a, Spin b, const double* Pt,
            double theta) {
  forEachIntegral<M0, M1, M2, M3>(qt, at, x, [&](double val, const Pairs& f) {
    if (theta > std::fabs(val)) return;
    for (const Spin& sp : {a, b}) {
      sp.F[f.pr] -= val * sp.P[f.qs];
      sp.F[f.qs] -= val * sp.P[f.pr];
      sp.F[f.ps] -= val * sp.P[f.qr];
      sp.F[f.qr] -= val * sp.P[f.ps];
    }
    const double j1 = 2.0 * val * Pt[f.rs], j2 = 2.0 * val * Pt[f.pq];
    a.F[f.pq] += j1;
    b.F[f.pq] += j1;
    a.F[f.rs] += j2;
    b.F[f.rs] += j2;
  });
}

// UHF, coincident shells: Coulomb with the total density into both spins, exchange per spin.
template <int M0, int M1, int M2, int M3, int E>
void jkuhfw(const Quartet& qt, const Pos& at, const std::int32_t* __restrict mask, const double* __restrict x,
            Spin a, Spin b, const double* __restrict Pt, double theta) {
  const double* __restrict Pa = a.P;
  const double* __restrict Pb = b.P;
  double* __restrict Fa = a.F;
  double* __restrict Fb = b.F;
  forEachCoincident<M0, M1, M2, M3, E>(qt, at, mask, x, theta, [=](double val, const Element& el) {
    const double c1 = weighted(val * Pt[el.rs], !el.rsDiag);
    Fa[el.pq] += c1;
    Fb[el.pq] += c1;
    if (!el.same) {
      const double c2 = weighted(val * Pt[el.pq], !el.pqDiag);
      Fa[el.rs] += c2;
      Fb[el.rs] += c2;
    }
    exchangeCoincident<E>(el, val, Pa, Fa);
    exchangeCoincident<E>(el, val, Pb, Fb);
  });
}

// The contractions of each class, sizes fixed per class.
using JkW = void (*)(const Quartet&, const Pos&, const std::int32_t*, const double*, const double*,
                     double, double*);
using Jku0 = void (*)(const Quartet&, const Pos&, const double*, Spin, Spin, const double*, double);
using JkuW = void (*)(const Quartet&, const Pos&, const std::int32_t*, const double*, Spin, Spin,
                      const double*, double);
// The coincidence patterns with a contraction of their own; any other takes kAnyCoincidence's.
// Besides single pairs: two pairs, three shells alike (the first or the last three).
constexpr int kPatterns[] = {kE01, kE23, kE02, kE13, kE12, kE01 | kE23, kE02 | kE13,
                             kE01 | kE02 | kE12, kE23 | kE13 | kE12, kAnyCoincidence};
constexpr int kPatternCount = sizeof(kPatterns) / sizeof(kPatterns[0]);
constexpr int kGeneralPattern = kPatternCount - 1;

// Pattern slot of the coincidences E of a quartet.
inline int patternSlot(int E) {
  for (int k = 0; k < kGeneralPattern; ++k)
    if (kPatterns[k] == E) return k;
  return kGeneralPattern;
}

template <std::size_t C, std::size_t... K>
constexpr std::array<JkW, kPatternCount> jkrhfwRow(std::index_sequence<K...>) {
  return {&jkrhfw<classBatchCount(C, 0), classBatchCount(C, 1), classBatchCount(C, 2), classBatchCount(C, 3),
                  kPatterns[K]>...};
}
template <std::size_t... C>
constexpr std::array<std::array<JkW, kPatternCount>, 22> jkrhfwTable(std::index_sequence<C...>) {
  return {jkrhfwRow<C>(std::make_index_sequence<kPatternCount>())...};
}
template <std::size_t... C>
constexpr std::array<Jku0, 22> jkuhf0Table(std::index_sequence<C...>) {
  return {&jkuhf0<classBatchCount(C, 0), classBatchCount(C, 1), classBatchCount(C, 2),
                  classBatchCount(C, 3)>...};
}
template <std::size_t C, std::size_t... K>
constexpr std::array<JkuW, kPatternCount> jkuhfwRow(std::index_sequence<K...>) {
  return {&jkuhfw<classBatchCount(C, 0), classBatchCount(C, 1), classBatchCount(C, 2), classBatchCount(C, 3),
                  kPatterns[K]>...};
}
template <std::size_t... C>
constexpr std::array<std::array<JkuW, kPatternCount>, 22> jkuhfwTable(std::index_sequence<C...>) {
  return {jkuhfwRow<C>(std::make_index_sequence<kPatternCount>())...};
}
constexpr auto kJkrhfw = jkrhfwTable(std::make_index_sequence<22>());
constexpr auto kJkuhf0 = jkuhf0Table(std::make_index_sequence<22>());
constexpr auto kJkuhfw = jkuhfwTable(std::make_index_sequence<22>());

// The first functions of the four batch-order shells of a record of class cls, and its mask
// (null for code 0).
[[gnu::always_inline]] inline const std::int32_t* quartetOf(const FockBuildBasis& fb, std::int32_t cls,
                                                            const QuartetRecord& r, Quartet& qt) {
  const std::int32_t sh[4] = {r.a, r.b, r.c, r.d};
  for (int s = 0; s < 4; ++s) qt.f[s] = fb.firstCart[sh[cls <= 6 ? s : 3 - s] - 1];
  if (r.code == 0) return nullptr;
  return fb.degenMasks + (fb.maskOffset[cls - 1] - 1) +
         static_cast<std::int64_t>(maskVariant(cls, r.code) - 1) * classSize[cls];
}

// body(quartet, mask, batch, w, cls): w is the symmetry weight erilist gave the batch.
template <class Body>
void walk(std::int32_t option, const FockBuildBasis& fb, const FockBuildBuffers& buf,
          const std::int32_t* counts, Body body) {
  double* pos = buf.buffer;
  for (std::int32_t cls = 1; cls <= fb.nclasses; ++cls) {
    Quartet qt;
    classBatchCounts(cls, qt.m);
    const QuartetRecord* list = buf.lists + static_cast<std::int64_t>(cls - 1) * buf.maxq;
    for (std::int32_t k = 0; k < counts[cls - 1]; ++k) {
      const QuartetRecord& r = list[k];
      const std::int32_t* mask = quartetOf(fb, cls, r, qt);
      body(qt, mask, pos, (option & 1) ? static_cast<double>(fb.nsym) / r.m : 1.0, cls);
      pos += classSize[cls];
    }
  }
}

// The contraction's terms stay the same when p and q, r and s, or the pairs (pq) and (rs) trade
// places. So the shells of one function of a batch can be moved ahead, until its last shell has
// more than one: the batch layout is unchanged, since a shell of one function does not step it.
// perm: the batch-order shell at each place; m: the shell sizes there.
struct LaneView {
  int perm[4];
  int m[4];
};
constexpr LaneView laneView(std::int32_t cls) {
  const int m0 = classBatchCount(cls, 0), m1 = classBatchCount(cls, 1), m2 = classBatchCount(cls, 2),
            m3 = classBatchCount(cls, 3);
  if (m3 > 1) return {{0, 1, 2, 3}, {m0, m1, m2, m3}};
  if (m2 > 1) return {{0, 1, 3, 2}, {m0, m1, 1, m2}};  // r and s
  if (m1 > 1) return {{2, 3, 0, 1}, {1, 1, m0, m1}};  // (pq) and (rs)
  return {{2, 3, 1, 0}, {1, 1, 1, m0}};               // both, then r and s
}

// The quartets of one class in list order, from its first batch x.
template <std::int32_t C>
[[gnu::always_inline]] inline void rhfClass(std::int32_t option, const FockBuildBasis& fb, const QuartetRecord* list,
                                            std::int32_t count, const double* x, const double* P, double theta,
                                            double* F) {
  constexpr LaneView lv = laneView(C);
  const Pos at{};
  Quartet qt, view;
  classBatchCounts(C, qt.m);
  for (int s = 0; s < 4; ++s) view.m[s] = lv.m[s];
  for (std::int32_t k = 0; k < count; ++k, x += classSize[C]) {
    const QuartetRecord& r = list[k];
    const std::int32_t* mask = quartetOf(fb, C, r, qt);
    if (mask == nullptr) {
      if constexpr (C <= 6) {
        jkrhf0Ordered<classBatchCount(C, 0), classBatchCount(C, 1), classBatchCount(C, 2), classBatchCount(C, 3)>(
            qt, x, P, F);
      } else {
        for (int s = 0; s < 4; ++s) view.f[s] = qt.f[lv.perm[s]];
        jkrhf0<lv.m[0], lv.m[1], lv.m[2], lv.m[3]>(view, x, P, F);
      }
    } else {
      const double w = (option & 1) ? static_cast<double>(fb.nsym) / r.m : 1.0;
      kJkrhfw[C][patternSlot(coincidences(qt))](qt, at, mask, x, P, theta * w, F);
    }
  }
}

// The quartets of one class in list order, from its first batch x (UHF).
template <std::int32_t C>
[[gnu::always_inline]] inline void uhfClass(std::int32_t option, const FockBuildBasis& fb, const QuartetRecord* list,
                                            std::int32_t count, const double* x, const double* Pa,
                                            const double* Pb, const double* Pt, double theta, double* Fa,
                                            double* Fb) {
  constexpr LaneView lv = laneView(C);
  const Pos at{};
  const Spin a{Pa, Fa}, b{Pb, Fb};
  Quartet qt, view;
  classBatchCounts(C, qt.m);
  for (int s = 0; s < 4; ++s) view.m[s] = lv.m[s];
  for (std::int32_t k = 0; k < count; ++k, x += classSize[C]) {
    const QuartetRecord& r = list[k];
    const std::int32_t* mask = quartetOf(fb, C, r, qt);
    const double w = (option & 1) ? static_cast<double>(fb.nsym) / r.m : 1.0;
    if (mask == nullptr) {
      if constexpr (C <= 6) {
        kJkuhf0[C](qt, at, x, a, b, Pt, theta * w);
      } else {
        for (int s = 0; s < 4; ++s) view.f[s] = qt.f[lv.perm[s]];
        jkuhf0Lanes<lv.m[0], lv.m[1], lv.m[2], lv.m[3]>(view, x, Pa, Pb, Pt, theta * w, Fa, Fb);
      }
    } else {
      kJkuhfw[C][patternSlot(coincidences(qt))](qt, at, mask, x, a, b, Pt, theta * w);
    }
  }
}

using UhfClass = void (*)(std::int32_t, const FockBuildBasis&, const QuartetRecord*, std::int32_t, const double*,
                          const double*, const double*, const double*, double, double*, double*);

using RhfClass = void (*)(std::int32_t, const FockBuildBasis&, const QuartetRecord*, std::int32_t, const double*,
                          const double*, double, double*);

// Each class has an AVX2 clone taken where the processor has AVX2. Without FMA and with the
// lanes written as vectors, both give the same bits.
#define QV_JK_CLASS(C)                                                                                      \
  QV_AVX2_CLONES void rhfClass##C(std::int32_t option, const FockBuildBasis& fb, const QuartetRecord* list, \
                                  std::int32_t count, const double* x, const double* P, double theta,       \
                                  double* F) {                                                              \
    rhfClass<C>(option, fb, list, count, x, P, theta, F);                                                   \
  }                                                                                                         \
  QV_AVX2_CLONES void uhfClass##C(std::int32_t option, const FockBuildBasis& fb, const QuartetRecord* list, \
                                  std::int32_t count, const double* x, const double* Pa, const double* Pb,  \
                                  const double* Pt, double theta, double* Fa, double* Fb) {                 \
    uhfClass<C>(option, fb, list, count, x, Pa, Pb, Pt, theta, Fa, Fb);                                     \
  }
QV_JK_CLASS(1)
QV_JK_CLASS(2)
QV_JK_CLASS(3)
QV_JK_CLASS(4)
QV_JK_CLASS(5)
QV_JK_CLASS(6)
QV_JK_CLASS(7)
QV_JK_CLASS(8)
QV_JK_CLASS(9)
QV_JK_CLASS(10)
QV_JK_CLASS(11)
QV_JK_CLASS(12)
QV_JK_CLASS(13)
QV_JK_CLASS(14)
QV_JK_CLASS(15)
QV_JK_CLASS(16)
QV_JK_CLASS(17)
QV_JK_CLASS(18)
QV_JK_CLASS(19)
QV_JK_CLASS(20)
QV_JK_CLASS(21)
#undef QV_JK_CLASS

const UhfClass kUhfClass[22] = {nullptr,     &uhfClass1,  &uhfClass2,  &uhfClass3,  &uhfClass4,  &uhfClass5,
                                &uhfClass6,  &uhfClass7,  &uhfClass8,  &uhfClass9,  &uhfClass10, &uhfClass11,
                                &uhfClass12, &uhfClass13, &uhfClass14, &uhfClass15, &uhfClass16, &uhfClass17,
                                &uhfClass18, &uhfClass19, &uhfClass20, &uhfClass21};
const RhfClass kRhfClass[22] = {nullptr,     &rhfClass1,  &rhfClass2,  &rhfClass3,  &rhfClass4,  &rhfClass5,
                                &rhfClass6,  &rhfClass7,  &rhfClass8,  &rhfClass9,  &rhfClass10, &rhfClass11,
                                &rhfClass12, &rhfClass13, &rhfClass14, &rhfClass15, &rhfClass16, &rhfClass17,
                                &rhfClass18, &rhfClass19, &rhfClass20, &rhfClass21};

}  // namespace

// The threshold applies to the integral itself, not to its symmetry-weighted value, so that a
// skeleton build drops what the full build drops (else the two differ by 1e-7 in benzene).
void jkrhf(std::int32_t option, const FockBuildBasis& fb, const FockBuildBuffers& buf,
           const std::int32_t* counts, const double* dP, double theta, double* dF) {
  const double* pos = buf.buffer;
  for (std::int32_t cls = 1; cls <= fb.nclasses; ++cls) {
    const std::int32_t n = counts[cls - 1];
    if (n == 0) continue;
    kRhfClass[cls](option, fb, buf.lists + static_cast<std::int64_t>(cls - 1) * buf.maxq, n, pos, dP, theta, dF);
    pos += static_cast<std::int64_t>(n) * classSize[cls];
  }
}

void jkuhf(std::int32_t option, const FockBuildBasis& fb, const FockBuildBuffers& buf,
           const std::int32_t* counts, const double* dPa, const double* dPb, const double* dPt,
           double theta, double* dFa, double* dFb) {
  const double* pos = buf.buffer;
  for (std::int32_t cls = 1; cls <= fb.nclasses; ++cls) {
    const std::int32_t n = counts[cls - 1];
    if (n == 0) continue;
    kUhfClass[cls](option, fb, buf.lists + static_cast<std::int64_t>(cls - 1) * buf.maxq, n, pos, dPa, dPb, dPt,
                   theta, dFa, dFb);
    pos += static_cast<std::int64_t>(n) * classSize[cls];
  }
}

}  // namespace qv::scf
