// The job's words as the records of its stages, with what the molecule reader settled.
#include "job_settings.h"

#include "qv/io/keyword_registry.h"

using qv::io::DeckSettings;

namespace qv::driver {

// Builds one settings record per stage from the deck's options, turning several mode numbers into
// yes-or-no flags on the way. jobSettings calls runSettings beside the other stages' builders and
// then lays the molecule reader's facts over the records. The facts come last, so a settled fact
// wins over the word it contradicts.
RunSettings runSettings(const DeckSettings& o) {
  RunSettings r;
  r.printLevel = o.printLevel;
  r.units = o.units;
  r.deckInBohr = o.units == 1;
  r.printCoordinates = o.printCoordinates;
  r.partial = o.partial;
  r.fixedFrame = o.fixedFrame;
  r.tidySymmetry = o.tidySymmetry;
  r.printOrbitals = o.printOrbitals;
  r.checkOnly = o.checkOnly;
  r.noSymmetry = o.noSymmetry;
  r.symmetryTolerance = o.symmetryTolerance;
  r.pureD = o.pureD;
  r.sOnly = o.sOnly;
  r.roomForMore = o.roomForMore;
  r.extraWords = o.extraWords;
  r.frequencies = o.freqMode > 0;
  r.archive = o.archiveMode != 0;
  r.preoptimisedStart = o.preoptimize == 2;
  r.gradientFiles = o.gradientFiles;
  r.transitionState = o.transitionState;
  r.mp2Level = o.mp2Level;
  r.allElectrons = o.allElectrons;
  r.constrain = o.constrain;
  r.numericalGradient = o.numericalGradient;
  r.interpolatedPath = o.interpolation != 0;
  r.hessianStart = o.hessian;
  r.unrestricted = o.scfKind == 1;
  r.restricted = o.scfKind == 0;
  r.guessAll = o.guessAll;
  return r;
}

JobSettings jobSettings(const DeckSettings& o, common::BackendRun& run, const io::DeckFacts& facts) {
  JobSettings s;
  s.scf = scfSettings(o);
  s.mp2 = mp2Request(o, run);
  s.resources = scfResources(o);
  s.qmmm = qmmmRecord(o);
  s.frequencies = frequencies::frequencySettings(o);
  s.optimiser = optimiser::optimiserSettings(o);
  s.run = runSettings(o);
  s.archive = io::archiveRun(o);
  // The SCF kind is held in three records, so all of them change together; a kind other than 0 or
  // 1 leaves both run flags false.
  if (facts.scfKind) {
    const std::int32_t kind = *facts.scfKind;
    s.scf.scfKind = kind;
    s.run.unrestricted = kind == 1;
    s.run.restricted = kind == 0;
    s.archive.restricted = kind == 0;
  }
  // deckInBohr keeps the deck's own answer here, so units can be 1 while it is still false.
  if (facts.coordinatesInBohr) s.run.units = 1;
  if (facts.archiveHessian) s.run.hessianStart = 5;
  if (facts.numericalGradient) s.run.numericalGradient = s.optimiser.numericalGradient = true;
  return s;
}

}  // namespace qv::driver
