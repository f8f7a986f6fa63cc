// The energy step through the SCF engine.
#include <vector>

#include "energy_step.h"
#include "qv/driver/hf_exit.h"
#include "qv/driver/optimiser_print.h"
#include "qv/mp2/mp2_stage.h"
#include "qv/scf/scf_driver.h"
#include "scf_request.h"

namespace qv::inline driver {

bool scfEnergyAvailable() { return true; }
// The direct MP2 energy; analytic gradients come with their own code.
bool scfMp2Available() { return true; }
bool scfGradientAvailable() { return false; }

void runHfEnergy(JobRecord& job, std::int32_t request, double* scratch, std::int32_t scratchWords,
                 OrbitalArrays& orbitals, std::int32_t& jobStatus) {
  MoleculeBlocks& m = *job.mol;
  const JobOptions& o = job.options;
  const ChargeFitOptions fit = chargeFitOptions(o);
  qv::setOrbitalPrinter(&matprt);
  qv::HfRequest hf;
  hf.memoryModel = o.I(opt::scfAlgorithm);
  hf.jobMemoryWords = o.I(opt::AVAILRAM) >= 1 ? o.I(opt::AVAILRAM) : 0;
  hf.gradRequest = request;
  hf.charge = job.charge;
  hf.multiplicity = job.multiplicity;
  hf.settings = scfSettings(o);
  hf.ncentres = job.n;
  hf.qmmm = {o.I(opt::QMMM), fit.intOpt.data(), fit.realOpt.data()};
  const qv::Molecule molecule{job.n, m.IAN, m.CZ4,
                              {job.useSymmetry, job.group.c_str(), job.order, job.nop, m.NEQA, m.PTRN}};
  qv::ScfResult result;
  result.energy = job.energies[0];
  result.ealpha = orbitals.eigA;
  result.calpha = orbitals.cmoA;
  result.ebeta = orbitals.eigB;
  result.cbeta = orbitals.cmoB;
  result.gradient = job.CGRD;
  // Centre charges and the one-electron work of every centre.
  std::vector<double> centreWork(15 * static_cast<std::size_t>(job.n) + 8, 0.0);
  qv::hfenergy(hf, molecule, job.basis, scratch, scratchWords, centreWork.data(), result);
  job.energies[0] = result.energy;
  jobStatus = result.status;
  if (result.failure != nullptr) setHfFailureReason(result.failure);
  if (o.I(opt::mp2Level) == 0 || result.status == qv::kScfStatusStopped) return;
  // The MP2 step on the orbitals just converged, in the scratch the SCF has finished with. The
  // densities (MP2DEN) come from the in-core MP2 only.
  const qv::Mp2Request asked = mp2Request(o);
  qv::Mp2Outcome mp2;
  if (o.I(opt::MP2DEN) != 0) {
    mp2 = qv::mp2DensityStage(asked, molecule, job.basis, job.charge, job.multiplicity, hf.settings.scfKind, result,
                              scratch, scratchWords, job.P2A, job.P2B);
    job.mp2Densities = mp2.status == 0;
  } else {
    mp2 = qv::mp2Stage(asked, molecule, job.basis, job.charge, job.multiplicity, hf.settings.scfKind, result,
                       scratch, scratchWords);
  }
  job.energies[1] = result.energy + mp2.correlation;
  if (mp2.status != 0 && jobStatus == 0) jobStatus = mp2.status;
}

}  // namespace qv::inline driver
