// The SCF energy entry: electron counts, centre charges, the variant by memory model, the QM/MM
// hand-over; and the simple entry for tools and tests.
#include <algorithm>
#include <cstring>

#include "qv/fortio/fortio.h"
#include "qv/common/job_stop.h"
#include "qv/common/named_memory.h"
#include "qv/scf/scf_driver.h"

namespace qv {

namespace {

QmmmEnergyLoop gQmmm = nullptr;
// The charge-fit option records of the QM/MM loop (rebuilt before every call).
std::int32_t gFitInt[100];
double gFitReal[100];

#define QV_HFENERGY_PASS                                                                       \
  memoryModel, gradRequest, natoms, atomicNumbers, coords, nbf, nshell, shells, nprim,          \
      exponents, coefs, symFlag, pointGroup, pgDescriptor, nops, symClass, symOps, charge,      \
      multiplicity, intOptions, realOptions, gradArg, work, workLength, energy, ealpha, calpha, \
      ebeta, cbeta, chargeArray, gradient, status, gradArg2, qmmmRecord, ncentres, centreCharges

[[noreturn]] void variantMissing(const char* what) {
  fortio::writeRecord(6, "");
  fortio::writeRecord(6, std::string("  The ") + what + " SCF is not available in this installation");
  fortio::writeRecord(6, "");
  jobStop(1);
}

}  // namespace

void setQmmmEnergyLoop(QmmmEnergyLoop loop) { gQmmm = loop; }

void scfdrv(QV_HFENERGY_ARGS) {
  (void)qmmmRecord;
  // Centre charges: the atomic numbers, or the caller's list with the point charges.
  if (ncentres == natoms)
    for (std::int32_t i = 0; i < natoms; ++i) chargeArray[i] = static_cast<double>(atomicNumbers[i]);
  else
    for (std::int32_t i = 0; i < ncentres; ++i) chargeArray[i] = centreCharges[i];
  double* oneWork = chargeArray + ncentres;
  if (memoryModel == 1) {
    scfdir(natoms, atomicNumbers, chargeArray, coords, nbf, nshell, shells, nprim, exponents, coefs,
           symFlag, pointGroup, pgDescriptor, nops, symClass, symOps, charge, multiplicity,
           intOptions, realOptions, gradArg, work, workLength, energy, ealpha, calpha, ebeta, cbeta,
           oneWork, gradient, status, gradArg2, gradRequest, ncentres);
  } else if (memoryModel == 2) {
    variantMissing("hybrid");
  } else {
    variantMissing("in-core");
  }
}

void scfdrv0(QV_HFENERGY_ARGS) { scfdrv(QV_HFENERGY_PASS); }

void hfenergy(QV_HFENERGY_ARGS) {
  const ElectronCounts ec =
      electronCounts(natoms, atomicNumbers, charge, multiplicity, intOptions[4]);
  const std::int64_t packed = static_cast<std::int64_t>(nbf) * (nbf + 1) / 2;
  scfdrv(QV_HFENERGY_PASS);
  if (intOptions[59] == 0) return;
  std::fill(gFitInt, gFitInt + 100, 0);
  std::fill(gFitReal, gFitReal + 100, 0.0);
  gFitInt[0] = intOptions[0];
  gFitInt[42] = 0;
  gFitInt[43] = 3;
  gFitInt[44] = 3;
  gFitInt[45] = 1;
  gFitInt[46] = 0;
  gFitInt[47] = 2;
  gFitInt[48] = -1;
  gFitInt[49] = std::max(intOptions[49] - 1, 0);
  gFitInt[76] = 0;
  gFitReal[44] = 1.5;
  gFitReal[47] = 1.0e-5;
  gFitReal[48] = 20.0;
  if (gQmmm == nullptr) variantMissing("QM/MM");
  const QmmmCall call{memoryModel, gradRequest, intOptions[59], intOptions[49], natoms, coords,
                      atomicNumbers, energy, gradient, ec.unrestricted, ec.nalpha, ec.nbeta,
                      packed, gFitInt, gFitReal};
  gQmmm(call, status);
}

ScfRun runScf(const BasisSet& basis, std::int32_t natoms, const std::int32_t* atomicNumbers,
              const double* coords, std::int32_t charge, std::int32_t multiplicity,
              std::int32_t* intOptions, double* realOptions, const ScfSymmetry* symmetry,
              std::int32_t gradRequest, std::int32_t workWords) {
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
  std::vector<double> charges(15 * static_cast<std::size_t>(natoms) + 8);
  std::int32_t nops = 1, symFlag = 0;
  std::vector<std::int32_t> neqa(48 * static_cast<std::size_t>(natoms));
  std::vector<double> ops(9 * 48, 0.0);
  for (std::int32_t a = 0; a < natoms; ++a)
    for (int g = 0; g < 48; ++g) neqa[48 * a + g] = a + 1;
  ops[0] = ops[4] = ops[8] = 1.0;
  if (symmetry != nullptr && symmetry->nops > 1) {
    nops = symmetry->nops;
    symFlag = 1;
    neqa = symmetry->neqa;
    ops = symmetry->ops;
  }
  const char* group = symmetry != nullptr ? symmetry->group : "C1 ";
  const std::int32_t order = symmetry != nullptr ? symmetry->norder : 1;
  double energy[2] = {0.0, 0.0};
  std::vector<double> gradient(3 * static_cast<std::size_t>(natoms));
  hfenergy(1, gradRequest, natoms, atomicNumbers, coords, n, basis.nshell, basis.shells.data(),
           basis.nprim, basis.exponents.data(), basis.coefficients.data(), symFlag, group, &order,
           nops, neqa.data(), ops.data(), charge, multiplicity, intOptions, realOptions, nullptr,
           work, workWords, energy, run.ealpha.data(), run.calpha.data(), run.ebeta.data(),
           run.cbeta.data(), charges.data(), gradient.data(), run.status, nullptr, nullptr, natoms,
           nullptr);
  memfree(&work);
  run.energy = energy[0];
  return run;
}

}  // namespace qv
