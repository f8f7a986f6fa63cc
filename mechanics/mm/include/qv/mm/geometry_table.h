// The geometry table: atoms with labels, symbols, force-field types, charges and coordinates.
#pragma once

#include <cstdint>

namespace qv::mm {

struct MmCalcData;

// Picks the columns the force field provides and prints the table.
void p_geomG(const MmCalcData* data, const double* coords);
// The per-atom columns of the table; a null one is left out (blank labels, type names and types 0).
struct GeometryColumns {
  const char* labels = nullptr;  // labelWidth characters per atom
  std::int32_t labelWidth = 0;
  const std::int32_t* types = nullptr;
  const char* typeNames = nullptr;  // 8 characters per atom
  const double* formalCharges = nullptr;
  const double* partialCharges = nullptr;
  const double* polarisation = nullptr;  // 3 per atom, printed as its length
  const std::int32_t* groups = nullptr;  // charge groups, shown where atoms share one
};
// movable gives the frozen column under RUN_USEFROZEN.
void p_geomMerck(std::int32_t n, const std::int32_t* elements, const double* coords, std::uint32_t flags,
                 const std::int32_t* movable, const GeometryColumns& columns);

// The sparse Hessian, one atom row at a time in pages of at most three 3x3 blocks: rows atom
// rows; rowStart[rows + 1] delimits each row's blocks in partner (0-based atoms, the diagonal
// block first); values holds per row its x, y and z sub-rows (3, 2 and 1 diagonal values, then 3
// per further block), row after row.
void printSparse(std::int32_t rows, const double* values, const std::int32_t* rowStart, const std::int32_t* partner);

}  // namespace qv::mm
