// The SCF entry: centre charges with the embedding's points, the Fock-build variant by memory
// model; and the simple entry for tools and tests.
#include <algorithm>
#include <cstring>
#include <vector>

#include "qv/common/named_memory.h"
#include "qv/fortio/fortio.h"
#include "qv/scf/scf_driver.h"
#include "fock_variants.h"

using qv::chem::BasisSet;
using qv::common::memalloc;
using qv::common::memfree;

namespace qv::scf {

void runScf(const ScfJob& job, common::BackendRun& run) {
  // Centres: the atoms with their atomic numbers, then the embedding's point charges, whose
  // positions follow the atoms' in the coordinates the integrals read.
  HfRequest& request = job.request;
  const chem::MoleculeView& molecule = job.molecule;
  const std::int32_t natoms = molecule.natoms;
  const PointChargeField& field = request.embedding;
  const std::int32_t ncentres = natoms + std::max(field.count, 0);
  // The centre charges, then the one-electron work area (14 words per centre).
  std::vector<double> centreWork(15 * static_cast<std::size_t>(ncentres) + 8, 0.0);
  for (std::int32_t i = 0; i < natoms; ++i) centreWork[i] = static_cast<double>(molecule.z[i]);
  if (ncentres > natoms) std::copy(field.charges, field.charges + field.count, centreWork.begin() + natoms);
  request.ncentres = ncentres;
  std::vector<double> centres;
  chem::MoleculeView withField = molecule;
  if (ncentres > natoms) {
    centres.assign(molecule.coords, molecule.coords + 3 * static_cast<std::size_t>(natoms));
    centres.insert(centres.end(), field.positions,
                   field.positions + 3 * static_cast<std::size_t>(field.count));
    withField.coords = centres.data();
  }
  // A store kept by an earlier run belongs to its geometry and basis.
  if (request.keepStore != nullptr) request.keepStore->release();
  const variants::Job inField{request, request.settings, withField, job.basis, job.result, job.work,
                              centreWork.data(), centreWork.data() + ncentres, run,
                              request.settings.printLevel, job.basis.nbf};
  if (request.memoryModel == 1)
    variants::direct(inField);
  else if (request.memoryModel == 2)
    variants::hybrid(inField);
  else
    variants::incore(inField);
}

ScfRun runScf(common::BackendRun& backendRun, const BasisSet& basis, const chem::MoleculeView& molecule,
              std::int32_t charge, std::int32_t multiplicity, ScfSettings& settings, std::int32_t gradRequest,
              std::int32_t workWords, std::int32_t memoryModel, KeptStore* keepStore) {
  const std::int32_t natoms = molecule.natoms;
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
  HfRequest request;
  request.useSymmetry = molecule.symmetry != nullptr && molecule.symmetry->nops > 1;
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
  runScf({request, molecule, basis, result, {work, workWords}}, backendRun);
  settings = request.settings;
  run.energy = result.energy;
  run.status = result.status;
  run.convergence = result.convergence;
  run.spinSquared = result.spinSquared;
  return run;
}

}  // namespace qv::scf
