// The optimiser's words of the deck's settings, with the registry's defaults.
#include "qv/optimiser/optimiser_settings.h"

#include <algorithm>
#include <optional>

#include "qv/io/keyword_registry.h"

namespace qv::optimiser {

namespace {

// A tolerance word's value when the deck gave it, else its default.
double given(const std::optional<double>& value, const char* name) {
  return value ? *value : io::keywordDefault(name);
}

}  // namespace

OptimiserSettings optimiserSettings(const io::DeckSettings& o) {
  OptimiserSettings s;
  s.transitionState = o.transitionState;
  s.cycleLimit = o.optCycles;
  s.tolg = given(o.tolg, "TOLG");
  s.tolbond = given(o.tolbond, "TOLBOND");
  s.maxStep = given(o.maxStep, "MAXSTEP");
  // Kept apart from the value because a MAXSTEP from the deck also caps the trust radius, while a
  // default one may grow to kTrustCap.
  s.maxStepGiven = o.maxStep.has_value();
  s.eigmin = given(o.eigmin, "EIGMIN");
  s.gdiis = o.gdiis.has_value();
  // A GDIIS of zero still sets the flag above, which tests presence only; its threshold then comes
  // from the registry.
  s.gdiisThreshold = o.gdiis.value_or(0.0) == 0.0 ? io::keywordDefault("GDIIS") : *o.gdiis;
  s.mode = o.mode;
  s.stepKind = o.stepKind;
  s.printLevel = o.printLevel;
  s.checkpoints = o.archiveMode != 0;
  s.optlog = o.archiveMode == 2;
  s.partial = o.partial;
  s.numericalGradient = o.numericalGradient;
  s.sufficient = !o.noSufficient;
  s.scfFloor = o.convergeForm == 0 ? io::keywordDefault("CONVERGE", io::KeywordStage::optimiser) : o.converge;
  return s;
}

double geometryScfThreshold(const OptimiserSettings& s, double rmsGradient) {
  // The floor is applied last, so it wins over the cap too; an rms gradient of 1e-3 asks for 1e-8
  // before both bounds.
  return std::max(std::min(1.0e-5 * rmsGradient, kFirstGeometryScf), s.scfFloor);
}

std::int32_t optimiserCycleLimit(const OptimiserSettings& s, std::int32_t n) {
  if (s.cycleLimit > 0) return s.cycleLimit;
  // For ten atoms (n = 30) a minimum search gets 50 cycles and a saddle search 90; a negative
  // limit triples these.
  return (s.transitionState ? 3 * n : n + 20) * (s.cycleLimit < 0 ? 3 : 1);
}

}  // namespace qv::optimiser
