// The SCF energy entry: electron counts, centre charges, the variant by memory model, the QM/MM
// hand-over; and the simple entry for tools and tests.
#include <algorithm>
#include <cstring>

#include "qv/fortio/fortio.h"
#include "qv/common/job_stop.h"
#include "qv/common/named_memory.h"
#include "qv/scf/scf_driver.h"

using qv::chem::BasisSet;
using qv::common::ElectronCounts;
using qv::common::electronCounts;
using qv::common::jobStop;
using qv::common::memalloc;
using qv::common::memfree;

namespace qv::scf {

namespace {

QmmmEnergyLoop gQmmm = nullptr;  // process-wide: the installed QM/MM loop

[[noreturn]] void variantMissing(const char* what) {
  fortio::writeRecord(6, "");
  fortio::writeRecord(6, std::string("  The ") + what + " SCF is not available in this installation");
  fortio::writeRecord(6, "");
  jobStop(1);
}

}  // namespace

void setQmmmEnergyLoop(QmmmEnergyLoop loop) { gQmmm = loop; }

void scfdrv(HfRequest& request, const Molecule& molecule, const BasisSet& basis, double* work,
            std::int32_t workLength, double* centreWork, ScfResult& result) {
  // Centre charges: the atomic numbers, or the caller's list with the point charges.
  const std::int32_t natoms = molecule.natoms;
  const std::int32_t ncentres = request.ncentres > natoms ? request.ncentres : natoms;
  if (ncentres == natoms)
    for (std::int32_t i = 0; i < natoms; ++i) centreWork[i] = static_cast<double>(molecule.atomicNumbers[i]);
  else
    std::copy(request.centreCharges, request.centreCharges + ncentres, centreWork);
  request.ncentres = ncentres;
  // A store kept by an earlier run belongs to its geometry and basis.
  if (request.keepStore != nullptr) request.keepStore->release();
  if (request.memoryModel == 1)
    scfdir(request, molecule, basis, centreWork, centreWork + ncentres, work, workLength, result);
  else if (request.memoryModel == 2)
    scfhyb(request, molecule, basis, centreWork, centreWork + ncentres, work, workLength, result);
  else
    scfinc(request, molecule, basis, centreWork, centreWork + ncentres, work, workLength, result);
}

void scfdrv0(HfRequest& request, const Molecule& molecule, const BasisSet& basis, double* work,
             std::int32_t workLength, double* centreWork, ScfResult& result) {
  scfdrv(request, molecule, basis, work, workLength, centreWork, result);
}

void hfenergy(HfRequest& request, const Molecule& molecule, const BasisSet& basis, double* work,
              std::int32_t workLength, double* centreWork, ScfResult& result) {
  const ElectronCounts ec = electronCounts(molecule.natoms, molecule.atomicNumbers, request.charge,
                                           request.multiplicity, request.settings.scfKind);
  const std::int64_t packed = static_cast<std::int64_t>(basis.nbf) * (basis.nbf + 1) / 2;
  scfdrv(request, molecule, basis, work, workLength, centreWork, result);
  if (request.qmmm.mode == 0) return;
  if (gQmmm == nullptr) variantMissing("QM/MM");
  double energy[2] = {result.energy, 0.0};
  // Point model 3: fourteen charge sites around every heavy atom.
  const QmmmCall call{request.memoryModel,
                      request.gradRequest,
                      request.qmmm.mode,
                      request.settings.printLevel,
                      3,
                      molecule.natoms,
                      molecule.coords,
                      molecule.atomicNumbers,
                      energy,
                      result.gradient,
                      ec.unrestricted,
                      ec.nalpha,
                      ec.nbeta,
                      packed,
                      &request,
                      &molecule,
                      &basis,
                      work,
                      workLength,
                      &result};
  gQmmm(call, result.status);
  result.energy = energy[0];
}

ScfRun runScf(const BasisSet& basis, std::int32_t natoms, const std::int32_t* atomicNumbers,
              const double* coords, std::int32_t charge, std::int32_t multiplicity, ScfSettings& settings,
              const ScfSymmetry* symmetry, std::int32_t gradRequest, std::int32_t workWords,
              std::int32_t memoryModel, KeptStore* keepStore) {
  ScfRun run;
  const std::int32_t n = basis.nbf;
  const std::size_t nn = static_cast<std::size_t>(n) * n;
  run.ealpha.assign(n, 0.0);
  run.ebeta.assign(n, 0.0);
  run.calpha.assign(nn, 0.0);
  run.cbeta.assign(nn, 0.0);
  // The work space comes from the named-memory allocator, untouched until used.
  const std::int32_t failFlag = 1;
  double* work = memalloc(&workWords, "QV SCR  ", &failFlag);
  // A stop handler that unwinds (tools and tests install one) must not leave the block behind.
  struct Release {
    double*& block;
    ~Release() { memfree(&block); }
  } release{work};
  std::vector<double> charges(15 * static_cast<std::size_t>(natoms) + 8);
  std::vector<std::int32_t> neqa(48 * static_cast<std::size_t>(natoms));
  std::vector<double> ops(9 * 48, 0.0);
  for (std::int32_t a = 0; a < natoms; ++a)
    for (int g = 0; g < 48; ++g) neqa[48 * a + g] = a + 1;
  ops[0] = ops[4] = ops[8] = 1.0;
  Molecule molecule{natoms, atomicNumbers, coords, {}};
  if (symmetry != nullptr && symmetry->nops > 1) {
    neqa = symmetry->neqa;
    ops = symmetry->ops;
    molecule.symmetry = {true, symmetry->group, symmetry->norder, symmetry->nops, nullptr, nullptr};
  }
  molecule.symmetry.atomMaps = neqa.data();
  molecule.symmetry.operations = ops.data();
  HfRequest request;
  request.memoryModel = memoryModel;
  request.gradRequest = gradRequest;
  request.charge = charge;
  request.multiplicity = multiplicity;
  request.settings = settings;
  request.ncentres = natoms;
  request.keepStore = keepStore;
  run.gradient.assign(3 * static_cast<std::size_t>(natoms), 0.0);
  ScfResult result{0.0, run.ealpha.data(), run.calpha.data(), run.ebeta.data(), run.cbeta.data(),
                   run.gradient.data(), 0, {}};
  hfenergy(request, molecule, basis, work, workWords, charges.data(), result);
  settings = request.settings;
  run.energy = result.energy;
  run.status = result.status;
  run.convergence = result.convergence;
  return run;
}

}  // namespace qv::scf
