/*
 * Handles the step between pure and Cartesian shells: it numbers the basis functions, holds the d
 * transform and uses it to expand a pure-basis density into the Cartesian basis. The transform is
 * one constant matrix, which the polarisation code also reads through its accessor. Matrices are
 * column-major, and small shell blocks are padded to order 6 so that the same two square products
 * fit every case.
 */
#include "qv/graphics/potential/pure_shells.h"

#include <cstring>

namespace qv::graphics::potential {
namespace {

// M(p, c) column-major: element (p, c) at p + 6 c.
struct PureMatrix {
  float m[36] = {};
  // Row 0 is zz - (xx + yy) / 2, row 1 is 0.866 (xx - yy), and rows 2 to 4 each pick one cross
  // component. Row 5 stays zero and only pads the five functions to a square matrix.
  PureMatrix() {
    auto at = [this](int p, int c) -> float& { return m[p + 6 * c]; };
    at(0, 0) = -0.5f;
    at(0, 1) = -0.5f;
    at(0, 2) = 1.0f;
    at(1, 0) = 0.8660254f;
    at(1, 1) = -0.8660254f;
    at(2, 3) = 1.0f;
    at(3, 4) = 1.0f;
    at(4, 5) = 1.0f;
  }
};
const PureMatrix kPure;

// The first index tells whether the shell is reduced, the second is its type: an L shell drops
// from 4 functions to 3, a d shell from 6 to 5.
constexpr std::int32_t kPureCount[2][3] = {{1, 4, 6}, {1, 3, 5}};
constexpr std::int32_t kCartCount[3] = {1, 4, 6};

}  // namespace

std::int32_t shellFunctions(const chem::ShellRecord& shell) {
  return chem::shellFunctionCount(shell.type, shell.reduced);
}

// Offsets count from 1: shells with 1, 4 and 5 functions start at 1, 2 and 6.
void shellFunctionOffsets(std::int32_t nshell, const chem::ShellRecord* shells, std::int32_t* first,
                          std::int32_t* count) {
  std::int32_t next = 1;
  for (std::int32_t i = 0; i < nshell; ++i) {
    first[i] = next;
    count[i] = shellFunctions(shells[i]);
    next += count[i];
  }
}

const float* pureToCartesianMatrix() { return kPure.m; }

// R = A B. R is cleared before A and B are read, so it must not share storage with either.
void squareMatMul(std::int32_t n, float* R, const float* A, const float* B) {
  if (n <= 0) return;
  std::memset(R, 0, sizeof(float) * static_cast<std::size_t>(n) * n);
  for (std::int32_t i = 0; i < n; ++i)
    for (std::int32_t j = 0; j < n; ++j) {
      const float b = B[j + n * i];
      for (std::int32_t k = 0; k < n; ++k) R[k + n * i] += A[k + n * j] * b;
    }
}

// R = A^T B, under the same condition on storage.
void squareMatMulTransA(std::int32_t n, float* R, const float* A, const float* B) {
  if (n <= 0) return;
  std::memset(R, 0, sizeof(float) * static_cast<std::size_t>(n) * n);
  for (std::int32_t j = 0; j < n; ++j)
    for (std::int32_t k = 0; k < n; ++k) {
      float s = 0.0f;
      for (std::int32_t l = 0; l < n; ++l) s += A[l + n * k] * B[l + n * j];
      R[k + n * j] = s;
    }
}

// Each shell block becomes M^T D M, with M applied only on the sides that are pure d. Both index
// tables turn a (row, column) pair into a position counted from 1 in the density array.
void pureToCartesianDensity(std::int32_t nshell, const chem::ShellRecord* shells, std::int32_t n,
                            const std::int64_t* pureIndex, const std::int32_t* pureFirst,
                            const float* pureDensity, std::int32_t nCart, const std::int64_t* cartIndex,
                            const std::int32_t* cartFirst, float* cartDensity) {
  const float* M = kPure.m;
  for (std::int32_t i = 0; i < nshell; ++i)
    for (std::int32_t j = i; j < nshell; ++j) {
      // H the shell of the higher type (the later one when equal) on the column side.
      std::int32_t g = i, h = j;
      if (shells[i].type > shells[j].type) {
        g = j;
        h = i;
      }
      const chem::ShellRecord& G = shells[g];
      const chem::ShellRecord& H = shells[h];
      const std::int32_t pg = kPureCount[G.reduced != 0][G.type];
      const std::int32_t ph = kPureCount[H.reduced != 0][H.type];
      // W(r, c): rows the functions of G, columns those of H, column-major order 6.
      float W[36] = {}, X[36] = {}, Y[36] = {};
      for (std::int32_t c = 0; c < ph; ++c)
        for (std::int32_t r = 0; r < pg; ++r) {
          const std::int64_t pos = pureIndex[(pureFirst[g] - 1 + r) + static_cast<std::int64_t>(n) * (pureFirst[h] - 1 + c)];
          W[r + 6 * c] = pureDensity[pos - 1];
        }
      const bool pureG = G.type == chem::kShellD && G.reduced != 0;
      const bool pureH = H.type == chem::kShellD && H.reduced != 0;
      // With both sides pure the column side goes first, into Y, because the products cannot work
      // in place.
      if (pureG && pureH) {
        squareMatMul(6, Y, W, M);
        squareMatMulTransA(6, X, M, Y);
      } else if (pureH) {
        squareMatMul(6, X, W, M);
      } else if (pureG) {
        squareMatMulTransA(6, X, M, W);
      } else {
        std::memcpy(X, W, sizeof X);
      }
      // A p-only shell's three values move to the p slots of the four-slot L block.
      const std::int32_t rowShift = (G.type == chem::kShellL && G.reduced != 0) ? 1 : 0;
      const std::int32_t colShift = (H.type == chem::kShellL && H.reduced != 0) ? 1 : 0;
      const std::int32_t cg = kCartCount[G.type], ch = kCartCount[H.type];
      for (std::int32_t c = 0; c < ch; ++c)
        for (std::int32_t r = 0; r < cg; ++r) {
          // For a reduced L shell, slot 0 gives sr = -1 and so a zero s entry, while slots 1 to 3
          // read values 0 to 2. A pure d side is bounded by 6 rather than its 5 functions, since X
          // is already Cartesian there.
          const std::int32_t sr = r - rowShift, sc = c - colShift;
          const bool inside = sr >= 0 && sc >= 0 && (pureG ? sr < 6 : sr < pg) && (pureH ? sc < 6 : sc < ph);
          const float v = inside ? X[sr + 6 * sc] : 0.0f;
          const std::int64_t pos =
              cartIndex[(cartFirst[g] - 1 + r) + static_cast<std::int64_t>(nCart) * (cartFirst[h] - 1 + c)];
          cartDensity[pos - 1] = v;
        }
    }
}

}  // namespace qv::graphics::potential
