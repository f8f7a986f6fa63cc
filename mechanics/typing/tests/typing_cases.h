// The small molecules of typing_cases.inc with the MMFF94 types, formal and partial charges and van
// der Waals pairs the typing and parameter tests check them against.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace suite {

struct TypingCase {
  const char* title;
  std::vector<std::int32_t> z;
  std::vector<double> xyz;
  std::vector<std::array<std::int32_t, 3>> bonds;
  std::vector<std::int32_t> types;
  std::vector<double> formal;
  std::vector<double> charges;
  std::vector<std::array<double, 4>> vdwPairs;  // atoms i, j (1-based), R*ij, eps_ij
};

inline const TypingCase kTypingCases[] = {
#include "typing_cases.inc"
};

}  // namespace suite
