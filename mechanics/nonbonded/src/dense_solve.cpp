/*
 * Solves a small linear system in place by Gaussian elimination with row exchanges, leaving the
 * solution in b and overwriting a.
 */
#include "qv/nonbonded/dense_solve.h"

#include <cmath>
#include <utility>

namespace qv::nonbonded {

bool solveDense(int n, double* a, double* b, bool byColumns) {
  auto at = [&](int i, int j) -> double& { return byColumns ? a[j * n + i] : a[i * n + j]; };
  for (int k = 0; k < n; ++k) {
    int p = k;
    for (int i = k + 1; i < n; ++i)
      if (std::fabs(at(i, k)) > std::fabs(at(p, k))) p = i;
    // Only an exactly zero pivot counts as singular; a and b may already be altered by then.
    if (at(p, k) == 0) return false;
    if (p != k) {
      for (int j = k; j < n; ++j) std::swap(at(p, j), at(k, j));
      std::swap(b[p], b[k]);
    }
    for (int i = k + 1; i < n; ++i) {
      const double f = at(i, k) / at(k, k);
      if (f == 0) continue;
      // Entries below the diagonal keep their old values, as back substitution reads just the
      // upper triangle.
      for (int j = k + 1; j < n; ++j) at(i, j) -= f * at(k, j);
      b[i] -= f * b[k];
    }
  }
  for (int i = n - 1; i >= 0; --i) {
    double s = b[i];
    for (int j = i + 1; j < n; ++j) s -= at(i, j) * b[j];
    b[i] = s / at(i, i);
  }
  return true;
}

}  // namespace qv::nonbonded
