// The energy step through the SCF engine.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "energy_step.h"
#include "qv/common/backend_run.h"
#include "qv/common/job_stop.h"
#include "qv/common/messages.h"
#include "qv/exits/hf_exit.h"
#include "qv/fortio/fortio.h"
#include "qv/frequencies/archive_molecule.h"
#include "qv/gradient/hf_gradient.h"
#include "qv/guess/guess.h"
#include "qv/io/molecule_input.h"
#include "qv/mp2/mp2_stage.h"
#include "qv/optimiser/optimiser_print.h"
#include "qv/scf/scf_driver.h"
#include "scf_request.h"

using qv::chem::shellBasis;
using qv::chem::shellFunctionCount;
using qv::common::jobPrintf;
using qv::common::lastMessageBlock;
using qv::exits::setHfFailureReason;
using qv::io::rdarcbas;
using qv::optimiser::printMatrixBlocks;

namespace qv::driver {

namespace {

// QMMM= runs the loop on the job's QM/MM state after the region's SCF; a deck that asks for it
// without the QM/MM set-up has no surroundings.
void qmmmLoop(common::BackendRun& run, JobRecord& job, std::int32_t mode, scf::HfRequest& hf,
              const chem::MoleculeView& molecule, double* scratch, std::int32_t scratchWords,
              scf::ScfResult& result) {
  if (job.qmmm == nullptr) {
    fortio::writeRecord(6, "");
    fortio::writeRecord(6, "  The QM/MM SCF is not available in this installation");
    fortio::writeRecord(6, "");
    common::jobStop(1);
  }
  qmmm::runQmmmLoop(run, *job.qmmm, mode, hf, molecule, job.basis, scratch, scratchWords, result);
}

}  // namespace

void runHfEnergy(JobRecord& job, std::int32_t request, double* scratch, std::int32_t scratchWords,
                 OrbitalArrays& orbitals, std::int32_t& jobStatus, const ScfOverride& override) {
  MoleculeBlocks& m = *job.mol;
  common::BackendRun& run = *job.run;
  run.scf.orbitalPrinter = &printMatrixBlocks;
  scf::HfRequest hf;
  const ScfResources& resources = job.settings.resources;
  hf.memoryModel = resources.memoryModel;
  hf.jobMemoryWords = resources.jobMemoryWords;
  hf.gradRequest = request;
  hf.charge = job.charge;
  hf.multiplicity = job.multiplicity;
  hf.settings =
      scfSettings(job.settings.scf, {override.threshold, override.keepOrbitals || job.reuseOrbitals});
  hf.ncentres = job.n;
  const qmmm::QmmmRecord qm = job.settings.qmmm;
  // A partial gradient reaches the atoms left free.
  std::vector<std::int32_t> active(static_cast<std::size_t>(job.n), 1);
  for (std::int32_t a = 0; a < job.n; ++a) active[a] = m.FRZA[a] != 0 ? 1 : 0;
  hf.partialFlag = job.settings.run.partial ? 1 : 0;
  hf.atomActive = active.data();
  hf.exchRatio = resources.exchangeRatio;
  hf.useSymmetry = job.useSymmetry;
  const chem::MoleculeSymmetry group{job.group.c_str(), job.order, job.nop, m.NEQA, m.PTRN};
  const chem::MoleculeView molecule{job.n, m.elementNumbers, m.workingXyz, nullptr, &group};
  scf::ScfResult result;
  result.energy = job.energies[0];
  result.ealpha = orbitals.eigA;
  result.calpha = orbitals.cmoA;
  result.ebeta = orbitals.eigB;
  result.cbeta = orbitals.cmoB;
  result.gradient = job.CGRD;
  // An in-core SCF hands its integral store to the in-core MP2 rather than have it made again.
  mp2::Mp2Request asked = job.settings.mp2;
  scf::KeptStore kept;
  if (asked.level != 0 && asked.incore()) hf.keepStore = &kept;
  scf::runScf({hf, molecule, job.basis, result, {scratch, scratchWords}}, run);
  if (qm.mode != 0) qmmmLoop(run, job, qm.mode, hf, molecule, scratch, scratchWords, result);
  job.energies[0] = result.energy;
  jobStatus = result.status;
  if (result.failure != nullptr) setHfFailureReason(result.failure);
  if (asked.level == 0 || result.status == scf::kScfStatusStopped) return;
  // An SCF that could not start left no orbitals to correlate.
  if (result.failure != nullptr) {
    job.energies[1] = job.energies[0];
    return;
  }
  // The MP2 step on the orbitals just converged, in the scratch the SCF has finished with. The
  // densities (MP2DEN) come from the in-core MP2 only.
  asked.keptStore = &kept;
  qv::mp2::Mp2Outcome mp2;
  if (asked.densities) {
    mp2 = qv::mp2::mp2DensityStage(asked, molecule, job.basis, job.charge, job.multiplicity, hf.settings.scfKind, result,
                              scratch, scratchWords, job.P2A, job.P2B);
    job.mp2Densities = mp2.status == 0;
  } else {
    mp2 = qv::mp2::mp2Stage(asked, molecule, job.basis, job.charge, job.multiplicity, hf.settings.scfKind, result,
                       scratch, scratchWords);
  }
  job.energies[1] = result.energy + mp2.correlation;
  job.mp2Failed = mp2.status != 0;
  if (mp2.status != 0 && jobStatus == 0) {
    jobStatus = mp2.status;
    // The stage has just printed why.
    if (const std::string said = lastMessageBlock(); !said.empty()) setHfFailureReason(said.c_str());
  }
}

namespace {

bool close(double a, double b) { return std::fabs(a - b) <= 1.0e-9 * std::max(std::fabs(a), std::fabs(b)) + 1.0e-12; }

// The previous archive's basis is the job's, shell by shell and primitive by primitive (to the
// archive's ten decimals): two bases of one size (3-21G and 6-31G of water) give no gradient of
// each other's orbitals.
bool sameArchiveBasis(const qv::chem::BasisSet& basis) {
  qv::chem::BasisSetBuffer archived(basis.maxShells, basis.maxPrims);
  std::string name;
  rdarcbas(name, archived.get());
  const qv::chem::BasisSet& a = archived.get();
  if (a.nshell != basis.nshell || a.nprim != basis.nprim || a.nbf != basis.nbf) return false;
  for (std::int32_t k = 1; k <= basis.nshell; ++k) {
    const qv::chem::ShellRecord &x = a.shells(k), &y = basis.shells(k);
    if (x.type != y.type || x.nprim != y.nprim || x.firstPrim != y.firstPrim || x.atom != y.atom ||
        x.reduced != y.reduced)
      return false;
  }
  for (std::int32_t k = 1; k <= basis.nprim; ++k) {
    const qv::chem::PrimCoefRecord &x = a.coefficients(k), &y = basis.coefficients(k);
    // The archive writes a coefficient c with c^2 below 1e-12 as 0.
    auto coef = [](double u, double v) { return close(u, v) || (u == 0.0 && v * v < 1.0e-12); };
    if (!close(a.exponents(k), basis.exponents(k)) || !coef(x.s, y.s) || !coef(x.p, y.p) || !coef(x.d, y.d))
      return false;
  }
  return true;
}

}  // namespace

void runArchiveGradient(JobRecord& job, OrbitalArrays& orbitals, std::int32_t& jobStatus) {
  MoleculeBlocks& m = *job.mol;
  chem::MoleculeAtoms archived;
  if (!frequencies::previousArchiveMolecule(archived)) {
    jobPrintf("\n  No usable archive: no gradient from the previous orbitals\n\n");
    setHfFailureReason("No usable archive: no gradient from the previous orbitals");
    jobStatus = 1;
    return;
  }
  if (!frequencies::sameMolecule(archived, {job.n, m.elementNumbers, m.workingXyz})) {
    jobPrintf("\n  The previous archive holds another molecule or geometry: no gradient from its orbitals\n\n");
    setHfFailureReason(
        "The previous archive holds another molecule or geometry: no gradient from its orbitals");
    jobStatus = 1;
    return;
  }
  if (!sameArchiveBasis(job.basis)) {
    jobPrintf("\n  The previous archive holds another basis: no gradient from its orbitals\n\n");
    setHfFailureReason("The previous archive holds another basis: no gradient from its orbitals");
    jobStatus = 1;
    return;
  }
  const std::int32_t n = job.basis.nbf;
  const std::size_t nn = static_cast<std::size_t>(n) * n;
  std::vector<std::int32_t> first(static_cast<std::size_t>(job.basis.nshell) + 1, 0);
  for (std::int32_t k = 1, f = 1; k <= job.basis.nshell; ++k) {
    first[k - 1] = f;
    f += shellFunctionCount(job.basis.shells(k));
  }
  // Gradient mode copies the archived orbitals: the overlap is not read.
  std::vector<double> S(nn, 0.0), scratch(nn, 0.0);
  std::vector<double> work(6 * nn + 64 * static_cast<std::size_t>(job.basis.nshell) + 64, 0.0);
  std::vector<double> eb(job.openShell ? 0 : static_cast<std::size_t>(n)), cb(job.openShell ? 0 : nn);
  guess::GuessOrbitals out{orbitals.cmoA, job.openShell ? orbitals.cmoB : cb.data(), orbitals.eigA,
                        job.openShell ? orbitals.eigB : eb.data(), 0.0};
  std::int32_t fail = 0;
  guess::readguess(job.openShell ? 1 : 0, {job.n, m.elementNumbers, m.workingXyz},
                   shellBasis(job.basis, first.data()), job.nalpha, job.openShell ? job.nbeta : job.nalpha,
                   S.data(), scratch.data(), out, {static_cast<std::int32_t>(work.size()), work.data()},
                   job.settings.run.printLevel, fail, 1);
  // A failed job's archive carries zero orbitals: their "gradient" would be the nuclear repulsion.
  const bool empty = std::all_of(orbitals.cmoA, orbitals.cmoA + nn, [](double c) { return c == 0.0; });
  if (fail != 0 || empty) {
    jobPrintf("\n  No usable archive: no gradient from the previous orbitals\n\n");
    setHfFailureReason("No usable archive: no gradient from the previous orbitals");
    jobStatus = 1;
    return;
  }
  const chem::MoleculeView gm{job.n, m.elementNumbers, m.workingXyz};
  const gradient::GradientOrbitals orb{job.openShell ? -1 : 0, job.nalpha, job.nbeta, orbitals.cmoA, orbitals.eigA,
                                 orbitals.cmoB, orbitals.eigB};
  const gradient::GradientStatus g =
      gradient::gradarc(gm, job.basis, orb, job.settings.resources.exchangeRatio, job.CGRD);
  if (!g.ok()) {
    jobPrintf("\n  %s\n\n", g.message.c_str());
    setHfFailureReason(g.message.c_str());
    jobStatus = 1;
    return;
  }
  jobStatus = 0;
}

}  // namespace qv::driver
