// The sparse Hessian of a mechanics calculation: which atom pairs get a 3x3 block, how the values
// are stored per atom, and the compressed upper-triangle pattern the minimiser's sparse solver
// factorises.
//
// Storage (fields of MmCalcData; n atoms, atoms 0-based):
//   pcgList            the atom pairs (i < j) that get an off-diagonal block
//   hessRowStart[n+1]  per atom: first entry of the atom in hessPartner; [n] ends the last atom
//   hessPartner[]      per entry: the atom of the block; each atom's first entry is itself (its
//                      diagonal block), then its partners j > i in pcgList order
//   hessPairClass[]    per entry: 0 diagonal; 1 bonded, 5 1-4, 4 touching, 6 near, 7 mid, 3 other
//   hessValueStart[n]  per atom: offset of its values in hessValues
//   hessValues[]       per atom i with p partners, 6 + 9p doubles, the upper-triangle rows of i:
//                        x row: xx xy xz, then (x.x, x.y, x.z) of each partner
//                        y row: yy yz,    then (y.x, y.y, y.z) of each partner
//                        z row: zz,       then (z.x, z.y, z.z) of each partner
//   hessMidDiag[6n+9], hessFarDiag[6n+9]  per atom extra diagonal blocks (xx xy xz yy yz zz)
//                      written by the non-bonded range terms and summed into every product
// Energy terms never compute offsets themselves: hessSlot() and addHessBlock() below give them.
// A term that couples atoms i and j relies on (min, max) being in pcgList when setUpHessianStorage ran.
//
// Compressed pattern (buildHessianPattern): IA[N+1] 1-based row starts into JA, JA 1-based columns, upper
// triangle, the diagonal first in every row, then the rest of the atom's diagonal block, then
// three columns per kept partner (class <= hessLevelB).
#pragma once

#include "qv/mm/geometry_table.h"
#include "qv/mm/mm_calc_data.h"
#include "qv/minimiser/pair_list_ops.h"

#include <cstdint>

namespace qv::minimiser {

// Pair classes of hessPairClass.
enum HessPairClass : std::int32_t {
  HESS_DIAGONAL = 0, HESS_BONDED = 1, HESS_OTHER = 3, HESS_TOUCH = 4, HESS_PAIR14 = 5, HESS_NEAR = 6, HESS_MID = 7
};

// Pair list, storage layout and index map; 0, 12 out of memory.
std::int32_t setUpHessianStorage(mm::MmCalcData* d);
// (Re)builds the index arrays from pcgList, growing the storage when pcgList outgrew it; 0 or 12.
std::int32_t formHessMap(mm::MmCalcData* d);
// Compressed pattern for the solver: IA (N+1), JA (capacity d->pcgWorkSize; a pattern that does
// not fit is truncated to diagonal-only rows). nVar <= 0: Cartesian rows; else the variable
// triples of coordDefA. Records IA, JA and a in d. Returns the entries the whole pattern needs (as
// hessianPatternSize gives them), whether or not it was truncated.
std::int64_t buildHessianPattern(std::int32_t* nVar, const double* x, double* a, std::int32_t* IA,
                                 std::int32_t* JA, mm::MmCalcData* d);
// Entries the compressed pattern needs for nVar (as buildHessianPattern takes it), without truncation.
std::int64_t hessianPatternSize(std::int32_t nVar, const mm::MmCalcData* d);
// Solver values from the stored blocks, in the pattern of IA/JA (nothing when IA is null).
void copyHessianToPattern(const std::int32_t* IA, const std::int32_t* JA, double* a, mm::MmCalcData* d);

// Offset in hessValues of element (r of atom i, c of atom j), r, c in 0..2; for i > j the
// transposed element is addressed. -1 when the pair has no block. On the diagonal block only
// r <= c is stored; (r > c) maps to (c, r).
std::int64_t hessSlot(const mm::MmCalcData& d, std::int32_t i, std::int32_t r, std::int32_t j,
                      std::int32_t c);
// Adds the 3x3 block h (row-major, rows the components of i, columns those of j) to the stored
// Hessian; i == j adds the upper triangle of a symmetric block. False when the pair has no block.
bool addHessBlock(mm::MmCalcData& d, std::int32_t i, std::int32_t j, const double h[9]);
// Element (r of i, c of j), i != j, of the intra-group blocks (hessGroupBlocks) when i and j
// share a charge group of the grid methods; 0 otherwise.
double groupBlockElement(const mm::MmCalcData& d, std::int32_t i, std::int32_t r, std::int32_t j,
                         std::int32_t c);
// The stored Hessian as a dense symmetric 3n x 3n matrix (row-major, atom-major): each atom's
// diagonal block with the extra diagonal blocks of the nonbonded levels (every multipole layer in
// far-multipole mode), each partner block, and the intra-group blocks of the grid methods.
void denseStoredHessian(const mm::MmCalcData& d, double* h);
// The stored Hessian; at verbosity 4 or more also the extra diagonal and group blocks and, when
// IA is given, every solver entry with its row and column.
void printSparseHessian(const std::int32_t* IA, const std::int32_t* JA, const double* a,
                        const mm::MmCalcData* d);
// The atom pairs of pcgList by label, seven to a line.
void DumpPCGatomPairs(const mm::MmCalcData* d);
// Clears the stored values (all per-atom blocks and the extra diagonal blocks).
void clearHessValues(mm::MmCalcData& d);
// Clears the extra diagonal blocks alone: what a Hessian request of the energy dispatcher adds to
// without clearing it (the dispatcher clears the per-atom blocks itself).
void clearExtraDiagonals(mm::MmCalcData& d);

}  // namespace qv::minimiser
