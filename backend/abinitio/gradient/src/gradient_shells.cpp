// Shells and primitive pairs of the derivative code.
#include "gradient_shells.h"

#include <cmath>

namespace qv::inline gradient {

bool gradientShells(const BasisSet& basis, const double* atomXyz, std::vector<GradShell>& out) {
  out.clear();
  std::int32_t first = 0;
  for (std::int32_t k = 1; k <= basis.nshell; ++k) {
    const ShellRecord& r = basis.shells(k);
    if (r.type != kShellS && r.type != kShellL) return false;
    if (r.nprim < 1 || r.nprim > kMaxShellPrimitives) return false;
    GradShell s;
    s.atom = r.atom - 1;
    s.l = r.type == kShellS ? 0 : 1;
    s.comp0 = (r.type == kShellL && r.reduced == 1) ? 1 : 0;
    s.ncomp = shellFunctionCount(r);
    s.first = first;
    s.nprim = r.nprim;
    for (int d = 0; d < 3; ++d) s.centre[d] = atomXyz[3 * s.atom + d];
    for (std::int32_t i = 0; i < r.nprim; ++i) {
      s.exps[i] = basis.exponents(r.firstPrim + i);
      const PrimCoefRecord& c = basis.coefficients(r.firstPrim + i);
      s.cs[i] = c.s;
      s.cp[i] = c.p;
    }
    first += s.ncomp;
    out.push_back(s);
  }
  return first == basis.nbf;
}

void primitivePairs(const GradShell& A, const GradShell& B, double cut, std::vector<PrimPair>& out) {
  out.clear();
  double ab2 = 0.0;
  for (int d = 0; d < 3; ++d) ab2 += (A.centre[d] - B.centre[d]) * (A.centre[d] - B.centre[d]);
  for (int i = 0; i < A.nprim; ++i)
    for (int j = 0; j < B.nprim; ++j) {
      const double a = A.exps[i], b = B.exps[j], p = a + b;
      const double K = std::exp(-a * b / p * ab2);
      if (K <= cut) continue;
      PrimPair q{a, b, p, K, {}, i, j};
      for (int d = 0; d < 3; ++d) q.P[d] = (a * A.centre[d] + b * B.centre[d]) / p;
      out.push_back(q);
    }
}

}  // namespace qv::inline gradient
