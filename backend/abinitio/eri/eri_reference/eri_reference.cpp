// Reference electron-repulsion integrals: Obara-Saika vertical recurrence per primitive quartet,
// contraction, then the horizontal transfer to the four centres. Written for clarity, not speed.
#include "qv/eri_reference/eri_reference.h"

#include <cmath>
#include <functional>
#include <stdexcept>

namespace qv::eri::ref {
namespace {

using Tri = std::array<int, 3>;

// Length of a table indexed by triIndex: L = 2 gives 3*4*5/6 = 10, that is 1 triple of total 0, 3
// of total 1 and 6 of total 2.
int triCount(int L) { return (L + 1) * (L + 2) * (L + 3) / 6; }

// Compact index of a triple among all triples of total at most some L.
int triIndex(const Tri& t) {
  // Lower totals come first, then larger x, then smaller z. L does not enter, so a triple keeps
  // its slot in tables of different length. For (1, 0, 1), n = 2 and r = 1: 4 triples of lower
  // total, 1 with larger x, and z = 1 give index 6.
  const int n = t[0] + t[1] + t[2];
  const int r = n - t[0];
  return n * (n + 1) * (n + 2) / 6 + r * (r + 1) / 2 + t[2];
}

std::vector<Tri> triplesUpTo(int L) {
  std::vector<Tri> out(triCount(L));
  for (int n = 0; n <= L; ++n)
    for (int x = n; x >= 0; --x)
      for (int z = 0; z <= n - x; ++z) {
        Tri t{x, n - x - z, z};
        out[triIndex(t)] = t;
      }
  return out;
}

// The -1 for (0, 0, 0) ends the recursion in hrr; vrrAccumulate skips the all-zero pair before it
// uses the result as an axis.
int firstNonzero(const Tri& t) {
  for (int i = 0; i < 3; ++i)
    if (t[i] > 0) return i;
  return -1;
}

Tri minus(Tri t, int i) { --t[i]; return t; }
Tri plus(Tri t, int i) { ++t[i]; return t; }

constexpr double kTwoPi52 = 34.98683665524972;  // 2 pi^(5/2)

// The centres are held by reference, so the shells they come from must outlive this object.
struct PrimQuartet {
  double za, zb, zc, zd;
  const std::array<double, 3>&A, &B, &C, &D;
};

// Adds w * [e 0 | f 0]^(0) for all e of total la..Lab and f of total lc..Lcd into acc.
void vrrAccumulate(const PrimQuartet& q, int Lab, int Lcd, double w, std::vector<double>& acc,
                   const std::vector<Tri>& te, const std::vector<Tri>& tf) {
  const int M = Lab + Lcd;
  const int NE = triCount(Lab), NF = triCount(Lcd), NM = M + 1;
  const double zeta = q.za + q.zb, eta = q.zc + q.zd;
  const double rho = zeta * eta / (zeta + eta);
  double P[3], Q[3], W[3], PA[3], QC[3], WP[3], WQ[3];
  double ab2 = 0, cd2 = 0, pq2 = 0;
  for (int i = 0; i < 3; ++i) {
    P[i] = (q.za * q.A[i] + q.zb * q.B[i]) / zeta;
    Q[i] = (q.zc * q.C[i] + q.zd * q.D[i]) / eta;
    W[i] = (zeta * P[i] + eta * Q[i]) / (zeta + eta);
    PA[i] = P[i] - q.A[i];
    QC[i] = Q[i] - q.C[i];
    WP[i] = W[i] - P[i];
    WQ[i] = W[i] - Q[i];
    ab2 += (q.A[i] - q.B[i]) * (q.A[i] - q.B[i]);
    cd2 += (q.C[i] - q.D[i]) * (q.C[i] - q.D[i]);
    pq2 += (P[i] - Q[i]) * (P[i] - Q[i]);
  }
  const double pre = kTwoPi52 / (zeta * eta * std::sqrt(zeta + eta)) *
                     std::exp(-q.za * q.zb / zeta * ab2 - q.zc * q.zd / eta * cd2);
  const double T = rho * pq2;
  // Intermediates [e 0 | f 0]^(m), with m fastest, then e, then f.
  std::vector<double> V(static_cast<size_t>(NE) * NF * NM, 0.0);
  auto at = [&](int e, int f, int m) -> double& {
    return V[(static_cast<size_t>(f) * NE + e) * NM + m];
  };
  // Raising e or f by one uses up one order m, so reaching total Lab + Lcd needs F_0 to F_M at the
  // start.
  for (int m = 0; m <= M; ++m) at(0, 0, m) = pre * boysReference(m, T);
  // Ascending indices visit lower totals first, so each value read below is already there: the f =
  // 0 column grows by raising e, and the later columns read only columns of smaller f total.
  for (int fi = 0; fi < NF; ++fi) {
    const Tri& f = tf[fi];
    const int ft = f[0] + f[1] + f[2];
    for (int ei = 0; ei < NE; ++ei) {
      const Tri& e = te[ei];
      const int et = e[0] + e[1] + e[2];
      if (et == 0 && ft == 0) continue;
      // A step reads order m + 1 of entries one lower in total, so the range of m shrinks as the
      // totals grow. With Lab = Lcd = 2, an entry with et = ft = 1 is formed for m = 0 to 2.
      for (int m = 0; m <= M - et - ft; ++m) {
        double v;
        if (ft == 0) {
          const int i = firstNonzero(e);
          const Tri em = minus(e, i);
          const int emi = triIndex(em);
          v = PA[i] * at(emi, 0, m) + WP[i] * at(emi, 0, m + 1);
          // The factor is the power left after lowering: e = (2, 0, 0) gives em[0] = 1, while e =
          // (1, 0, 0) leaves 0 and has no twice-lowered entry to read.
          if (em[i] > 0) {
            const int emm = triIndex(minus(em, i));
            v += em[i] / (2 * zeta) * (at(emm, 0, m) - rho / zeta * at(emm, 0, m + 1));
          }
        } else {
          const int i = firstNonzero(f);
          const Tri fm = minus(f, i);
          const int fmi = triIndex(fm);
          v = QC[i] * at(ei, fmi, m) + WQ[i] * at(ei, fmi, m + 1);
          if (fm[i] > 0) {
            const int fmm = triIndex(minus(fm, i));
            v += fm[i] / (2 * eta) * (at(ei, fmm, m) - rho / eta * at(ei, fmm, m + 1));
          }
          // Raising f along i also couples to the power of e on the same axis. The f = 0 branch
          // has no counterpart because f has no power to lower there.
          if (e[i] > 0)
            v += e[i] / (2 * (zeta + eta)) * at(triIndex(minus(e, i)), fmi, m + 1);
        }
        at(ei, fi, m) = v;
      }
    }
  }
  // Only order 0 is an integral; higher orders served the recurrence. Totals from 0 up are added,
  // though the transfer reads just la to Lab and lc to Lcd.
  for (int fi = 0; fi < NF; ++fi)
    for (int ei = 0; ei < NE; ++ei) acc[static_cast<size_t>(fi) * NE + ei] += w * at(ei, fi, 0);
}

// (a b| from (e 0| by the horizontal transfer (a, b+1_i) = (a+1_i, b) + (A-B)_i (a, b).
double hrr(const Tri& a, const Tri& b, const double* AB, const std::function<double(int)>& get) {
  // Each level takes one power off b, so the depth is the total of b. For a = (0, 0, 0) and b =
  // (2, 0, 0) the result is get of (2, 0, 0), plus 2 AB[0] times get of (1, 0, 0), plus AB[0]^2
  // times get of (0, 0, 0).
  const int i = firstNonzero(b);
  if (i < 0) return get(triIndex(a));
  const Tri bm = minus(b, i);
  return hrr(plus(a, i), bm, AB, get) + AB[i] * hrr(a, bm, AB, get);
}

}  // namespace

int RefShell::ncomp() const {
  int n = 0;
  for (int l : parts) n += (l + 1) * (l + 2) / 2;
  return n;
}

// Lengths are not checked here: referenceQuartet reads one coefficient per exponent, so coef needs
// at least as many entries as expo.
RefShell makeShell(int l, std::array<double, 3> c, std::vector<double> expo,
                   std::vector<double> coef) {
  RefShell s;
  s.centre = c;
  s.expo = std::move(expo);
  s.parts = {l};
  s.coef = {std::move(coef)};
  return s;
}
RefShell makeS(std::array<double, 3> c, std::vector<double> expo, std::vector<double> cs) {
  return makeShell(0, c, std::move(expo), std::move(cs));
}
RefShell makeD(std::array<double, 3> c, std::vector<double> expo, std::vector<double> cd) {
  return makeShell(2, c, std::move(expo), std::move(cd));
}
RefShell makeL(std::array<double, 3> c, std::vector<double> expo, std::vector<double> cs,
               std::vector<double> cp) {
  RefShell s;
  s.centre = c;
  s.expo = std::move(expo);
  s.parts = {0, 1};
  s.coef = {std::move(cs), std::move(cp)};
  return s;
}

std::vector<Tri> cartesianComponents(int l) {
  switch (l) {
    case 0: return {{0, 0, 0}};
    case 1: return {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Spelled out because the general rule below would put xy and xz ahead of yy.
    case 2: return {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
    default: {
      std::vector<Tri> out;
      for (int x = l; x >= 0; --x)
        for (int y = l - x; y >= 0; --y) out.push_back({x, y, l - x - y});
      return out;
    }
  }
}

double boysReference(int m, double T) {
  // The negated comparison rejects NaN as well as negative T.
  if (m < 0 || m > 40 || !(T >= 0)) throw std::invalid_argument("boysReference: bad m or T");
  if (T < 1e-300) return 1.0 / (2 * m + 1);
  if (T > 60) {
    // Upward recursion from F_0 is stable for large T.
    const double e = std::exp(-T);
    double f = 0.5 * std::sqrt(M_PI / T) * std::erf(std::sqrt(T));
    for (int k = 0; k < m; ++k) f = ((2 * k + 1) * f - e) / (2 * T);
    return f;
  }
  // Series at the top order (all terms positive), then downward recursion (stable).
  const int top = m + 30;
  // For m = 0 the first term is 1/61. At T = 60 the terms grow until 61 + 2k passes 120, at k =
  // 30, and then shrink, so the relative test cannot stop the sum early.
  double term = 1.0 / (2 * top + 1), sum = term;
  for (int k = 1; k < 2000; ++k) {
    term *= 2 * T / (2 * top + 2 * k + 1);
    sum += term;
    if (term < 1e-18 * sum) break;
  }
  const double e = std::exp(-T);
  double f = e * sum;
  // Both terms of the numerator are positive, so no digits cancel in the 30 steps from F_top to
  // F_m.
  for (int k = top - 1; k >= m; --k) f = (2 * T * f + e) / (2 * k + 1);
  return f;
}

std::vector<double> referenceQuartet(const RefShell& a, const RefShell& b, const RefShell& c,
                                     const RefShell& d) {
  const int n1 = a.ncomp(), n2 = b.ncomp(), n3 = c.ncomp(), n4 = d.ncomp();
  std::vector<double> out(static_cast<size_t>(n1) * n2 * n3 * n4, 0.0);
  double AB[3], CD[3];
  for (int i = 0; i < 3; ++i) {
    // The sign matters: the transfer rests on x - B = (x - A) + (A - B).
    AB[i] = a.centre[i] - b.centre[i];
    CD[i] = c.centre[i] - d.centre[i];
  }
  int off1 = 0;
  for (size_t p1 = 0; p1 < a.parts.size(); ++p1) {
    const int la = a.parts[p1];
    const auto ca = cartesianComponents(la);
    int off2 = 0;
    for (size_t p2 = 0; p2 < b.parts.size(); ++p2) {
      const int lb = b.parts[p2];
      const auto cb = cartesianComponents(lb);
      int off3 = 0;
      for (size_t p3 = 0; p3 < c.parts.size(); ++p3) {
        const int lc = c.parts[p3];
        const auto cc = cartesianComponents(lc);
        int off4 = 0;
        for (size_t p4 = 0; p4 < d.parts.size(); ++p4) {
          const int ld = d.parts[p4];
          const auto cd = cartesianComponents(ld);
          const int Lab = la + lb, Lcd = lc + ld;
          const auto te = triplesUpTo(Lab), tf = triplesUpTo(Lcd);
          const int NE = triCount(Lab);
          // Fresh for each choice of parts, since the weights differ by part and vrrAccumulate
          // only adds.
          std::vector<double> acc(static_cast<size_t>(NE) * triCount(Lcd), 0.0);
          // Contraction can precede the transfer because AB and CD depend on the centres, not on
          // the exponents; hrr then runs once on the sums.
          for (size_t i = 0; i < a.expo.size(); ++i)
            for (size_t j = 0; j < b.expo.size(); ++j)
              for (size_t k = 0; k < c.expo.size(); ++k)
                for (size_t l = 0; l < d.expo.size(); ++l) {
                  const double w = a.coef[p1][i] * b.coef[p2][j] * c.coef[p3][k] * d.coef[p4][l];
                  PrimQuartet q{a.expo[i], b.expo[j], c.expo[k], d.expo[l],
                                a.centre, b.centre, c.centre, d.centre};
                  vrrAccumulate(q, Lab, Lcd, w, acc, te, tf);
                }
          for (size_t i1 = 0; i1 < ca.size(); ++i1)
            for (size_t i2 = 0; i2 < cb.size(); ++i2)
              for (size_t i3 = 0; i3 < cc.size(); ++i3)
                for (size_t i4 = 0; i4 < cd.size(); ++i4) {
                  // The transfers nest: the outer one, over c and d, asks for values by f index,
                  // and each request runs the bra transfer on that row of acc.
                  auto ket = [&](int fi) {
                    return hrr(ca[i1], cb[i2], AB, [&](int ei) {
                      return acc[static_cast<size_t>(fi) * NE + ei];
                    });
                  };
                  const double v = hrr(cc[i3], cd[i4], CD, ket);
                  // The strides are those of whole shells, and the offsets place a part within its
                  // shell: in an L shell the s part sits at 0 and the p part at 1 to 3.
                  const size_t pos =
                      off4 + i4 + n4 * (off3 + i3 + n3 * (off2 + i2 + n2 * (off1 + i1)));
                  out[pos] = v;
                }
          off4 += static_cast<int>(cd.size());
        }
        off3 += static_cast<int>(cc.size());
      }
      off2 += static_cast<int>(cb.size());
    }
    off1 += static_cast<int>(ca.size());
  }
  return out;
}

}  // namespace qv::eri::ref
