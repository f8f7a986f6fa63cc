// Composite thermochemical recipes (G1, G2, G3, G3(MP2)) from the energies earlier steps of a job
// left in the property dictionary, and the entry of the T recipe.
#pragma once

#include <cstdint>
#include <string>

namespace qv::property {

struct RecipeResult {
  std::int32_t status = 0;  // 0 done, 1 failed (printed why)
  double value = 0.0;       // Ee (no thermal step) or the heat of formation at 298 K, hartree
  double ee = 0.0, e0 = 0.0, h298 = 0.0, dh = 0.0;
};

// Code m: m / 10 selects the recipe (10 G1, 20 G2, 30 G3, 31 G3(MP2), 41 and above the T recipe),
// m % 10 = 0 means no frequency step. The report goes to the verbose file (logical name VOUT).
RecipeResult gxthermo(std::int32_t code, std::int32_t natoms, const std::int32_t* z, std::int32_t charge,
                      std::int32_t multiplicity);
// Same, with the verbose report to the given path.
RecipeResult gxthermo(std::int32_t code, std::int32_t natoms, const std::int32_t* z, std::int32_t charge,
                      std::int32_t multiplicity, const std::string& verbosePath);

}  // namespace qv::property
