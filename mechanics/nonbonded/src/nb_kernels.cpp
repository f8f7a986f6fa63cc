#include "qv/nonbonded/nb_kernels.h"

#include "qv/common/messages.h"
#include "qv/mm/mm_molecule.h"
#include "qv/mm/read_keys.h"
#include "qv/nonbonded/dense_solve.h"
#include "qv/nonbonded/hess_map.h"
#include "qv/nonbonded/pair_list_ops.h"

#include <algorithm>
#include <cmath>

using qv::common::jobPrintf;
using qv::mm::MOD_BOUNDARY_MASK;
using qv::mm::MmCalcData;
using qv::mm::MmMolecule;
using qv::mm::PairList;
using qv::mm::RUN_USEFROZEN;
using qv::mm::getField;

namespace qv::nonbonded {

namespace {

enum class Vdw { Buffered147, SixTwelve, SixTwelveTapered };

struct KernelForm {
  Vdw vdw;
  double delta;     // Coulomb buffer
  bool smoothed;    // Coulomb smoothed between rs and rc and cut at rc
  bool frozenSkip;  // pairs of two frozen atoms skipped
  bool roundImage;  // minimum image by rounding (EGnb2) or by repeated subtraction
};

constexpr double kCoulomb = 332.0716;

void foldRound(double& d, double L) {
  const double q = d / L;
  const double n = std::trunc(q);
  if (std::fabs(q - n) < 0.5) d -= n * L;
  else if (q > 0) d -= (n + 1) * L;
  else d -= (n - 1) * L;
}

void foldSubtract(double& d, double L) {
  while (d > 0.5 * L) d -= L;
  while (d < -0.5 * L) d += L;
}

// Where the pair blocks of one atom's row lie. The lists run in key order, so the partners of i
// are met in ascending order: the cursor steps along the row instead of searching it per pair.
struct RowCursor {
  std::int32_t atom = -1, last = -1, at = 0;
  std::int32_t count = 0;
  const std::int32_t* partners = nullptr;
  // Entry of j in the row of i (1 + partner index), or 0 when the map has no such block.
  std::int32_t find(const MmCalcData& cd, std::int32_t i, std::int32_t j) {
    if (i != atom || j < last) {
      atom = i;
      at = 0;
      count = cd.hessRowStart[i + 1] - cd.hessRowStart[i] - 1;
      partners = cd.hessPartner.data() + cd.hessRowStart[i] + 1;
    }
    last = j;
    while (at < count && partners[at] < j) ++at;
    return at < count && partners[at] == j ? at + 1 : 0;
  }
};

// The pair's second derivatives g I + h d d^T, h = (e2 - g) / r^2, as the six values xx, xy, xz,
// yy, yz, zz of the symmetric block.
struct PairBlock {
  double v[6];
  PairBlock(const double d[3], double r, double g, double e2) {
    const double h = (e2 - g) / (r * r);
    v[0] = g + h * d[0] * d[0], v[1] = h * d[0] * d[1], v[2] = h * d[0] * d[2];
    v[3] = g + h * d[1] * d[1], v[4] = h * d[1] * d[2], v[5] = g + h * d[2] * d[2];
  }
};

// The diagonal blocks of a pair's atoms and its off-diagonal block -b. The diagonal block of i
// collects over i's row of the sorted list and is written once per row (flush).
class PairHessian {
 public:
  PairHessian(double* hess, double* hessDiag, bool sparse, const MmCalcData& cd)
      : hess_(hess), hessDiag_(hessDiag), sparse_(sparse), cd_(cd) {}

  void add(std::int32_t i, std::int32_t j, const PairBlock& b) {
    if (i != rowAtom_) {
      flush();
      rowAtom_ = i;
    }
    for (int k = 0; k < 6; ++k) rowDiag_[k] += b.v[k];
    addDiag(j, b.v);
    if (!sparse_) return;
    // The pair block of i < j, minus b (the list's pairs have i < j; others take the general path).
    if (i > j) {
      const double m[9] = {-b.v[0], -b.v[1], -b.v[2], -b.v[1], -b.v[3], -b.v[4], -b.v[2], -b.v[4], -b.v[5]};
      addHessPair(hess_, cd_, i, j, m);
      return;
    }
    const std::int32_t k = row_.find(cd_, i, j);
    if (k == 0) return;
    const std::int32_t mi = row_.count;
    double* o = hess_ + cd_.hessValueStart[i];
    double* x = o + 3 * k;
    double* y = o + 3 * mi + 3 * k + 2;
    double* z = o + 6 * mi + 3 * k + 3;
    x[0] -= b.v[0], x[1] -= b.v[1], x[2] -= b.v[2];
    y[0] -= b.v[1], y[1] -= b.v[3], y[2] -= b.v[4];
    z[0] -= b.v[2], z[1] -= b.v[4], z[2] -= b.v[5];
  }

