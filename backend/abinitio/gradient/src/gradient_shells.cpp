// Shells and primitive pairs of the derivative code.
#include "gradient_shells.h"

#include <cmath>

#include "qv/eri/shell_tables.h"

using qv::chem::BasisSet;
using qv::chem::kMaxShellPrimitives;
using qv::chem::kShellCount;
using qv::chem::kShellD;
using qv::chem::kShellL;
using qv::chem::kShellS;
using qv::chem::PrimCoefRecord;
using qv::chem::shellFunctionCount;
using qv::chem::ShellRecord;
using qv::eri::cartesianShellCounts;
using qv::eri::shlfun;

namespace qv::gradient {

// Walks the 1-based shell records in basis order and lays their Cartesian functions end to end.
// The first shell it cannot take ends the walk with false; out may then hold the shells before it
// and ncart is not written, so the result must be tested before either is used.
bool gradientShells(const BasisSet& basis, const double* atomXyz, std::vector<GradShell>& out,
                    std::int32_t& ncart) {
  out.clear();
  std::int32_t first = 0;
  for (std::int32_t k = 1; k <= basis.nshell; ++k) {
    const ShellRecord& r = basis.shells(k);
    if (r.type != kShellS && r.type != kShellL && r.type != kShellD) return false;
    // The exponent and coefficient arrays of GradShell have a fixed length of kMaxShellPrimitives,
    // so this bound must come before the copy loop.
    if (r.nprim < 1 || r.nprim > kMaxShellPrimitives) return false;
    GradShell s;
    s.atom = r.atom - 1;
    s.l = r.type;
    s.comp0 = r.type == kShellD ? 4 : (r.type == kShellL && r.reduced == 1) ? 1 : 0;
    // A d shell counts six functions even when the basis uses it as pure, which is why ncart can
    // exceed nbf.
    s.ncomp = r.type == kShellD ? 6 : shellFunctionCount(r);
    s.first = first;
    s.nprim = r.nprim;
    for (int d = 0; d < 3; ++d) s.centre[d] = atomXyz[3 * s.atom + d];
    for (std::int32_t i = 0; i < r.nprim; ++i) {
      s.exps[i] = basis.exponents(r.firstPrim + i);
      const PrimCoefRecord& c = basis.coefficients(r.firstPrim + i);
      s.cs[i] = c.s;
      s.cp[i] = c.p;
      s.cd[i] = c.d;
      s.cd3[i] = c.d * kRoot3;
    }
    // Running offset: a full L shell followed by a d shell gets first 0 and 4, and ncart ends at
    // 10.
    first += s.ncomp;
    out.push_back(s);
  }
  ncart = first;
  return true;
}

// ncart must be the count gradientShells gave for the same basis, since the rows collected below
// are indexed up to it.
void cartesianDensity(const BasisSet& basis, std::int32_t ncart, const double* M, std::vector<double>& Mc) {
  const std::int64_t n = basis.nbf, nc = ncart;
  // shlfun expands the columns of the identity onto its own Cartesian numbering, where a p-only
  // L shell keeps its empty s slot; rows[r] is the row there of our Cartesian function r.
  std::vector<std::int32_t> firstCart(static_cast<std::size_t>(basis.nshell)), work(static_cast<std::size_t>(n));
  std::int32_t full = 0;
  cartesianShellCounts(basis.nshell, basis.shells.data(), full, firstCart.data());
  std::vector<std::int64_t> rows;
  for (std::int32_t k = 0; k < basis.nshell; ++k) {
    const ShellRecord& r = basis.shells(k + 1);
    const int skip = (r.type == kShellL && r.reduced != 0) ? 1 : 0;
    // firstCart is 1-based, rows 0-based. A p-only shell with firstCart 5 gives rows 5, 6, 7 and
    // passes over its empty s slot at row 4.
    for (int m = skip; m < kShellCount[r.type]; ++m) rows.push_back(firstCart[static_cast<std::size_t>(k)] - 1 + m);
  }
  std::vector<double> eye(static_cast<std::size_t>(n * n), 0.0), E(static_cast<std::size_t>(full) * n);
  for (std::int64_t i = 0; i < n; ++i) eye[static_cast<std::size_t>(i + i * n)] = 1.0;
  shlfun(basis.nshell, basis.shells.data(), basis.nbf, eye.data(), work.data(), full, firstCart.data(), E.data());
  // Tt = T^T (ncart x n), then B = Tt M and Mc = B Tt^T.
  std::vector<double> Tt(static_cast<std::size_t>(nc * n));
  for (std::int64_t k = 0; k < n; ++k)
    for (std::int64_t i = 0; i < nc; ++i)
      Tt[static_cast<std::size_t>(i + k * nc)] = E[static_cast<std::size_t>(rows[static_cast<std::size_t>(i)] + k * full)];
  std::vector<double> B(static_cast<std::size_t>(nc * n), 0.0);
  // Each Cartesian function draws on few basis functions, so zero factors are skipped; the
  // innermost loops run down columns, which are contiguous in memory.
  for (std::int64_t j = 0; j < n; ++j)
    for (std::int64_t k = 0; k < n; ++k) {
      const double m = M[k + j * n];
      if (m == 0.0) continue;
      for (std::int64_t i = 0; i < nc; ++i) {
        const double t = Tt[static_cast<std::size_t>(i + k * nc)];
        if (t != 0.0) B[static_cast<std::size_t>(i + j * nc)] += t * m;
      }
    }
  Mc.assign(static_cast<std::size_t>(nc * nc), 0.0);
  for (std::int64_t k = 0; k < n; ++k)
    for (std::int64_t j = 0; j < nc; ++j) {
      const double t = Tt[static_cast<std::size_t>(j + k * nc)];
      if (t == 0.0) continue;
      for (std::int64_t i = 0; i < nc; ++i)
        Mc[static_cast<std::size_t>(i + j * nc)] += B[static_cast<std::size_t>(i + k * nc)] * t;
    }
}

// Pairs come out with A's primitive as the outer index. On a common centre K is 1, so a cut below
// 1 keeps them all; for distant shells the list can end up empty.
void primitivePairs(const GradShell& A, const GradShell& B, double cut, std::vector<PrimPair>& out) {
  out.clear();
  double ab2 = 0.0;
  for (int d = 0; d < 3; ++d) ab2 += (A.centre[d] - B.centre[d]) * (A.centre[d] - B.centre[d]);
  for (int i = 0; i < A.nprim; ++i)
    for (int j = 0; j < B.nprim; ++j) {
      const double a = A.exps[i], b = B.exps[j], p = a + b;
      const double K = std::exp(-a * b / p * ab2);
      // With a = b = 1 and centres 10 apart the exponent is -50 and K about 2e-22, dropped at a
      // cut of 1e-17; at distance 8 K is about 1e-14 and the pair stays.
      if (K <= cut) continue;
      PrimPair q{a, b, p, K, {}, i, j};
      for (int d = 0; d < 3; ++d) q.P[d] = (a * A.centre[d] + b * B.centre[d]) / p;
      out.push_back(q);
    }
}

}  // namespace qv::gradient
