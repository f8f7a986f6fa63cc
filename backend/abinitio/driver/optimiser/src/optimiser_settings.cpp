// The optimiser's words of the job options, with the registry's defaults.
#include "qv/optimiser/optimiser_settings.h"

#include "qv/io/keyword_registry.h"

namespace qv::optimiser {

namespace {

namespace opt = qv::io::opt;

// A tolerance word's value when the deck gave it, else its default.
double given(const io::JobOptions& o, std::int32_t word, const char* name) {
  return o.I(word) != 0 ? o.R(word) : io::keywordDefault(name);
}

}  // namespace

OptimiserSettings optimiserSettings(const io::JobOptions& o) {
  OptimiserSettings s;
  s.transitionState = o.I(opt::TSOPT) == 1;
  s.cycleLimit = o.I(opt::OPTCYCLE);
  s.tolg = given(o, opt::TOLG, "TOLG");
  s.tolbond = given(o, opt::TOLBOND, "TOLBOND");
  s.maxStep = given(o, opt::MAXSTEP, "MAXSTEP");
  s.maxStepGiven = o.I(opt::MAXSTEP) != 0;
  s.eigmin = given(o, opt::EIGMIN, "EIGMIN");
  s.gdiis = o.I(opt::GDIIS) != 0;
  s.gdiisThreshold = o.R(opt::GDIIS) == 0.0 ? io::keywordDefault("GDIIS") : o.R(opt::GDIIS);
  s.mode = o.I(opt::MODE);
  s.stepKind = o.I(opt::STEP);
  s.printLevel = io::optionWord(o, opt::PRINTLEV);
  s.checkpoints = io::optionWord(o, opt::archiveMode) != 0;
  s.optlog = io::optionWord(o, opt::archiveMode) == 2;
  s.partial = o.I(opt::PARTIAL) != 0;
  s.numericalGradient = o.I(opt::numGradient) != 0;
  s.sufficient = o.I(opt::NOSUFF) == 0;
  s.scfFloor = o.I(opt::converge) == 0 ? 1.0e-8 : o.R(opt::converge);
  return s;
}

std::int32_t optimiserCycleLimit(const OptimiserSettings& s, std::int32_t n) {
  if (s.cycleLimit > 0) return s.cycleLimit;
  return (s.transitionState ? 3 * n : n + 20) * (s.cycleLimit < 0 ? 3 : 1);
}

}  // namespace qv::optimiser