  void flush() {
    if (rowAtom_ >= 0) addDiag(rowAtom_, rowDiag_);
    for (double& v : rowDiag_) v = 0;
  }

 private:
  void addDiag(std::int32_t a, const double* v) {
    if (!sparse_) {
      for (int k = 0; k < 6; ++k) hessDiag_[6 * a + k] += v[k];
      return;
    }
    const std::int32_t m = hessNbrCount(cd_, a);
    double* o = hess_ + cd_.hessValueStart[a];
    o[0] += v[0];
    o[1] += v[1];
    o[2] += v[2];
    o[3 * m + 3] += v[3];
    o[3 * m + 4] += v[4];
    o[6 * m + 5] += v[5];
  }

  double* const hess_;
  double* const hessDiag_;
  const bool sparse_;
  const MmCalcData& cd_;
  RowCursor row_;
  std::int32_t rowAtom_ = -1;
  double rowDiag_[6] = {};
};

// The 14-7 form, inlined into the pair loop (the public vdw14_7 calls it).
inline void buffered147(double r, double R, double eps, double out[3]) {
  // Powers by multiplication: this runs once per pair.
  const double R2 = R * R, R7 = R2 * R2 * R2 * R;
  const double A = 1 / (r + 0.07 * R), A2 = A * A, A7 = A2 * A2 * A2 * A;
  const double r2 = r * r, r5 = r2 * r2 * r, r6 = r5 * r;
  const double t = 1 / (r6 * r + 0.12 * R7);
  const double K = 1.605781476 * eps * R7;
  const double Q = 1.12 * R7 * t - 2;
  const double P = A * Q + 1.12 * R7 * r6 * t * t;
  const double P1 =
      -A * A * Q - 7 * 1.12 * R7 * A * r6 * t * t + 1.12 * R7 * (6 * r5 * t * t - 14 * r6 * r6 * t * t * t);
  out[0] = K * A7 * Q;
  out[1] = -7 * K * A7 * P;
  out[2] = -7 * K * A7 * (P1 - 7 * A * P);
}

inline void sixTwelve(double r, double R, double eps, double out[3]) {
  constexpr double k18 = 0.05 * 0.6666666666666666;
  const double u = R / r;
  const double u6 = u * u * u * u * u * u, u12 = u6 * u6, u18 = u12 * u6;
  out[0] = eps * (u12 - 2 * u6) + k18 * eps * u18;
  out[1] = -(12 * eps / r) * (u12 - u6) - 18 * k18 * eps * u18 / r;
  out[2] = (12 * eps / (r * r)) * (13 * u12 - 7 * u6) + 18 * 19 * k18 * eps * u18 / (r * r);
}

// The field of each charge at the other atom, its gradient and the pair's record (-q_i T, -q_j T).
void addPairField(const double* charges, std::int32_t i, std::int32_t j, const double d[3], double r,
                  double* field, double* fieldGrad, double* rec) {
  const double u = 1 / r, u3 = u * u * u, u5 = u3 * u * u;
  double T[6];
  static constexpr int kR[6] = {0, 0, 0, 1, 1, 2}, kC[6] = {0, 1, 2, 1, 2, 2};
  for (int t = 0; t < 6; ++t) T[t] = u3 * (kR[t] == kC[t]) - 3 * u5 * d[kR[t]] * d[kC[t]];
  for (int c = 0; c < 3; ++c) {
    field[3 * i + c] += charges[j] * u3 * d[c];
    field[3 * j + c] -= charges[i] * u3 * d[c];
  }
  for (int t = 0; t < 6; ++t) {
    fieldGrad[6 * i + t] += charges[j] * T[t];
    fieldGrad[6 * j + t] += charges[i] * T[t];
    if (rec) {
      rec[t] = -charges[i] * T[t];
      rec[6 + t] = -charges[j] * T[t];
    }
  }
}

// One instance per form: the form's tests fold away at compile time. No AVX2 clone: timed, it
// ran whole minimisations slower than the default code.
template <KernelForm form>
void kernel(const PairList* list, const double* x, double a, double bFactor, const double* charges,
            const std::int32_t* types, const double* rStar, const double* eps, const double* taper,
            std::int32_t wantGrad, std::int32_t wantHess, std::int32_t sparse, std::int32_t sort,
            PairList* nearList, PairList* farList, double nearThresh, double farThresh, double* eElec,
            double* eVdw, double* grad, double* hess, double* hessDiag, MmCalcData* cd,
            double* field = nullptr, double* fieldGrad = nullptr, double* records = nullptr) {
  double sumElec = 0, sumVdw = 0;
  const std::int64_t n = list->stride;
  if (n < 1 || list->count == 0) {
    *eElec = 0;
    *eVdw = 0;
    return;
  }
  const MmMolecule* mol = cd->mol;
  const bool periodic = getField(cd->modelFlags, MOD_BOUNDARY_MASK) == 1 && mol;
  const double box[3] = {periodic ? mol->boxSize[0] : 0, periodic ? mol->boxSize[1] : 0, periodic ? mol->boxSize[2] : 0};
  const bool frozenOn = form.frozenSkip && mol && (mol->runFlags & RUN_USEFROZEN) && !mol->movable.empty();
  const std::int64_t S = cd->vdwTypeCount;
  const double rt = cd->cutoffs.cutVdwOn, rv = cd->cutoffs.cutVdwOff;
  const double rs = cd->cutoffs.cutElecOn, rc = cd->cutoffs.cutElecOff;
  const double se = cd->smoothCoef[0], sf = cd->smoothCoef[1], shift = cd->smoothCoef[2];
  const bool hessOn = wantGrad && wantHess;
  PairHessian pairHess(hess, hessDiag, sparse != 0, *cd);
  // The keys run in row order: i and what depends on it only change with the row.
  std::int64_t rowBase = 0, rowEnd = 0;
  std::int32_t i = 0, ti = 0;
  double xi[3] = {0, 0, 0}, Ji = 0;
  const double kA = kCoulomb * a;
  // Pairs go in chunks: the geometry and table look-ups pair by pair, the Coulomb and van der
  // Waals forms and the radial derivative over the whole chunk in one loop without branches (the
  // compiler vectorises it), then the sums, the pairs the switches touch, the sorting and the
  // derivatives pair by pair in list order. Energies and gradients keep the bits of the plain
  // pair-by-pair sum.
  constexpr int kChunk = 64;
  std::int32_t ci[kChunk], cj[kChunk];
  std::int64_t ctp[kChunk];
  double cd0[kChunk], cd1[kChunk], cd2[kChunk], cr[kChunk], cJ[kChunk], cR[kChunk], cEp[kChunk];
  double cce[kChunk], cv0[kChunk], cg[kChunk], ce2[kChunk], cFix[kChunk];
  bool cSkip[kChunk];
  bool stop = false;
  // Below fixFrom a pair's terms are the plain forms: no smoothing, taper or cut-off.
  double fixFrom = 1e300;
  if (form.smoothed) fixFrom = std::min({fixFrom, rs, rc});
  if (form.vdw != Vdw::SixTwelve) fixFrom = std::min({fixFrom, rt, rv});
  for (std::int64_t k0 = 0; k0 < list->count && !stop; k0 += kChunk) {
    if (k0 % (256 * kChunk) == 0) mm::stopEvaluationIfAsked();  // lists of millions of pairs
    const int m = static_cast<int>(std::min<std::int64_t>(kChunk, list->count - k0));
    for (int q = 0; q < m; ++q) {
      const std::int64_t key = list->keys[k0 + q];
      if (key >= rowEnd || key < rowBase) {
        i = static_cast<std::int32_t>(key / n);
        rowBase = i * n, rowEnd = rowBase + n;
        ti = types[i];
        Ji = kA * charges[i];
        for (int c = 0; c < 3; ++c) xi[c] = x[3 * i + c];
      }
      const auto j = static_cast<std::int32_t>(key - rowBase);
      ci[q] = i, cj[q] = j;
      cSkip[q] = frozenOn && mol->movable[i] == 0 && mol->movable[j] == 0;
      double d[3] = {xi[0] - x[3 * j], xi[1] - x[3 * j + 1], xi[2] - x[3 * j + 2]};
      if (periodic)
        for (int c = 0; c < 3; ++c)
          if (box[c] > 0) (form.roundImage ? foldRound : foldSubtract)(d[c], box[c]);
      cd0[q] = d[0], cd1[q] = d[1], cd2[q] = d[2];
      cr[q] = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) + 1e-16;
      const std::int32_t tj = types[j];
      const std::int64_t tp = std::max(ti, tj) + S * std::min(ti, tj);
      ctp[q] = tp;
      cR[q] = rStar[tp];
      cEp[q] = eps[tp] * bFactor;
      cJ[q] = Ji * charges[j];
    }
    // The forms for every pair of the chunk, without branches so that the loop runs on vectors.
    // Pairs from fixFrom on, where the smoothing, the taper or a cut-off may act, are marked and
    // done again in full below.
    for (int q = 0; q < m; ++q) {
      const double r = cr[q], J = cJ[q], ep = cEp[q];
      const double u = 1.0 / (r + form.delta);
      const double ce = form.smoothed ? J * u - J * shift : J * u;
      const double c1 = -J * u * u, c2 = 2 * J * u * u * u;
      double v[3];
      if constexpr (form.vdw == Vdw::Buffered147)
        buffered147(r, cR[q], ep, v);
      else
        sixTwelve(r, cR[q], ep, v);
      // A zero charge product or well depth zeroes its form's values: they need no switch here.
      // Atoms almost on each other too: there a form skipped for a zero well depth may overflow.
      cFix[q] = (r >= fixFrom ? 1.0 : 0.0) + (r < 0.05 ? 1.0 : 0.0);
      cce[q] = ce;
      cv0[q] = v[0];
      cg[q] = (c1 + v[1]) / r;
      ce2[q] = c2 + v[2];
    }
    for (int q = 0; q < m; ++q) {
      const std::int64_t k = k0 + q;
      const std::int32_t pi = ci[q], pj = cj[q];
      // One field record per listed pair, skipped pairs included, so the polarisation term reads
      // them in list order.
      double* rec = records ? records + 12 * k : nullptr;
      if (rec) std::fill(rec, rec + 12, 0.0);
      if (cSkip[q]) continue;
      const double d[3] = {cd0[q], cd1[q], cd2[q]};
      const double r = cr[q];
      if (field) addPairField(charges, pi, pj, d, r, field, fieldGrad, rec);
      double ce = cce[q], v0 = cv0[q], g = cg[q], e2 = ce2[q];
      // The tapered 6-12 has b = 1: ep is eps there.
      bool on = cJ[q] != 0 || cEp[q] != 0;
      if (cFix[q] != 0) {
        const std::int64_t tp = ctp[q];
        const double J = cJ[q], ep = cEp[q];
        // Coulomb.
        double c1 = 0, c2 = 0;
        ce = 0;
        if (J != 0 && !(form.smoothed && r > rc)) {
          const double u = 1.0 / (r + form.delta);
          ce = J * u;
          c1 = -J * u * u;
          c2 = 2 * J * u * u * u;
          if (form.smoothed) {
            ce -= J * shift;
            if (r > rs) {
              const double B = r - rs;
              ce += J * se * B * B * B * (1 + sf * B);
              c1 += J * se * B * B * (3 + 4 * sf * B);
              c2 += J * se * B * (6 + 12 * sf * B);
            }
          }
        }
        // Van der Waals.
        double v[3] = {0, 0, 0};
        bool vdwOn = false;
        if constexpr (form.vdw == Vdw::SixTwelve) {
          vdwOn = ep != 0;
          if (vdwOn) sixTwelve(r, cR[q], ep, v);
        } else if (r < rv && !(form.vdw == Vdw::SixTwelveTapered && eps[tp] == 0)) {
          if (r <= rt) {
            vdwOn = ep != 0;
            if (vdwOn) {
              if constexpr (form.vdw == Vdw::Buffered147)
                buffered147(r, cR[q], ep, v);
              else
                sixTwelve(r, cR[q], ep, v);
            }
          } else {
            const double* t = taper + 3 * tp;
            const double o = rv - r;
            const double bc = bFactor * t[0];
            vdwOn = bc * o != 0;
            v[0] = -bc * o * o * o * (1 + t[1] * o * (1 + t[2] * o));
            v[1] = bc * o * o * (3 + 4 * t[1] * o + 5 * t[1] * t[2] * o * o);
            v[2] = -bc * o * (6 + 12 * t[1] * o + 20 * t[1] * t[2] * o * o);
          }
        }
        v0 = v[0];
        g = (c1 + v[1]) / r;
        e2 = c2 + v[2];
        on = J != 0 || vdwOn;
      }
      sumElec += ce;
      sumVdw += v0;
      if (sort) {
        const double Rsort = form.vdw == Vdw::Buffered147 && r >= rv ? 0.0 : cR[q];
        const bool toNear = (nearThresh > 0 && r < nearThresh) || (nearThresh < 0 && r < -nearThresh * Rsort);
        if (toNear) {
          if (addPair(nearList, pi, pj) != 0) {
            stop = true;
            break;
          }
        } else if ((farThresh > 0 && r > farThresh) || (farThresh < 0 && r > -farThresh * Rsort)) {
          if (addPair(farList, pi, pj) != 0) {
            stop = true;
            break;
          }
        }
      }
      if (!wantGrad || !on) continue;
      for (int c = 0; c < 3; ++c) {
        grad[3 * pi + c] += g * d[c];
        grad[3 * pj + c] -= g * d[c];
      }
      if (hessOn) pairHess.add(pi, pj, PairBlock(d, r, g, e2));
    }
  }
  if (hessOn) pairHess.flush();
  *eElec = sumElec;
  *eVdw = sumVdw;
}

void smoothing(double rs, double rc, double delta, bool off, MmCalcData* cd) {
  if (off) {
    cd->smoothCoef[2] = 0;
    return;
  }
  const double D = rc - rs, c = rc + delta;
  const double e = (1 + (2.0 / 3.0) * D / c) / (D * D * c * c);
  const double f = -(1 + 1 / (3 * e * D * c * c * c)) / (2 * D);
  const double shift = 1 / c + e * D * D * D * (1 + f * D);
  if (cd->verbosity > 3 && !(6 / (c * c * c) >= 6 * e))
    jobPrintf("\ns The force constant in the smoothed electrstatic potential\n has an inflexion point.\n\n");
  cd->smoothCoef[0] = e;
  cd->smoothCoef[1] = f;
  cd->smoothCoef[2] = shift;
}

}  // namespace

