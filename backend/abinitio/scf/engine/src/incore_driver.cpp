// The stored-integral variants: in-core RHF/UHF (every integral once, in double precision) and the
// hybrid closed-shell run (a 4-byte store for a first convergence, then direct cycles).
#include <algorithm>
#include <cmath>
#include <limits>

#include "driver_frame.h"
#include "fock_variants.h"
#include "qv/common/backend_run.h"
#include "qv/common/clocks.h"
#include "qv/common/job_stop.h"
#include "qv/common/messages.h"
#include "qv/common/named_memory.h"
#include "qv/fortio/fortio.h"
#include "qv/scf/incore_iterations.h"
#include "qv/scf/integral_store.h"
#include "qv/scf/scf_dense.h"
#include "qv/scf/scf_driver.h"
#include "work_area.h"

using qv::chem::BasisSet;
using qv::chem::MoleculeView;
using qv::common::cpuTime;
using qv::common::elapsedTime;
using qv::common::ElectronCounts;
using qv::common::electronCounts;
using qv::common::flushunit;
using qv::common::grabWorkBlock;
using qv::common::memfree;
using qv::common::memoryAllocationFailed;

namespace qv::scf {

namespace {

using namespace scf_frame;

// The 4-byte first stage converges to its own fixed point: water and ethylene 6-31G* and benzene
// 3-21G reach an RMS change of 1e-9 from their store. Below that its rounding could keep it from
// converging, so it never aims lower; a first stage that ends at its cycle limit while already
// this close (kHandOver) has done what it can, and the direct stage continues from it.
constexpr double kSinglePrecisionFloor = 1.0e-9;
constexpr double kHandOver = 1.0e-6;

// How the store is reduced by symmetry, and whether G must then be symmetrised. A skeleton store
// always goes with symmetrised two-electron matrices. Explicit images need operations that map
// every axis onto plus or minus itself; ABEL with any other group stores every quartet.
struct StorePlan {
  bool explicitImages = false;
  bool skeleton = false;
};

StorePlan storePlan(const SymmetryTables& sy) {
  StorePlan p;
  if (!sy.symmetrise) return p;
  if (sy.abelian)
    p.explicitImages = imagesAreSigns(sy.nsym, sy.ops);
  else
    p.skeleton = true;
  return p;
}

StoreBasis storeBasis(const MoleculeView& molecule, const BasisSet& basis, const Frame& f) {
  StoreBasis b;
  b.natoms = molecule.natoms;
  b.n = basis.nbf;
  b.nshell = basis.nshell;
  b.maxType = f.st.maxType;
  b.shells = basis.shells.data();
  b.coords = molecule.coords;
  b.primExp = f.pp.primExp;
  b.coefs = f.pp.coefKernel;
  b.first = f.st.first;
  b.packIndex = f.st.packIndex;
  b.atomShellRange = f.st.atomShellRange;
  b.nprimTotal = basis.nprim;
  b.primPairFactor = f.pp.primPairFactor;
  b.shellPrimOffset = f.pp.shellPrimOffset;
  return b;
}

StoreSymmetry storeSymmetry(const SymmetryTables& sy, const StorePlan& plan) {
  StoreSymmetry s;
  s.explicitImages = plan.explicitImages;
  s.skeleton = plan.skeleton;
  s.nops = plan.explicitImages || plan.skeleton ? sy.nsym : 1;
  s.atomImage = sy.atomImage;
  s.shellImage = sy.shellImage;
  s.ops = sy.ops;
  s.dRotation = sy.dRotation;
  return s;
}

IncoreScfInput incoreInput(const BasisSet& basis, const Frame& f, const StorePlan& plan, int threads) {
  IncoreScfInput in;
  in.threads = threads;
  in.n = basis.nbf;
  in.packIndex = f.st.packIndex;
  in.H = f.o.H;
  in.X = f.o.X;
  in.S = f.o.Scopy;
  in.symmetrise = plan.skeleton;
  in.nshell = basis.nshell;
  in.nsym = f.sy.nsym;
  in.shellImage = f.sy.shellImage;
  in.invOp = f.sy.invOp;
  in.ops = f.sy.ops;
  in.dRotation = f.sy.dRotation;
  in.first = f.st.first;
  in.count = f.st.count;
  in.adapted = f.adapt.on;
  in.nblocks = f.adapt.nblocks;
  in.blockA = f.adapt.on ? f.adapt.count.data() : nullptr;
  in.blockB = f.adapt.on ? f.adapt.dims.data() : nullptr;
  return in;
}

// The job memory in 8-byte words, which every stored matrix must fit in.
std::int64_t jobMemoryWords(const HfRequest& request, common::BackendRun& run) {
  return request.jobMemoryWords > 0 ? request.jobMemoryWords : run.jobMemoryWords();
}

// A store the job memory cannot hold: the job records the failure and ends with this reason.
void notEnoughMemory(const char* variant, const char* alternatives, ScfResult& result) {
  fortio::writeRecord(6, std::string("  Not enough memory (RAM) for ") + variant + " calculation");
  fortio::writeRecord(6, std::string("  ..resubmit with the ") + alternatives + " keyword");
  fortio::writeRecord(6, "");
  static const char* const kIncore = " Not enough memory for INCORE calculation";
  static const char* const kHybrid = " Not enough memory for HYBRID calculation";
  result.failure = std::string(variant) == "INCORE" ? kIncore : kHybrid;
  result.status = 1;
}

// A named block that is released on every way out of the driver, a stop that unwinds included.
class NamedBlock {
 public:
  NamedBlock() = default;
  NamedBlock(const NamedBlock&) = delete;
  NamedBlock& operator=(const NamedBlock&) = delete;
  ~NamedBlock() { release(); }
  // null when words do not fit the allocator or the allocation fails.
  double* grab(std::int64_t words, const char* tag) {
    if (words > std::numeric_limits<std::int32_t>::max()) return nullptr;
    const std::int32_t count = static_cast<std::int32_t>(std::max<std::int64_t>(words, 1)), fail = 0;
    block_ = grabWorkBlock(&count, tag, &fail, 8);
    return block_;
  }
  void release() {
    if (block_ != nullptr) memfree(&block_);
    block_ = nullptr;
  }
  // The block for a caller that frees it itself.
  double* handOver() {
    double* p = block_;
    block_ = nullptr;
    return p;
  }

