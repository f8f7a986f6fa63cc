// Function numberings, packed-triangle index tables, atom shell ranges and the frozen-core count.
#include "qv/eri/shell_tables.h"

#include <algorithm>

#include "qv/farray/farray.h"

using qv::chem::ShellRecord;
using qv::chem::kShellCount;
using qv::chem::kShellD;
using qv::chem::kShellReduction;
using qv::chem::shellFunctionCount;
using qv::farray::F1;
using qv::farray::F2;

namespace qv::eri {

// first is 1-based and counts the functions a shell really has, so a reduced shell advances it by
// less than in cartesianShellCounts. Without shells maxType is 0.
void shellOffsets(std::int32_t nshell, const ShellRecord* shells, std::int32_t& maxType, std::int32_t* first,
                  std::int32_t* count) {
  maxType = 0;
  std::int32_t next = 1;
  for (std::int32_t k = 0; k < nshell; ++k) {
    count[k] = shellFunctionCount(shells[k]);
    first[k] = next;
    next += count[k];
    maxType = std::max(maxType, shells[k].type);
  }
}

void cartesianShellCounts(std::int32_t nshell, const ShellRecord* shells, std::int32_t& cartTotal,
                          std::int32_t* firstCart) {
  cartTotal = 0;
  for (std::int32_t k = 0; k < nshell; ++k) {
    firstCart[k] = cartTotal + 1;
    cartTotal += kShellCount[shells[k].type];
  }
}

// Works in two passes: the rows of source are scattered to their Cartesian slots, then reduced D
// shells are expanded in place. firstCart must be the numbering made by cartesianShellCounts, and
// work needs nbf entries.
void shlfun(std::int32_t nshell, const ShellRecord* shells, std::int32_t nbf, const double* source,
            std::int32_t* work, std::int32_t ldTarget, const std::int32_t* firstCart,
            double* target) {
  F1<std::int32_t> list(work, nbf);
  F2<const double> src(source, nbf, nbf, nbf);
  F2<double> tgt(target, ldTarget, ldTarget, nbf);
  std::int32_t pos = 0, f = 0;
  for (std::int32_t k = 0; k < nshell; ++k) {
    const ShellRecord& s = shells[k];
    // A reduced shell leaves its leading slots free, so its functions sit at the end of its
    // Cartesian range, where the second pass reads them.
    if (s.reduced != 0) pos += kShellReduction[s.type];
    const std::int32_t n = shellFunctionCount(s);
    for (std::int32_t m = 0; m < n; ++m) list(++f) = ++pos;
  }
  for (std::int32_t j = 1; j <= nbf; ++j)
    for (std::int32_t i = 1; i <= ldTarget; ++i) tgt(i, j) = 0.0;
  for (std::int32_t j = 1; j <= nbf; ++j)
    for (std::int32_t k = 1; k <= nbf; ++k) tgt(list(k), j) = src(k, j);
  constexpr double kHalfRoot3 = 0.86602540378444;
  for (std::int32_t k = 0; k < nshell; ++k) {
    if (shells[k].type != kShellD || shells[k].reduced == 0) continue;
    const std::int32_t c = firstCart[k];  // slot 1 of the shell
    for (std::int32_t j = 1; j <= nbf; ++j) {
      // The five values are all read before the first write, because slots c + 1 and c + 2 are
      // both source and target. d1 = 1 alone gives (-0.5, -0.5, 1) in the first three slots, which
      // sum to zero as they do for d2.
      const double d1 = tgt(c + 1, j), d2 = tgt(c + 2, j), d3 = tgt(c + 3, j);
      const double d4 = tgt(c + 4, j), d5 = tgt(c + 5, j);
      tgt(c, j) = -0.5 * d1 + kHalfRoot3 * d2;
      tgt(c + 1, j) = -0.5 * d1 - kHalfRoot3 * d2;
      tgt(c + 2, j) = d1;
      tgt(c + 3, j) = d3;
      tgt(c + 4, j) = d4;
      tgt(c + 5, j) = d5;
    }
  }
}

// Row i >= column j maps to i (i - 1) / 2 + j, so (3, 2) and (2, 3) both give 5. npack must be at
// least n (n + 1) / 2. The 64-bit counters matter: i (i - 1) passes the 32-bit range from i =
// 46342.
void trimap(std::int32_t n, std::int64_t npack, std::int64_t* packIndex, std::int32_t* packRowCol) {
  F2<std::int64_t> idx(packIndex, n, n);
  F2<std::int32_t> rc(packRowCol, 2, npack);
  for (std::int64_t i = 1; i <= n; ++i)
    for (std::int64_t j = 1; j <= i; ++j) {
      const std::int64_t p = i * (i - 1) / 2 + j;
      idx(i, j) = p;
      idx(j, i) = p;
      rc(1, p) = static_cast<std::int32_t>(i);
      rc(2, p) = static_cast<std::int32_t>(j);
    }
}

void trindx(std::int32_t n, std::int64_t* packIndex) {
  F2<std::int64_t> idx(packIndex, n, n);
  for (std::int64_t i = 1; i <= n; ++i)
    for (std::int64_t j = 1; j <= i; ++j) {
      const std::int64_t p = i * (i - 1) / 2 + j;
      idx(i, j) = p;
      idx(j, i) = p;
    }
}

// Reads a(i, j) for i >= j only, so the upper triangle of square has no influence.
void trpack(std::int32_t n, const double* square, double* packed) {
  F2<const double> a(square, n, n);
  for (std::int64_t i = 1; i <= n; ++i)
    for (std::int64_t j = 1; j <= i; ++j) packed[i * (i - 1) / 2 + j - 1] = a(i, j);
}

// The second entry is the shell count minus one, so first + second is the last shell, provided an
// atom's shells are contiguous. An atom without shells gets -1 there and its first entry is not
// written.
void atshells(std::int32_t natoms, std::int32_t nshell, const ShellRecord* shells,
              std::int32_t* atomShellRange) {
  F2<std::int32_t> r(atomShellRange, 2, natoms);
  for (std::int32_t a = 1; a <= natoms; ++a) {
    std::int32_t count = 0;
    for (std::int32_t k = 1; k <= nshell; ++k) {
      if (shells[k - 1].atom != a) continue;
      if (count == 0) r(1, a) = k;
      ++count;
    }
    r(2, a) = count - 1;
  }
}

// Counts core orbitals, not electrons: one oxygen and two hydrogens give 1. Atomic numbers above
// 54 match no branch and add nothing.
std::int32_t nfrozen(std::int32_t natoms, const std::int32_t* atomicNumbers) {
  std::int32_t total = 0;
  for (std::int32_t a = 0; a < natoms; ++a) {
    const std::int32_t z = atomicNumbers[a];
    if (z <= 2) continue;
    else if (z <= 10) total += 1;
    else if (z <= 18) total += 5;
    else if (z <= 30) total += 9;
    else if (z <= 36) total += 14;
    else if (z <= 48) total += 18;
    else if (z <= 54) total += 23;
  }
  return total;
}

}  // namespace qv::eri