void vdw14_7(double r, double R, double eps, double out[3]) { buffered147(r, R, eps, out); }

void vdw6_12(double r, double R, double eps, double out[3]) { sixTwelve(r, R, eps, out); }

void EGnb2(const PairList* list, const double* x, double a, const PairTables& tables, const PairWants& wants,
           const PairSorting& sorting, const PairOutput& out, MmCalcData* cd) {
  kernel<KernelForm{Vdw::Buffered147, 0.05, true, false, true}>(
      list, x, a, 1.0, tables.charges, tables.types, tables.rStar, tables.eps, tables.taper, wants.grad,
      wants.hess, wants.sparse, sorting.sort, sorting.nearList, sorting.farList, sorting.nearThresh,
      sorting.farThresh, out.eElec, out.eVdw, out.grad, out.hess, out.hessDiag, cd);
}

void EGnb6_12_es(const PairList* list, const double* x, double a, double b, const PairTables& tables,
                 const PairWants& wants, const PairOutput& out, MmCalcData* cd) {
  kernel<KernelForm{Vdw::SixTwelve, 0.0, false, true, false}>(
      list, x, a, b, tables.charges, tables.types, tables.rStar, tables.eps, nullptr, wants.grad, wants.hess,
      wants.sparse, 0, nullptr, nullptr, 0, 0, out.eElec, out.eVdw, out.grad, out.hess, out.hessDiag, cd);
}

