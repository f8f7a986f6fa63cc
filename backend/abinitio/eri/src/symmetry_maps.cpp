// Images of shells and D components under the point-group operations, and operation inverses.
#include <cmath>
#include <cstdio>

#include "qv/farray/farray.h"
#include "qv/eri/shell_tables.h"

using qv::chem::ShellRecord;
using qv::farray::F1;
using qv::farray::F2;

namespace qv::eri {

// Text for a non-zero return of symmap, j being the operation it returned. The number is padded to
// width 3, so j = 7 ends the line in "  7"; 16 characters hold any 32-bit integer with its sign.
std::string symmapNoInverseMessage(std::int32_t j) {
  char num[16];
  std::snprintf(num, sizeof num, "%3d", static_cast<int>(j));
  return std::string("\n  ***ERROR*** No inverse operation has been found for symmetry operation") +
         num;
}

namespace {

// T for one operation R (3 x 3, column-major), Cartesian or pure D components.
void dRotationOf(std::int32_t pureD, F2<const double> R, F2<double> T) {
  // The square root of 3, the norm of a mixed product such as xy relative to xx.
  constexpr double s = 1.73205080756888;
  if (pureD == 0) {
    static const int ax[6] = {1, 2, 3, 1, 1, 2}, bx[6] = {1, 2, 3, 2, 3, 3};
    for (int j = 1; j <= 6; ++j) {
      const int a = ax[j - 1], b = bx[j - 1];
      // Row j expands x_a x_b with x_a = sum_m R(a, m) x'_m. Mixed rows gain the factor s here; in
      // the mixed columns below it cancels for them, and the square rows are divided by it. The
      // identity gives T(4, 4) = 1.
      for (int m = 1; m <= 3; ++m) T(j, m) = R(a, m) * R(b, m) * (j >= 4 ? s : 1.0);
      double c4 = R(a, 1) * R(b, 2) + R(a, 2) * R(b, 1);
      double c5 = R(a, 1) * R(b, 3) + R(a, 3) * R(b, 1);
      double c6 = R(a, 2) * R(b, 3) + R(a, 3) * R(b, 2);
      if (j <= 3) { c4 /= s; c5 /= s; c6 /= s; }
      T(j, 4) = c4;
      T(j, 5) = c5;
      T(j, 6) = c6;
    }
    return;
  }
  auto sq = [](double x) { return x * x; };
  T(1, 1) = sq(R(3, 3)) - 0.5 * (sq(R(1, 3)) + sq(R(2, 3)));
  T(2, 1) = 0.5 * s * (sq(R(1, 3)) - sq(R(2, 3)));
  T(3, 1) = s * R(1, 3) * R(2, 3);
  T(4, 1) = s * R(1, 3) * R(3, 3);
  T(5, 1) = s * R(2, 3) * R(3, 3);
  // Column 2 takes x'^2 - y'^2 as 2 x'^2 + z'^2 - r^2, so it needs only columns 1 and 3 of R. This
  // holds only for orthogonal R, and T(1, 1) must already be set.
  T(1, 2) = (T(1, 1) + 2 * sq(R(3, 1)) - sq(R(1, 1)) - sq(R(2, 1))) / s;
  T(2, 2) = 0.5 * (sq(R(1, 3)) - sq(R(2, 3))) + sq(R(1, 1)) - sq(R(2, 1));
  T(3, 2) = R(1, 3) * R(2, 3) + 2 * R(1, 1) * R(2, 1);
  T(4, 2) = R(1, 3) * R(3, 3) + 2 * R(1, 1) * R(3, 1);
  T(5, 2) = R(2, 3) * R(3, 3) + 2 * R(2, 1) * R(3, 1);
  static const int qs[3] = {1, 1, 2}, rs[3] = {2, 3, 3};
  for (int c = 3; c <= 5; ++c) {
    const int q = qs[c - 3], r = rs[c - 3];
    T(1, c) = (2 * R(3, q) * R(3, r) - R(2, q) * R(2, r) - R(1, q) * R(1, r)) / s;
    T(2, c) = R(1, q) * R(1, r) - R(2, q) * R(2, r);
    T(3, c) = R(1, q) * R(2, r) + R(2, q) * R(1, r);
    T(4, c) = R(1, q) * R(3, r) + R(3, q) * R(1, r);
    T(5, c) = R(2, q) * R(3, r) + R(3, q) * R(2, r);
  }
}

}  // namespace

// Returns 0, or the first operation without an inverse; by then the shell images and earlier
// inverses are written, but not dRotation, atomImage or opsCopy.
std::int32_t symmap(std::int32_t pureD, std::int32_t natoms, std::int32_t nops,
                    const std::int32_t* atomImageIn, const double* ops, std::int32_t nshell,
                    const ShellRecord* shells, const SymmetryMaps& maps) {
  std::int32_t* atomImage = maps.atomImage;
  std::int32_t* shellImage = maps.shellImage;
  std::int32_t* invOp = maps.invOp;
  double* opsCopy = maps.opsCopy;
  double* dRotation = maps.dRotation;
  std::int32_t* work = maps.work;
  F1<std::int32_t> firstShell(work, natoms + 1);
  F2<const std::int32_t> imgIn(atomImageIn, kMaxSymOps, kMaxSymOps, natoms);
  F2<std::int32_t> shImg(shellImage, kMaxSymOps, kMaxSymOps, nshell);
  firstShell(1) = 1;
  std::int32_t atom = 1;
  // Counts changes of atom, so shells must be grouped by atom and in atom order: atoms 1, 1, 2, 2,
  // 2 give starts 1, 3 and the end mark 6. The bound on atom keeps writes inside the natoms + 1
  // elements of work.
  for (std::int32_t k = 2; k <= nshell; ++k)
    if (shells[k - 1].atom != shells[k - 2].atom && atom < natoms) firstShell(++atom) = k;
  firstShell(natoms + 1) = nshell + 1;
  for (std::int32_t q = 1; q <= nops; ++q)
    for (std::int32_t a = 1; a <= natoms; ++a) {
      const std::int32_t b = imgIn(q, a);
      const std::int32_t n = firstShell(a + 1) - firstShell(a);
      // Shells are matched by position, so an atom and its image must carry the same shells in the
      // same order.
      for (std::int32_t m = 1; m <= n; ++m) shImg(q, firstShell(a) + m - 1) = firstShell(b) + m - 1;
    }
  auto op = [&](std::int32_t q) { return F2<const double>(ops + 9 * (q - 1), 3, 3); };
  for (std::int32_t j = 1; j <= nops; ++j) {
    std::int32_t found = 0;
    for (std::int32_t i = 1; i <= nops && found == 0; ++i) {
      double tr = 0;
      for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c) tr += op(i)(r, c) * op(j)(c, r);
      // The trace of a product of orthogonal matrices reaches 3 only at the identity. Two 90
      // degree turns about one axis give -1, a 90 and a 270 degree turn give 3.
      if (std::fabs(tr - 3.0) <= 1e-4) found = i;
    }
    if (found == 0) return j;
    invOp[j - 1] = found;
  }
  // Each operation has a 6 x 6 slot of 36 doubles; pure D fills only its leading 5 x 5 part.
  for (std::int32_t q = 1; q <= nops; ++q)
    dRotationOf(pureD, op(q), F2<double>(dRotation + 36 * (q - 1), 6, 6));
  F2<std::int32_t> img(atomImage, kMaxSymOps, kMaxSymOps, natoms);
  for (std::int32_t a = 1; a <= natoms; ++a)
    for (std::int32_t q = 1; q <= nops; ++q) img(q, a) = imgIn(q, a);
  for (std::int32_t i = 0; i < 9 * nops; ++i) opsCopy[i] = ops[i];
  return 0;
}

}  // namespace qv::eri
