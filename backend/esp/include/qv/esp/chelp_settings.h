// What a CHELP run is asked to do (ChelpSettings: the fit, its points, its potential and its
// print, with the defaults of the property keywords) and what it settled on the way (ChelpOutcome).
// Lengths in bohr.
#pragma once

#include <cstdint>

namespace qv::esp {

struct ChelpSettings {
  std::int32_t naturalPopulations = 1;   // POP: 2 and above also print the fit in detail
  std::int32_t mullikenPopulations = 1;  // MULPOP: 2 and above also print the fit in detail
  std::int32_t print = 0;                // CHELPPRINT: -1 terse, 0 none, 1 normal, above 1 more
  std::int32_t weights = 0;              // CHELPWEIGHTS: 0 none; 1 by shell radius, above 1 all 1
  std::int32_t extraCentres = 2;         // CHELPXTRA: point model, 0 the atoms; 999 runs 6 to 1
  std::int32_t pointShells = 1;          // CHELPPOINTS: 0 a cubic grid; above 0 shells (level rule)
  std::int32_t resolution = 1;           // ELCHARGE: points per bohr; -n one point per n bohr
  std::int32_t polarisation = 0;         // ELP: 1 asks for the (unimplemented) polarisation terms
  std::int32_t fitMode = 2;              // SVD: 0 plain, 1 reduced, 2 and 3 singular-value fits
  // USEQCPOT: below 1 the density's own potential; 1 the potential program's; 2 also carry on
  // after its failure; 3 also compare the two.
  std::int32_t externalPotential = -1;
  std::int32_t printLevel = 0;   // PRINTLEV
  std::int32_t qsar = 1;         // QSAR: 1 also the extreme charges (Q-minus, Q-plus)
  double within = 0.0;           // WITHIN: the points begin this far beyond the radii
  double svdThreshold = 1.0e-5;  // SVDTHRESH: singular values below this fraction of the largest go
  double shellRadius = 5.5;      // SHELL: the points end this far beyond the radii (the box margin)
};

// The run's status and the settings it changed while running.
struct ChelpOutcome {
  // 0; -1 an atom without a radius or a singular reduced refit; -2 f shells (at print > 1); 1..6
  // from the external route.
  std::int32_t status = 0;
  std::int32_t fitMode = 2;       // the asked mode, or 1 after the small-memory fallback
  std::int32_t polarisation = 0;  // the asked value, or 0 dropped beyond 800 basis functions
  std::int32_t extraCentres = 2;  // 0 once the passes ran or a fit failed; the asked mode before
};

}  // namespace qv::esp
