// The charge fit of every QM/MM iteration, typed: fixed settings of this step (no deck word
// changes them), handed to the fit library as its settings at one place.
#pragma once

#include <cstdint>

#include "qv/esp/chelp_settings.h"

namespace qv::qmmm {

// Each field names the properties program's keyword of the same setting.
struct ChargeFitSettings {
  bool noSymmetry = true;         // NOSYMTRY: the region's symmetry is not averaged over
  std::int32_t weights = 0;       // CHELPWEIGHTS: unweighted points
  std::int32_t extraCentres = 3;  // CHELPXTRA: point model 3, fourteen sites around every heavy atom
  std::int32_t pointShells = 3;   // CHELPPOINTS: points on shells around the atoms
  std::int32_t resolution = 1;    // points per bohr
  std::int32_t polarization = 0;  // ELP: none
  std::int32_t fitMode = 2;       // SVD: the singular-value fit
  std::int32_t potential = -1;    // USEQCPOT: the internal potential route
  std::int32_t printLevel = 3;    // PRINTLEV of the fit
  std::int32_t qsar = 0;          // QSAR: no descriptors
  double within = 0.025;          // WITHIN: the shells begin this far beyond the radii
  double svdThreshold = 1.0e-5;   // SVDTHRESH: singular values kept above this fraction of the largest
  double shellRadius = 20.0;      // SHELL
};

// The fit library's settings: these, with neither the population nor the fit print.
esp::ChelpSettings chelpSettings(const ChargeFitSettings& settings);

}  // namespace qv::qmmm
