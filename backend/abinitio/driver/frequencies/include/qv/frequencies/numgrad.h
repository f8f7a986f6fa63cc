// The Cartesian gradient (hartree/bohr) from energies alone, for the optimisers that need it when
// no analytic gradient is asked for or available: forward or central differences with a fixed
// step of 0.001 bohr over the symmetry-unique atoms, the others filled by the group.
#pragma once

#include <cstdint>

#include "qv/frequencies/energy_step.h"
#include "qv/frequencies/frequency_settings.h"
#include "qv/frequencies/reference_symmetry.h"

namespace qv::frequencies {

inline constexpr double kNumgradStep = 0.001;

struct NumgradInput {
  std::int32_t n = 0;
  const std::int32_t* elementNumbers = nullptr;
  double* X = nullptr;  // current geometry, bohr; displaced in place and restored
  ReferenceSymmetry symmetry;
  double E0 = 0.0;      // energy at X (E(MP2) when MP2 is on)
  std::int32_t cycle = 1;
  const double* lastStep = nullptr;          // 3n, or null: central differences
  const double* previousGradient = nullptr;  // 3n, or null: central differences
  bool partial = false;                      // PARTIAL: frozen atoms are not displaced
  const std::int32_t* freeFlags = nullptr;   // n flags, 0 frozen (read with partial)
};

// gradient: 3n, overwritten except for the frozen atoms of a PARTIAL run. Settings read: the print
// level (the SCFs print nothing below 2), mp2 (E(MP2) is differentiated) and guessAll (else each SCF
// starts from the orbitals of the one before). An SCF that fails ends the job with status 29.
// Returns the number of energies computed.
std::int32_t numgrad(const NumgradInput& in, const FrequencySettings& settings, EnergyStep& step,
                     double* gradient);

}  // namespace qv::frequencies
