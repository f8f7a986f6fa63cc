// Adds the derivatives of one term row, taken with respect to a few sites (an atom, or the mean
// position of a set of atoms), to the gradient segment and the sparse Hessian.
#pragma once

#include "jet.h"
#include "qv/nonbonded/hess_map.h"

#include <cstdint>

namespace qv::energy::detail {

struct Site {
  const std::int32_t* atoms;  // members of the site
  std::int32_t count;
  double share;  // 1 / count
};

template <int N>
inline void scatterGradient(const double* g, const Site* sites, double* grad) {
  for (int p = 0; p < N / 3; ++p)
    for (std::int32_t m = 0; m < sites[p].count; ++m) {
      double* ga = grad + 3 * sites[p].atoms[m];
      for (int c = 0; c < 3; ++c) ga[c] += sites[p].share * g[3 * p + c];
    }
}

// h: second derivatives (N x N) scaled by factor.
template <int N>
inline void scatterHessian(const double (&h)[N][N], double factor, const Site* sites, double* hess,
                           const mm::MmCalcData& cd) {
  double blk[9];
  for (int p = 0; p < N / 3; ++p)
    for (int q = 0; q < N / 3; ++q) {
      const double w = factor * sites[p].share * sites[q].share;
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) blk[3 * r + c] = w * h[3 * p + r][3 * q + c];
      for (std::int32_t i = 0; i < sites[p].count; ++i)
        for (std::int32_t j = 0; j < sites[q].count; ++j) {
          const std::int32_t a = sites[p].atoms[i], b = sites[q].atoms[j];
          if (a <= b) nonbonded::addHessBlock(hess, cd, a, b, blk);
        }
    }
}

// Position of a site: the atom, or the members' mean.
inline void sitePosition(const double* x, const Site& s, double out[3]) {
  out[0] = out[1] = out[2] = 0;
  for (std::int32_t m = 0; m < s.count; ++m)
    for (int c = 0; c < 3; ++c) out[c] += x[3 * s.atoms[m] + c];
  for (int c = 0; c < 3; ++c) out[c] *= s.share;
}

}  // namespace qv::energy::detail
