// A basis of the built-in library in the Gaussian-94 text psi4 reads: "cartesian" or "spherical"
// (as the library builds the d shells), then one block per element with exactly our exponents
// and contraction coefficients (the primitive normalisation, which psi4 adds itself, taken out).
#pragma once

#include <cstdint>
#include <string>

#include "qv/chem/basis_set.h"

namespace qv::basis {

// Whether the record's d shells are pure (five functions).
bool hasPureD(const chem::BasisSet& basis);

// The text for the atoms of the record (atomicNumbers[atom - 1]); empty when an element has no
// symbol here (beyond Kr).
std::string gaussianBasisText(const chem::BasisSet& basis, std::int32_t natoms, const std::int32_t* atomicNumbers);

}  // namespace qv::basis
