// Four-atom terms: the four-coefficient torsion (also AMBER impropers) with its linear-angle
// switch, the plane-distance and the MMFF94 Wilson out-of-plane forms.
#include "dihedral_hessian.h"
#include "jet.h"
#include "row_scatter.h"
#include "qv/energy/terms.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

using qv::mm::MmCalcData;
using qv::nonbonded::addHessBlock;

namespace qv::energy {

namespace {

using detail::Jet1;
using detail::Jet2;
using detail::JVec;
using detail::Site;

constexpr double kDegPerRad = 57.29577951;

template <class J>
void rowSites(const double* x, const std::int32_t* w, JVec<J> p[4]) {
  for (int a = 0; a < 4; ++a) p[a] = detail::atomVars<J>(x + 3 * w[a], a);
}

// Factor of one bond angle of a torsion from its squared sine: 1 from 0.0075, a smooth step
// down to 0 at 0.001; below 0.001 the row is dropped (false).
template <class J>
bool angleFactor(const J& s, J& f) {
  if (s.v >= 0.0075) {
    f = J::constant(1.0);
    return true;
  }
  if (s.v < 0.001) return false;
  const double t = (s.v - 0.001) / 0.0065;
  const double v = t * t * t * (10 - 15 * t + 6 * t * t);
  const double d1 = 30 * t * t * (1 - t) * (1 - t) / 0.0065;
  const double d2 = 60 * t * (1 - t) * (1 - 2 * t) / (0.0065 * 0.0065);
  f = chain(s, v, d1, d2);
  return true;
}

template <int N>
void addJet(const Jet1<N>& e, double, const Site* s, double* grad, double*, const MmCalcData&, bool) {
  detail::scatterGradient<N>(e.g, s, grad);
}
template <int N>
void addJet(const Jet2<N>& e, double hessFactor, const Site* s, double* grad, double* hess, const MmCalcData& cd,
            bool withHess) {
  detail::scatterGradient<N>(e.g, s, grad);
  if (withHess) detail::scatterHessian<N>(e.h, hessFactor, s, hess, cd);
}

// The common case: both bond angles clear of the switch. Written out with the dihedral
// derivatives (dphi/dx_i = -L A / |A|^2, dphi/dx_l = L B / |B|^2, the middle atoms from the
// projections of the outer bonds on the central one). False: the caller takes the general path.
bool torsionRowFast(const double* x, const std::int32_t* w, const double* v, double* e, double* grad,
                    double* hess = nullptr, const MmCalcData* cd = nullptr) {
  detail::DihedralFrame f(x, w);
  if (f.l2 < 1e-6 || f.n1 == 0 || f.n3 == 0) return false;
  if (f.aa < 0.0075 * f.n1 * f.l2 || f.bb < 0.0075 * f.l2 * f.n3) return false;  // a bond angle in the switch
  double c1, s1;
  f.angle(&c1, &s1);
  const double c2 = c1 * c1 - s1 * s1, s2 = 2 * s1 * c1;
  const double c3 = c2 * c1 - s2 * s1, s3 = c2 * s1 + s2 * c1;
  const double c4 = c3 * c1 - s3 * s1, s4 = c3 * s1 + s3 * c1;
  *e = 0.5 * (v[0] * (1 + c1) + v[1] * (1 - c2) + v[2] * (1 + c3) + v[3] * (1 + c4));
  if (!grad) return true;
  const double dT = -0.5 * (v[0] * s1 - 2 * v[1] * s2 + 3 * v[2] * s3 + 4 * v[3] * s4);
  f.addGradient(dT, w, grad);
  if (hess) {
    const double d2T = -0.5 * (v[0] * c1 - 4 * v[1] * c2 + 9 * v[2] * c3 + 16 * v[3] * c4);
    f.addHessian(dT, d2T, w, hess, *cd);
  }
  return true;
}

template <class J>
void torsionRows(std::int32_t nRows, const double* x, const std::int32_t* rows, const double* params,
                 std::int32_t wantGrad, std::int32_t wantHess, double* energy, double* grad, double* hess,
                 MmCalcData* cd) {
  double e = 0.5 * cd->ffConstant;
  for (std::int32_t row = 0; row < nRows; ++row) {
    const std::int32_t* w = rows + 8 * row;
    const double* v = params + 4 * row;
    if (v[0] == 0 && v[1] == 0 && v[2] == 0 && v[3] == 0) continue;
    {
      double t = 0;
      const bool withHess = std::is_same_v<J, Jet2<12>> && wantHess;
      if (torsionRowFast(x, w, v, &t, wantGrad ? grad : nullptr, withHess ? hess : nullptr, cd)) {
        e += t;
        continue;
      }
    }
    JVec<J> p[4];
    rowSites<J>(x, w, p);
    const JVec<J> rij = p[1] - p[0], rjk = p[2] - p[1], rkl = p[3] - p[2];
    const J ljk2 = dot(rjk, rjk);
    if (ljk2.v < 1e-6) continue;  // central bond shorter than 0.001
    const JVec<J> a = cross(rij, rjk), b = cross(rjk, rkl);
    const J aa = dot(a, a), bb = dot(b, b);
    const J lij2 = dot(rij, rij), lkl2 = dot(rkl, rkl);
    if (lij2.v == 0 || lkl2.v == 0) continue;
    J f1, f2;
    if (!angleFactor(aa * detail::jinv(lij2 * ljk2), f1) || !angleFactor(bb * detail::jinv(ljk2 * lkl2), f2)) continue;
    const J inv = detail::jinv(detail::jsqrt(aa * bb));
    const J c1 = dot(a, b) * inv;
    const J s1 = detail::jsqrt(ljk2) * dot(a, rkl) * inv;
    const J c2 = c1 * c1 - s1 * s1, s2 = 2.0 * (s1 * c1);
    const J c3 = c2 * c1 - s2 * s1, s3 = c2 * s1 + s2 * c1;
    const J c4 = c3 * c1 - s3 * s1;
    const J one = J::constant(1.0);
    const J t = 0.5 * (v[0] * (one + c1) + v[1] * (one - c2) + v[2] * (one + c3) + v[3] * (one + c4));
    const J weight = f1 * f2;
    e += weight.v * t.v;
    if (!wantGrad) continue;
    // The switch's slope enters the gradient; the Hessian is the weight times that of the bare term.
    J g = weight.v * t;
    for (int q = 0; q < 12; ++q) g.g[q] += t.v * weight.g[q];
    const Site s[4] = {{w, 1, 1.0}, {w + 1, 1, 1.0}, {w + 2, 1, 1.0}, {w + 3, 1, 1.0}};
    addJet(g, 1.0, s, grad, hess, *cd, wantHess != 0);
  }
  *energy = e;
}

template <class J>
void planeRows(std::int32_t nRows, const double* x, const std::int32_t* rows, const double* k,
               std::int32_t wantGrad, std::int32_t wantHess, double* energy, double* grad, double* hess,
               MmCalcData* cd) {
  double e = 0;
  for (std::int32_t row = 0; row < nRows; ++row) {
    const std::int32_t* w = rows + 8 * row;
    JVec<J> p[4];
    rowSites<J>(x, w, p);
    const JVec<J> u = p[2] - p[0], v = p[3] - p[0], wv = p[1] - p[0];
    const J uu = dot(u, u), vv = dot(v, v), uv = dot(u, v);
    const J g = uu * vv - uv * uv;
    if (!(g.v > 1e-24 * uu.v * vv.v) || g.v <= 0) continue;  // i, k, l collinear: no plane
    const J h = dot(wv, cross(u, v));
    const J ev = k[row] * (h * h * detail::jinv(g));
    e += ev.v;
    if (!wantGrad) continue;
    const Site s[4] = {{w, 1, 1.0}, {w + 1, 1, 1.0}, {w + 2, 1, 1.0}, {w + 3, 1, 1.0}};
    addJet(ev, 1.0, s, grad, hess, *cd, wantHess != 0);
  }
  *energy = e;
}

inline double dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// One Wilson row with its derivatives written out. Each angle is chi = asin(f), f = T / (|n| |ro|)
// with the triple product T = ro . n, n = rp x rq, of the arms from the centre; the Hessian is
// built over the three arms (atoms 0, 2, 3 from the centre, atom 1) and the centre takes minus
// their sums. Without grad only the energy, without hess no second derivatives: every request
// gets the same energy and gradient.
// What the curvature of the Wilson angle's sine f = T u w reads of one angle: T = n . ro,
// u = |n|^-1, w = |ro|^-1 with their first derivative factors, and the arm products.
struct WilsonAngle {
  double T, u, wv, u1, w1, pp, qq, pq;
};

// Second derivatives of T (trilinear), nn (in p, q) and oo (in o), slot by slot, times s added to
// hf.
void addWilsonCurvature(double hf[9][9], const double* ro, const double* rp, const double* rq,
                        const WilsonAngle& a, double s) {
  const double T = s * a.T, u = a.u, wv = a.wv, u1 = a.u1, w1 = a.w1, pp = a.pp, qq = a.qq, pq = a.pq;
  auto slotOf = [&](int s) { return 3 * s; };
  const int so = slotOf(0), sp = slotOf(1), sq = slotOf(2);
  for (int m = 0; m < 3; ++m)
    for (int c = 0; c < 3; ++c) {
      const double id = m == c ? 1.0 : 0.0;
      // d2T/dro dro^T = 0; d2T/dro_m drp_c = -[rq]x, d2T/dro drq = [rp]x, d2T/drp drq = -[ro]x
      static constexpr int kE[3][3] = {{0, 3, -2}, {-3, 0, 1}, {2, -1, 0}};  // signed index+1 of [v]x
      auto crossM = [&](const double* v) {
        const int k = kE[m][c];
        return k == 0 ? 0.0 : (k > 0 ? -v[k - 1] : v[-k - 1]);
      };
      const double tOP = -crossM(rq), tOQ = crossM(rp), tPQ = -crossM(ro);
      const double uw = s * u * wv;
      hf[so + m][sp + c] += uw * tOP, hf[sp + c][so + m] += uw * tOP;
      hf[so + m][sq + c] += uw * tOQ, hf[sq + c][so + m] += uw * tOQ;
      hf[sp + m][sq + c] += uw * tPQ, hf[sq + c][sp + m] += uw * tPQ;
      const double nPP = 2 * (qq * id - rq[m] * rq[c]), nQQ = 2 * (pp * id - rp[m] * rp[c]);
      const double nPQ = 2 * (2 * rp[m] * rq[c] - rq[m] * rp[c] - pq * id);
      const double tu = T * wv * u1;
      hf[sp + m][sp + c] += tu * nPP;
      hf[sq + m][sq + c] += tu * nQQ;
      hf[sp + m][sq + c] += tu * nPQ, hf[sq + c][sp + m] += tu * nPQ;
      hf[so + m][so + c] += T * u * w1 * 2 * id;
    }
}

// The row's Hessian over its arms (atom slots 0, 2, 3) to the atom blocks; the centre (slot 1)
// moves every arm the other way, so its blocks are minus the arms' sums.
void addWilsonArmHessian(const double h[9][9], const std::int32_t* w, double* hess, const MmCalcData& cd) {
  double rowSum[3][9] = {}, colSum[3][9] = {}, all[9] = {};
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b)
      for (int m = 0; m < 3; ++m)
        for (int c = 0; c < 3; ++c) {
          const double v = h[3 * a + m][3 * b + c];
          rowSum[a][3 * m + c] += v;
          colSum[b][3 * m + c] += v;
          all[3 * m + c] += v;
        }
  auto arm = [&](int a, int b, double blk[9]) {
    for (int m = 0; m < 3; ++m)
      for (int c = 0; c < 3; ++c) blk[3 * m + c] = h[3 * a + m][3 * b + c];
  };
  const int slot[3] = {0, 2, 3};
  double blk[9];
  for (int a = 0; a < 3; ++a)
    for (int b = a; b < 3; ++b) {
      arm(a, b, blk);
      addHessBlock(hess, cd, w[slot[a]], w[slot[b]], blk);
    }
  // Arm 0 (slot 0) comes before the centre, arms 1 and 2 after it.
  for (int k = 0; k < 9; ++k) blk[k] = -rowSum[0][k];
  addHessBlock(hess, cd, w[0], w[1], blk);
  for (int a = 1; a < 3; ++a) {
    for (int k = 0; k < 9; ++k) blk[k] = -colSum[a][k];
    addHessBlock(hess, cd, w[1], w[slot[a]], blk);
  }
  addHessBlock(hess, cd, w[1], w[1], all);
}

double wilsonRow(const double* x, const std::int32_t* w, double kk, double* grad, double* hess,
                        const MmCalcData& cd) {
  static constexpr int kArms[3][3] = {{2, 0, 1}, {0, 1, 2}, {1, 2, 0}};  // arm slots of atoms 3 0 2 / 0 2 3 / 2 3 0
  const double* pc = x + 3 * w[1];
  double arm[3][3];
  const int atomOf[3] = {0, 2, 3};
  for (int a = 0; a < 3; ++a)
    for (int c = 0; c < 3; ++c) arm[a][c] = x[3 * w[atomOf[a]] + c] - pc[c];
  double e = 0, g[9] = {}, h[9][9] = {};
  for (const auto& ang : kArms) {
    const double* ro = arm[ang[0]];
    const double* rp = arm[ang[1]];
    const double* rq = arm[ang[2]];
    double n[3], tp[3], tq[3];
    detail::cross3(rp, rq, n);
    const double nn = dot3(n, n), oo = dot3(ro, ro);
    if (oo == 0 || nn <= 1e-32) continue;  // no out-of-plane atom off the centre, or no plane
    detail::cross3(rq, ro, tp);
    detail::cross3(ro, rp, tq);
    const double T = dot3(n, ro);
    const double u = 1 / std::sqrt(nn), wv = 1 / std::sqrt(oo);
    const double f = T * (u * wv);
    // asin with the 1/cos guard, in degrees
    const double sc = std::clamp(f, -1.0, 1.0);
    const double c2 = 1 - sc * sc;
    double inv = 0.0001, dinv = 0;
    if (c2 >= 1e-8) {
      inv = 1 / std::sqrt(c2);
      dinv = sc * inv * inv * inv;
    }
    const double chi = std::asin(sc) * kDegPerRad, chi1 = inv * kDegPerRad, chi2 = dinv * kDegPerRad;
    e += kk * (chi * chi);
    if (!grad) continue;
    const double eF = 2 * kk * chi * chi1, eFF = 2 * kk * (chi1 * chi1 + chi * chi2);
    // Gradients over the arm slots (o, p, q) of T, nn and oo.
    const double pq = dot3(rp, rq), pp = dot3(rp, rp), qq = dot3(rq, rq);
    double gT[9], gN[9] = {}, gO[9] = {};
    for (int c = 0; c < 3; ++c) {
      gT[c] = n[c], gT[3 + c] = tp[c], gT[6 + c] = tq[c];
      gN[3 + c] = 2 * (qq * rp[c] - pq * rq[c]);
      gN[6 + c] = 2 * (pp * rq[c] - pq * rp[c]);
      gO[c] = 2 * ro[c];
    }
    // f = T u w with u = nn^-1/2, w = oo^-1/2.
    const double u1 = -0.5 * u * u * u, u2 = 0.75 * u * u * u * u * u;
    const double w1 = -0.5 * wv * wv * wv, w2 = 0.75 * wv * wv * wv * wv * wv;
    double gu[9], gw[9], gf[9];
    for (int k = 0; k < 9; ++k) {
      gu[k] = u1 * gN[k];
      gw[k] = w1 * gO[k];
      gf[k] = u * wv * gT[k] + T * wv * gu[k] + T * u * gw[k];
    }
    const int at[3] = {ang[0], ang[1], ang[2]};
    if (!hess) {
      for (int a = 0; a < 9; ++a) g[3 * at[a / 3] + a % 3] += eF * gf[a];
      continue;
    }
    // The angle's second derivatives: E'' gf gf^T + E' hf, with hf of f = T u w from the
    // gradients of T, nn and oo (gu, gw) and their own second derivatives (the curvature). gN and gu
    // vanish on the o arm, gO and gw on the p and q arms.
    // The matrix is symmetric: its upper triangle (a <= b) is formed and read.
    double m[9], hl[9][9] = {};
    for (int k = 0; k < 9; ++k) m[k] = wv * gu[k] + u * gw[k];
    for (int a = 0; a < 9; ++a)
      for (int b = a; b < 9; ++b) hl[a][b] = eFF * gf[a] * gf[b] + eF * (gT[a] * m[b] + m[a] * gT[b]);
    const double cN = eF * T * wv * u2, cO = eF * T * u * w2, cUW = eF * T;
    for (int a = 0; a < 3; ++a)
      for (int b = a; b < 3; ++b) hl[a][b] += cO * gO[a] * gO[b];
    for (int a = 3; a < 9; ++a)
      for (int b = a; b < 9; ++b) hl[a][b] += cN * gN[a] * gN[b];
    for (int a = 0; a < 3; ++a)
      for (int b = 3; b < 9; ++b) hl[a][b] += cUW * (gw[a] * gu[b]);
    addWilsonCurvature(hl, ro, rp, rq, {T, u, wv, u1, w1, pp, qq, pq}, eF);
    // Into the row's arm order.
    int r[9];
    for (int a = 0; a < 9; ++a) r[a] = 3 * at[a / 3] + a % 3;
    for (int a = 0; a < 9; ++a) {
      g[r[a]] += eF * gf[a];
      h[r[a]][r[a]] += hl[a][a];
      for (int b = a + 1; b < 9; ++b) {
        h[r[a]][r[b]] += hl[a][b];
        h[r[b]][r[a]] += hl[a][b];
      }
    }
  }
  // Arms to atoms: atom slots 0, 2, 3 are the arms, slot 1 the centre.
  const int slot[3] = {0, 2, 3};
  if (!grad) return e;
  double ga[4][3] = {};
  for (int a = 0; a < 3; ++a)
    for (int c = 0; c < 3; ++c) {
      ga[slot[a]][c] = g[3 * a + c];
      ga[1][c] -= g[3 * a + c];
    }
  for (int s = 0; s < 4; ++s)
    for (int c = 0; c < 3; ++c) grad[3 * w[s] + c] += ga[s][c];
  if (hess) addWilsonArmHessian(h, w, hess, cd);
  return e;
}

}  // namespace

