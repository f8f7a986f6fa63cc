// The mechanics calculation driver: symmetry passes and staged force-field minimisations with
// tolerances loosened and tightened by the minimisation scheme, constraint-improvement stages,
// frequencies and the exit bookkeeping; and the force-field pass it runs per stage.
#pragma once

#include "qv/mm/mm_services.h"

#include <cstdint>

namespace qv::mm {
struct MmMolecule;
}

namespace qv::mmdriver {

// Result-word flags.
inline constexpr std::int32_t kResultSoftKill = 0x8000;
inline constexpr std::int32_t kResultFailed = 0x10000;
inline constexpr std::int32_t kResultCompleted = 0x20000;
inline constexpr std::int32_t kResultSymmetryBroken = 0x8000000;
inline constexpr std::int32_t kResultSymmetryUnknown = 0x10000000;
inline constexpr std::int32_t kResultSybylExtended = 0x60000000;  // SYBYL ran with extension types

// The final state: 0, 1, 2 (constraints or alignment unsatisfied), 12, 13, 14 (stopped), or a
// pass's status.
std::int32_t doMinimize(mm::MmForceFieldServices& field, mm::MmMolecule* mol);

// One force-field pass: builds the calculation data when rebuildFlag is set (it stays set until
// a build succeeds), then minimises (or evaluates once) with the given force field.
std::int32_t runForceFieldPass(mm::MmForceFieldServices& field, mm::MmMolecule* mol, double* gradient,
                               std::int32_t activeConstraints, std::int32_t maxCycles, std::int32_t passFlags,
                               std::int32_t extraCycles);

}  // namespace qv::mmdriver
