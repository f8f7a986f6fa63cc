// The molecule as the integral, guess and archive routines read it: a view of the caller's arrays.
#pragma once

#include <cstdint>

namespace qv::chem {

// natoms real atoms: atomic numbers z[0..natoms) and coordinates (bohr) x, y, z per atom.
struct MoleculeView {
  std::int32_t natoms = 0;
  const std::int32_t* z = nullptr;
  const double* coords = nullptr;
};

}  // namespace qv::chem
