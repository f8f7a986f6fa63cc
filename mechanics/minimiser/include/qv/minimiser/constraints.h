// Constraints and frozen groups as edits of the force-field term lists: fixCons before a
// minimisation, unsetCons after it.
//
// Layout while constraints are applied (every list keeps its active terms first):
//   stretches       force-field terms, then nConsStretch constraint terms (negative r0: upper bound)
//   harmonic bends  nHarmBend active, nAngleCons constraint terms, then the parked (rigid) bends
//   cosine angles   nCosAngle active ... constraint terms from cosAngleConsStart (after the parked ones)
//   out-of-plane    nOop active (planar constraint terms last among them), then the parked terms
//   torsions        nTorsion active, then the parked ones (rigid, or taken over by a dihedral)
// Parked terms are never overwritten; unsetCons moves every term back to where it was.
#pragma once

#include "qv/mm/mm_calc_data.h"
#include "qv/mm/mm_molecule.h"

#include <cstdint>

namespace qv::minimiser {

// 0, or 12 (no memory, or the out-of-plane list is full). groups: per atom 1 free, 0 frozen,
// >= 2 rigid group, negative free. Pins come from cd->mol (pin force constant in MmPin::spare1,
// the user's sigma in spare2).
std::int32_t fixCons(mm::MmCalcData* cd, const std::int32_t* count, const mm::MmConstraint* cons,
                     std::int32_t* consTermMap, double* consSaved, const std::uint32_t* runFlags,
                     const std::int32_t* groups);
// Always 0.
std::int32_t unsetCons(mm::MmCalcData* cd, const std::int32_t* count, const mm::MmConstraint* cons,
                       const std::int32_t* consTermMap, const double* consSaved, const double* coords);
// Switches on the spring of the ligand point that is this atom (0 becomes 9.5, negative |k|).
void useLig(mm::MmCalcData* cd, std::int32_t atom);
// Switches off the stretches between partner and the members of the ligand point at ligAtom.
void negateEtaBonds(std::int32_t ligAtom, std::int32_t partner, mm::MmCalcData* cd);

}  // namespace qv::minimiser
