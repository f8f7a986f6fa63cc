// Molecules of the charge and dipole tests (bohr), shared by the tests and the point tool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::esp_test {

struct EspMolecule {
  std::vector<std::int32_t> z;
  std::vector<double> xyz;
  std::int32_t charge = 0;
  std::int32_t multiplicity = 1;
};

inline EspMolecule espMolecule(const std::string& name) {
  if (name == "water") return {{8, 1, 1}, {0, 0, 0.2217, 0, 1.4309, -0.8867, 0, -1.4309, -0.8867}, 0, 1};
  if (name == "hydroxide") return {{8, 1}, {0, 0, 0, 0, 0, 1.8324}, -1, 1};
  if (name == "hydroxyl") return {{8, 1}, {0, 0, 0, 0, 0, 1.8324}, 0, 2};
  if (name == "formaldehyde")
    return {{6, 8, 1, 1}, {0, 0, -1.0, 0, 0, 1.2765, 0, 1.7716, -2.0977, 0, -1.7716, -2.0977}, 0, 1};
  return {};
}

}  // namespace qv::esp_test
