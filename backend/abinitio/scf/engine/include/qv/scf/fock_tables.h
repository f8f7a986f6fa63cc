// Tables of the direct Fock build that depend only on the basis (degeneracy masks, pair weights,
// shell-pair indices, the Cartesian-to-reduced matrix) and the per-cycle conversions around the
// build (density-change block maxima, reduced <-> Cartesian packed matrices).
#pragma once

#include <cstdint>

#include "qv/chem/basis_set.h"

namespace qv::scf {

// Integrals of one quartet of classes 1..21 (index 0 unused).
inline constexpr std::int32_t classSize[22] = {0,  1,   4,   16,  16,  64,  256, 6,   24,  24,  96,
                                               96, 384, 36,  144, 36,  144, 576, 576, 216, 864, 1296};

// Kinds (0 S, 1 L, 2 D) of the canonical shells a b c d of classes 1..21 (index 0 unused).
inline constexpr int classShellKinds[22][4] = {
    {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 1, 1}, {0, 1, 0, 1}, {0, 1, 1, 1},
    {1, 1, 1, 1}, {0, 0, 0, 2}, {0, 0, 1, 2}, {0, 1, 0, 2}, {0, 1, 1, 2}, {1, 1, 0, 2},
    {1, 1, 1, 2}, {0, 0, 2, 2}, {0, 1, 2, 2}, {0, 2, 0, 2}, {0, 2, 1, 2}, {1, 1, 2, 2},
    {1, 2, 1, 2}, {0, 2, 2, 2}, {1, 2, 2, 2}, {2, 2, 2, 2}};

// Component count (1, 4 or 6) of batch-order shell s of a class: the canonical shells a b c d
// for classes 1-6, d c b a for 7-21.
constexpr int classBatchCount(std::int32_t cls, int s) {
  constexpr int comp[3] = {1, 4, 6};
  return comp[classShellKinds[cls][cls <= 6 ? s : 3 - s]];
}

// The four counts of classBatchCount.
void classBatchCounts(std::int32_t cls, int m[4]);

// Degeneracy masks: 6 per class, classSize entries each; maskOffset[c - 1] the 1-based start of
// class c. wCoul / wExch: packed over ncart (1 / 2 on the diagonal, 2 / 1 off it).
// shellPairIndex: nshell x nshell, J(J-1)/2 + I for I <= J.
void fockidx(std::int32_t ncart, std::int32_t nshell, double* wCoul, double* wExch,
             std::int32_t* shellPairIndex, std::int32_t nclasses, std::int32_t* maskOffset,
             std::int32_t* degenMasks);
// Length of the mask table for 6 or 21 classes (2142 or 29250).
std::int64_t degenMaskLength(std::int32_t nclasses);
void wtmask(std::int32_t cls, std::int32_t size, std::int32_t* masks);
void ifill(std::int32_t value, std::int64_t count, std::int32_t* array);

// T (nred x ncart, column-major): coefficients of the Cartesian functions in the reduced ones.
void puremat(std::int32_t nshell, std::int32_t nred, std::int32_t ncart, const chem::ShellRecord* shells,
             const std::int32_t* firstRed, const std::int32_t* firstCart, double* T);

// dblockMax(I, J) = max(entry, max |M| over the block of shells I, J); W the largest block value.
void dmaxblk(std::int32_t nshell, std::int32_t nred, const std::int64_t* packIndex,
             const std::int32_t* firstRed, const double* M, double* dblockMax, double& W);

// Packed M over nred -> over ncart (T^T M T); storage must hold the Cartesian length.
// B: nred x ncart work; R, S: ncart x ncart work (may be one array).
void dcart(std::int32_t nred, std::int32_t ncart, const double* T, double* B, double* R, double* S,
           double* M);
// Packed M over ncart -> over nred (T M T^T).
void fpure(std::int32_t nred, std::int32_t ncart, const double* T, double* B, double* R, double* S,
           double* M);

}  // namespace qv::scf
