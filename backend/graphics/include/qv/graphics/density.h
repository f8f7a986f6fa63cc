// Density matrices of a molecule: the standard spin densities, transition densities (orbital
// occupations changed) and arithmetic of named matrices. Matrices are packed lower triangles over
// the basis functions, single precision, in electrons per bohr^3 once contracted with basis values.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "qv/graphics/molecule.h"

namespace qv::graphics {

// Orbital numbers (1-based, 0 empty) added to or removed from the occupations.
struct Transitions {
  std::array<int32_t, 10> alphaAdd{};
  std::array<int32_t, 10> alphaRemove{};
  std::array<int32_t, 10> betaAdd{};
  std::array<int32_t, 10> betaRemove{};
};

// Builds one matrix and appends it to m.densities. Status 0, 2 no memory, 17 invalid specification
// or transition. `specification` null: the standard matrix named by `name`; otherwise "x=w" with w a
// spin name or an expression of matrix names and operators ("total.-.alpha"). `name` may gain its
// post-HF suffix. `transitions` non-null applies the occupation changes.
int makeDensityMatrix(const std::string& name, const char* specification, GraphMolecule& m, bool postHF,
                      const Transitions* transitions);

// Finds a matrix by name, ignoring case; "potential" also finds "elpot". Null when none.
DensityMatrix* findDensityMatrix(GraphMolecule& m, const std::string& name);

// P_ij = (P_ij + sum_k<nocc M_ik M_jk) * factor over the packed triangle.
void accumulateOccupiedDensity(int nocc, int n, float factor, float* P, const float* M);
// P_ij += sum_k (w_k M_ik) M_jk for k < min(n, orbitals).
void accumulateWeightedDensity(const float* w, int n, int orbitals, float* P, const float* M);

// Tr(P S) over packed triangles of the same basis (off-diagonals counted twice).
double packedTrace(const float* P, const double* S, int n);

}  // namespace qv::graphics
