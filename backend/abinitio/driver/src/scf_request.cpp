// The job options the SCF engine reads, as one typed record, and the QM/MM charge-fit words.
#include "scf_request.h"

#include <algorithm>

using qv::io::JobOptions;

namespace qv::driver {

scf::ScfSettings scfSettings(const JobOptions& o) {
  scf::ScfSettings s;
  const std::int32_t kind = o.I(io::opt::converge);
  if (kind == 1 || kind == 2)
    s.converge = qv::scf::ScfConvergence{kind == 1 ? scf::ScfConvergenceKind::rmsDensity : scf::ScfConvergenceKind::energy,
                                    o.R(io::opt::converge)};
  s.maxCycles = o.I(io::opt::MAXCYCLE);
  s.damping = o.I(io::opt::NODAMP) == 0;
  s.dampingFactor = o.R(io::opt::DAMP);
  s.diis = o.I(io::opt::NODIIS) == 0;
  if (o.I(io::opt::DIIS) == 1) s.diisStart = o.R(io::opt::DIIS);
  s.printLevel = o.I(io::opt::PRINTLEV);
  const std::int32_t guess = o.I(io::opt::GUESS);
  s.guess = guess == 1 ? scf::ScfGuess::core : guess == 2 ? scf::ScfGuess::huckel : scf::ScfGuess::read;
  s.keepOrbitals = o.I(io::opt::guessMode) == 1;
  s.guessAll = o.I(io::opt::guessMode) == 2;
  s.scfKind = o.I(io::opt::scfKind);
  s.abelian = o.I(io::opt::ABEL) >= 1;
  s.huckelParameters = o.I(io::opt::sto3gStar);
  s.orbitalMix = o.I(io::opt::EXCHANGE);
  s.correlated = o.I(io::opt::mp2Level) != 0;
  return s;
}

scf::ScfSettings scfSettings(const JobOptions& o, const ScfOverride& override) {
  scf::ScfSettings s = scfSettings(o);
  if (override.threshold) {
    const bool energy = o.I(io::opt::converge) == 2;
    s.converge = scf::ScfConvergence{energy ? scf::ScfConvergenceKind::energy : scf::ScfConvergenceKind::rmsDensity,
                                     *override.threshold};
  }
  if (override.keepOrbitals && !s.guessAll) s.keepOrbitals = true;
  return s;
}

mp2::Mp2Request mp2Request(const JobOptions& o) {
  mp2::Mp2Request r;
  r.level = o.I(io::opt::mp2Level);
  r.allElectrons = o.I(io::opt::CORE) != 0;
  r.printLevel = o.I(io::opt::PRINTLEV);
  r.byteLimit = o.memoryBytes;  // the keyword reader's default is the 15 MB of MEMORY=15
  // The job's scratch is sized for one orbital's arrays (memest), so a molecule whose arrays
  // outgrow the default byte limit still runs; a MEMORY= the user gave stays a hard limit.
  r.arraysInWork = !o.memoryGiven;
  r.memoryModel = o.I(io::opt::scfAlgorithm);
  return r;
}

ChargeFitOptions chargeFitOptions(const JobOptions& o) {
  ChargeFitOptions f;
  // The fit program's own words: its symmetry switch and print level from the job, the rest its
  // fixed settings for a QM/MM step.
  auto I = [&](int k) -> std::int32_t& { return f.intOpt[k - 1]; };
  auto R = [&](int k) -> double& { return f.realOpt[k - 1]; };
  I(1) = o.I(io::opt::NOSYMTRY);
  I(43) = 0;
  I(44) = 3;
  I(45) = 3;
  I(46) = 1;
  I(47) = 0;
  I(48) = 2;
  I(49) = -1;
  I(50) = std::max(o.I(io::opt::PRINTLEV) - 1, 0);
  I(77) = 0;
  R(45) = 1.5;
  R(48) = 1.0e-5;
  R(49) = 20.0;
  return f;
}

}  // namespace qv::driver
