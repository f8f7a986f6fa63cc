// The constraint terms of the Lagrangian E + sum lambda_i r_i, r_i = target_i - q_i: residuals
// with their derivatives, the multiplier-weighted curvature, and the bordered Hessian.
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "qv/constraints/constraints.h"
#include "qv/exits/hf_exit.h"
#include "qv/fortio/fortio.h"

using qv::exits::stopAbinitioJob;

namespace qv::constraints {

namespace fio = qv::fortio;

namespace {

constexpr int kOut = 6;
// Central differences of the derivative vectors give the curvature of angles and dihedrals.
constexpr double kHalfStep = 0.005;

// A flag of 1 marks a free atom, and one free atom is enough to satisfy a constraint. Unused slots
// hold 0 and are passed over.
bool allFrozen(const ConstraintTable& t, std::int32_t i, const std::int32_t* freeFlags) {
  for (std::int32_t atom : {t.a[i], t.b[i], t.c[i], t.d[i]})
    if (atom > 0 && freeFlags[atom - 1] == 1) return false;
  return true;
}

void collinearWarning(const ConstraintTable& t, std::int32_t i) {
  char line[120];
  std::snprintf(line, sizeof line, "  Warning: dihedral %d-%d-%d-%d has collinear atoms and gives no direction",
                t.a[i], t.b[i], t.c[i], t.d[i]);
  fio::writeRecord(kOut, line);
}

// The constrained coordinate's value and minus its derivative (L reals); false for a dihedral
// with collinear atoms.
bool coordinate(const ConstraintTable& t, std::int32_t i, std::int32_t L, const double* x, double& value,
                double* deriv) {
  // A straight angle still reports true: its value is valid and only its derivatives are zero.
  if (t.type[i] == kAngle) {
    angleDerivatives(L, t.a[i], t.b[i], t.c[i], x, value, deriv);
    return true;
  }
  return dihedralDerivatives(L, t.a[i], t.b[i], t.c[i], t.d[i], x, value, deriv);
}

}  // namespace

// G must enter with the energy gradient in its first n3 entries and leaves as the gradient of the
// Lagrangian, residuals in the tail. B gets one column of length U per constraint. A return of 1
// comes before any multiplier term is added, so the Cartesian part of G is then unchanged.
std::int32_t constraintValues(std::int32_t count, std::int32_t U, const ConstraintTable& t,
                              const double* z, double* G, double* B, std::int32_t n, bool frozenAtoms,
                              const std::int32_t* freeFlags) {
  const std::int32_t n3 = 3 * n;
  std::fill(B, B + static_cast<std::int64_t>(U) * count, 0.0);
  std::fill(G + n3, G + U, 0.0);
  for (std::int32_t i = 0; i < count; ++i) {
    double* Bi = B + static_cast<std::int64_t>(U) * i;
    if (frozenAtoms && freeFlags != nullptr && allFrozen(t, i, freeFlags)) {
      fio::writeRecord(kOut, "");
      fio::writeRecord(kOut, "  Constraint involving stationary atoms - terminating");
      return 1;
    }
    if (t.type[i] == kDistance) {
      const double* xa = z + 3 * (t.a[i] - 1);
      const double* xb = z + 3 * (t.b[i] - 1);
      const double r[3] = {xa[0] - xb[0], xa[1] - xb[1], xa[2] - xb[2]};
      const double d = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
      for (int k = 0; k < 3; ++k) {
        // Minus the derivative of the distance, matching target minus value. With atom a 2.0 above
        // b along z and a target of 1.8, the residual is -0.2 and the z entries are -1 for a and 1
        // for b.
        Bi[3 * (t.a[i] - 1) + k] = -r[k] / d;
        Bi[3 * (t.b[i] - 1) + k] = r[k] / d;
      }
      G[n3 + i] = t.target[i] - d;
      continue;
    }
    double value = 0.0;
    // The run goes on after the warning, with a zero column and the value taken as 0.
    if (!coordinate(t, i, U, z, value, Bi)) collinearWarning(t, i);
    double residual = t.target[i] - value;
    if (t.type[i] == kDihedral) {
      // Takes the short way round the circle: target 170 and value -170 degrees differ by 340,
      // which becomes -20. Both lie within half a turn of zero, so one correction is enough.
      if (residual < -std::numbers::pi) residual += 2.0 * std::numbers::pi;
      else if (residual > std::numbers::pi) residual -= 2.0 * std::numbers::pi;
    }
    G[n3 + i] = residual;
  }
  // Adds lambda times each column to the energy gradient. Frozen atoms are left out here, although
  // their entries in B remain.
  for (std::int32_t i = 0; i < count; ++i) {
    const double lambda = z[n3 + i];
    const double* Bi = B + static_cast<std::int64_t>(U) * i;
    for (std::int32_t j = 0; j < n3; ++j)
      if (!frozenAtoms || freeFlags == nullptr || freeFlags[j / 3] == 1) G[j] += lambda * Bi[j];
  }
  return 0;
}

// Same work for callers without error handling of their own: a non-zero status goes to
// stopAbinitioJob.
void conval(std::int32_t count, std::int32_t U, const ConstraintTable& table, const double* z, double* G,
            double* B, std::int32_t n, bool frozenAtoms, const std::int32_t* freeFlags) {
  std::int32_t status = constraintValues(count, U, table, z, G, B, n, frozenAtoms, freeFlags);
  if (status != 0) stopAbinitioJob(&status);
}

// Adds lambda times the second derivatives of each residual to W, an n3 by n3 matrix stored by
// columns that must already hold the energy Hessian.
void conhess(std::int32_t n3, std::int32_t count, const ConstraintTable& t, const double* z, double* W) {
  auto w = [&](std::int32_t row, std::int32_t col) -> double& {
    return W[row + static_cast<std::int64_t>(col) * n3];
  };
  std::vector<double> x(z, z + n3), plus(static_cast<std::size_t>(n3)), minus(static_cast<std::size_t>(n3));
  for (std::int32_t i = 0; i < count; ++i) {
    const double lambda = z[n3 + i];
    if (t.type[i] == kDistance) {
      const std::int32_t a = 3 * (t.a[i] - 1), b = 3 * (t.b[i] - 1);
      double u[3];
      for (int k = 0; k < 3; ++k) u[k] = z[a + k] - z[b + k];
      const double d = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
      for (double& uk : u) uk /= d;
      for (int p = 0; p < 3; ++p)
        for (int q = 0; q < 3; ++q) {
          // A distance curves only across its own direction. With the bond along z, d = 2 and
          // lambda = 0.1, P is 0.05 on the x and y diagonals and 0 on z. The same-atom blocks take
          // a minus sign because the residual is target minus distance.
          const double P = ((p == q ? 1.0 : 0.0) - u[p] * u[q]) * lambda / d;
          w(a + p, a + q) -= P;
          w(b + p, b + q) -= P;
          w(a + p, b + q) += P;
          w(b + p, a + q) += P;
        }
      continue;
    }
    double value = 0.0;
    if (!coordinate(t, i, n3, x.data(), value, plus.data())) continue;  // collinear: no curvature
    // Central differences of lambda * B over the constraint's own coordinates, made symmetric
    // before they are added: the curvature must keep every symmetry the molecule has, and the
    // sign is that of conval's force lambda * B, as for distances.
    const std::int32_t atoms[4] = {t.a[i], t.b[i], t.c[i], t.d[i]};
    const int used = t.type[i] == kAngle ? 3 : 4, n = 3 * used;
    std::int32_t coords[12];
    // Maps the 9 or 12 local indices to global ones: if the second atom is number 5, k = 4 gives 3
    // * 4 + 1 = 13.
    for (int k = 0; k < n; ++k) coords[k] = 3 * (atoms[k / 3] - 1) + k % 3;
    double block[12][12];
    for (int k = 0; k < n; ++k) {
      const std::int32_t col = coords[k];
      const double keep = x[col];
      x[col] = keep + kHalfStep;
      coordinate(t, i, n3, x.data(), value, plus.data());
      x[col] = keep - kHalfStep;
      coordinate(t, i, n3, x.data(), value, minus.data());
      // Putting the saved number back, instead of adding the half step again, leaves no rounding
      // error for the later columns.
      x[col] = keep;
      // Only derivative vectors are subtracted, never values, so a dihedral that jumps from pi to
      // -pi between the two points does no harm.
      for (int r = 0; r < n; ++r) block[r][k] = (plus[coords[r]] - minus[coords[r]]) / (2.0 * kHalfStep);
    }
    // Every pair is visited in both orders, so each element and its mirror image receive the same
    // average.
    for (int k = 0; k < n; ++k)
      for (int r = 0; r < n; ++r) w(coords[r], coords[k]) += lambda * 0.5 * (block[r][k] + block[k][r]);
  }
}

// Builds the U by U matrix with W at the upper left and the columns of B along the right and,
// transposed, along the bottom. Both copies are written from one value, so the border is exactly
// symmetric.
void lagmat(std::int32_t U, std::int32_t n3, std::int32_t count, const double* W, const double* B, double* K) {
  std::fill(K, K + static_cast<std::int64_t>(U) * U, 0.0);
  for (std::int32_t col = 0; col < n3; ++col)
    for (std::int32_t row = 0; row < n3; ++row)
      K[row + static_cast<std::int64_t>(col) * U] = W[row + static_cast<std::int64_t>(col) * n3];
  for (std::int32_t i = 0; i < count; ++i)
    for (std::int32_t r = 0; r < U; ++r) {
      const double v = B[r + static_cast<std::int64_t>(i) * U];
      K[r + static_cast<std::int64_t>(n3 + i) * U] = v;
      K[(n3 + i) + static_cast<std::int64_t>(r) * U] = v;
    }
  // The lower right block stays zero, also where a column of B reached into it.
  for (std::int32_t i = 0; i < count; ++i)
    for (std::int32_t j = 0; j < count; ++j) K[(n3 + i) + static_cast<std::int64_t>(n3 + j) * U] = 0.0;
}

}  // namespace qv::constraints
