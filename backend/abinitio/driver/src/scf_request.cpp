// The job options the SCF engine reads, as one typed record, and the QM/MM charge-fit words.
#include "scf_request.h"

#include <algorithm>

namespace qv::inline driver {

qv::ScfSettings scfSettings(const JobOptions& o) {
  qv::ScfSettings s;
  const std::int32_t kind = o.I(opt::converge);
  if (kind == 1 || kind == 2)
    s.converge = qv::ScfConvergence{kind == 1 ? qv::ScfConvergenceKind::rmsDensity : qv::ScfConvergenceKind::energy,
                                    o.R(opt::converge)};
  s.maxCycles = o.I(opt::MAXCYCLE);
  s.damping = o.I(opt::NODAMP) == 0;
  s.dampingFactor = o.R(opt::DAMP);
  s.diis = o.I(opt::NODIIS) == 0;
  if (o.I(opt::DIIS) == 1) s.diisStart = o.R(opt::DIIS);
  s.printLevel = o.I(opt::PRINTLEV);
  const std::int32_t guess = o.I(opt::GUESS);
  s.guess = guess == 1 ? qv::ScfGuess::core : guess == 2 ? qv::ScfGuess::huckel : qv::ScfGuess::read;
  s.keepOrbitals = o.I(opt::guessMode) == 1;
  s.guessAll = o.I(opt::guessMode) == 2;
  s.scfKind = o.I(opt::scfKind);
  s.abelian = o.I(opt::ABEL) >= 1;
  s.huckelParameters = o.I(opt::sto3gStar);
  s.orbitalMix = o.I(opt::EXCHANGE);
  s.correlated = o.I(opt::mp2Level) != 0;
  return s;
}

qv::Mp2Request mp2Request(const JobOptions& o) {
  qv::Mp2Request r;
  r.level = o.I(opt::mp2Level);
  r.allElectrons = o.I(opt::CORE) != 0;
  r.printLevel = o.I(opt::PRINTLEV);
  r.byteLimit = o.memoryBytes;  // the keyword reader's default is the 15 MB of MEMORY=15
  r.memoryModel = o.I(opt::scfAlgorithm);
  return r;
}

ChargeFitOptions chargeFitOptions(const JobOptions& o) {
  ChargeFitOptions f;
  // The fit program's own words: its symmetry switch and print level from the job, the rest its
  // fixed settings for a QM/MM step.
  auto I = [&](int k) -> std::int32_t& { return f.intOpt[k - 1]; };
  auto R = [&](int k) -> double& { return f.realOpt[k - 1]; };
  I(1) = o.I(opt::NOSYMTRY);
  I(43) = 0;
  I(44) = 3;
  I(45) = 3;
  I(46) = 1;
  I(47) = 0;
  I(48) = 2;
  I(49) = -1;
  I(50) = std::max(o.I(opt::PRINTLEV) - 1, 0);
  I(77) = 0;
  R(45) = 1.5;
  R(48) = 1.0e-5;
  R(49) = 20.0;
  return f;
}

}  // namespace qv::inline driver
