// The geometry table: atoms with labels, symbols, force-field types, charges and coordinates.
#pragma once

#include <cstdint>

namespace qv::mm {

struct MmCalcData;

// Picks the columns the force field provides and prints the table.
void p_geomG(const MmCalcData* data, const double* coords);
void p_geomMerck(std::int32_t n, const char* labels, std::int32_t labelWidth, const std::int32_t* types,
                 const std::int32_t* elements, const double* coords, std::uint32_t flags, const std::int32_t* movable,
                 const char* typeNames, const double* formalCharges, const double* partialCharges,
                 const double* polarisation, const std::int32_t* groups);

// The sparse Hessian, one atom row at a time in pages of at most three 3x3 blocks: rows atom
// rows; rowStart[rows + 1] delimits each row's blocks in partner (0-based atoms, the diagonal
// block first); values holds per row its x, y and z sub-rows (3, 2 and 1 diagonal values, then 3
// per further block), row after row.
void printSparse(std::int32_t rows, const double* values, const std::int32_t* rowStart, const std::int32_t* partner);

}  // namespace qv::mm
