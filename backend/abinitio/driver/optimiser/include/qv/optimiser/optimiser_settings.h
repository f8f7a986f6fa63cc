// What the geometry optimisers read of the job's settings, typed once per job; the
// defaults are the keyword registry's.
#pragma once

#include <cstdint>

#include "qv/io/deck_settings.h"

namespace qv::optimiser {

struct OptimiserSettings {
  bool transitionState = false;   // TSOPT
  std::int32_t cycleLimit = 0;    // OPTCYCLE as given: 0 the default, negative three times it
  double tolg = 0.0;              // TOLG
  double tolbond = 0.0;           // TOLBOND
  double maxStep = 0.0;           // MAXSTEP
  bool maxStepGiven = false;      // MAXSTEP in the deck: also the largest trust radius
  double eigmin = 0.0;            // EIGMIN
  bool gdiis = false;             // GDIIS given
  double gdiisThreshold = 0.0;    // GDIIS=
  std::int32_t mode = 0;          // MODE
  std::int32_t stepKind = 0;      // STEP: 0 none, 1 REDUCE, 2 LINE
  std::int32_t printLevel = 1;    // PRINTLEV
  bool checkpoints = true;        // not NOARC
  bool optlog = false;            // OPTLOG
  bool partial = false;           // PARTIAL
  bool numericalGradient = false;  // OPT=NUMERICAL, and the MP2 cases that need it
  bool sufficient = true;         // not NOSUFF
  // Lowest SCF threshold of a geometry: the job's CONVERGE= or ENERGY= value, else the registry's
  // optimiser default of CONVERGE.
  double scfFloor = 0.0;
};

OptimiserSettings optimiserSettings(const io::DeckSettings& settings);

// The SCF threshold of the first geometry, and of each later one from the RMS gradient of the
// last: tighter as the gradient falls (1e-5 of it, at most 1e-7), never below the floor.
inline constexpr double kFirstGeometryScf = 1.0e-7;
double geometryScfThreshold(const OptimiserSettings& s, double rmsGradient);

// The cycle limit for n coordinates.
std::int32_t optimiserCycleLimit(const OptimiserSettings& s, std::int32_t n);

}  // namespace qv::optimiser
