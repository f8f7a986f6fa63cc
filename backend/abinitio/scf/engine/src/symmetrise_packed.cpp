// Average of a packed symmetric matrix over the point group, one shell-pair orbit at a time.
#include <algorithm>

#include "qv/scf/scf_symmetrise.h"
#include "qv/eri/shell_tables.h"

using qv::eri::kMaxSymOps;

namespace qv::scf {

void blkxfer(double* M, double* buf, std::int32_t firstRow, std::int32_t firstCol,
             std::int32_t nRow, std::int32_t nCol, std::int32_t mode,
             const std::int64_t* packIndex, std::int32_t n) {
  const bool diag = firstRow == firstCol;
  for (std::int32_t c = 0; c < nCol; ++c)
    for (std::int32_t r = 0; r < nRow; ++r) {
      // The packed matrix holds each pair of functions once; on a diagonal block a second visit
      // would double the off-diagonal elements in the adding mode.
      if (diag && c > r) continue;
      const std::int64_t i = firstRow + r, j = firstCol + c;
      const std::int64_t p = packIndex[(i - 1) + (j - 1) * static_cast<std::int64_t>(n)] - 1;
      double& b = buf[r + c * nRow];
      switch (mode) {
        case 0:
          b = M[p];
          // Fills the upper half too, because blktrans and blkrot work on a full rectangle.
          if (diag) buf[c + r * nRow] = M[p];
          break;
        case 1: M[p] = b; break;
        default: M[p] += b; break;
      }
    }
}

// The result has leading dimension nCol: in a 2 x 3 block the element (0, 1) moves from index 2 to
// index 1.
void blktrans(double* buf, std::int32_t nRow, std::int32_t nCol) {
  double t[36];  // a block of two shells of at most six functions each
  std::copy_n(buf, std::min<std::int32_t>(nRow * nCol, 36), t);
  for (std::int32_t c = 0; c < nCol; ++c)
    for (std::int32_t r = 0; r < nRow; ++r) buf[c + r * nCol] = t[r + c * nRow];
}

namespace {

// The transformation matrix of a shell with m functions under operation g: a 6 x 6 array T with
// leading dimension ld and the offset of the rotated part (the s of an L shell stays).
struct ShellT {
  const double* T;
  int ld, skip, size;
};

ShellT shellT(std::int32_t m, std::int32_t g, const double* R, const double* dRotation) {
  switch (m) {
    case 3: return {R + 9 * (g - 1), 3, 0, 3};
    case 4: return {R + 9 * (g - 1), 3, 1, 3};
    // A shell of five functions uses a 5 x 5 part of the same 36-element slot, so the leading
    // dimension stays 6.
    case 5: case 6: return {dRotation + 36 * (g - 1), 6, 0, m};
    default: return {nullptr, 0, 0, 0};
  }
}

}  // namespace

void blkrot(double* buf, std::int32_t nRow, std::int32_t nCol, std::int32_t g, const double* R,
            const double* dRotation) {
  double t[36];
  // Columns: buf <- buf T^T.
  const ShellT tc = shellT(nCol, g, R, dRotation);
  if (tc.T != nullptr) {
    std::copy(buf, buf + nRow * nCol, t);
    for (std::int32_t r = 0; r < nRow; ++r)
      for (int a = 0; a < tc.size; ++a) {
        double s = 0.0;
        for (int k = 0; k < tc.size; ++k) s += tc.T[a + k * tc.ld] * t[r + (k + tc.skip) * nRow];
        buf[r + (a + tc.skip) * nRow] = s;
      }
  }
  // Rows: buf <- T buf.
  const ShellT tr = shellT(nRow, g, R, dRotation);
  if (tr.T != nullptr) {
    // Copied afresh, because the row step starts from the result of the column step.
    std::copy(buf, buf + nRow * nCol, t);
    for (std::int32_t c = 0; c < nCol; ++c)
      for (int a = 0; a < tr.size; ++a) {
        double s = 0.0;
        for (int k = 0; k < tr.size; ++k) s += tr.T[a + k * tr.ld] * t[(k + tr.skip) + c * nRow];
        buf[(a + tr.skip) + c * nRow] = s;
      }
  }
}

void symmat(double* M, double* D, std::int32_t n, const std::int64_t* packIndex,
            std::int32_t nshell, std::int32_t h, const std::int32_t* shellImage,
            const std::int32_t* invOp, const double* R, const double* dRotation,
            const std::int32_t* first, const std::int32_t* count) {
  const std::int64_t len = static_cast<std::int64_t>(n) * (n + 1) / 2;
  // M stays unchanged until the last loop, so all blocks are gathered from the input; D collects
  // the sums and loses its old content.
  std::fill(D, D + len, 0.0);
  auto img = [&](std::int32_t g, std::int32_t s) { return shellImage[(g - 1) + kMaxSymOps * (s - 1)]; };
  double buf[36];
  for (std::int32_t A = 1; A <= nshell; ++A)
    for (std::int32_t B = 1; B <= A; ++B) {
      // Of all images of a pair only the highest one, by hi and then lo, is worked on. If
      // operation 2 swaps shells 1 and 2, (1, 1) is skipped for (2, 2), and (2, 1), its own image,
      // is kept.
      bool canonical = true;
      for (std::int32_t g = 1; g <= h && canonical; ++g) {
        const std::int32_t hi = std::max(img(g, A), img(g, B)), lo = std::min(img(g, A), img(g, B));
        if (hi > A || (hi == A && lo > B)) canonical = false;
      }
      if (!canonical) continue;
      const std::int32_t nA = count[A - 1], nB = count[B - 1];
      for (std::int32_t g = 1; g <= h; ++g) {
        const std::int32_t gA = img(g, A), gB = img(g, B);
        const std::int32_t hi = std::max(gA, gB), lo = std::min(gA, gB);
        blkxfer(M, buf, first[hi - 1], first[lo - 1], count[hi - 1], count[lo - 1], 0, packIndex, n);
        // The matrix gave the block as hi x lo; the rotation needs rows of gA and columns of gB.
        if (gA < gB) blktrans(buf, count[hi - 1], count[lo - 1]);
        blkrot(buf, nA, nB, g, R, dRotation);
        blkxfer(D, buf, first[A - 1], first[B - 1], nA, nB, 2, packIndex, n);
      }
      for (std::int32_t g = 2; g <= h; ++g) {
        const std::int32_t gA = img(g, A), gB = img(g, B);
        const std::int32_t hi = std::max(gA, gB), lo = std::min(gA, gB);
        // This block already holds the sum.
        if (hi == A && lo == B) continue;
        bool later = false;
        // Several operations can lead to the same image pair; only the last of them writes it.
        for (std::int32_t g2 = g + 1; g2 <= h && !later; ++g2) {
          const std::int32_t h2 = std::max(img(g2, A), img(g2, B)), l2 = std::min(img(g2, A), img(g2, B));
          later = h2 == hi && l2 == lo;
        }
        if (later) continue;
        // Read again each time, as blkrot and blktrans overwrite buf.
        blkxfer(D, buf, first[A - 1], first[B - 1], nA, nB, 0, packIndex, n);
        // The gather took the image block to (A, B) with g; the inverse takes the sum the other
        // way.
        blkrot(buf, nA, nB, invOp[g - 1], R, dRotation);
        if (gA < gB) blktrans(buf, nA, nB);
        blkxfer(D, buf, first[hi - 1], first[lo - 1], count[hi - 1], count[lo - 1], 1, packIndex, n);
      }
    }
  // D holds sums over h operations; one division here makes them averages, so h must be at least
  // 1.
  const double inv = 1.0 / h;
  for (std::int64_t k = 0; k < len; ++k) M[k] = D[k] * inv;
}

}  // namespace qv::scf
