// Molecules of the charge and dipole tests (bohr), shared by the tests and the point tool.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "qv/chem/molecule_view.h"

namespace qv::esp_test {

// The defaults describe a neutral singlet. An empty atoms.z marks a name that was not found.
struct EspMolecule {
  chem::MoleculeAtoms atoms;
  std::int32_t charge = 0;
  std::int32_t multiplicity = 1;
};

inline EspMolecule espMolecule(std::vector<std::int32_t> z, std::vector<double> xyz, std::int32_t charge,
                               std::int32_t multiplicity) {
  // Taken before std::move(z) empties the vector. The coordinates are one flat list, x, y, z for
  // each atom in the order of z.
  const auto n = static_cast<std::int32_t>(z.size());
  return {{n, std::move(z), {}, std::move(xyz)}, charge, multiplicity};
}

inline EspMolecule espMolecule(const std::string& name) {
  if (name == "water")
    return espMolecule({8, 1, 1}, {0, 0, 0.2217, 0, 1.4309, -0.8867, 0, -1.4309, -0.8867}, 0, 1);
  if (name == "hydroxide") return espMolecule({8, 1}, {0, 0, 0, 0, 0, 1.8324}, -1, 1);
  if (name == "hydroxyl") return espMolecule({8, 1}, {0, 0, 0, 0, 0, 1.8324}, 0, 2);
  if (name == "formaldehyde")
    return espMolecule({6, 8, 1, 1}, {0, 0, -1.0, 0, 0, 1.2765, 0, 1.7716, -2.0977, 0, -1.7716, -2.0977}, 0,
                       1);
  // An unknown name gives a molecule without atoms instead of an error, so callers have to test
  // for it, as the point tool does before it exits with 2.
  return {};
}

}  // namespace qv::esp_test
