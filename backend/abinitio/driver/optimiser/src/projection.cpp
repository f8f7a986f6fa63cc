// Translations and rotations out of the Hessian: H := P H P over the unweighted rigid motions.
#include <algorithm>
#include <cmath>
#include <vector>

#include "qv/common/messages.h"
#include "qv/optimiser/optimiser_print.h"
#include "qv/numeric/ssqeig.h"
#include "qv/optimiser/optimiser.h"

using qv::common::jobPrintf;
using qv::numeric::ssqeig_ab;

namespace qv::optimiser {

namespace {

// Centroid and principal axes (columns) of the unit-mass atoms.
void principalAxes(std::int32_t natoms, const double* xyz, double* centroid, double* axes) {
  std::fill(centroid, centroid + 3, 0.0);
  for (std::int32_t a = 0; a < natoms; ++a)
    for (int k = 0; k < 3; ++k) centroid[k] += xyz[3 * a + k];
  for (int k = 0; k < 3; ++k) centroid[k] /= natoms;
  std::fill(axes, axes + 9, 0.0);
  // Sums the diagonal and entries 1, 2 and 5 of the inertia tensor; their mirror entries are
  // copied before the eigensolver replaces the tensor with its eigenvectors.
  for (std::int32_t a = 0; a < natoms; ++a) {
    const double dx = xyz[3 * a] - centroid[0], dy = xyz[3 * a + 1] - centroid[1], dz = xyz[3 * a + 2] - centroid[2];
    axes[0] += dy * dy + dz * dz;
    axes[4] += dz * dz + dx * dx;
    axes[8] += dx * dx + dy * dy;
    axes[1] -= dx * dy;
    axes[2] -= dx * dz;
    axes[5] -= dy * dz;
  }
  axes[3] = axes[1];
  axes[6] = axes[2];
  axes[7] = axes[5];
  double w[3];
  ssqeig_ab(3, axes, w);
}

}  // namespace

// Fills v, n rows by 6 columns stored column after column: translations along x, y and z, then
// rotations about the principal axes. The columns need only normalising, not orthogonalising:
// displacements from the centroid sum to zero, so rotations are orthogonal to translations, and
// rotations about principal axes are orthogonal to one another. Another origin or other axes would
// break this and the projector built on it.
void trvecs(std::int32_t natoms, std::int32_t n, const double* coords, double* v) {
  double c[3], e[9];
  principalAxes(natoms, coords, c, e);
  std::fill(v, v + 6 * static_cast<std::int64_t>(n), 0.0);
  for (std::int32_t a = 0; a < natoms; ++a) {
    const double d[3] = {coords[3 * a] - c[0], coords[3 * a + 1] - c[1], coords[3 * a + 2] - c[2]};
    double p[3];
    for (int k = 0; k < 3; ++k) p[k] = d[0] * e[3 * k] + d[1] * e[3 * k + 1] + d[2] * e[3 * k + 2];
    for (int x = 0; x < 3; ++x) {
      const std::int64_t r = 3 * a + x;
      v[r + x * static_cast<std::int64_t>(n)] = 1.0;
      // A rotation column is the cross product of an axis with the displacement, in components p
      // along the axes. A left-handed set of eigenvectors only flips its sign, which cancels in
      // the projector.
      v[r + 3 * static_cast<std::int64_t>(n)] = p[1] * e[6 + x] - p[2] * e[3 + x];
      v[r + 4 * static_cast<std::int64_t>(n)] = p[2] * e[x] - p[0] * e[6 + x];
      v[r + 5 * static_cast<std::int64_t>(n)] = p[0] * e[3 + x] - p[1] * e[x];
    }
  }
  for (int k = 0; k < 6; ++k) {
    double* col = v + k * static_cast<std::int64_t>(n);
    double s = 0.0;
    for (std::int32_t i = 0; i < n; ++i) s += col[i] * col[i];
    // A linear molecule has no rotation about its own axis. Scaling that nearly zero column to
    // unit length would turn rounding noise into a direction to project out.
    if (s > 1.0e-8) {
      const double f = 1.0 / std::sqrt(s);
      for (std::int32_t i = 0; i < n; ++i) col[i] *= f;
    }
  }
}

void projectOutRigidMotion(std::int32_t natoms, std::int32_t n, std::int32_t printLevel, const double* coords,
                           double* H) {
  const std::int64_t nn = static_cast<std::int64_t>(n) * n;
  std::vector<double> v(static_cast<std::size_t>(6 * n)), P(static_cast<std::size_t>(nn), 0.0),
      HP(static_cast<std::size_t>(nn), 0.0);
  trvecs(natoms, n, coords, v.data());
  if (printLevel >= 4) {
    jobPrintf(" Vectors for Translations and Rotations\n");
    for (std::int32_t i = 0; i < n; ++i) {
      jobPrintf(" ");
      for (int k = 0; k < 6; ++k) jobPrintf("%12.6f", v[i + static_cast<std::size_t>(k) * n]);
      jobPrintf("\n");
    }
  }
  // P becomes the unit matrix minus the sum of v v^T. For two atoms on the x axis the x
  // translation holds 0.7071 for both, so P has 0.5 on their x diagonal and -0.5 between them:
  // along x only the stretch survives.
  for (int k = 0; k < 6; ++k) {
    const double* vk = v.data() + static_cast<std::size_t>(k) * n;
    for (std::int32_t c = 0; c < n; ++c)
      for (std::int32_t r = 0; r < n; ++r) P[r + static_cast<std::size_t>(c) * n] -= vk[c] * vk[r];
  }
  for (std::int32_t i = 0; i < n; ++i) P[i + static_cast<std::size_t>(i) * n] += 1.0;
  if (printLevel >= 4) {
    jobPrintf(" The projection matrix\n");
    printSquareMatrix(n, P.data());
  }
  // HP = H P, then the lower triangle of P (H P), mirrored.
  for (std::int32_t c = 0; c < n; ++c)
    for (std::int32_t k = 0; k < n; ++k) {
      const double pk = P[k + static_cast<std::size_t>(c) * n];
      if (pk == 0.0) continue;
      const double* hk = H + static_cast<std::int64_t>(k) * n;
      double* out = HP.data() + static_cast<std::size_t>(c) * n;
      for (std::int32_t r = 0; r < n; ++r) out[r] += hk[r] * pk;
    }
  for (std::int32_t c = 0; c < n; ++c)
    for (std::int32_t r = c; r < n; ++r) {
      // P is symmetric, so its column r serves as row r. H can be overwritten here because the
      // product reads only P and HP.
      double s = 0.0;
      for (std::int32_t k = 0; k < n; ++k) s += P[k + static_cast<std::size_t>(r) * n] * HP[k + static_cast<std::size_t>(c) * n];
      H[r + static_cast<std::int64_t>(c) * n] = s;
      H[c + static_cast<std::int64_t>(r) * n] = s;
    }
  if (printLevel >= 4) {
    jobPrintf(" The Hessian after projection\n");
    printSquareMatrix(n, H);
  }
}

}  // namespace qv::optimiser