 private:
  double* block_ = nullptr;
};

// The column table of the store and the generator's work (normalisation and sign tables), beside
// the store rather than in the SCF's work space.
struct StoreTables {
  NamedBlock block;
  std::int64_t* smcol = nullptr;
  double* work = nullptr;
  std::int64_t words = 0;
  StoreTables(std::int64_t K, const StorePlan& plan, std::int32_t nops) {
    words = intstoreWorkWords(plan.explicitImages, nops);
    double* p = block.grab(K + words, "QVEF SMC");
    if (p == nullptr) memoryAllocationFailed();
    smcol = reinterpret_cast<std::int64_t*>(p);
    work = p + K;
  }
};

// Whether a store of K pairs (and its column table) fits in the job memory, by the measure of the
// TESTMEMORY limits: elements against the words of an in-core store (half of them each for the
// two stores of an open shell) or against twice the words for the 4-byte one.
bool storeFits(std::int64_t K, std::int64_t memoryWords, bool openShell, bool single) {
  const std::int64_t elements = supermatrixLength(K) + K;
  if (single) return elements <= 2 * memoryWords - 2;
  return elements <= (openShell ? memoryWords / 2 - 1 : memoryWords - 1);
}

// The iteration loop's arrays: in the SCF's work space when they fit beside what the set-up took,
// else a block of their own beside the store. The work space is the job's fixed budget, which a
// drug-sized molecule's loop arrays (the DIIS history above all) outgrow.
double* iterationWork(WorkArea& cv, NamedBlock& own, std::int64_t words) {
  if (words <= cv.left()) return cv.doubles(words);
  double* p = own.grab(words, "QVEF ITW");
  if (p == nullptr) memoryAllocationFailed();
  return p;
}

void stageTime(double& cpu, double& wall, double& c0, double& w0) {
  cpu = cpuTime() - c0;
  wall = elapsedTime() - w0;
  c0 = cpuTime();
  w0 = elapsedTime();
}

void printEnergy(const char* text, double E) {
  fortio::writeRecord(6, "");
  fortio::write(6, std::string("(2X,'") + text + "',F17.9)", {E});
}

}  // namespace

void KeptStore::hold(double* block, std::int32_t n) {
  release();
  data_ = block;
  n_ = block != nullptr ? n : 0;
}

void KeptStore::release() {
  if (data_ != nullptr) memfree(&data_);
  data_ = nullptr;
  n_ = 0;
  mixed = false;
}

}  // namespace qv::scf

