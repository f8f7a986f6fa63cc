// The density-functional and correlated engine over psi4 (the whole of qv_kelvo and Quorvel_LDFT).
#pragma once

#include "qv/common/backend_run.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv::engines {

// Which program runs: qv_kelvo, or Quorvel_LDFT (the numerical DN bases in their Gaussian
// counterparts, DOPROPIN left to the properties step).
enum class KelvoProgram { Kelvo, Ldft };

// One geometric constraint of an optimisation: 1 distance (bohr), 2 angle, 3 dihedral (radians);
// atoms from 1, unused ones 0.
struct KelvoConstraint {
  int type = 0;
  int atoms[4] = {0, 0, 0, 0};
  double target = 0;
};

// The ab initio driver's constraint section reader and the properties step's masses sit above
// this library: the program's main hands them in. The constraint hooks return the lines they
// printed.
struct KelvoHooks {
  // Reads the deck's constraint section (input: the deck's path; map: each input atom's atom from
  // 1, -1 for a dummy); false when it is wrong (the lines say why).
  bool (*readConstraints)(const std::string& input, int natoms, int inputAtoms, const std::int32_t* map,
                          const double* bohr, std::vector<KelvoConstraint>& constraints,
                          std::string& printed) = nullptr;
  // The constraints' values at the final geometry.
  std::string (*reportConstraints)(int natoms, const std::vector<KelvoConstraint>& constraints,
                                   const double* bohr) = nullptr;
  // The mass (amu) the properties step gives an element: a recipe's frequencies use it.
  double (*mass)(int z) = nullptr;
};

[[noreturn]] void runKelvoJob(qv::common::BackendRun& run, int argc, char** argv, KelvoProgram program, const KelvoHooks& hooks = {});

}  // namespace qv::engines
