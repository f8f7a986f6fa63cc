// The overlap dispatcher: contracted, normalised (and for pure d and f, transformed) overlap
// blocks of every shell pair, or of one pair per symmetry orbit with its weight, stored into the
// packed overlap matrix through a position table. Pointers are 0-based; the numbers they hold
// (first primitive, atom, first function, positions, shell images) are 1-based.
#pragma once

#include <cstdint>

#include "qv/chem/basis_set.h"

namespace qv::integrals {

// Shell class 0..6 (s, L, p, L2, d, f, g) of a type code and variant flag.
std::int32_t shlclass(std::int32_t type, std::int32_t flag);
// 1-based kernel-table entry of a pair of classes with class(A) <= class(B), else 0.
std::int32_t pairclass(std::int32_t typeA, std::int32_t flagA, std::int32_t typeB, std::int32_t flagB);
// Spreads one primitive's coefficients (s, p, d, fourth) over the 35 slots of its type.
void primcoef(std::int32_t type, const chem::PrimCoefRecord& coef4, double* c35);

// Block list of ovltrans: (first slot, kind) pairs, kind 1 identity, 2 diagonal, 0 full; ends
// with first slot 35.
struct OvlBlock {
  std::int32_t first;
  std::int32_t kind;
};
inline constexpr int kOvlBlockCount = 5;
extern const OvlBlock ovlblocks[kOvlBlockCount + 1];
// out(a, b) = sum T(a; r) in(r, c) T(b; c) over the blocks overlapping the two slot ranges.
void ovltrans(double* out, const double* in, std::int32_t ld, std::int32_t firstA, std::int32_t lastA,
              std::int32_t firstB, std::int32_t lastB, const double* T, std::int32_t nblocks,
              const OvlBlock* blocks, double* work);
// The transformation matrix (35 x 35, T(q; r) at 35 q + r) and block list for the pure flags.
void ovltransform(std::int32_t pureD, std::int32_t pureF, double* T, OvlBlock* blocks);

// shellImages: 48 per shell (nullptr without symmetry). S: nbf(nbf+1)/2, zeroed first.
void ovlint(std::int32_t pureD, std::int32_t pureF, std::int32_t natoms, const double* coords,
            std::int32_t nshell, const chem::ShellRecord* shells, const std::int32_t* firstFunction,
            const double* exponents, const chem::PrimCoefRecord* coefficients, std::int32_t nbf,
            const std::int32_t* positions, std::int32_t symmetry, std::int32_t nops,
            const std::int32_t* shellImages, double* S);

}  // namespace qv::integrals
