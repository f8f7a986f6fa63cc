// Job keyword tables: which method family, task or pre-step the first word of a keyword text
// names. Pure functions of their text; text outputs (may be null) are cleared first.
//
// Method families: 1 Molecular Mechanics, 2 Semi-Empirical, 3 Hartree-Fock, 4 Density-Functional,
// 5 Moller Plesset, 6 and 7 Advanced Correlated, 8 Thermochemical Recipes, 51 Config. Interaction
// or Perturbative DFT, 0 none. Tasks 1..9, pre-steps 1..3, 0 none.
#pragma once

#include <string>

#include "qv/keywords/method_family.h"

namespace qv::jobs {

// IsMethod3 and IsWordMethod: qv/keywords/method_family.h.
int IsMethod(const char* text, std::string* description);
int IsMethodLocalizable(int mode, const char* text);
int IsDensityBad(int mode, const char* text);
int IsNMRAvailable(const char* text);
int IsUVAvailable(const char* text);

int IsTask(const char* text, std::string* description);
int IsWordTask(const char* text);
int IsOpt(const char* text);

int IsPrestep(const char* text, std::string* output);
int IsWordPrestep(const char* text);

}  // namespace qv::jobs
