// Atomic valencies, free valencies and total overlap populations of a wave function, and the
// Villar estimate of LogP for semi-empirical (AM1, MNDO, PM3) wave functions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qv/chem/molecule_view.h"

namespace qv::property {

struct VillarInput {
  chem::MoleculeView atoms;          // bohr
  const double* charges = nullptr;   // Mulliken, one per atom
  std::int32_t method = -1;          // -1 ab initio, 0 MNDO, 1 PM3, 2 AM1
  std::int32_t nshell = 0;
  const std::int32_t* shells = nullptr;  // five words per shell: type, -, -, atom, pure flag
  std::int32_t nbf = 0;
  const double* densityAlpha = nullptr;  // packed; the total density of a closed shell
  const double* densityBeta = nullptr;   // packed; read when unrestricted
  double dipole[3] = {0, 0, 0};
  std::int32_t unrestricted = 0;
  const double* overlap = nullptr;       // packed; ab initio only
  std::int32_t printLevel = 0, qsar = 0, mullikenPopulations = 0, logp = 0, printOverlap = 0;
  std::vector<std::string> labels;       // 8 characters each
};

struct VillarResult {
  std::vector<double> valence, freeValence;
  std::vector<double> overlapPopulations;  // natoms x natoms by columns; ab initio only
  bool hasLogP = false;
  double logp = 0.0;
};

// Prints the tables the options ask for and stores LogP_V when it is formed.
VillarResult villarlogp(const VillarInput& in);

}  // namespace qv::property
