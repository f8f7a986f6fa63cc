// The mechanics keyword line: KEY and KEY=value tokens applied to the options of one molecule.
#pragma once

#include "qv/mm/mm_options.h"

#include <cstdint>
#include <vector>

namespace qv::mm {

struct MmMolecule;

// 0 accepted, 4 rejected (what keywords before the failing one set stays set).
std::int32_t readKeys(const char* line, MmOptions* opts, std::uint32_t* runFlags, std::uint32_t* modelFlags,
                      MmCutoffs* cutoffs, double* initialEnergy, std::int32_t* cyclesOut,
                      std::vector<char>* hintList, std::int32_t* hintCount, std::int32_t* hintCapacity,
                      MmMolecule* molecule);
// 1 when the line is accepted; works on scratch records.
std::int32_t isMMkeyword(const char* line);
// The waiting test: 0, the stop file's first integer, or 14.
std::int32_t spin_and_watch(double seconds, std::int32_t maxTerm);

// The soft-kill word: the number of the signal that asked a run to stop, 0 for none.
std::int32_t mmSoftKillSignal();
void mm_clear_soft_kill_();

// A stop request may end an energy evaluation part way, by this exception, only while a caller
// that can go back to its last accepted point has armed it (the minimiser's cycles): a long
// evaluation then answers a termination request at once. Armed for the thread that runs them.
struct EvaluationStopped {};
inline thread_local bool gEvaluationStopArmed = false;
// Before the first cycle there is no point to go back to: a stop request during the set-up
// (reading, typing, pair lists, the first evaluation, the Hessian pattern) ends the job by this
// exception while the program that ends it there has armed it, so that nothing of the run is
// written and an earlier run's archive stays. The minimiser's first cycle disarms it.
struct SetupStopped {};
inline thread_local bool gSetupStopArmed = false;
inline void stopEvaluationIfAsked() {
  if (!(gEvaluationStopArmed || gSetupStopArmed) || mmSoftKillSignal() == 0) return;
  if (gEvaluationStopArmed) throw EvaluationStopped{};
  throw SetupStopped{};
}
// The poll of the set-up's list and pattern builders: never in the cycles, where a list left half
// made would be read again after the stop.
inline void stopSetupIfAsked() {
  if (gSetupStopArmed && mmSoftKillSignal() != 0) throw SetupStopped{};
}

}  // namespace qv::mm
