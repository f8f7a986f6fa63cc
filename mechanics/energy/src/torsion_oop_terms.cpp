// Four-atom terms: the four-coefficient torsion (also AMBER impropers) with its linear-angle
// switch, the plane-distance and the MMFF94 Wilson out-of-plane forms.
#include "dihedral_hessian.h"
#include "jet.h"
#include "row_scatter.h"
#include "qv/energy/terms.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace qv::inline energy {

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
  const double* pi = x + 3 * w[0];
  const double* pj = x + 3 * w[1];
  const double* pk = x + 3 * w[2];
  const double* pl = x + 3 * w[3];
  double b1[3], b2[3], b3[3];
  for (int c = 0; c < 3; ++c) b1[c] = pj[c] - pi[c], b2[c] = pk[c] - pj[c], b3[c] = pl[c] - pk[c];
  const double A[3] = {b1[1] * b2[2] - b1[2] * b2[1], b1[2] * b2[0] - b1[0] * b2[2], b1[0] * b2[1] - b1[1] * b2[0]};
  const double B[3] = {b2[1] * b3[2] - b2[2] * b3[1], b2[2] * b3[0] - b2[0] * b3[2], b2[0] * b3[1] - b2[1] * b3[0]};
  const double aa = A[0] * A[0] + A[1] * A[1] + A[2] * A[2], bb = B[0] * B[0] + B[1] * B[1] + B[2] * B[2];
  const double l2 = b2[0] * b2[0] + b2[1] * b2[1] + b2[2] * b2[2];
  const double n1 = b1[0] * b1[0] + b1[1] * b1[1] + b1[2] * b1[2], n3 = b3[0] * b3[0] + b3[1] * b3[1] + b3[2] * b3[2];
  if (l2 < 1e-6 || n1 == 0 || n3 == 0) return false;
  if (aa < 0.0075 * n1 * l2 || bb < 0.0075 * l2 * n3) return false;  // a bond angle in the switch
  const double L = std::sqrt(l2), inv = 1 / std::sqrt(aa * bb);
  const double c1 = (A[0] * B[0] + A[1] * B[1] + A[2] * B[2]) * inv;
  const double s1 = L * (A[0] * b3[0] + A[1] * b3[1] + A[2] * b3[2]) * inv;
  const double c2 = c1 * c1 - s1 * s1, s2 = 2 * s1 * c1;
  const double c3 = c2 * c1 - s2 * s1, s3 = c2 * s1 + s2 * c1;
  const double c4 = c3 * c1 - s3 * s1, s4 = c3 * s1 + s3 * c1;
  *e = 0.5 * (v[0] * (1 + c1) + v[1] * (1 - c2) + v[2] * (1 + c3) + v[3] * (1 + c4));
  if (!grad) return true;
  const double dT = -0.5 * (v[0] * s1 - 2 * v[1] * s2 + 3 * v[2] * s3 + 4 * v[3] * s4);
  const double p12 = (b1[0] * b2[0] + b1[1] * b2[1] + b1[2] * b2[2]) / l2;
  const double p32 = (b3[0] * b2[0] + b3[1] * b2[1] + b3[2] * b2[2]) / l2;
  for (int c = 0; c < 3; ++c) {
    const double gi = -L * A[c] / aa * dT, gl = L * B[c] / bb * dT;
    const double gj = -(1 + p12) * gi + p32 * gl;
    const double gk = p12 * gi - (1 + p32) * gl;
    grad[3 * w[0] + c] += gi;
    grad[3 * w[1] + c] += gj;
    grad[3 * w[2] + c] += gk;
    grad[3 * w[3] + c] += gl;
  }
  if (hess) {
    const double d2T = -0.5 * (v[0] * c1 - 4 * v[1] * c2 + 9 * v[2] * c3 + 16 * v[3] * c4);
    detail::dihedralHessian(b1, b2, b3, A, B, aa, bb, l2, p12, p32, dT, d2T, w, hess, *cd);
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

// chi (degrees) from sin chi with the 1/cos guard of the Wilson form.
template <class J>
J guardedAsinDeg(const J& sinv) {
  const double s = std::clamp(sinv.v, -1.0, 1.0);
  const double c2 = 1 - s * s;
  double inv = 0.0001, dinv = 0;
  if (c2 >= 1e-8) {
    inv = 1 / std::sqrt(c2);
    dinv = s * inv * inv * inv;
  }
  return chain(sinv, std::asin(s) * kDegPerRad, inv * kDegPerRad, dinv * kDegPerRad);
}

template <class J>
void wilsonRows(std::int32_t nRows, const double* x, const std::int32_t* rows, const double* k,
                std::int32_t wantGrad, std::int32_t wantHess, double* energy, double* grad, double* hess,
                MmCalcData* cd) {
  static constexpr int kAngles[3][3] = {{3, 0, 2}, {0, 2, 3}, {2, 3, 0}};  // out-of-plane, plane, plane
  double e = 0;
  for (std::int32_t row = 0; row < nRows; ++row) {
    const std::int32_t* w = rows + 8 * row;
    const double kk = 0.021922175 * k[row];
    JVec<J> p[4];
    rowSites<J>(x, w, p);
    J sum = J::constant(0.0);
    for (const auto& ang : kAngles) {
      const JVec<J> ro = p[ang[0]] - p[1], rp = p[ang[1]] - p[1], rq = p[ang[2]] - p[1];
      const JVec<J> n = cross(rp, rq);
      const J nn = dot(n, n), oo = dot(ro, ro);
      if (oo.v == 0) continue;  // out-of-plane atom on the centre
      const J sinv = nn.v <= 1e-32 ? J::constant(0.0) : dot(n, ro) * detail::jinv(detail::jsqrt(nn * oo));
      const J chi = guardedAsinDeg(sinv);
      sum = sum + kk * (chi * chi);
    }
    e += sum.v;
    if (!wantGrad) continue;
    const Site s[4] = {{w, 1, 1.0}, {w + 1, 1, 1.0}, {w + 2, 1, 1.0}, {w + 3, 1, 1.0}};
    addJet(sum, 1.0, s, grad, hess, *cd, wantHess != 0);
  }
  *energy = e;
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
  if (wantGrad && wantHess)
    wilsonRows<Jet2<12>>(nRows, x, rows, k, 1, 1, energy, grad, hess, cd);
  else
    wilsonRows<Jet1<12>>(nRows, x, rows, k, wantGrad, 0, energy, grad, hess, cd);
}

}  // namespace qv::inline energy
