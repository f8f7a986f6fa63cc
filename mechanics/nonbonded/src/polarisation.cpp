/*
 * Finds the dipoles that atoms induce in each other under the field of the charges, then adds
 * their energy and gradient. calcPol iterates the dipoles to self-consistency, first with the
 * field alone as source and then with the pair coupling added. Pairs::each feeds both the
 * iteration and the final gradient, so both see the same pairs, images and 1-4 scaling. The field,
 * its gradient and the pair records must be complete on entry.
 */
#include "qv/nonbonded/polarisation.h"

#include "qv/mm/mm_molecule.h"

#include <algorithm>
#include <cmath>

using qv::mm::getField;
using qv::mm::MmCalcData;
using qv::mm::MmMolecule;
using qv::mm::MOD_BOUNDARY_MASK;
using qv::mm::PairList;

namespace qv::nonbonded {

namespace {

// Walks the four lists as one sequence. index runs on from list to list and addresses the
// 12-double records, so the order must match the offsets set in calcEGnbPairs. Pairs of list 0 are
// scaled by 0.833.
struct Pairs {
  const PairList* const* lists;
  const MmCalcData* cd;
  const double* x;
  template <class F>
  void each(F f) const {
    const MmMolecule* mol = cd->mol;
    const bool periodic = mol && getField(cd->modelFlags, MOD_BOUNDARY_MASK) == 1;
    std::int64_t index = 0;
    for (int l = 0; l < 4; ++l) {
      const PairList* p = lists[l];
      if (!p || p->stride < 1) continue;
      const double factor = l == 0 ? 0.833 : 1.0;
      for (std::int64_t k = 0; k < p->count; ++k, ++index) {
        const auto i = static_cast<std::int32_t>(p->keys[k] / p->stride);
        const auto j = static_cast<std::int32_t>(p->keys[k] % p->stride);
        double d[3];
        for (int c = 0; c < 3; ++c) {
          d[c] = x[3 * i + c] - x[3 * j + c];
          const double L = periodic ? mol->boxSize[c] : 0;
          if (L > 0) {
            while (d[c] > 0.5 * L) d[c] -= L;
            while (d[c] < -0.5 * L) d[c] += L;
          }
        }
        f(i, j, d, factor, index);
      }
    }
  }
};

// out_i += f w M v_j with M = 3 d d^T - r^2 I, w = 1 / r^5.
void couple(const double* d, double w, double f, const double* v, double* out) {
  const double r2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  const double dv = d[0] * v[0] + d[1] * v[1] + d[2] * v[2];
  // For d = (2, 0, 0) and v = (1, 0, 0) the bracket is 12 - 4 = 8; times w = 1/32 this gives 0.25,
  // which is 2 / r^3, the field on a dipole's axis.
  for (int c = 0; c < 3; ++c) out[c] += f * w * (3 * d[c] * dv - r2 * v[c]);
}

// Needs two atoms at different places, since a zero distance divides by zero.
double invR5(const double* d) {
  const double u2 = 1 / (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  return u2 * u2 * std::sqrt(u2);
}

void symMul(const double* s, const double* v, double* out) {
  out[0] = s[0] * v[0] + s[1] * v[1] + s[2] * v[2];
  out[1] = s[1] * v[0] + s[3] * v[1] + s[4] * v[2];
  out[2] = s[2] * v[0] + s[4] * v[1] + s[5] * v[2];
}

}  // namespace

// dipoles holds four blocks of 3n: the result mu, the direct dipoles ae, and the two iterates A
// and B. grad is added to, while energy is overwritten.
void calcPol(std::int32_t n, const double* x, const double* alpha, const double* field, const double* fieldGrad,
             const double* records, double* dipoles, const PairList* const lists[4], double* grad, double* energy,
             const MmCalcData* cd) {
  *energy = 0;
  const std::size_t m = 3 * static_cast<std::size_t>(n);
  double* mu = dipoles;
  double* ae = dipoles + m;
  double* A = dipoles + 2 * m;
  double* B = dipoles + 3 * m;
  for (std::int32_t i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c) ae[3 * i + c] = alpha[i] * field[3 * i + c];
  const Pairs pairs{lists, cd, x};
  // Each pass makes two steps, A from B and then B from A. The first pass reads B as the caller
  // left it, so that is the starting guess. After 20 passes the last A is taken, converged or not.
  for (int iter = 0; iter < 20; ++iter) {
    std::copy(ae, ae + m, A);
    pairs.each([&](std::int32_t i, std::int32_t j, const double* d, double f, std::int64_t) {
      const double w = invR5(d);
      couple(d, w, alpha[i] * f, B + 3 * j, A + 3 * i);
      couple(d, w, alpha[j] * f, B + 3 * i, A + 3 * j);
    });
    double delta = 0;
    for (std::size_t k = 0; k < m; ++k) {
      delta = std::max(delta, std::fabs(A[k] - B[k]));
      // B restarts from the direct dipoles, ready for the second step to add the coupling to it.
      B[k] = ae[k];
    }
    if (delta < 1e-15) break;
    pairs.each([&](std::int32_t i, std::int32_t j, const double* d, double f, std::int64_t) {
      const double w = invR5(d);
      couple(d, w, alpha[i] * f, A + 3 * j, B + 3 * i);
      couple(d, w, alpha[j] * f, A + 3 * i, B + 3 * j);
    });
  }
  double S = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    double g[3];
    for (int c = 0; c < 3; ++c) mu[3 * i + c] = A[3 * i + c];
    symMul(fieldGrad + 6 * i, mu + 3 * i, g);
    for (int c = 0; c < 3; ++c) {
      grad[3 * i + c] -= 332.0716 * g[c];
      S += mu[3 * i + c] * field[3 * i + c];
    }
  }
  pairs.each([&](std::int32_t i, std::int32_t j, const double* d, double e, std::int64_t index) {
    // A record is two packed symmetric blocks of six: the first times the dipole of j acts on i,
    // the second times the dipole of i acts on j.
    const double* rec = records + 12 * index;
    const double* mi = mu + 3 * i;
    const double* mj = mu + 3 * j;
    double gi[3], gj[3];
    symMul(rec, mj, gi);
    symMul(rec + 6, mi, gj);
    const double r2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const double a = mi[0] * d[0] + mi[1] * d[1] + mi[2] * d[2];
    const double b = mj[0] * d[0] + mj[1] * d[1] + mj[2] * d[2];
    const double V = 5 * a * b / r2 - (mi[0] * mj[0] + mi[1] * mj[1] + mi[2] * mj[2]);
    const double s = 3 * invR5(d) * e * 332.0716;
    for (int c = 0; c < 3; ++c) {
      // The dipole-dipole part enters i and j with opposite signs, so it adds no net force.
      const double v = s * (V * d[c] - a * mj[c] - b * mi[c]);
      grad[3 * i + c] += -332.0716 * gi[c] + v;
      grad[3 * j + c] += -332.0716 * gj[c] - v;
    }
  });
  *energy = -166.0358 * S;
}

}  // namespace qv::nonbonded
