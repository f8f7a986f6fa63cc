// Two-electron Fock contributions from the full ERI tensor of the test-only reference evaluator,
// over the Cartesian functions of a basis (D components xy, xz, yz carry sqrt(3) more than xx).
#pragma once

#include <array>
#include <cmath>
#include <vector>

#include "qv/chem/basis_set.h"
#include "qv/eri_reference/eri_reference.h"

namespace qv::scf_test {

// Dense tensor without permutational folding: every (ij|kl) has its own element, so n = 19 already
// takes 19^4 = 130321 doubles. Its indices are 0-based, unlike the 1-based functions of the stored
// supermatrix.
struct EriTensor {
  int n = 0;
  std::vector<double> v;  // (ij|kl) at i + n (j + n (k + n l)), 0-based
  double operator()(int i, int j, int k, int l) const {
    // The casts make each product 64-bit where std::size_t is; in int arithmetic n^4 would
    // overflow from n = 216.
    return v[i + static_cast<std::size_t>(n) * (j + static_cast<std::size_t>(n) * (k + static_cast<std::size_t>(n) * l))];
  }
};

// s counts from 1, and so does r.atom, hence the r.atom - 1: atom 2 reads xyz[3] to xyz[5]. The s,
// p and d coefficients are all collected, and the shell type decides which lists are passed on.
inline eri::ref::RefShell refShell(const chem::BasisSet& bs, const double* xyz, int s) {
  const chem::ShellRecord& r = bs.shells(s);
  std::array<double, 3> c{xyz[3 * (r.atom - 1)], xyz[3 * (r.atom - 1) + 1], xyz[3 * (r.atom - 1) + 2]};
  std::vector<double> e, cs, cp, cd;
  for (int i = 0; i < r.nprim; ++i) {
    const chem::PrimCoefRecord& q = bs.coefficients(r.firstPrim + i);
    e.push_back(bs.exponents(r.firstPrim + i));
    cs.push_back(q.s);
    cp.push_back(q.p);
    cd.push_back(q.d);
  }
  if (r.type == 0) return eri::ref::makeS(c, e, cs);
  if (r.type == 1) return eri::ref::makeL(c, e, cs, cp);
  // Any type other than 0 or 1 is built as a D shell.
  return eri::ref::makeD(c, e, cd);
}

inline EriTensor referenceTensor(const chem::BasisSet& bs, const double* xyz) {
  const int ns = bs.nshell;
  std::vector<eri::ref::RefShell> sh;
  std::vector<int> first(ns), comp(ns), type(ns);
  int n = 0;
  for (int s = 1; s <= ns; ++s) {
    sh.push_back(refShell(bs, xyz, s));
    first[s - 1] = n;
    type[s - 1] = bs.shells(s).type;
    // Cartesian sizes whatever the shell's reduced flag says: 1 for S, 4 for L, 6 for D. With pure
    // D shells n is therefore larger than the basis's own function count.
    comp[s - 1] = type[s - 1] == 0 ? 1 : type[s - 1] == 1 ? 4 : 6;
    n += comp[s - 1];
  }
  EriTensor t;
  t.n = n;
  t.v.assign(static_cast<std::size_t>(n) * n * n * n, 0.0);
  // Components 3 to 5 of a D shell get sqrt(3) each, so an integral with two such indices is
  // scaled by 3.
  auto f = [&](int s, int c) { return type[s] == 2 && c >= 3 ? std::sqrt(3.0) : 1.0; };
  // Canonical shell quartets only: the pair (c, d) never comes after (a, b). Two shells give 6
  // quartets, the triangle over their 3 pairs.
  for (int a = 0; a < ns; ++a)
    for (int b = 0; b <= a; ++b)
      for (int c = 0; c <= a; ++c)
        for (int d = 0; d <= (c == a ? b : c); ++d) {
          const std::vector<double> q = eri::ref::referenceQuartet(sh[a], sh[b], sh[c], sh[d]);
          // e advances with the innermost loop, so the batch is read with l running fastest.
          int e = 0;
          for (int i = 0; i < comp[a]; ++i)
            for (int j = 0; j < comp[b]; ++j)
              for (int k = 0; k < comp[c]; ++k)
                for (int l = 0; l < comp[d]; ++l, ++e) {
                  const double x = q[e] * f(a, i) * f(b, j) * f(c, k) * f(d, l);
                  const int I = first[a] + i, J = first[b] + j, K = first[c] + k, L = first[d] + l;
                  // The eight permutations that leave a real integral unchanged. With coinciding
                  // indices several of them name the same element; the value is assigned, not
                  // added, so nothing is counted twice.
                  const int idx[8][4] = {{I, J, K, L}, {J, I, K, L}, {I, J, L, K}, {J, I, L, K},
                                         {K, L, I, J}, {L, K, I, J}, {K, L, J, I}, {L, K, J, I}};
                  for (auto& p : idx)
                    t.v[p[0] + static_cast<std::size_t>(n) * (p[1] + static_cast<std::size_t>(n) * (p[2] + static_cast<std::size_t>(n) * p[3]))] = x;
                }
        }
  return t;
}

// Packed J - K/2 of the full density P (n x n, column-major) for RHF, or J[Pa+Pb] - K[Ps] per spin.
inline std::vector<double> fockFromTensor(const EriTensor& t, const std::vector<double>& Pj,
                                          const std::vector<double>& Pk, double kfac) {
  const int n = t.n;
  std::vector<double> F(static_cast<std::size_t>(n) * (n + 1) / 2);
  // pos walks the lower triangle row by row, i (i + 1) / 2 + j: the element (2, 1) lands at 4.
  std::size_t pos = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j, ++pos) {
      double s = 0.0;
      // k and l cover the full square, so off-diagonal density elements enter twice by themselves
      // and must not be doubled beforehand.
      for (int k = 0; k < n; ++k)
        for (int l = 0; l < n; ++l)
          s += t(i, j, k, l) * Pj[k + n * l] - kfac * t(i, k, j, l) * Pk[k + n * l];
      F[pos] = s;
    }
  return F;
}

}  // namespace qv::scf_test
