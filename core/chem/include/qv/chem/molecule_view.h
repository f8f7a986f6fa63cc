// The molecule the back ends share: a view of the caller's arrays (atoms, nuclear charges,
// coordinates in bohr, the point group when known), and MoleculeAtoms, the same with its own
// storage for records loaded from a file. Records that carry more (a basis, orbitals, labels, a
// file's own charge sets) hold one of these instead of repeating the atoms.
#pragma once

#include <cstdint>
#include <vector>

namespace qv::chem {

// Operations a point group may store (the largest group the symmetry search gives, Oh).
inline constexpr std::int32_t kMaxSymmetryOperations = 48;

// The point group of a geometry as the symmetry search gives it.
struct MoleculeSymmetry {
  const char* pointGroup = "C1 ";  // Schoenflies name, blank-padded to 3 characters
  std::int32_t order = 1;          // order of the group
  std::int32_t nops = 1;           // operations stored
  // kMaxSymmetryOperations per atom: atomMaps[kMaxSymmetryOperations * i + k] is the 1-based image
  // of atom i + 1 under operation k.
  const std::int32_t* atomMaps = nullptr;
  const double* operations = nullptr;  // 9 per operation, row-major 3 x 3
};

// natoms real atoms: atomic numbers z[0..natoms) and coordinates (bohr) x, y, z per atom, atom i
// at coords[3 i]. Real is the precision the caller's arrays hold: double for the ab initio and
// property back ends, float where the graphics archive stores single precision (MoleculeViewF).
template <class Real>
struct BasicMoleculeView {
  std::int32_t natoms = 0;
  const std::int32_t* z = nullptr;
  const Real* coords = nullptr;
  // The nuclear charge each atom carries in the Hamiltonian (the valence charge under a
  // semi-empirical or effective-core basis); null when it is the atomic number.
  const std::int32_t* coreCharges = nullptr;
  // Null: no point group known (the molecule is treated as C1).
  const MoleculeSymmetry* symmetry = nullptr;

  const Real* atom(std::int32_t i) const { return coords + 3 * i; }
  std::int32_t coreCharge(std::int32_t i) const { return coreCharges != nullptr ? coreCharges[i] : z[i]; }
};

using MoleculeView = BasicMoleculeView<double>;
using MoleculeViewF = BasicMoleculeView<float>;

// The atoms with their own storage. natoms is set apart from the arrays: a loader reads the count
// first and checks it before it sizes them. coreCharges empty: the atomic numbers.
template <class Real>
struct BasicMoleculeAtoms {
  std::int32_t natoms = 0;
  std::vector<std::int32_t> z;
  std::vector<std::int32_t> coreCharges;
  std::vector<Real> coords;

  const Real* atom(std::int32_t i) const { return coords.data() + 3 * i; }
  BasicMoleculeView<Real> view() const {
    return {natoms, z.data(), coords.data(), coreCharges.empty() ? nullptr : coreCharges.data(), nullptr};
  }
};

using MoleculeAtoms = BasicMoleculeAtoms<double>;
using MoleculeAtomsF = BasicMoleculeAtoms<float>;

}  // namespace qv::chem
