// The geometry table: atoms with labels, symbols, force-field types, charges and coordinates.
#pragma once

#include <cstdint>

namespace qv::inline mm {

struct MmCalcData;

// Picks the columns the force field provides and prints the table.
void p_geomG(const MmCalcData* data, const double* coords);
void p_geomMerck(std::int32_t n, const char* labels, std::int32_t labelWidth, const std::int32_t* types,
                 const std::int32_t* elements, const double* coords, std::uint32_t flags, const std::int32_t* movable,
                 const char* typeNames, const double* formalCharges, const double* partialCharges,
                 const double* polarisation, const std::int32_t* groups);

}  // namespace qv::inline mm
