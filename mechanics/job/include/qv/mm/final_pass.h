// The final solvation pass of a run: the finished geometry evaluated once with the post-solvation
// model, the solvation energy moved out of the total into its own slot.
#pragma once

#include <cstdint>

namespace qv::inline mm {

struct MmMolecule;

// state receives the pass's status when it is 0 on entry. Returns 0. Energy slots of the
// calculation data: [0] total (the solvation taken out again), [18] 0, [31] the solvation energy,
// also in auxResult; currentEnergy is the new total. A molecule with no post-solvation model, or a
// typing-only run, is left alone (this installation has no cLogP module, so the LogP branch adds
// nothing).
std::int32_t singlePtCorrection(MmMolecule* mol, std::int32_t& state);

}  // namespace qv::inline mm
