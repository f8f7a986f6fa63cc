// The overlap matrix of an archive basis (packed lower triangle, (i, j) with j <= i at
// i(i-1)/2 + j): function numbering, the position table, the unit matrix of an orthonormal basis,
// the pure d and f flags made uniform, and symmetry-unique shell pairs spread over the point group.
#pragma once

#include <cstdint>

#include "qv/chem/basis_set.h"

namespace qv::integrals {

// Function count of a shell as the properties code counts it: s 1, L 4 / p 3, d 6 / 5, f 10 / 7,
// g (type 4) 15 Cartesian; -1 for a type code it does not know.
std::int32_t propShellCount(const chem::ShellRecord& s);
// First function (1-based) and count of every shell, and the largest type code. Returns the
// function count (-1 on an unknown type).
std::int32_t shlfuncnt(std::int32_t nshell, const chem::ShellRecord* shells, std::int32_t& largestType,
                       std::int32_t* firstFunction, std::int32_t* count);
// position(i, j) = position(j, i) = i(i-1)/2 + j for j <= i, nbf x nbf column-major.
void bfpairs(std::int32_t nbf, std::int32_t* positions);

// Any pure d shell makes every d shell pure, any pure f shell every f shell; returns the two flags.
void harmonisePure(std::int32_t nshell, chem::ShellRecord* shells, std::int32_t& pureD, std::int32_t& pureF);

// Operations with distinct atom permutations, the identity first: their numbers (1-based) in the
// caller's list. images: 48 per atom.
std::int32_t uniqueOperations(std::int32_t natoms, std::int32_t nops, const std::int32_t* images, std::int32_t* kept);

// The point-group record the properties code reads: atom images (48 per atom, R_k r(image) = r(a))
// and column-major operation matrices (9 per operation), the identity first.
struct OverlapSymmetry {
  std::int32_t nops = 0;
  const std::int32_t* atomImages = nullptr;
  const double* operations = nullptr;
};

// Fills S (nbf(nbf+1)/2). basisKind >= 0: the unit matrix, shells untouched. Otherwise the pure
// flags are harmonised in the caller's shells; when that changes the function count from nbf the
// reason is printed and 1 returned with S untouched. symmetry != 0 uses sym (types s, L, p, d only).
// workLimit: the caller's work words, checked with checkWorkMemory (status 9); the arrays themselves are
// allocated here (a failed allocation also ends with status 9).
std::int32_t ovlmat(std::int32_t natoms, const double* coords, std::int32_t nbf, std::int32_t nshell,
                    chem::ShellRecord* shells, std::int32_t nprim, const double* exponents,
                    const chem::PrimCoefRecord* coefficients, std::int32_t symmetry, const OverlapSymmetry& sym,
                    std::int64_t workLimit, std::int32_t basisKind, double* S);

}  // namespace qv::integrals
