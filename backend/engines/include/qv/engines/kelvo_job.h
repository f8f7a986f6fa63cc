// The density-functional and correlated engine over psi4 (the whole of qv_kelvo and Quorvel_LDFT).
#pragma once

namespace qv::engines {

// Which program runs: qv_kelvo, or Quorvel_LDFT (the numerical DN bases in their Gaussian
// counterparts, DOPROPIN left to the properties step).
enum class KelvoProgram { Kelvo, Ldft };

[[noreturn]] void runKelvoJob(int argc, char** argv, KelvoProgram program);

}  // namespace qv::engines
