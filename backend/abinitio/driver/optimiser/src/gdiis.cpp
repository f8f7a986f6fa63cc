// Geometry DIIS near a minimum: the combination of earlier points whose Newton error vector is
// shortest, and the Newton step from it.
#include <algorithm>
#include <cmath>
#include <vector>

#include "qv/common/messages.h"
#include "qv/optimiser/optimiser.h"

using qv::common::jobPrintf;

namespace qv::optimiser {

namespace {

// Inverts the p x p matrix in place (Gauss-Jordan, partial pivoting); false when no non-zero
// pivot is left in a column.
bool invertInPlace(std::int32_t p, std::vector<double>& a) {
  const std::size_t up = static_cast<std::size_t>(p);
  std::vector<double> inv(up * up, 0.0);
  for (std::size_t i = 0; i < up; ++i) inv[i + i * up] = 1.0;
  auto A = [&](std::size_t r, std::size_t c) -> double& { return a[r + c * up]; };
  auto I = [&](std::size_t r, std::size_t c) -> double& { return inv[r + c * up]; };
  for (std::size_t c = 0; c < up; ++c) {
    // Pivoting is needed even for a sound DIIS matrix, whose last diagonal element is zero.
    std::size_t pr = c;
    for (std::size_t r = c + 1; r < up; ++r)
      if (std::fabs(A(r, c)) > std::fabs(A(pr, c))) pr = r;
    // Only an exactly zero pivot fails; a nearly singular matrix is still inverted. On failure the
    // input is left partly reduced.
    if (A(pr, c) == 0.0) return false;
    if (pr != c)
      for (std::size_t k = 0; k < up; ++k) {
        std::swap(A(pr, k), A(c, k));
        std::swap(I(pr, k), I(c, k));
      }
    const double d = 1.0 / A(c, c);
    for (std::size_t k = 0; k < up; ++k) {
      A(c, k) *= d;
      I(c, k) *= d;
    }
    for (std::size_t r = 0; r < up; ++r) {
      if (r == c) continue;
      const double f = A(r, c);
      if (f == 0.0) continue;
      for (std::size_t k = 0; k < up; ++k) {
        A(r, k) -= f * A(c, k);
        I(r, k) -= f * I(c, k);
      }
    }
  }
  a.swap(inv);
  return true;
}

}  // namespace

// Gives the number of points to store, 0 meaning no GDIIS. For n = 9 it is 3 / 2 + 1 = 2, for n =
// 12 it is 4.
std::int32_t gdiisSubspace(std::int32_t n, bool keyword, bool transitionState) {
  if (!keyword || transitionState || n < 4) return 0;
  return (n - 6) / 2 + 1;
}

// Writes step and returns true, or returns false with step untouched: on the first point, which is
// only stored, and when the error matrix is singular. st.m must be at least 1, as slot 0 is
// written at once.
bool gdiis(GdiisStore& st, std::int32_t natoms, std::int32_t n, double dmax, std::int32_t printLevel, bool rotated,
           const double* R, const HessianModes& modes, const double* X, const double* G, double* step) {
  const std::size_t un = static_cast<std::size_t>(n);
  st.x.resize(un * static_cast<std::size_t>(st.m));
  st.g.resize(un * static_cast<std::size_t>(st.m));
  auto xs = [&](std::int32_t i) { return st.x.data() + static_cast<std::size_t>(i) * un; };
  auto gs = [&](std::int32_t i) { return st.g.data() + static_cast<std::size_t>(i) * un; };
  if (st.count == 0) {
    std::copy(X, X + n, xs(0));
    std::copy(G, G + n, gs(0));
    st.count = 1;
    return false;
  }
  // Stored points are still in the earlier orientation and must be turned before they are compared
  // with X.
  if (rotated)
    for (std::int32_t i = 0; i < st.count; ++i) rotateVectors(natoms, R, xs(i), gs(i));
  // Closes the gap by moving later points down, so slot 0 stays the oldest.
  auto drop = [&](std::int32_t i, std::int32_t& count) {
    for (std::int32_t j = i; j + 1 < count; ++j) {
      std::copy(xs(j + 1), xs(j + 1) + n, xs(j));
      std::copy(gs(j + 1), gs(j + 1) + n, gs(j));
    }
    --count;
  };
  std::int32_t count = st.count;
  if (count >= 2) {
    // The newest stored point is never dropped.
    for (std::int32_t i = 0; i < count - 1;) {
      double d = 0.0;
      for (std::int32_t k = 0; k < n; ++k) d += (xs(i)[k] - X[k]) * (xs(i)[k] - X[k]);
      d = std::sqrt(d);
      // A point too far away says little about the surface here, and one almost on top of X would
      // make two rows of the error matrix nearly equal. After a drop i stays, because the next
      // point has moved into its slot.
      if (d > 0.3 || d < 3.0e-4)
        drop(i, count);
      else
        ++i;
    }
  }
  // A full store gives up its oldest point: with m = 4 and 4 stored, 3 remain and the new one goes
  // into slot 3.
  if (count + 1 > st.m) drop(0, count);
  ++count;
  std::copy(X, X + n, xs(count - 1));
  std::copy(G, G + n, gs(count - 1));
  st.count = count;
  if (printLevel >= 2) jobPrintf("  Minimizing using GDIIS.  Size of DIIS subspace %2d\n", count);

  // The inverse is built from the kept modes alone, so directions outside them get no error and no
  // step. No modes.b[i] may be zero here.
  std::vector<double> Hinv(un * un, 0.0);
  for (std::int32_t i = 0; i < modes.nm; ++i) {
    const double* v = modes.V.data() + static_cast<std::size_t>(i) * un;
    const double w = 1.0 / modes.b[i];
    for (std::int32_t c = 0; c < n; ++c)
      for (std::int32_t r = 0; r < n; ++r) Hinv[r + c * un] += v[r] * v[c] * w;
  }
  std::vector<double> e(un * static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i)
    hessianProduct(n, Hinv.data(), gs(i), e.data() + static_cast<std::size_t>(i) * un);
  // The border of ones is the constraint that the coefficients sum to 1, with a Lagrange
  // multiplier as the extra unknown.
  const std::int32_t p = count + 1;
  std::vector<double> B(static_cast<std::size_t>(p) * p, 0.0);
  for (std::int32_t i = 0; i < count; ++i) {
    for (std::int32_t j = 0; j <= i; ++j) {
      double d = 0.0;
      for (std::int32_t k = 0; k < n; ++k) d += e[k + i * un] * e[k + j * un];
      B[static_cast<std::size_t>(i + j * p)] = B[static_cast<std::size_t>(j + i * p)] = d;
    }
    B[static_cast<std::size_t>(count + i * p)] = B[static_cast<std::size_t>(i + count * p)] = 1.0;
  }
  if (!invertInPlace(p, B)) {
    jobPrintf("  Error matrix singular - switching off GDIIS\n");
    // Emptying the store makes the next call begin again with its own point.
    st.count = 0;
    return false;
  }
  double sum = 0.0;
  std::vector<double> xstar(un, 0.0), gstar(un, 0.0), hg(un);
  for (std::int32_t i = 0; i < count; ++i) {
    // The right-hand side is zero except for a final 1, so the solution is the last column of the
    // inverse. One-component errors 1 and -1 give 0.5 and 0.5, cancelling the error.
    const double c = B[static_cast<std::size_t>(i + count * p)];
    sum += c;
    for (std::int32_t k = 0; k < n; ++k) {
      xstar[k] += c * xs(i)[k];
      gstar[k] += c * gs(i)[k];
    }
  }
  if (printLevel >= 3) jobPrintf("  Sum of DIIS coefficients is %9.6f\n", sum);
  hessianProduct(n, Hinv.data(), gstar.data(), hg.data());
  // The Newton step starts at the combined point, but step is measured from the current one, the
  // last stored.
  for (std::int32_t k = 0; k < n; ++k) step[k] = xstar[k] - hg[k] - xs(count - 1)[k];
  double length = 0.0, scale = 1.0;
  steplim(n, step, dmax, length, scale, printLevel);
  return true;
}

}  // namespace qv::optimiser
