// Tables derived from the basis once per SCF run: function numberings, packed-triangle indices,
// atom shell ranges, symmetry images of shells and D components, and the primitive tables that
// the integral kernels read (exponents, offsets, pair factors, finished coefficient records).
// Arrays are passed by pointer to their first element, which is element 1; matrices are
// column-major. No routine allocates; the caller sizes every output.
#pragma once

#include <cstdint>
#include <string>

#include "qv/chem/basis_set.h"

namespace qv::eri {

// First function and function count of every shell in the basis as used (reduced numbering), and
// the largest type code.
void shellOffsets(std::int32_t nshell, const chem::ShellRecord* shells, std::int32_t& maxType,
                  std::int32_t* first, std::int32_t* count);

// Cartesian total and first Cartesian function of every shell (reduced flags ignored).
void cartesianShellCounts(std::int32_t nshell, const chem::ShellRecord* shells, std::int32_t& cartTotal,
                          std::int32_t* firstCart);

// Expands every column of source (nbf x nbf) onto the Cartesian numbering: target is
// ldTarget x nbf; pure D functions become their Cartesian combinations, dropped rows stay 0.
// work: nbf integers (the Cartesian row of every reduced function).
void shlfun(std::int32_t nshell, const chem::ShellRecord* shells, std::int32_t nbf, const double* source,
            std::int32_t* work, std::int32_t ldTarget, const std::int32_t* firstCart,
            double* target);

// Packed lower triangle, row by row: (i, j), j <= i, at i(i-1)/2 + j. Positions are 64-bit.
// packIndex: n x n; packRowCol: 2 x npack (row then column of every packed position).
void trimap(std::int32_t n, std::int64_t npack, std::int64_t* packIndex, std::int32_t* packRowCol);
void trindx(std::int32_t n, std::int64_t* packIndex);
void trpack(std::int32_t n, const double* square, double* packed);

// atomShellRange: 2 x natoms; (1, a) the atom's first shell, (2, a) its shell count minus one
// (-1 for an atom without shells, whose first word is then not set).
void atshells(std::int32_t natoms, std::int32_t nshell, const chem::ShellRecord* shells,
              std::int32_t* atomShellRange);

// Largest number of symmetry operations of a point group (leading dimension of the image tables).
inline constexpr int kMaxSymOps = 48;

// Symmetry maps. atomImageIn and maps.atomImage: 48 x natoms; ops and maps.opsCopy: 3 x 3 per
// operation; maps.shellImage: 48 x nshell; maps.invOp: nops; maps.dRotation: 6 x 6 per operation;
// maps.work: natoms + 1. Returns 0, or the number j of an operation without inverse (nothing after
// invOp is then written); the caller prints symmapNoInverseMessage(j) and ends the job with
// status 1.
struct SymmetryMaps {
  std::int32_t* atomImage;
  std::int32_t* shellImage;
  std::int32_t* invOp;
  double* opsCopy;
  double* dRotation;
  std::int32_t* work;
};
std::int32_t symmap(std::int32_t pureD, std::int32_t natoms, std::int32_t nops,
                    const std::int32_t* atomImageIn, const double* ops, std::int32_t nshell,
                    const chem::ShellRecord* shells, const SymmetryMaps& maps);
// The output lines of that failure: a blank line, then the message.
std::string symmapNoInverseMessage(std::int32_t j);

// Primitive tables of the kernels, as pairPrimitives writes them: primExp and primAtom n entries with
// n = nprimTotal, primPairFactor n x n, shellPrimOffset nshell, coefOut ncoef records.
struct PrimitiveTables {
  double* primExp;
  std::int32_t* primAtom;
  double* primPairFactor;
  std::int32_t* shellPrimOffset;
  chem::PrimCoefRecord* coefOut;
};
// coords: 3 x natoms. coefOut: the first ncoef records of coefIn with slot 1 := slot 1 + slot 3
// and slot 4 := max(|slot 1|, |slot 2|).
void pairPrimitives(std::int32_t nshell, const chem::ShellRecord* shells, std::int32_t ncoef,
                    const double* expo, const chem::PrimCoefRecord* coefIn, std::int32_t natoms,
                    const double* coords, std::int32_t nprimTotal, const PrimitiveTables& out);

// Frozen-core orbitals of the molecule for MP2.
std::int32_t nfrozen(std::int32_t natoms, const std::int32_t* atomicNumbers);

}  // namespace qv::eri
