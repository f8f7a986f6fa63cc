// The constants of the optimiser that were single precision in the first version of this code;
// they are kept widened exactly as they were so that steps, limits and tests do not move.
#pragma once

namespace qv::optimiser {

inline constexpr double kBohrToAngstrom = 0.529177249;

// Diagonal guess 1 + 0.01 Z and the frozen-atom block 1 + 0.1 i (+0.02, +0.04).
inline constexpr float kGuessPerZ = 0.01f;
inline constexpr float kFrozenPerAtom = 0.1f;
inline constexpr double kFrozenStepY = static_cast<double>(0.02f);
inline constexpr double kFrozenStepZ = static_cast<double>(0.04f);

// Trust radius of a transition-state search near convergence.
inline constexpr double kTsRadiusPerGrad = static_cast<double>(0.003f);
inline constexpr double kTsRadiusFloor = static_cast<double>(0.002f);
inline constexpr double kTsRadiusSmall = static_cast<double>(0.005f);

// Pair radii (bohr) of the bonded-pair step measure: a base for the pair plus, for each atom,
// an extra above hydrogen, above the first row and above the second, summed in double.
inline constexpr double kPairRadiusBase = static_cast<double>(3.6f);
inline constexpr double kPairExtraAboveH = static_cast<double>(0.7f);
inline constexpr double kPairExtraAboveRow1 = static_cast<double>(1.3f);
inline constexpr double kPairExtraAboveRow2 = static_cast<double>(1.9f);

}  // namespace qv::optimiser
