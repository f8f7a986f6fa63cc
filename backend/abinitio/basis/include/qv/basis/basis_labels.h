// Basis-function labels (element, atom number, function) and the orbital printout on channel 6.
#pragma once

#include <array>
#include <cstdint>

#include "qv/chem/basis_set.h"

namespace qv::basis {

// One 12-character label per basis function: symbol (2), atom number (%3d), function (7).
using BasisLabel = std::array<char, 12>;
// Shell and symmetry labels as blank-padded fixed fields.
using SymmetryLabel = std::array<char, 3>;

// labels receives one entry per basis function, in basis-function order.
void basprt(std::int32_t nshell, const chem::ShellRecord* shells, const std::int32_t* atomicNumbers, BasisLabel* labels);

// Prints n orbitals (columns of the n x n coefficient matrix) in blocks of five, each headed by the
// orbital numbers, energies and symmetry labels.
void moprt(std::int32_t n, const double* energies, const double* coefficients, const BasisLabel* labels,
           const SymmetryLabel* symmetry);

}  // namespace qv::basis