void EGnbs6_12_se(const PairList* list, const double* x, const PairTables& tables, const PairWants& wants,
                  const PairSorting& sorting, const PairOutput& out, MmCalcData* cd) {
  kernel<KernelForm{Vdw::SixTwelveTapered, 0.0, true, true, false}>(
      list, x, 1.0, 1.0, tables.charges, tables.types, tables.rStar, tables.eps, tables.taper, wants.grad,
      wants.hess, wants.sparse, sorting.sort, sorting.nearList, sorting.farList, sorting.nearThresh,
      sorting.farThresh, out.eElec, out.eVdw, out.grad, out.hess, out.hessDiag, cd);
}

void EGnb6_12_eds(const PairList* list, const double* x, double a, double b, const PairTables& tables,
                  const PairField& field, const PairWants& wants, const PairOutput& out, MmCalcData* cd) {
  kernel<KernelForm{Vdw::SixTwelve, 0.0, false, true, false}>(
      list, x, a, b, tables.charges, tables.types, tables.rStar, tables.eps, nullptr, wants.grad, wants.hess,
      wants.sparse, 0, nullptr, nullptr, 0, 0, out.eElec, out.eVdw, out.grad, out.hess, out.hessDiag, cd,
      field.field, field.fieldGrad, field.records);
}

