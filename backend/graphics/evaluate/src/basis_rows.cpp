/*
 * Tabulates basis functions, and on request their gradients, for one block of points, one row of
 * kBlockPoints floats per function. A walk over atoms and shells fills the shared BlockGeometry
 * once per atom and hands each shell, with its first row number, to the routine that sums its
 * primitives. Rows are only added to, so they must hold zeros before a block starts. The final
 * step, turning gradients into lengths and unit vectors, works on whole point arrays instead.
 */
#include "basis_rows.h"

#include <cmath>

namespace qv::graphics::evaluate::detail {

namespace {

// With these factors xy, x2-y2 and their like have the same norm as a bare xx, so one d
// coefficient per primitive serves every function of the shell.
constexpr float kRoot3 = 1.7320508f;
constexpr float kHalfRoot3 = 0.8660254f;

// The result lives in g.e and lasts only until the next primitive. With alpha 0.5 and r2 4 the
// product 2.0 picks table entry 20000, exp(-2).
inline const float* primitiveExponentials(const GaussianBasis& b, std::int32_t k, BlockGeometry& g, std::int32_t n) {
  const float alpha = b.exponents[k];
#pragma GCC ivdep
  for (std::int32_t p = 0; p < n; ++p) g.e[p] = tableExp(g.r2[p] * alpha);
  return g.e;
}

}  // namespace

// Displacements run from atom to point, a sign the derivative formulas rely on. Points are read
// from `start` on, but the scratch is filled from 0, and only its first n entries are valid.
void fillGeometry(BlockGeometry& g, const float* atom, const PointList& points, std::int32_t start, std::int32_t n) {
  const float xa = atom[0], ya = atom[1], za = atom[2];
  const float* x = points.x + start;
  const float* y = points.y + start;
  const float* z = points.z + start;
#pragma GCC ivdep
  for (std::int32_t p = 0; p < n; ++p) {
    const float dx = x[p] - xa, dy = y[p] - ya, dz = z[p] - za;
    g.dx[p] = dx;
    g.dy[p] = dy;
    g.dz[p] = dz;
    g.dx2[p] = dx * dx;
    g.dy2[p] = dy * dy;
    g.dz2[p] = dz * dz;
    g.dxy[p] = dx * dy;
    g.dxz[p] = dx * dz;
    g.dyz[p] = dy * dz;
    g.r2[p] = g.dx2[p] + g.dy2[p] + g.dz2[p];
  }
}

// Needs g filled for the shell's own atom. The primitive index in the shell record counts from 1,
// hence the - 1, and each primitive owns four consecutive coefficients.
void addShellValues(const GaussianBasis& b, const std::int32_t* shell, BlockGeometry& g, std::int32_t n,
                    float* rows) {
  const std::int32_t type = shell[0], nprim = shell[1], first = shell[2] - 1, form = shell[4];
  float* r0 = rows;
  float* r1 = rows + kBlockPoints;
  float* r2 = rows + 2 * kBlockPoints;
  float* r3 = rows + 3 * kBlockPoints;
  float* r4 = rows + 4 * kBlockPoints;
  float* r5 = rows + 5 * kBlockPoints;
  for (std::int32_t k = first; k < first + nprim; ++k) {
    const float* e = primitiveExponentials(b, k, g, n);
    const float* c = b.contractions + 4 * k;
    if (type == 0) {
      const float cs = c[0];
#pragma GCC ivdep
      for (std::int32_t p = 0; p < n; ++p) r0[p] += cs * e[p];
    } else if (type == 1 && form == 0) {
      // Both parts of an sp shell share their exponents, so one exponential per point serves four
      // rows: s, x, y, z.
      const float cs = c[0], cp = c[1];
#pragma GCC ivdep
      for (std::int32_t p = 0; p < n; ++p) {
        r0[p] += cs * e[p];
        const float ce = cp * e[p];
        r1[p] += ce * g.dx[p];
        r2[p] += ce * g.dy[p];
        r3[p] += ce * g.dz[p];
      }
    } else if (type == 1) {
      const float cp = c[1];
#pragma GCC ivdep
      for (std::int32_t p = 0; p < n; ++p) {
        const float ce = cp * e[p];
        r0[p] += ce * g.dx[p];
        r1[p] += ce * g.dy[p];
        r2[p] += ce * g.dz[p];
      }
    } else if (type == 2 && form == 0) {
      const float cd = c[2];
#pragma GCC ivdep
      for (std::int32_t p = 0; p < n; ++p) {
        const float ce = cd * e[p];
        // Row order is xx, yy, zz, xy, xz, yz; addShellDerivatives numbers its kinds 4 to 9 the
        // same way, and the two must stay in step.
        r0[p] += ce * g.dx2[p];
        r1[p] += ce * g.dy2[p];
        r2[p] += ce * g.dz2[p];
        r3[p] += ce * (kRoot3 * g.dxy[p]);
        r4[p] += ce * (kRoot3 * g.dxz[p]);
        r5[p] += ce * (kRoot3 * g.dyz[p]);
      }
    } else if (type == 2) {
      const float cd = c[2];
#pragma GCC ivdep
      for (std::int32_t p = 0; p < n; ++p) {
        const float ce = cd * e[p];
        // Pure order is z2, x2-y2, xy, xz, yz. At dx = dy = 0, dz = 2 the first factor is 0.5 *
        // (12 - 4) = 4.
        r0[p] += ce * (0.5f * (3.0f * g.dz2[p] - g.r2[p]));
        r1[p] += ce * (kHalfRoot3 * (g.dx2[p] - g.dy2[p]));
        r2[p] += ce * (kRoot3 * g.dxy[p]);
        r3[p] += ce * (kRoot3 * g.dxz[p]);
        r4[p] += ce * (kRoot3 * g.dyz[p]);
      }
    }
    // f shells are refused before any kernel runs; their rows stay zero.
  }
}

// Applies the product rule to A * exp(-alpha r2), giving dA * e + A * f * d along each axis with f
// = -2 alpha e. `values` may be null when only gradients are wanted.
void addShellDerivatives(const GaussianBasis& b, const std::int32_t* shell, BlockGeometry& g, std::int32_t n,
                         float* values, float* rx, float* ry, float* rz) {
  const std::int32_t type = shell[0], nprim = shell[1], first = shell[2] - 1, form = shell[4];
  const std::int32_t count = shellFunctions(type, form);
  for (std::int32_t k = first; k < first + nprim; ++k) {
    const float alpha = b.exponents[k];
    const float* e = primitiveExponentials(b, k, g, n);
    const float m2a = -2.0f * alpha;
#pragma GCC ivdep
    for (std::int32_t p = 0; p < n; ++p) g.f[p] = m2a * e[p];
    const float* f = g.f;
    const float* c = b.contractions + 4 * k;
    // The type test keeps f shells from adding anything, although shellFunctions still reports 7
    // or 10 rows for them.
    for (std::int32_t j = 0; j < count && type <= 2; ++j) {
      // Angular factor A of function j and its partial derivatives, as c * (dA * e + A * f * d).
      float* vx = rx + j * kBlockPoints;
      float* vy = ry + j * kBlockPoints;
      float* vz = rz + j * kBlockPoints;
      float* vv = values != nullptr ? values + j * kBlockPoints : nullptr;
      std::int32_t kind;  // 0 s, 1 x, 2 y, 3 z, 4 xx, 5 yy, 6 zz, 7 xy, 8 xz, 9 yz, 10 pure z2, 11 pure x2-y2
      float coef;
      if (type == 0) {
        kind = 0, coef = c[0];
      } else if (type == 1 && form == 0) {
        // In an sp shell j = 0 is s and j = 1 to 3 are already the kinds x, y, z; a p shell has no
        // s row, so its j is shifted by one.
        kind = j, coef = j == 0 ? c[0] : c[1];
      } else if (type == 1) {
        kind = j + 1, coef = c[1];
      } else if (form == 0) {
        kind = 4 + j, coef = c[2];
      } else {
        // Maps the pure row order onto kinds: j = 2 gives kind 7, the xy also used by Cartesian
        // shells.
        static constexpr std::int32_t pure[5] = {10, 11, 7, 8, 9};
        kind = pure[j], coef = c[2];
      }
#pragma GCC ivdep
      for (std::int32_t p = 0; p < n; ++p) {
        const float dx = g.dx[p], dy = g.dy[p], dz = g.dz[p];
        float a, ax, ay, az;
        switch (kind) {
          case 0: a = 1.0f, ax = 0.0f, ay = 0.0f, az = 0.0f; break;
          case 1: a = dx, ax = 1.0f, ay = 0.0f, az = 0.0f; break;
          case 2: a = dy, ax = 0.0f, ay = 1.0f, az = 0.0f; break;
          case 3: a = dz, ax = 0.0f, ay = 0.0f, az = 1.0f; break;
          case 4: a = g.dx2[p], ax = 2.0f * dx, ay = 0.0f, az = 0.0f; break;
          case 5: a = g.dy2[p], ax = 0.0f, ay = 2.0f * dy, az = 0.0f; break;
          case 6: a = g.dz2[p], ax = 0.0f, ay = 0.0f, az = 2.0f * dz; break;
          case 7: a = kRoot3 * g.dxy[p], ax = kRoot3 * dy, ay = kRoot3 * dx, az = 0.0f; break;
          case 8: a = kRoot3 * g.dxz[p], ax = kRoot3 * dz, ay = 0.0f, az = kRoot3 * dx; break;
          case 9: a = kRoot3 * g.dyz[p], ax = 0.0f, ay = kRoot3 * dz, az = kRoot3 * dy; break;
          // Since 3 z2 - r2 equals 2 z2 - x2 - y2, half of it has the derivatives -x, -y and 2z.
          case 10: a = 0.5f * (3.0f * g.dz2[p] - g.r2[p]), ax = -dx, ay = -dy, az = 2.0f * dz; break;
          default: a = kHalfRoot3 * (g.dx2[p] - g.dy2[p]), ax = kRoot3 * dx, ay = -(kRoot3 * dy), az = 0.0f; break;
        }
        // For an x function with alpha 0.5 at dx = 1, dy = dz = 0, f is -e, so the x slope is e -
        // e = 0: the function peaks there.
        const float af = a * f[p];
        vx[p] += coef * (ax * e[p] + af * dx);
        vy[p] += coef * (ay * e[p] + af * dy);
        vz[p] += coef * (az * e[p] + af * dz);
        if (vv != nullptr) vv[p] += coef * (a * e[p]);
      }
    }
  }
}

namespace {

// `counter` is the row of the shell's first function, so rows follow atom order and then shell
// order. g already holds the atom's geometry when rowsOf is called.
template <class ShellRows>
void walkShells(const GaussianBasis& b, const PointList& points, std::int32_t start, std::int32_t n,
                BlockGeometry& g, const std::int32_t* coreZ, float* coreMask, ShellRows rowsOf) {
  std::int32_t counter = 0;
  for (std::int32_t a = 0; a < b.atoms.natoms; ++a) {
    const std::int32_t firstShell = b.atomShells[2 * a];
    // An atom without shells still matters when a core mask is wanted, because its core can cover
    // points.
    if (firstShell <= 0 && coreMask == nullptr) continue;
    fillGeometry(g, b.atoms.atom(a), points, start, n);
    if (coreMask != nullptr) {
      const std::int32_t z = coreZ[a];
      // Atomic numbers outside the table, such as 0, have no core radius and mark nothing. The
      // mask is only ever set to 1, so the caller clears it.
      if (z >= 1 && z <= 109) {
        const float radius2 = coreRadiusTable[z - 1];
#pragma GCC ivdep
        for (std::int32_t p = 0; p < n; ++p)
          if (g.r2[p] < radius2) coreMask[p] = 1.0f;
      }
    }
    if (firstShell <= 0) continue;
    // The second entry is the shell count less one, which makes `last` inclusive: first shell 3
    // with entry 1 covers shells 3 and 4.
    const std::int32_t last = firstShell + b.atomShells[2 * a + 1];
    for (std::int32_t s = firstShell; s <= last; ++s) {
      const std::int32_t* shell = b.shells + 5 * (s - 1);
      // A shell without primitives takes no rows, and the functions after it move up.
      if (shell[1] <= 0) continue;
      rowsOf(shell, counter);
      counter += shellFunctions(shell[0], shell[4]);
    }
  }
}

}  // namespace

void buildValueRows(const GaussianBasis& b, const PointList& points, std::int32_t start, std::int32_t n,
                    BlockGeometry& g, float* rows, const std::int32_t* coreZ, float* coreMask) {
  walkShells(b, points, start, n, g, coreZ, coreMask, [&](const std::int32_t* shell, std::int32_t counter) {
    addShellValues(b, shell, g, n, rows + static_cast<std::size_t>(counter) * kBlockPoints);
  });
}

void buildDerivativeRows(const GaussianBasis& b, const PointList& points, std::int32_t start, std::int32_t n,
                         BlockGeometry& g, float* values, float* rx, float* ry, float* rz) {
  walkShells(b, points, start, n, g, nullptr, nullptr, [&](const std::int32_t* shell, std::int32_t counter) {
    const std::size_t off = static_cast<std::size_t>(counter) * kBlockPoints;
    // A null `values` is passed on as null, not offset, because addShellDerivatives tests the
    // pointer itself.
    addShellDerivatives(b, shell, g, n, values != nullptr ? values + off : nullptr, rx + off, ry + off, rz + off);
  });
}

// The length is stored before the components are scaled: (3, 0, 4) gives 5 and (0.6, 0, 0.8). A
// NaN length fails the comparison too, so the vector becomes zero while the NaN stays in `values`.
void unitGradients(std::int32_t count, float* gx, float* gy, float* gz, float* values) {
  for (std::int32_t i = 0; i < count; ++i) {
    const float length = std::sqrt(gx[i] * gx[i] + gy[i] * gy[i] + gz[i] * gz[i]);
    values[i] = length;
    if (length > 0.0f) {
      const float s = 1.0f / length;
      gx[i] *= s;
      gy[i] *= s;
      gz[i] *= s;
    } else {
      gx[i] = gy[i] = gz[i] = 0.0f;
    }
  }
}

}  // namespace qv::graphics::evaluate::detail
