// Angle bends: the MMFF94 cubic bend with stretch-bend and its linear form, the harmonic bend,
// and the cosine series whose ends may be centroids.
#include "jet.h"
#include "row_scatter.h"
#include "qv/energy/terms.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

using qv::mm::MmCalcData;

namespace qv::energy {

namespace {

using detail::Jet1;
using detail::Jet2;
using detail::JVec;
using detail::Site;

// The bend constants below apply to deviations in degrees while the tables hold theta0 in radians,
// so this factor also enters every derivative taken through the cosine.
constexpr double kDegPerRad = 57.29577951;

// theta from cos theta with the -1/sin guard of the bend forms: the slope is -10000 when
// sin^2 falls below 1e-8 and 0 at exactly 180 (or 0) degrees.
template <class J>
J guardedAcos(const J& cosv) {
  // Rounding can push the cosine of a straight angle slightly past 1 in magnitude, where acos
  // gives NaN. The clamp turns that into exactly 0 or 180 degrees.
  const double c = std::clamp(cosv.v, -1.0, 1.0);
  const double s2 = 1 - c * c;
  double s = 0, ds = 0;
  // s and ds are the first and second derivatives of acos. For c = 0.5, s2 = 0.75, s = -1.1547 and
  // ds = -0.7698. At the limit s2 = 1e-8 the formula itself gives -10000, so the slope is
  // continuous where the constant takes over.
  if (s2 >= 1e-8) {
    s = -1 / std::sqrt(s2);
    ds = -c / (s2 * std::sqrt(s2));
  } else if (s2 != 0) {
    // The slope is held constant here, so its derivative ds stays 0.
    s = -10000;
  }
  return chain(cosv, std::acos(c), s, ds);
}

// Cosine of the angle at the centre and the two arm lengths, as functions of the three site
// positions (variables 0..8: end 1, centre, end 2). False when an arm has no length.
template <class J>
bool angleGeometry(const double* p1, const double* pc, const double* p2, J& cosv, J* r1, J* r2) {
  const JVec<J> a = detail::atomVars<J>(p1, 0), c = detail::atomVars<J>(pc, 1), b = detail::atomVars<J>(p2, 2);
  const JVec<J> u = a - c, v = b - c;
  const J uu = dot(u, u), vv = dot(v, v);
  // Tested before the inverse below, which would divide by zero. On false the outputs are not set,
  // so callers must skip the row.
  if (uu.v == 0 || vv.v == 0) return false;
  cosv = dot(u, v) * detail::jinv(detail::jsqrt(uu * vv));
  if (r1) *r1 = detail::jsqrt(uu);
  if (r2) *r2 = detail::jsqrt(vv);
  return true;
}

// Only the two specialisations below have a body, so the jet type decides at compile time whether
// second derivatives are stored. Both expect the sites in the order of the jet variables: end,
// centre, end.
template <class J>
void addRow(const J& e, const Site* sites, std::int32_t wantHess, double* grad, double* hess, const MmCalcData& cd);

template <>
void addRow(const Jet1<9>& e, const Site* sites, std::int32_t, double* grad, double*, const MmCalcData&) {
  detail::scatterGradient<9>(e.g, sites, grad);
}
template <>
void addRow(const Jet2<9>& e, const Site* sites, std::int32_t, double* grad, double* hess, const MmCalcData& cd) {
  detail::scatterGradient<9>(e.g, sites, grad);
  detail::scatterHessian<9>(e.h, 1.0, sites, hess, cd);
}

// Second derivatives of a cubic row with its stretch-bend, from E as a function of the cosine and
// the two arm lengths, each written out in the arms u = a - c, v = b - c (unit vectors uh, vh).
void bend3RowHessian(const double* uh, const double* vh, double r1, double r2, double cosRaw, double eC, double eCC,
                     double eCR1, double eCR2, double eR1, double eR2, const std::int32_t* w, double* hess,
                     const MmCalcData& cd) {
  // gu and gv are the gradients of the cosine by u and v. Using the unclamped cosine keeps gu
  // perpendicular to uh and gv to vh, so stretching an arm leaves the angle alone.
  double gu[3], gv[3];
  for (int q = 0; q < 3; ++q) gu[q] = (vh[q] - cosRaw * uh[q]) / r1, gv[q] = (uh[q] - cosRaw * vh[q]) / r2;
  double huu[9], hvv[9], huv[9];
  for (int m = 0; m < 3; ++m)
    for (int n = 0; n < 3; ++n) {
      const double id = m == n ? 1.0 : 0.0;
      // second derivatives of the cosine and of the arm lengths
      const double cuu = (3 * cosRaw * uh[m] * uh[n] - uh[m] * vh[n] - vh[m] * uh[n] - cosRaw * id) / (r1 * r1);
      const double cvv = (3 * cosRaw * vh[m] * vh[n] - vh[m] * uh[n] - uh[m] * vh[n] - cosRaw * id) / (r2 * r2);
      const double cuv = (id - vh[m] * vh[n] - uh[m] * uh[n] + cosRaw * uh[m] * vh[n]) / (r1 * r2);
      const double r1uu = (id - uh[m] * uh[n]) / r1, r2vv = (id - vh[m] * vh[n]) / r2;
      // Chain rule for E(cosine, r1, r2). There are no terms in r1 r1, r2 r2 or r1 r2 because the
      // stretch-bend energy is linear in each arm length and the arms enter as a sum.
      huu[3 * m + n] = eCC * gu[m] * gu[n] + eC * cuu + eCR1 * (gu[m] * uh[n] + uh[m] * gu[n]) + eR1 * r1uu;
      hvv[3 * m + n] = eCC * gv[m] * gv[n] + eC * cvv + eCR2 * (gv[m] * vh[n] + vh[m] * gv[n]) + eR2 * r2vv;
      huv[3 * m + n] = eCC * gu[m] * gv[n] + eC * cuv + eCR1 * uh[m] * gv[n] + eCR2 * gu[m] * vh[n];
    }
  // Atoms: end a (u), centre (-(u + v)), end b (v); the blocks of the three pairs and the diagonal.
  double ac[9], bc[9], cc[9];
  for (int m = 0; m < 3; ++m)
    for (int n = 0; n < 3; ++n) {
      // huv is not symmetric, so its transpose ba is needed for the pair of end b with the centre.
      // The centre moves both arms by the opposite amount, hence the minus signs; each block row
      // of the full matrix then sums to zero and a rigid shift costs nothing.
      const double aa = huu[3 * m + n], bb = hvv[3 * m + n], ab = huv[3 * m + n], ba = huv[3 * n + m];
      ac[3 * m + n] = -(aa + ab);
      bc[3 * m + n] = -(ba + bb);
      cc[3 * m + n] = aa + ab + ba + bb;
    }
  nonbonded::addHessBlock(hess, cd, w[2], w[2], huu);
  nonbonded::addHessBlock(hess, cd, w[4], w[4], hvv);
  nonbonded::addHessBlock(hess, cd, w[3], w[3], cc);
  // Each pair of different atoms is added in one order only, with rows for the first atom and
  // columns for the second. Swapping the atoms would require transposing the block.
  nonbonded::addHessBlock(hess, cd, w[2], w[4], huv);
  nonbonded::addHessBlock(hess, cd, w[2], w[3], ac);
  nonbonded::addHessBlock(hess, cd, w[4], w[3], bc);
}

// A cubic MMFF94 row with its stretch-bend, derivatives written out; false for a zero arm.
bool bend3RowFast(const double* x, const std::int32_t* w, const double* p, const double* stretchR0, double c,
                  double* eb, double* es, double* grad, double* hess = nullptr, const MmCalcData* cd = nullptr) {
  const double* pa = x + 3 * w[2];
  const double* pc = x + 3 * w[3];
  const double* pb = x + 3 * w[4];
  double u[3], v[3];
  for (int q = 0; q < 3; ++q) u[q] = pa[q] - pc[q], v[q] = pb[q] - pc[q];
  const double r1 = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  const double r2 = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // Returns before eb, es, grad or hess is touched, so a skipped row leaves no partial
  // contribution.
  if (r1 == 0 || r2 == 0) return false;
  for (int q = 0; q < 3; ++q) u[q] /= r1, v[q] /= r2;
  const double cosRaw = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
  const double cs = std::clamp(cosRaw, -1.0, 1.0);
  const double s2 = 1 - cs * cs;
  // Same guard as guardedAcos, repeated here without jets; the two must stay in step or cubic and
  // harmonic bends would treat nearly straight angles differently.
  const double slope = s2 >= 1e-8 ? -1 / std::sqrt(s2) : (s2 != 0 ? -10000.0 : 0.0);
  const double dslope = s2 >= 1e-8 ? -cs / (s2 * std::sqrt(s2)) : 0.0;
  const double d = (std::acos(cs) - p[0]) * kDegPerRad;
  const double k1 = 2.5121 * p[2], k2 = 2.5121 * p[3];
  // w[0] and w[1] are stretch rows, not atoms: w[0] gives the reference length of the arm to w[2],
  // w[1] that of the arm to w[4]. p[2] and p[3] follow the same order.
  const double f = (r1 - stretchR0[w[0]]) * k1 + (r2 - stretchR0[w[1]]) * k2;
  *eb = c * d * d * (1 - 0.006981317007977318 * d);
  *es = f * d;
  if (!grad) return true;
  // dE/dcos of bend plus stretch-bend. The derivative of d^2 (1 - q d) is d (2 - 3 q d), so the
  // constant is three times the one in the energy. For d = 10 and f = 0 the energy is 93.02 c and
  // the slope by d is 17.91 c.
  const double dcos = (c * d * (2 - 0.020943951023931956 * d) + f) * kDegPerRad * slope;
  for (int q = 0; q < 3; ++q) {
    // d cos / d x_a = (v - cos u) / r1, d cos / d x_b = (u - cos v) / r2 (the raw cosine).
    const double ga = dcos * (v[q] - cosRaw * u[q]) / r1 + d * k1 * u[q];
    const double gb = dcos * (u[q] - cosRaw * v[q]) / r2 + d * k2 * v[q];
    grad[3 * w[2] + q] += ga;
    grad[3 * w[4] + q] += gb;
    // The centre takes the opposite of both ends, so the row exerts no net force.
    grad[3 * w[3] + q] -= ga + gb;
  }
  if (hess) {
    // Second derivative of the bend energy by d, with six times the cubic constant: 1.581 c at d =
    // 10. The stretch-bend adds nothing here, being linear in d.
    const double eDD = c * (2 - 0.041887902047863905 * d);
    const double eD = c * d * (2 - 0.020943951023931956 * d) + f;
    const double dC = kDegPerRad * slope, dCC = kDegPerRad * dslope;
    bend3RowHessian(u, v, r1, r2, cosRaw, dcos, eDD * dC * dC + eD * dCC, k1 * dC, k2 * dC, d * k1, d * k2, w,
                    hess, *cd);
  }
  return true;
}

template <class J>
void bend3Rows(std::int32_t nBendSb, std::int32_t nLinear, std::int32_t nSlots, const double* x,
               const std::int32_t* rows, const double* params, const double* stretchR0, std::int32_t wantGrad,
               std::int32_t wantHess, double* eBend, double* eSb, double* grad, double* hess, MmCalcData* cd) {
  double bend = 0, sb = 0;
  for (std::int32_t r = 0; r < nBendSb; ++r) {
    const std::int32_t* w = rows + 5 * r;
    const double* p = params + 4 * r;
    const double c = p[1] * 0.021922175;
    // Written as a negation so that a NaN constant is skipped too. The stretch-bend of the row
    // goes with it, even if its own constants are not zero.
    if (!(c > 0)) continue;
    // Cubic rows never evaluate a jet; J only tells whether second derivatives were asked for.
    const bool withHess = std::is_same_v<J, Jet2<9>> && wantHess;
    double eb = 0, es = 0;
    if (bend3RowFast(x, w, p, stretchR0, c, &eb, &es, wantGrad ? grad : nullptr, withHess ? hess : nullptr, cd)) {
      bend += eb;
      sb += es;
    }
  }
  // Linear rows fill the table from its end: with nSlots = 10 and nLinear = 2, rows 9 and 8 are
  // read.
  for (std::int32_t r = nSlots - 1; r >= nSlots - nLinear && r >= 0; --r) {
    const std::int32_t* w = rows + 5 * r;
    const double k = params[4 * r + 1] * 143.9325;
    J cosv;
    if (!angleGeometry<J>(x + 3 * w[2], x + 3 * w[3], x + 3 * w[4], cosv, nullptr, nullptr)) continue;
    // Zero at 180 degrees and k at 90. Working on the cosine directly avoids the acos singularity
    // at the straight angle these rows favour.
    const J e = k * (J::constant(1.0) + cosv);
    bend += e.v;
    if (wantGrad) {
      const Site s[3] = {{w + 2, 1, 1.0}, {w + 3, 1, 1.0}, {w + 4, 1, 1.0}};
      addRow(e, s, wantHess, grad, hess, *cd);
    }
  }
  *eBend = bend;
  *eSb = sb;
}

template <class J>
void bend1Rows(std::int32_t nRows, const double* x, const std::int32_t* rows, const double* params,
               std::int32_t wantGrad, std::int32_t wantHess, double* energy, double* grad, double* hess,
               MmCalcData* cd) {
  double sum = 0;
  for (std::int32_t r = 0; r < nRows; ++r) {
    const std::int32_t* w = rows + 5 * r;
    const double c = params[2 * r + 1] * 0.021922;
    if (!(c > 0)) continue;
    J cosv;
    if (!angleGeometry<J>(x + 3 * w[2], x + 3 * w[3], x + 3 * w[4], cosv, nullptr, nullptr)) continue;
    // The difference is taken in radians and then scaled to degrees. A deviation of 10 degrees
    // with k = 1 gives 0.021922 * 100 = 2.1922.
    const J d = kDegPerRad * (guardedAcos(cosv) - J::constant(params[2 * r]));
    const J e = c * (d * d);
    sum += e.v;
    if (wantGrad) {
      const Site s[3] = {{w + 2, 1, 1.0}, {w + 3, 1, 1.0}, {w + 4, 1, 1.0}};
      addRow(e, s, wantHess, grad, hess, *cd);
    }
  }
  *energy = sum;
}

Site endSite(const std::int32_t* word, const std::int32_t* centroidRows) {
  if (*word >= 0) return {word, 1, 1.0};
  // Word -1 is centroid row 0 and -3 is row 2, which starts at word 64. The product is formed in
  // 64 bits so large row numbers do not overflow.
  const std::int32_t* row = centroidRows + 32 * static_cast<std::int64_t>(-*word - 1);
  // A row of 32 words has two header words, leaving room for 30 members; the clamp keeps a bad
  // count inside the row. An empty centroid gets count 0, which bendURows skips.
  const std::int32_t n = std::clamp(row[1], 0, 30);
  return {row + 2, n, n > 0 ? 1.0 / n : 0.0};
}

template <class J>
void bendURows(std::int32_t nRows, const double* x, const std::int32_t* rows, const double* params,
               const std::int32_t* centroidRows, std::int32_t wantGrad, std::int32_t wantHess, double* energy,
               double* grad, double* hess, MmCalcData* cd) {
  double sum = 0;
  for (std::int32_t r = 0; r < nRows; ++r) {
    const std::int32_t* w = rows + 5 * r;
    const double* p = params + 5 * r;
    const double k = p[0] * 143.9325;
    if (!(k > 0)) continue;
    const Site s[3] = {endSite(w + 2, centroidRows), {w + 3, 1, 1.0}, endSite(w + 4, centroidRows)};
    if (s[0].count == 0 || s[2].count == 0) continue;
    double p1[3], pc[3], p2[3];
    detail::sitePosition(x, s[0], p1);
    detail::sitePosition(x, s[1], pc);
    detail::sitePosition(x, s[2], p2);
    J u;
    if (!angleGeometry<J>(p1, pc, p2, u, nullptr, nullptr)) continue;
    // cos 2 theta from the double-angle formula, so the series needs no acos.
    const J wv = 2.0 * (u * u) - J::constant(1.0);
    // The extra cubic term acts only up to 90 degrees and for positive c3. Its value and first two
    // derivatives vanish at u = 0, so switching it there leaves energy, gradient and Hessian
    // continuous. At u = 0.5, wv = -0.5 and the c3 terms give -0.25 c3 + 0.625 c3.
    const double h = (p[4] > 0 && u.v >= 0) ? 5 * p[4] : 0.0;
    const J e = k * (J::constant(p[1]) + p[2] * u + p[3] * wv - p[4] * (wv * wv) + h * (u * u * u));
    sum += e.v;
    if (wantGrad) addRow(e, s, wantHess, grad, hess, *cd);
  }
  *energy = sum;
}

}  // namespace

void EGbend3(const MmffAngleTable& table, const double* x, const double* stretchR0, std::int32_t wantGrad,
             std::int32_t wantHess, const double* /*lenCache*/, double* bendEnergy, double* sbEnergy,
             double* grad, double* hess, MmCalcData* cd) {
  const std::int32_t nBendSb = table.nBendSb, nLinear = table.nLinear, nSlots = table.nSlots;
  const std::int32_t* rows = table.rows;
  const double* params = table.params;
  // Second derivatives need both flags; a Hessian request without the gradient yields energies
  // only. The length cache is ignored, since the arms are recomputed from x.
  if (wantGrad && wantHess)
    bend3Rows<Jet2<9>>(nBendSb, nLinear, nSlots, x, rows, params, stretchR0, 1, 1, bendEnergy, sbEnergy, grad, hess, cd);
  else
    bend3Rows<Jet1<9>>(nBendSb, nLinear, nSlots, x, rows, params, stretchR0, wantGrad, 0, bendEnergy, sbEnergy, grad,
                       hess, cd);
}

void EGbend1(std::int32_t nRows, const double* x, const std::int32_t* rows, const double* params,
             std::int32_t wantGrad, std::int32_t wantHess, const double* /*lenCache*/, double* energy, double* grad,
             double* hess, MmCalcData* cd) {
  if (wantGrad && wantHess)
    bend1Rows<Jet2<9>>(nRows, x, rows, params, 1, 1, energy, grad, hess, cd);
  else
    bend1Rows<Jet1<9>>(nRows, x, rows, params, wantGrad, 0, energy, grad, hess, cd);
}

void EGbendU(std::int32_t nRows, const double* x, const std::int32_t* rows, const double* params,
             const std::int32_t* centroidRows, std::int32_t wantGrad, std::int32_t wantHess, const double* /*lenCache*/,
             double* energy, double* grad, double* hess, MmCalcData* cd) {
  if (wantGrad && wantHess)
    bendURows<Jet2<9>>(nRows, x, rows, params, centroidRows, 1, 1, energy, grad, hess, cd);
  else
    bendURows<Jet1<9>>(nRows, x, rows, params, centroidRows, wantGrad, 0, energy, grad, hess, cd);
}

}  // namespace qv::energy
