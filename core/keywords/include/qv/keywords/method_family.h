// Method families of a keyword text, shared by the job composer and the back ends: 1 Molecular
// Mechanics, 2 Semi-Empirical, 3 Hartree-Fock, 4 Density-Functional, 5 Moller Plesset, 6 and 7
// Advanced Correlated, 8 Thermochemical Recipes, 51 Config. Interaction or Perturbative DFT, 0 none.
#pragma once

#include <string>

namespace qv::keywords {

// prefix receives "RO", "R" or "U" when the word carried one; option the text in parentheses after
// the word, or from a ";" on. Text outputs (may be null) are cleared first.
int IsMethod3(const char* text, std::string* description, std::string* prefix, std::string* option);
int IsWordMethod(const char* text);

}  // namespace qv::keywords
