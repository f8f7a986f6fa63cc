// Progress of a long step for the molecule runner that watches it: one line in the file
// "progress" of the job directory, replaced (by rename) as the step goes. Written only when the
// runner asks for it (QUORVEL_STEP_PROGRESS=1), so back ends run by hand leave no such file.
// A line is written when its text changes, at most four times a second: a report held back by
// that pause is written when the pause ends, and the last one of the step is always in the file
// when the process exits.
#pragma once

namespace qv::common {

// "<what> <k> of <n>" (n <= 0: "<what> <k>"): an outer loop of the step (optimisation cycles,
// frequency displacements, conformer trials).
void reportStepProgress(const char* what, long long k, long long n);
// An inner loop of the step, shown after the outer report ("..., MP2 integral pass 3 of 12"; n <= 0:
// no "of").
void reportInnerProgress(const char* what, long long k, long long n);
// An SCF cycle, shown after the outer report ("..., SCF cycle 5").
void reportScfCycle(int cycle);

}  // namespace qv::common
