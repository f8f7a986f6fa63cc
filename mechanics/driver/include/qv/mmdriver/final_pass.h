// The final solvation pass of a run (the finished geometry evaluated once with the post-solvation
// model, the solvation energy moved out of the total into its own slot) and the constraint report
// that tightens the force constants of the constraints a stage did not meet.
#pragma once

#include <cstdint>

namespace qv::mm {
struct MmMolecule;
class MmForceFieldServices;
}  // namespace qv::mm

namespace qv::mmdriver {

// state receives the pass's status when it is 0 on entry. Returns 0. Energy slots of the
// calculation data: [0] total (the solvation taken out again), [18] 0, [31] the solvation energy,
// also in auxResult; currentEnergy is the new total. A molecule with no post-solvation model, or a
// typing-only run, is left alone (this installation has no cLogP module, so the LogP branch adds
// nothing).
std::int32_t singlePtCorrection(mm::MmForceFieldServices& field, mm::MmMolecule* mol, std::int32_t& state);

// Prints every constraint and pin with its current and goal value and, from level 0 on, gives the
// failing ones whose force constant is the program's own (not above 0) a stronger negative one:
// -5P (distances, pins), -2P (angles), -P (dihedrals) with P = 10^(level + 1), at most twice per
// atom in one call (three times for pins). scheme: the minScheme bits of runFlags (thaw 0x20000);
// level -99 is the starting report, which tightens nothing. activeCount and startCount: the
// constraints in effect and at the start of the driver's run. unsatisfied: items not met; moved:
// thawed torsions that moved beyond 90 degrees (either may be null). Returns the number of
// records of an unknown type.
std::int32_t testConstraints(mm::MmMolecule* mol, std::uint32_t scheme, std::int32_t stepLimit,
                             std::int32_t stage, std::int32_t level, std::int32_t activeCount,
                             std::int32_t startCount, std::int32_t* unsatisfied, std::int32_t* moved);

}  // namespace qv::mmdriver
