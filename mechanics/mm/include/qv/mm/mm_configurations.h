// Configurations a run keeps for its caller (CHECKPOINT=n): every n minimiser steps and at the end
// of each force-field pass, the coordinates and partial charges of every atom and the energies of
// the molecule; and the nonbonded energy between its frozen and its free atoms
// (TRACK_NB_FROZEN_E).
#pragma once

#include <cstdint>

namespace qv::mm {

struct MmMolecule;
struct MmCalcData;
class MmForceFieldServices;

// Layout of the buffers handed out by startMmMinimize2: per configuration and atom (internal
// order) 7 doubles x, y, z (Angstrom), partial charge and three zeros; after the maxCheckpoints x
// atomCount atom records, one record per configuration: step, total energy and five zeros. Per
// configuration 10 energy doubles: total, frozen-free Coulomb plus van der Waals, its van der
// Waals part, its Coulomb part, then zeros (kcal/mol; the three frozen-free values 0 without
// tracking).
inline constexpr int kConfigAtomDoubles = 7;
inline constexpr int kConfigEnergyDoubles = 10;

// Forgets the configurations of an earlier run.
void resetMmConfigurations(MmMolecule* mol);

// Keeps one configuration when configurations are requested and their buffers exist: xyz are the
// Cartesian coordinates of every atom in internal order. When the buffers are full the oldest is
// dropped. A second record of the same step replaces nothing and is ignored. field splits the
// frozen-free energies under TRACK_NB_FROZEN_E (null: they stay 0).
void recordMmConfiguration(MmMolecule* mol, const double* xyz, double energy, std::int32_t step,
                           MmForceFieldServices* field);

// The frozen-free nonbonded energy at xyz by distance class (touch with 1-4, near, mid, far):
// false when the molecule has no calculation data or the force field cannot split it.
bool frozenInteraction(MmForceFieldServices& field, MmMolecule* mol, const double* xyz, double elec[4],
                       double vdw[4]);

// The report of a pass with TRACK_NB_FROZEN_E (printed when the verbosity is above 0); the total
// Coulomb and van der Waals parts are kept for the configurations.
void frozenInteractionReport(MmForceFieldServices& field, MmMolecule* mol, const double* xyz);

}  // namespace qv::mm
