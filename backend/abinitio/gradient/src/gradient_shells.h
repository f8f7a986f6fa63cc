// The basis as the derivative code walks it: per shell its centre, the Cartesian components it
// holds (s, then x, y, z of an L shell; x, y, z alone of a p shell) and per primitive one
// coefficient per kind (s or p); primitive pairs with their product centre and overlap factor.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "qv/chem/basis_set.h"

namespace qv::inline gradient {

// Cartesian powers of component c: 0 s, 1 x, 2 y, 3 z.
inline constexpr int kPow[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

struct GradShell {
  std::int32_t atom = 0;   // 0-based
  std::int32_t l = 0;      // highest angular momentum: 0 s, 1 with p components
  std::int32_t comp0 = 0;  // first component: 0 (s or L), 1 (p only)
  std::int32_t ncomp = 1;
  std::int32_t first = 0;  // 0-based first basis function
  std::int32_t nprim = 0;
  std::array<double, 3> centre{};
  std::array<double, kMaxShellPrimitives> exps{}, cs{}, cp{};
  double coef(int comp, int k) const { return comp == 0 ? cs[k] : cp[k]; }
};

// One primitive pair of two shells: exponents, p = a + b, P, and the prefactor exp(-ab/p |AB|^2).
struct PrimPair {
  double a, b, p, K;
  std::array<double, 3> P;
  int ia, ib;  // primitive indices within their shells
};

struct ShellPairData {
  std::vector<PrimPair> prims;
};

// Shells of an s/L basis; false (and nothing built) when a shell is neither.
bool gradientShells(const BasisSet& basis, const double* atomXyz, std::vector<GradShell>& out);

// Primitive pairs of shells A, B with prefactors above the cut (exp(-ab/p |AB|^2) > cut).
void primitivePairs(const GradShell& A, const GradShell& B, double cut, std::vector<PrimPair>& out);

}  // namespace qv::inline gradient