void EGtor3(std::int32_t nRows, const double* x, const std::int32_t* rows, const double* params,
            std::int32_t wantGrad, std::int32_t wantHess, const double* /*lenCache*/, double* energy, double* grad,
            double* hess, MmCalcData* cd) {
  if (wantGrad && wantHess)
    torsionRows<Jet2<12>>(nRows, x, rows, params, 1, 1, energy, grad, hess, cd);
  else
    torsionRows<Jet1<12>>(nRows, x, rows, params, wantGrad, 0, energy, grad, hess, cd);
}

void EGoopPl(std::int32_t nRows, const double* x, const std::int32_t* rows, const double* k, std::int32_t wantGrad,
             std::int32_t wantHess, double* energy, double* grad, double* hess, MmCalcData* cd) {
  if (wantGrad && wantHess)
    planeRows<Jet2<12>>(nRows, x, rows, k, 1, 1, energy, grad, hess, cd);
  else
    planeRows<Jet1<12>>(nRows, x, rows, k, wantGrad, 0, energy, grad, hess, cd);
}

void EGoopW(std::int32_t nRows, const double* x, const std::int32_t* rows, const double* k, std::int32_t wantGrad,
            std::int32_t wantHess, const double* /*lenCache*/, double* energy, double* grad, double* hess,
            MmCalcData* cd) {
  double e = 0;
  for (std::int32_t row = 0; row < nRows; ++row)
    e += wilsonRow(x, rows + 8 * row, 0.021922175 * k[row], wantGrad ? grad : nullptr,
                   wantGrad && wantHess ? hess : nullptr, *cd);
  *energy = e;
}

}  // namespace qv::energy