namespace qv::scf::variants {

using namespace scf_frame;

void incore(const Job& job) {
  HfRequest& request = job.request;
  ScfResult& result = job.result;
  const std::int32_t n = job.n;
  double cpu[5] = {}, wall[5] = {};
  double c0 = cpuTime(), w0 = elapsedTime();
  Start s = start(job);
  const ElectronCounts& ec = s.ec;
  const Frame& f = s.f;
  const bool uhf = ec.unrestricted != 0;
  stageTime(cpu[0], wall[0], c0, w0);

  // The store: checked against the job memory before anything is allocated (UHF keeps a second
  // store of exchange integrals).
  const std::int64_t K = static_cast<std::int64_t>(n) * (n + 1) / 2;
  const std::int64_t memory = jobMemoryWords(request, job.run);
  NamedBlock x2e, xk;
  double* store = storeFits(K, memory, uhf, false) ? x2e.grab(supermatrixLength(K), "QVEF X2E") : nullptr;
  if (store == nullptr) return notEnoughMemory("INCORE", "DIRECT or HYBRID", result);
  const StorePlan plan = storePlan(f.sy);
  StoreTables tables(K, plan, f.sy.nsym);
  const IntStoreCtl ctl{f.st.pureD, job.printLevel, 1, 0, 0};
  intstore(ctl, storeBasis(job.molecule, job.basis, f), storeSymmetry(f.sy, plan), tables.smcol, tables.work,
           tables.words, store);
  double* exchange = nullptr;
  if (uhf) {
    exchange = xk.grab(supermatrixLength(K), "QVEF XK");
    if (exchange == nullptr) return notEnoughMemory("INCORE", "DIRECT or HYBRID", result);
    xksuper(n, K, store, exchange, f.st.packIndex, f.st.packRowCol, tables.smcol);
  }
  rhfsuper(n, K, store, f.st.packRowCol, f.st.packIndex, tables.smcol);
  stageTime(cpu[1], wall[1], c0, w0);

  initialGuess(s.cv, job.settings, job.molecule, job.basis, f, ec, result,
               "  Initial Wavfunction failed. Using core guess");
  printInitialOrbitals(job.run.scf, job.printLevel, n, ec, uhf, result);
  const double Enuc = nuclearEnergy(job);
  if (job.printLevel > 1) fortio::write(6, "(2X,'Nuclear Repulsion Energy = ',F17.9)", {Enuc});

  const double threshold = incoreRmsThreshold(result.convergence, job.settings, request.gradRequest);
  const IncoreScfInput in = incoreInput(job.basis, f, plan, job.run.threads());
  NamedBlock ownIterWork;
  double* iterWork = iterationWork(s.cv, ownIterWork, incoreIterationWords(n, uhf, false));
  s.cv.check();
  double Eelec = 0.0;
  std::int32_t iterStatus = 0;
  result.spinSquared = 0.0;
  if (uhf)
    iuhf(job.settings, threshold, in, ec.nalpha, ec.nbeta, store, exchange, iterWork,
         {result.calpha, result.ealpha}, {result.cbeta, result.ebeta}, Eelec, iterStatus, result.spinSquared);
  else
    irhf(job.settings, threshold, in, ec.nalpha, store, iterWork, {result.calpha, result.ealpha}, Eelec,
         iterStatus);
  xk.release();
  // A skeleton store lacks the quartets that symmetry maps onto others, which an MP2 needs.
  if (request.keepStore != nullptr && !plan.skeleton) {
    request.keepStore->hold(x2e.handOver(), n);
    request.keepStore->mixed = true;
  }
  x2e.release();
  result.energy = Eelec + Enuc;
  stageTime(cpu[2], wall[2], c0, w0);
  static const char* const kLabels[5] = {" ONEE     ", " TWOE     ", " SCF      ", " GRAD     ", " Total    "};
  finishDriver(request, job.molecule, job.basis, f, ec, result, iterStatus, {cpu, wall, kLabels, 3, true});
}

void hybrid(const Job& job) {
  HfRequest& request = job.request;
  ScfResult& result = job.result;
  const std::int32_t n = job.n;
  // The hybrid stages are closed shell: an open shell would get N/2 pairs and a wrong energy.
  if (electronCounts(job.molecule.natoms, job.molecule.z, request.charge, request.multiplicity,
                     job.settings.scfKind)
          .unrestricted != 0) {
    fortio::writeRecord(6, "  The hybrid SCF is closed shell only: this open-shell job runs the direct SCF");
    direct(job);
    return;
  }
  // Rows: 1e integrals, direct SCF, 2e integrals, in-core SCF, gradient, total.
  double cpu[6] = {}, wall[6] = {};
  double c0 = cpuTime(), w0 = elapsedTime();
  Start s = start(job);
  const ElectronCounts& ec = s.ec;
  const Frame& f = s.f;
  initialGuess(s.cv, job.settings, job.molecule, job.basis, f, ec, result,
               " Initial Wavfunction failed. Using core guess");
  printInitialOrbitals(job.run.scf, job.printLevel, n, ec, false, result);
  stageTime(cpu[0], wall[0], c0, w0);

  const double firstThreshold =
      std::max(incoreRmsThreshold(result.convergence, job.settings, request.gradRequest), kSinglePrecisionFloor);
  const std::int64_t K = static_cast<std::int64_t>(n) * (n + 1) / 2;
  NamedBlock x2e;
  float* store = storeFits(K, jobMemoryWords(request, job.run), false, true)
                     ? reinterpret_cast<float*>(x2e.grab((supermatrixLength(K) + 1) / 2 + 2, "QVEF X2E"))
                     : nullptr;
  if (store == nullptr) return notEnoughMemory("HYBRID", "DIRECT", result);
  const StorePlan plan = storePlan(f.sy);
  StoreTables tables(K, plan, f.sy.nsym);
  const IntStoreCtl ctl{f.st.pureD, job.printLevel, 1, 0, 0};
  intstoresp(ctl, storeBasis(job.molecule, job.basis, f), storeSymmetry(f.sy, plan), tables.smcol, tables.work,
             tables.words, store);
  rhfsupersp(n, K, store, f.st.packRowCol, f.st.packIndex, tables.smcol);
  stageTime(cpu[2], wall[2], c0, w0);

  const IncoreScfInput in = incoreInput(job.basis, f, plan, job.run.threads());
  WorkArea stage = s.cv;
  NamedBlock ownIterWork;
  double* iterWork = iterationWork(stage, ownIterWork, incoreIterationWords(n, false, true));
  stage.check();
  double Eelec = 0.0;
  std::int32_t iterStatus = 0;
  double firstRms = 0.0;
  irhfsp(job.settings, firstThreshold, in, ec.nalpha, store, iterWork, {result.calpha, result.ealpha}, Eelec,
         iterStatus, &firstRms);
  x2e.release();
  stageTime(cpu[3], wall[3], c0, w0);
  const double Enuc = nuclearEnergy(job);
  result.energy = Eelec + Enuc;
  const bool handOver = iterStatus < 0 && iterStatus != kScfStoppedByRequest && firstRms <= kHandOver;
  if (handOver)
    fortio::writeRecord(6, "  The single-precision stage stopped at its precision: the direct SCF continues");
  if (!settleIterations(handOver ? 0 : iterStatus, result)) return;
  if (job.printLevel > 1) {
    fortio::write(6, "(2X,'Nuclear Repulsion Energy = ',F17.9)", {Enuc});
    printEnergy("E(HF) = ", result.energy);
  }

  ScfSettings run = job.settings;
  run.converge = result.convergence;
  iterStatus = directIterations(s.cv, run, job.run.threads(), job.molecule, job.basis, f, ec, result, Eelec);
  result.energy = Eelec + Enuc;
  stageTime(cpu[1], wall[1], c0, w0);
  static const char* const kLabels[6] = {" 1e integrals ", " Direct SCF   ", " 2e integrals ",
                                         " In-core SCF  ", " Gradient     ", " Total        "};
  if (!finishDriver(request, job.molecule, job.basis, f, ec, result, iterStatus, {cpu, wall, kLabels, 4, true}))
    return;
  const std::int32_t unit = 6;
  flushunit(&unit);
}

}  // namespace qv::scf::variants
