// The basis as the derivative code walks it, in Cartesian functions: per shell its centre, the
// components it holds (s, then x, y, z of an L shell; x, y, z alone of a p shell; xx, yy, zz, xy,
// xz, yz of a d shell) and per primitive one coefficient per kind (s, p or d); primitive pairs
// with their product centre and overlap factor. Pure d shells are walked as their six Cartesian
// functions; the densities are expanded to match (cartesianDensity).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "qv/chem/basis_set.h"

namespace qv::gradient {

// Cartesian powers of component c: 0 s, 1 x, 2 y, 3 z, 4 xx, 5 yy, 6 zz, 7 xy, 8 xz, 9 yz.
inline constexpr int kPow[10][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 0, 0},
                                    {0, 2, 0}, {0, 0, 2}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};

// The basis record's d coefficient normalises xx; xy, xz and yz carry this factor more (the
// integral code's own value, so the gradient is that of the energy the SCF computed).
inline constexpr double kRoot3 = 1.73205080756888;

struct GradShell {
  std::int32_t atom = 0;   // 0-based
  std::int32_t l = 0;      // highest angular momentum: 0 s, 1 with p components, 2 d
  std::int32_t comp0 = 0;  // first component: 0 (s or L), 1 (p only), 4 (d)
  std::int32_t ncomp = 1;
  std::int32_t first = 0;  // 0-based first Cartesian function
  std::int32_t nprim = 0;
  std::array<double, 3> centre{};
  std::array<double, chem::kMaxShellPrimitives> exps{}, cs{}, cp{}, cd{}, cd3{};
  double coef(int comp, int k) const {
    return comp == 0 ? cs[k] : comp < 4 ? cp[k] : comp < 7 ? cd[k] : cd3[k];
  }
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

// Shells of a basis of s, L and d shells in Cartesian numbering, and the count of Cartesian
// functions; false when a shell is of another type or has no primitive.
bool gradientShells(const chem::BasisSet& basis, const double* atomXyz, std::vector<GradShell>& out,
                    std::int32_t& ncart);

// M (nbf x nbf, column-major, over the basis as used) expanded onto the Cartesian functions:
// Mc = T^T M T with T the pure-d transformation of the SCF (identity without pure shells).
void cartesianDensity(const chem::BasisSet& basis, std::int32_t ncart, const double* M, std::vector<double>& Mc);

// Primitive pairs of shells A, B with prefactors above the cut (exp(-ab/p |AB|^2) > cut).
void primitivePairs(const GradShell& A, const GradShell& B, double cut, std::vector<PrimPair>& out);

}  // namespace qv::gradient
