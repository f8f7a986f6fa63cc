// The point charges of the surroundings that one SCF of the quantum region sees: charge groups
// cut or switched by their distance to the quantum nuclei.
#pragma once

#include <cstdint>
#include <vector>

#include "qv/qmmm/qmmm_mechanics.h"

namespace qv::qmmm {

// Positions (bohr, 3 each) and charges; the first n points are the quantum nuclei.
struct FieldPoints {
  std::size_t nuclei = 0;
  std::vector<double> xyz;
  std::vector<double> charge;
  std::int64_t count() const { return static_cast<std::int64_t>(charge.size()); }
};

// The surroundings slots of the molecule and the groups they form.
struct Surroundings {
  std::vector<std::int32_t> slots;                 // slot indices, in slot order
  std::vector<std::vector<std::int32_t>> groups;   // per group: positions in slots
};
Surroundings surroundingsOf(const MmFacts& facts);

// Adds one configuration's surroundings with its charges times weight; ri and ro in bohr.
// Returns the number of points added.
std::int64_t addConfiguration(FieldPoints& field, const Surroundings& s, const double* atoms,
                              const double* nuclei, double weight, double ri, double ro);

}  // namespace qv::qmmm
