// The energy-component report, the term counts, and the conversion into the user's units.
#pragma once

#include <cstdint>

namespace qv::mm {

struct MmCalcData;

// Factors from kcal/mol, kcal/mol/A and A into the unit system of modelFlags; returns the
// masked unit bits.
std::uint32_t getUnitCnv(std::uint32_t modelFlags, double* energy, double* gradient, double* length);
// The energy and gradient units of the printout ("kJ/mol", "kJ/mol/A"; kcal/mol; hartree, hartree/bohr).
const char* energyUnitName(std::uint32_t modelFlags);
const char* gradientUnitName(std::uint32_t modelFlags);
void printEnergyComponents(const MmCalcData* data);
void print_numOterms(const MmCalcData* data);

}  // namespace qv::mm
