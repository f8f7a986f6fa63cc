// Factors of the constrained optimisers, kept at the values their printouts were made with.
#pragma once

namespace qv::constraints {

inline constexpr double kBohrPerAngstrom = 1.8897259885789233;
inline constexpr double kRadiansPerDegree = 0.017453292519887722;  // not the exact pi/180
inline constexpr double kAngstromPerBohrStep = 0.529177249;
inline constexpr double kNearLinearDihedralWeight = 1.7453292519887722;
// Below this sine an angle counts as linear: it gives no direction.
inline constexpr double kLinearSine = 1.0e-6;
// Below this sine a start angle counts as straight for the start check (0.06 degrees).
inline constexpr double kStraightStartSine = 1.0e-3;
// How far a converged constraint may stay from its target: the multipliers meet it, the penalty
// holds it where the penalty balances the molecule's own force (Angstrom, degrees).
inline constexpr double kHeldDistanceLagrange = 1.0e-3, kHeldAngleLagrange = 0.1;
inline constexpr double kHeldDistancePenalty = 0.05, kHeldAnglePenalty = 5.0;

}  // namespace qv::constraints
