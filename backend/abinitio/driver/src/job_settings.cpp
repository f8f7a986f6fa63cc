// The job's words as the records of its stages, with what the molecule reader settled.
#include "job_settings.h"

#include "qv/io/keyword_registry.h"

using qv::io::JobOptions;
using qv::io::optionWord;

namespace qv::driver {

RunSettings runSettings(const JobOptions& o) {
  RunSettings r;
  r.printLevel = optionWord(o, io::opt::PRINTLEV);
  r.units = o.I(io::opt::UNITS);
  r.printCoordinates = o.I(io::opt::PRINTCOORDS) != 0;
  r.partial = o.I(io::opt::PARTIAL) != 0;
  r.fixedFrame = o.I(io::opt::NOMOVE) != 0;
  r.tidySymmetry = o.I(io::opt::TIDYSYM) != 0;
  r.printOrbitals = o.I(io::opt::PRINTMO) != 0;
  r.checkOnly = o.I(io::opt::CHECK) != 0;
  r.noSymmetry = o.I(io::opt::NOSYMTRY) != 0;
  r.symmetryTolerance = o.R(io::opt::SYMTHRSH);
  r.pureD = o.I(io::opt::PURED) != 0;
  r.sOnly = o.I(io::opt::SONLY) != 0;
  r.roomForMore = o.I(io::opt::MEMOVERRIDE) != 0;
  r.extraWords = o.I(io::opt::EXTRAMEM);
  r.frequencies = o.I(io::opt::freqMode) > 0;
  r.archive = optionWord(o, io::opt::archiveMode) != 0;
  r.preoptimisedStart = o.I(io::opt::preoptimize) == 2;
  r.gradientFiles = o.I(io::opt::GRADIENT);
  r.transitionState = o.I(io::opt::TSOPT) == 1;
  r.mp2Level = o.I(io::opt::mp2Level);
  r.allElectrons = o.I(io::opt::CORE) != 0;
  r.constrain = o.I(io::opt::CONSTRAIN);
  r.numericalGradient = o.I(io::opt::numGradient) != 0;
  r.interpolatedPath = o.I(io::opt::interpKind) != 0;
  r.hessianStart = o.I(io::opt::HESS);
  r.unrestricted = optionWord(o, io::opt::scfKind) == 1;
  r.restricted = optionWord(o, io::opt::scfKind) == 0;
  r.guessAll = o.I(io::opt::guessMode) == 2;
  return r;
}

JobSettings jobSettings(const JobOptions& o, const io::DeckFacts& facts) {
  JobSettings s;
  s.scf = scfSettings(o);
  s.mp2 = mp2Request(o);
  s.resources = scfResources(o);
  s.qmmm = qmmmRecord(o);
  s.frequencies = frequencies::frequencySettings(o);
  s.optimiser = optimiser::optimiserSettings(o);
  s.run = runSettings(o);
  s.archive = io::archiveRun(o);
  if (facts.scfKind) {
    const std::int32_t kind = *facts.scfKind;
    s.scf.scfKind = kind;
    s.run.unrestricted = kind == 1;
    s.run.restricted = kind == 0;
    s.archive.restricted = kind == 0;
  }
  if (facts.coordinatesInBohr) s.run.units = 1;
  if (facts.archiveHessian) s.run.hessianStart = 5;
  if (facts.numericalGradient) s.run.numericalGradient = s.optimiser.numericalGradient = true;
  return s;
}

}  // namespace qv::driver
