// Frozen atoms and the turn of the Hessian and the kept vectors into a new orientation.
#include <algorithm>
#include <cstdio>

#include "qv/common/messages.h"
#include "qv/optimiser/optimiser.h"
#include "qv/optimiser/optimiser_constants.h"

using qv::common::jobPrintf;

namespace qv::optimiser {

// Keeps frozen atoms out of the step and carries stored quantities into a turned frame.
// zeroFrozenAtoms clears the vector components of atoms whose flag is 0, and frzhess cuts the same
// atoms out of the Hessian. rotchk tells whether a rotation does anything, after which
// rotateHessian and rotateVectors apply it in place. R and H are both stored by columns.
void zeroFrozenAtoms(std::int32_t natoms, double* vector, const std::int32_t* freeFlags) {
  for (std::int32_t i = 0; i < natoms; ++i)
    if (freeFlags[i] == 0) std::fill(vector + 3 * i, vector + 3 * i + 3, 0.0);
}

// Decouples each frozen atom from all others, so that its x, y and z axes become eigenvectors of H
// with the values in diag.
void frzhess(std::int32_t natoms, std::int32_t n, double* H, const std::int32_t* freeFlags) {
  auto at = [&](std::int32_t r, std::int32_t c) -> double& { return H[r + static_cast<std::int64_t>(c) * n]; };
  for (std::int32_t i = 0; i < natoms; ++i) {
    if (freeFlags[i] != 0) continue;
    // Evaluated in single precision and then widened; doing it in double would change the low
    // digits of the diagonal.
    const double m = static_cast<double>(1.0f + static_cast<float>(i + 1) * kFrozenPerAtom);
    const double diag[3] = {m, m + kFrozenStepY, m + kFrozenStepZ};
    for (std::int32_t a = 0; a < 3; ++a)
      for (std::int32_t b = 0; b < 3; ++b) at(3 * i + a, 3 * i + b) = a == b ? diag[a] : 0.0;
    for (std::int32_t k = 0; k < natoms; ++k) {
      if (k == i) continue;
      for (std::int32_t a = 0; a < 3; ++a)
        for (std::int32_t b = 0; b < 3; ++b) {
          // Row and column are cleared together, which keeps H symmetric.
          at(3 * i + a, 3 * k + b) = 0.0;
          at(3 * k + b, 3 * i + a) = 0.0;
        }
    }
  }
}

// A rotation with three ones on its diagonal is the identity, so the other elements need no test.
// The comparison is exact: a rounding error on the diagonal counts as a turn.
bool rotchk(const double* R, std::int32_t printLevel) {
  const bool changed = R[0] != 1.0 || R[4] != 1.0 || R[8] != 1.0;
  if (printLevel >= 4) {
    jobPrintf("\n ROTATE = %s\n The Rotation Matrix\n", changed ? "T" : "F");
    for (int r = 0; r < 3; ++r) jobPrintf(" %12.6f%12.6f%12.6f\n", R[r], R[r + 3], R[r + 6]);
  }
  return changed;
}

// Replaces each 3 x 3 atom pair block B by R B R^T. For a quarter turn about z, the xx curvature
// ends up as yy.
void rotateHessian(std::int32_t natoms, std::int32_t n, const double* R, double* H) {
  for (std::int32_t i = 0; i < natoms; ++i)
    for (std::int32_t j = 0; j < natoms; ++j) {
      double B[9], RB[9];
      for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) B[r + 3 * c] = H[(3 * i + r) + static_cast<std::int64_t>(3 * j + c) * n];
      for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) {
          double s = 0.0;
          for (int k = 0; k < 3; ++k) s += R[r + 3 * k] * B[k + 3 * c];
          RB[r + 3 * c] = s;
        }
      for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) {
          double s = 0.0;
          for (int k = 0; k < 3; ++k) s += RB[r + 3 * k] * R[c + 3 * k];
          H[(3 * i + r) + static_cast<std::int64_t>(3 * j + c) * n] = s;
        }
    }
  // Mirror blocks are turned separately; their rounding must not leave H unsymmetric.
  for (std::int32_t c = 0; c < n; ++c)
    for (std::int32_t r = c + 1; r < n; ++r) {
      double& lo = H[r + static_cast<std::int64_t>(c) * n];
      double& up = H[c + static_cast<std::int64_t>(r) * n];
      lo = up = 0.5 * (lo + up);
    }
}

// Turns one or two vectors in place; either pointer may be null.
void rotateVectors(std::int32_t natoms, const double* R, double* a, double* b) {
  for (double* v : {a, b}) {
    if (v == nullptr) continue;
    for (std::int32_t i = 0; i < natoms; ++i) {
      // All three old components feed each new one, so the result is gathered before v is
      // overwritten.
      double out[3] = {0.0, 0.0, 0.0};
      for (int k = 0; k < 3; ++k)
        for (int r = 0; r < 3; ++r) out[r] += R[r + 3 * k] * v[3 * i + k];
      std::copy(out, out + 3, v + 3 * i);
    }
  }
}

}  // namespace qv::optimiser