void EGnbs6_12_sed(const PairList* list, const double* x, const PairTables& tables, const PairField& field,
                   const PairWants& wants, const PairSorting& sorting, const PairOutput& out,
                   MmCalcData* cd) {
  kernel<KernelForm{Vdw::SixTwelveTapered, 0.0, true, true, false}>(
      list, x, 1.0, 1.0, tables.charges, tables.types, tables.rStar, tables.eps, tables.taper, wants.grad,
      wants.hess, wants.sparse, sorting.sort, sorting.nearList, sorting.farList, sorting.nearThresh,
      sorting.farThresh, out.eElec, out.eVdw, out.grad, out.hess, out.hessDiag, cd, field.field,
      field.fieldGrad, field.records);
}

void setCoulombSmoothing(double rs, double rc, MmCalcData* cd) { smoothing(rs, rc, 0.05, rs > 1e32, cd); }
void seteqsm_ub(double rs, double rc, MmCalcData* cd) { smoothing(rs, rc, 0.0, rs >= 1e32, cd); }

bool fitSmooth(double rt, double rv, double v, double v1, double v2, double* coef, std::int32_t printLevel) {
  const double D = rv - rt;
  double m[9] = {D * D * D, -3 * D * D, 6 * D, D * D * D * D, -4 * D * D * D, 12 * D * D,
                 D * D * D * D * D, -5 * D * D * D * D, 20 * D * D * D};  // column-major
  double rhs[3] = {v, v1, v2};
  const bool solved = solveDense(3, m, rhs, true);
  const double x3 = rhs[0], x4 = rhs[1], x5 = rhs[2];
  // x4 = 0 leaves c2 = x5 / x4 undefined: the factored taper cannot hold such a fit.
  if (!solved || !(x3 * x3 > 1e-20) || x4 == 0) {
    if (printLevel > 3)
      jobPrintf("WARNING: Switching function is degenerate\n         Derivatives will be discontinous\n");
    coef[0] = coef[1] = coef[2] = 0;
    return false;
  }
  bool extremum = false;
  const double q1 = 16 * x4 * x4 - 60 * x3 * x5;
  if (q1 >= 0) {
    double p = (std::sqrt(q1) - 4 * x4) / (10 * x5) / D;
    if (p > 0 && p < 1) {
      extremum = true;
      if (printLevel > 2) jobPrintf("WARNING: VdW Switching function has extrema\n");
    } else {
      p = (-4 * x4 - std::sqrt(q1)) / (10 * x5) / D;
      if (p > 0 && p < 1) {
        extremum = true;
        if (printLevel > 2) jobPrintf("WARNING: Switching function has extrema\n");
      }
    }
  }
  const double q2 = 144 * x4 * x4 - 480 * x3 * x5;
  if (q2 >= 0) {
    double p = (std::sqrt(q2) - 12 * x4) / (40 * x5) / D;
    if (p > 0 && p < 1) {
      extremum = true;
      if (printLevel > 3) jobPrintf("WARNING: Switching derivatives (2) have extrema\n");
    } else {
      p = (-12 * x4 - std::sqrt(q2)) / (40 * x5) / D;
      if (p > 0 && p < 1) {
        extremum = true;
        if (printLevel > 3) jobPrintf("WARNING: Switching derivatives (1) have extrema\n");
      }
    }
  }
  coef[0] = -x3;
  coef[1] = x4 / x3;
  coef[2] = x5 / x4;
  return extremum;
}

}  // namespace qv::nonbonded
