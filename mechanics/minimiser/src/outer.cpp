// Outer loop of the truncated-Newton minimiser: pattern set-up and symbolic factorisation, inner
// solve, line search, convergence score, progress, checkpoints and the soft-kill poll.
#include "qv/common/clocks.h"
#include "qv/common/logical_files.h"
#include "qv/common/messages.h"
#include "qv/minimiser/min_progress.h"
#include "qv/minimiser/min_variables.h"
#include "qv/minimiser/minimiser.h"
#include "qv/minimiser/sparse_hessian.h"
#include "qv/minimiser/sparse_solver.h"
#include "qv/mm/energy_report.h"
#include "qv/mm/mm_archive.h"
#include "qv/mm/mm_molecule.h"
#include "qv/mm/read_keys.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

using qv::common::cpuTime;
using qv::common::elapsedTime;
using qv::common::jobPrintf;
using qv::common::logicalFilePath;
using qv::mm::MmCalcData;
using qv::mm::MmMolecule;
using qv::mm::MmOptions;
using qv::mm::mmSoftKillSignal;
using qv::mm::PatternOrdering;
using qv::mm::printEnergyComponents;
using qv::mm::RUN_BUILDER;
using qv::mm::RUN_SECOND;
using qv::mm::RUN_TRACKFROZEN;
using qv::mm::RUN_USEFROZEN;
using qv::mm::variablesToCartesian;
using qv::mm::writeMechanicsArchive;

namespace qv::minimiser {

void calc_gnxn_(std::int32_t nVar, const double* x, const double* g, double* xNorm, double* xAtomMax,
                double* xAtomRms, double* gNorm, double* gAtomMax, double* gAtomRms) {
  auto norms = [nVar](const double* v, double* whole, double* atomMax, double* atomRms) {
    double s = 0, m = 0;
    for (std::int32_t i = 0; i + 2 < nVar; i += 3) {
      const double a = v[i] * v[i] + v[i + 1] * v[i + 1] + v[i + 2] * v[i + 2];
      s += a;
      m = std::max(m, a);
    }
    for (std::int32_t i = nVar - nVar % 3; i < nVar; ++i) s += v[i] * v[i];
    *whole = std::sqrt(s);
    *atomMax = std::sqrt(m);
    const std::int32_t atoms = nVar / 3;
    *atomRms = atoms > 0 ? *whole * std::sqrt(1.0 / atoms) : 0.0;
  };
  norms(x, xNorm, xAtomMax, xAtomRms);
  norms(g, gNorm, gAtomMax, gAtomRms);
}

void zeroSymmetryFixed(std::int32_t nVar, double* v, const MmCalcData* cd) {
  if (!cd->symActive) return;
  if (nVar != cd->nVar) jobPrintf("ERROR: # of degrees of freedom not consistent\n");
  const MmMolecule* mol = cd->mol;
  for (std::int32_t t = 0; 3 * t + 2 < nVar && 3 * static_cast<std::size_t>(t) + 2 < cd->coordDefA.size(); ++t) {
    if (cd->coordDefA[3 * t] != 5) continue;
    double* q = v + 3 * t;
    // Keep the atom on its symmetry elements, whatever their orientation: average the
    // direction over the operations that leave the atom in place.
    const std::int32_t a = cd->coordDefA[3 * t + 1];
    if (mol && cd->symOps && a >= 0) {
      double sum[3] = {0, 0, 0};
      std::int32_t s = 0;
      for (std::int32_t o = 0; o < cd->symOrder; ++o) {
        const std::size_t at = static_cast<std::size_t>(a) * 48 + o;
        if (at >= mol->symAtomMap.size() || mol->symAtomMap[at] - 1 != a) continue;
        const double* R = cd->symOps + 9 * o;
        for (int r = 0; r < 3; ++r) sum[r] += R[3 * r] * q[0] + R[3 * r + 1] * q[1] + R[3 * r + 2] * q[2];
        ++s;
      }
      if (s > 1)
        for (int r = 0; r < 3; ++r) q[r] = sum[r] / s;
    }
    const std::int32_t u = cd->coordDefA[3 * t + 2];
    if (u < 0 || u >= static_cast<std::int32_t>(cd->symAtomFlags.size())) continue;
    const std::uint8_t bits = cd->symAtomFlags[u];
    for (int c = 0; c < 3; ++c)
      if (bits & (1u << c)) q[c] = 0;
  }
}

namespace {

template <class T>
bool ensure(std::vector<T>& v, std::size_t n) {
  try {
    if (v.size() < n) v.assign(n, T{});
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

double dot(std::int32_t n, const double* a, const double* b) {
  double s = 0;
  for (std::int32_t i = 0; i < n; ++i) s += a[i] * b[i];
  return s;
}

}  // namespace

// Checkpoint beside the archive: a temporary in the same directory, renamed over it, so a crash
// leaves the previous archive or the new one, never half a record.
void writeCheckpoint(const double* x, double energy, std::int32_t step, const MmMolecule* mol, const MmCalcData* cd) {
  char path[2049] = {};
  std::int32_t len = 0;
  logicalFilePath("ARCHIVE", path, &len, 0, 0);
  path[2048] = 0;
  if (std::strlen(path) < 2) {
    jobPrintf("Unable to write the checkpoint file\n");
    return;
  }
  const std::string tmp = std::string(path) + ".ckpt.tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  std::FILE* f = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
  if (!f) {
    if (fd >= 0) ::close(fd);
    jobPrintf("Unable to write the checkpoint file\n");
    return;
  }
  char title[64];
  std::snprintf(title, sizeof title, "Temporary Checkpoint, step %d", step);
  const double* xyz = x;
  writeMechanicsArchive(f, cd->nAtoms, mol->elements.data(), xyz,
                        {.runFlags = mol->runFlags,
                         .energy = energy,
                         .headerInt = mol->inputBondCount,
                         .title = title,
                         .line2 = " .. ",
                         .pointGroup = mol->pointGroup,
                         .ffName = "",
                         .status = 2});
  const bool ok = std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0;
  const bool closed = std::fclose(f) == 0;
  if (!ok || !closed || std::rename(tmp.c_str(), path) != 0) {
    ::unlink(tmp.c_str());
    jobPrintf("Unable to write the checkpoint file\n");
  }
}

namespace {

struct Work {
  std::vector<double>& p;
  std::vector<double>& x0;
  std::vector<double>& r;
  std::vector<double>& z;
  std::vector<double>& blk;  // 4 x nVar
  std::vector<std::int32_t>& perm;
  std::vector<std::int32_t>& invPerm;
  std::vector<std::int32_t>& ia;
  std::vector<std::int32_t>& ja;
  std::vector<double>& a;
  std::vector<std::int32_t>& isp;
  std::vector<double>& rsp;
};

// The convergence tests of one cycle, in the order the step line prints them: the energy change,
// energy with step and gradient (U), the gradient per atom (G), the tight gradient, the
// displacement (D) and the strong gradient that ends the run at once.
struct CycleTests {
  bool energyTest = false, testU = false, testG = false, tight = false, testD = false, strong = false;
};

// One run of the outer loop: the settings it takes once from its controls and the molecule, the
// work it binds in the calculation data's cached storage, and the state one cycle hands the next.
class TruncatedNewtonRun {
 public:
  TruncatedNewtonRun(std::int32_t nVar, double* x, double* grad, const MinimiserControls& controls,
                     MinimiserOutcome& outcome, MmMolecule* mol, MmCalcData* cd, const MmEnergyFn& energy);
  // It binds the caller's vectors and the calculation data's storage.
  TruncatedNewtonRun(const TruncatedNewtonRun&) = delete;
  TruncatedNewtonRun& operator=(const TruncatedNewtonRun&) = delete;
  void run();

 private:
  bool allocateWork();
  bool start();
  const double* cartesian();
  std::int32_t buildPattern();
  bool fitPattern();
  bool sizeFactorStorage();
  bool orderAndFactorise(std::int32_t* err);
  void bindInner();
  bool iterate();
  bool solveDirection();
  void stopRun();
  void searchAlongDirection();
  void measureStep();
  CycleTests scoreConvergence();
  void printCycle(const CycleTests& t);
  void refreshOrCheckpoint();
  bool stopsHere(const CycleTests& t);
  bool nextHessian();
  void finish();

  // The call.
  const std::int32_t nVar_;
  double* const x_;
  double* const grad_;
  MinimiserOutcome& out_;
  MmMolecule* const mol_;
  MmCalcData* const cd_;
  const MmEnergyFn& energy_;
  // Settings.
  const std::int32_t innerFlags_, truncTest_, refreshMode_, summary_;
  const double energyTol_, gradTol_, dispTol_;
  std::int32_t hessCapacity_, maxIter_;
  std::int32_t printLevel_ = 0, K_ = 0, symMode_ = 1, looseNoise_ = 0, printEvery_ = 0;
  double sqrtTolE_ = 0, cbrtTolE_ = 0, refresh_ = 0.25, rn_ = 1;
  std::uint32_t runFlags_ = 0, units_ = 0;
  bool subspace_ = false, checkpoints_ = false;
  // Work.
  Work w_;
  std::size_t n_ = 0, kk_ = 0;
  // The subspace option keeps every search vector and its product; the iterative preconditioner
  // has its own vectors. Both are asked for only by callers of minimiseTruncatedNewton that pass their bits.
  std::vector<double> subspaceVecs_, subspaceSteps_, precWork_;
  std::vector<std::int32_t> subspacePivots_;
  std::vector<double> cartBuf_;  // the geometry monitor and the checkpoints see Cartesian coordinates
  InnerWork iw_;
  std::int32_t extra_ = 0, storageSize_ = 0;
  std::int64_t storageFloor_ = 0;
  // The reordered pattern whose symbolic factorisation the work area holds.
  std::vector<std::int32_t> factoredIa_, factoredJa_;
  bool factored_ = false;
  // The point and its measures.
  double comps_[30] = {};
  double E_ = 0, Eprev_ = 0, stepSq_ = 0, dMax_ = 0;
  double distMax_ = 0, distRms_ = 0, angMax_ = 0, angRms_ = 0, torMax_ = 0, torRms_ = 0;
  double xNorm_ = 0, xAtomMax_ = 0, xAtomRms_ = 0, gNorm_ = 0, gAtomMax_ = 0, gAtomRms_ = 0;
  double xRms_ = 0, gRms_ = 0;
  // This cycle's direction and line search.
  InnerOutcome inner_;
  LineSearchStep step_;
  // Across cycles.
  std::int32_t score_ = 0, failures_ = 0, negCurv_ = 0, totalInner_ = 0, nEval_ = 1;
  double accumulated_ = 0;
  bool rebuilt_ = false, converged_ = false, lastFailed_ = false, checkpointIntervalFixed_ = false;
  bool inLineSearch_ = false;  // x_ holds a trial point; w_.x0 the accepted one
  std::int32_t lsInfo_ = 0, lastPrint_ = 0, alternate_ = 0;  // alternate_ 2: mode 1 becomes 3
  double lastUpdateWall_ = 0, lastCheckpointWall_ = 0, lastPrintCpu_ = 0;
};

TruncatedNewtonRun::TruncatedNewtonRun(std::int32_t nVar, double* x, double* grad,
                                       const MinimiserControls& controls, MinimiserOutcome& outcome,
                                       MmMolecule* mol, MmCalcData* cd, const MmEnergyFn& energy)
    : nVar_(nVar),
      x_(x),
      grad_(grad),
      out_(outcome),
      mol_(mol),
      cd_(cd),
      energy_(energy),
      innerFlags_(controls.innerFlags),
      truncTest_(controls.truncTest),
      refreshMode_(controls.refreshMode),
      summary_(controls.summary),
      energyTol_(controls.energyTol),
      gradTol_(controls.gradTol),
      dispTol_(controls.dispTol),
      hessCapacity_(controls.hessCapacity),
      maxIter_(controls.maxIter),
      w_{cd->minWork1, cd->minCoordsA, cd->minWork2, cd->minWork3, cd->minWork4, cd->minInt1,
         cd->minInt2,  cd->minInt3,    cd->minInt4,  cd->minWork5, cd->minInt5,  cd->minWork6} {
  out_.status = 0;
  printLevel_ = cd->verbosity;
  if (maxIter_ < 0) maxIter_ = 2 * nVar;
  K_ = std::max(1, std::min(static_cast<std::int32_t>(std::sqrt(nVar * 0.5)) + 10, nVar - 1));
  // A pattern without the near pairs' blocks (the stepped stages) leaves a factor far from the
  // Hessian the products use: the inner solve then needs many more steps to reach a Newton-like
  // direction, and stopped after the usual few it creeps for thousands of cycles. The model
  // test still ends each solve as soon as it stops paying.
  if (innerFlags_ > 0 && cd->hessLevelB < 6) K_ = std::max(1, std::min(10 * K_, nVar - 1));
  if (cd->runFlags & RUN_USEFROZEN)
    symMode_ = 3;
  else if (!(mol && std::strncmp(mol->pointGroup, "C1", 2) == 0) && mol && mol->pointGroup[0] != 0)
    symMode_ = 2;
  // Frozen atoms and reduced variables are not free rigid bodies.
  if (symMode_ == 1 && (nVar != 3 * cd->nAtoms || cd->symActive)) symMode_ = 3;
  looseNoise_ = mol && mm::traitsOf(mol->opts.forceField).mm4;
  sqrtTolE_ = std::sqrt(energyTol_);
  cbrtTolE_ = std::pow(energyTol_, 0.33333);
  runFlags_ = mol ? mol->runFlags : cd->runFlags;
  printEvery_ = mol ? mol->opts.printEvery : 0;
  refresh_ = mol ? mol->opts.refreshTime : 0.25;
  units_ = cd->modelFlags;
  n_ = static_cast<std::size_t>(std::max(nVar, 1));
  kk_ = static_cast<std::size_t>(K_);
  subspace_ = innerFlags_ > 0 && (innerFlags_ & 0x20);
  rn_ = nVar >= 1 ? 1.0 / std::sqrt(static_cast<double>(nVar)) : 1.0;
  checkpoints_ = mol && mol->checkpointEvery > 0 && mol->maxCheckpoints > 0;
}

void TruncatedNewtonRun::run() {
  if (!allocateWork() || !start()) return;
  if (iterate()) finish();
}

// The cached vectors at their sizes; false (status 12) when memory runs out.
bool TruncatedNewtonRun::allocateWork() {
  const std::size_t n = n_, kk = kk_;
  if (!ensure(w_.p, n) || !ensure(w_.x0, std::max<std::size_t>(n, static_cast<std::size_t>(cd_->nVar))) ||
      !ensure(w_.r, n) || !ensure(w_.z, n) || !ensure(w_.blk, 4 * n) || !ensure(w_.perm, n) ||
      !ensure(w_.invPerm, n)) {
    jobPrintf("WARNING: out of memory in PCG-minimizer (1)\n");
    out_.status = 12;
    return false;
  }
  if (innerFlags_ > 0 && !ensure(w_.ia, n + 2)) {
    jobPrintf("WARNING: out of memory in PCG-minimizer (1.1)\n");
    out_.status = 12;
    return false;
  }
  try {
    if (subspace_) {
      subspaceVecs_.assign(2 * n * kk + kk * (kk + 1), 0.0);
      subspaceSteps_.assign(4 * kk, 0.0);
      subspacePivots_.assign(kk, 0);
    }
  } catch (const std::bad_alloc&) {
    jobPrintf("WARNING: out of memory in PCG-minimizer (4)\n");
    out_.status = 12;
    return false;
  }
  if (innerFlags_ > 0 && (innerFlags_ & 0x03) == 2 && !ensure(precWork_, 4 * n)) {
    jobPrintf("WARNING: out of memory in PCG-minimizer (1)\n");
    out_.status = 12;
    return false;
  }
  return true;
}

const double* TruncatedNewtonRun::cartesian() {
  if (cd_->coordDefA.empty() && nVar_ == 3 * cd_->nAtoms) return x_;
  cartBuf_.assign(3 * static_cast<std::size_t>(cd_->nAtoms), 0.0);
  if (cd_->cartScratch.size() >= cartBuf_.size())
    std::copy(cd_->cartScratch.begin(), cd_->cartScratch.begin() + cartBuf_.size(), cartBuf_.begin());
  std::vector<double> vars(x_, x_ + nVar_);
  variablesToCartesian(nVar_, vars.data(), cd_->nAtoms, cartBuf_.data(), cd_);
  return cartBuf_.data();
}

// The first evaluation, its line and the exits before any cycle (no cycles asked, the gradient
// already small, no room for the pattern); true when the cycles are to run.
bool TruncatedNewtonRun::start() {
  if (cd_->hessRowStart.size() <= static_cast<std::size_t>(cd_->nAtoms)) {
    const std::int32_t s = setUpHessianStorage(cd_);
    if (s != 0) {
      out_.status = s;
      return false;
    }
  }
  const std::int32_t firstRequest = (maxIter_ == 0 && (runFlags_ & RUN_TRACKFROZEN)) ? 0xF00002 : 2;
  clearExtraDiagonals(*cd_);
  energy_(nVar_, x_, comps_, grad_, firstRequest, cd_);
  E_ = comps_[0];
  internalGeometryChange(cartesian(), &distMax_, &distRms_, &angMax_, &angRms_, &torMax_, &torRms_, cd_);
  if (printLevel_ > 2) {
    jobPrintf("\n  Initial Energy\n");
    printEnergyComponents(cd_);
  }
  calc_gnxn_(nVar_, x_, grad_, &xNorm_, &xAtomMax_, &xAtomRms_, &gNorm_, &gAtomMax_, &gAtomRms_);
  xRms_ = xNorm_ * rn_, gRms_ = gNorm_ * rn_;
  if (printLevel_) {
    MinStepLine h;
    h.mode = 1;
    h.level = printLevel_;
    h.cycle = out_.iterations;
    h.energy = E_;
    h.gMax = gAtomMax_;
    h.units = units_;
    printMinimiserStep(h);
  }
  if (maxIter_ == 0) {
    out_.energy = E_;
    return false;
  }
  update_shared_(x_, E_, gAtomMax_, out_.iterations, cd_);
  if (gRms_ < (std::fabs(E_) + 1) * gradTol_ * 1e-5 && gRms_ < gradTol_ * 1e-5) {
    if (printLevel_) jobPrintf("Initial gradient sufficiently small. \n  Minimization done.\n");
    out_.energy = E_;
    return false;
  }
  if (innerFlags_ > 0) {
    // The room the force-field pass gives the pattern: a tenth more than the map's entries (every
    // pair block counted), in whole atom blocks beside the diagonals, so that the first build fits.
    const std::int64_t entries = 3 * static_cast<std::int64_t>(cd_->nAtoms) +
                                 9 * static_cast<std::int64_t>(cd_->hessRowStart[cd_->nAtoms] - cd_->nAtoms);
    const std::int64_t blocks =
        static_cast<std::int64_t>(1.1 * static_cast<double>(entries)) - nVar_ / 3 + 28;
    const std::int64_t room = 3 * static_cast<std::int64_t>(nVar_) + 9 * (blocks / 9);
    hessCapacity_ = static_cast<std::int32_t>(
        std::max<std::int64_t>(hessCapacity_, std::min<std::int64_t>(room, std::int64_t{1} << 30)));
    const std::int32_t s = buildPattern();
    if (s != 0) {
      out_.status = s;
      out_.energy = E_;
      return false;
    }
  }
  bindInner();
  out_.status = 0;
  lastPrint_ = out_.iterations;
  lastUpdateWall_ = elapsedTime(), lastCheckpointWall_ = elapsedTime(), lastPrintCpu_ = cpuTime();
  Eprev_ = E_;
  return true;
}

// The Hessian's pattern at x within the room, the room grown (status -1) when it does not fit;
// false when memory runs out.
bool TruncatedNewtonRun::fitPattern() {
  const std::int32_t nVar = nVar_;
  bool fitted = false, truncated = false;
  for (int shortfall = 0; shortfall < 2 && !fitted; ++shortfall) {
    const std::size_t cap = static_cast<std::size_t>(nVar) + hessCapacity_ + 4;
    if (!ensure(w_.ja, cap) || !ensure(w_.a, cap)) {
      jobPrintf("WARNING: out of memory in PCG-minimizer(2)\n");
      return false;
    }
    cd_->pcgWorkSize = static_cast<std::int32_t>(cap);
    std::int32_t patVars = (cd_->coordDefA.empty() && nVar == 3 * cd_->nAtoms) ? 0 : nVar;
    // A truncated pattern counts as a shortfall: the full size decides.
    const std::int64_t full =
        buildHessianPattern(&patVars, x_, w_.a.data(), w_.ia.data(), w_.ja.data(), cd_) + 1;
    truncated = w_.ia[nVar] < full;
    const std::int32_t P = static_cast<std::int32_t>(std::max<std::int64_t>(w_.ia[nVar], full));
    if (P <= hessCapacity_ + nVar) {
      if (printLevel_ > 2) {
        double pct = 100.0 * P / (nVar * (nVar + 1.0) / 2.0);
        if (pct > 99.9999) pct = 100;
        jobPrintf(" PCG-hessian filled at %%%.2f\n", pct);
      }
      fitted = true;
    } else {
      out_.status = -1;
      if (shortfall == 0 && printLevel_ > 3)
        jobPrintf("  Insufficient storage for sparse matrix(3)\n  ....Attempting to recover. \n");
      else if (shortfall == 1 && printLevel_ >= 3)
        jobPrintf("  Insufficient storage for sparse matrix(3)\n  ....Attempting to continue. \n");
      hessCapacity_ = P + nVar;
    }
  }
  if (truncated && printLevel_ > 0) {
    jobPrintf("WARNING: PCG hessian truncated, (original size too small)\n");
    jobPrintf("         Atoms have moved significantly from original positions.\n");
  }
  return true;
}

// The factor's work area for the pattern's room and what earlier attempts asked; false when it
// cannot be had.
bool TruncatedNewtonRun::sizeFactorStorage() {
  const std::int32_t nVar = nVar_;
  std::int64_t S = extra_ + 4 * static_cast<std::int64_t>(hessCapacity_) + 3 * nVar + 10 +
                   static_cast<std::int64_t>(nVar) * extra_;
  if (S < storageSize_) S = storageSize_ + static_cast<std::int64_t>(nVar) * extra_ + extra_;
  S = std::max(S, storageFloor_);
  if (S > (std::int64_t{1} << 31) - 16 || !ensure(w_.isp, static_cast<std::size_t>(S)) ||
      !ensure(w_.rsp, static_cast<std::size_t>(S))) {
    jobPrintf("WARNING: out of memory in PCG-minimizer(3)\n");
    return false;
  }
  storageSize_ = static_cast<std::int32_t>(S);
  return true;
}

// Ordering and symbolic factorisation of the pattern; err the solver's code. False when the
// ordering fails or the pattern holds a duplicate.
bool TruncatedNewtonRun::orderAndFactorise(std::int32_t* err) {
  const std::int32_t N = nVar_;
  for (std::int32_t i = 0; i < N; ++i) w_.perm[i] = w_.invPerm[i] = i + 1;
  std::int32_t orderFlag = 0, esp = 0;
  *err = 0;
  // A re-sort that moves pairs between classes the pattern does not tell apart, and the next
  // stage of a stepped run, rebuild the pattern just ordered: its ordering is the one found then.
  PatternOrdering& last = cd_->lastOrdering;
  const std::size_t rows = static_cast<std::size_t>(N) + 1, nnz = static_cast<std::size_t>(w_.ia[N] - 1);
  // The ordering does not depend on the room, which only has to pass the ordering's own check.
  const bool ordered = last.valid && (storageSize_ - N) / 2 >= N && last.ia.size() == rows &&
                       last.ja.size() == nnz && last.perm.size() == static_cast<std::size_t>(N) &&
                       std::equal(last.ia.begin(), last.ia.end(), w_.ia.begin()) &&
                       std::equal(last.ja.begin(), last.ja.end(), w_.ja.begin());
  // The same pattern as this run factorised last, with its symbolic factorisation still in the
  // work area: the reordered pattern it was made from is all that is needed again.
  if (ordered && factored_ && factoredIa_.size() == rows && factoredJa_.size() == nnz &&
      detail::haveSymbolicFactor(N, w_.isp.data())) {
    std::copy(last.perm.begin(), last.perm.end(), w_.perm.begin());
    std::copy(last.invPerm.begin(), last.invPerm.end(), w_.invPerm.begin());
    std::copy(factoredIa_.begin(), factoredIa_.end(), w_.ia.begin());
    std::copy(factoredJa_.begin(), factoredJa_.end(), w_.ja.begin());
    return true;
  }
  factored_ = false;
  if (ordered) {
    // The reordering alone (path 5) after that ordering.
    std::copy(last.perm.begin(), last.perm.end(), w_.perm.begin());
    std::copy(last.invPerm.begin(), last.invPerm.end(), w_.invPerm.begin());
    orderSparseMatrix(N, w_.ia.data(), w_.ja.data(), w_.a.data(), w_.perm.data(), w_.invPerm.data(),
                      storageSize_, w_.isp.data(), 5, &orderFlag);
  } else {
    last.valid = false;
    last.ia.assign(w_.ia.begin(), w_.ia.begin() + static_cast<std::ptrdiff_t>(rows));
    last.ja.assign(w_.ja.begin(), w_.ja.begin() + static_cast<std::ptrdiff_t>(nnz));
    orderSparseMatrix(N, w_.ia.data(), w_.ja.data(), w_.a.data(), w_.perm.data(), w_.invPerm.data(),
                      storageSize_, w_.isp.data(), 4, &orderFlag);
    if (orderFlag == 0) {
      last.perm.assign(w_.perm.begin(), w_.perm.begin() + N);
      last.invPerm.assign(w_.invPerm.begin(), w_.invPerm.begin() + N);
      last.valid = true;
    }
  }
  if (orderFlag == 0)
    sparseFactorSolve({N, w_.perm.data(), w_.invPerm.data(), w_.ia.data(), w_.ja.data(), w_.a.data()},
                      nullptr, nullptr, {storageSize_, w_.isp.data(), w_.rsp.data(), &esp}, 4, err);
  if (orderFlag != 0 || *err < 0) {
    jobPrintf(" Insufficient storage or duplicate entry in PCG [%d,%d,%d,%d]\n", orderFlag, *err, *err / N,
              *err % N);
    return false;
  }
  if (*err == 0) {
    factoredIa_.assign(w_.ia.begin(), w_.ia.begin() + static_cast<std::ptrdiff_t>(rows));
    factoredJa_.assign(w_.ja.begin(), w_.ja.begin() + static_cast<std::ptrdiff_t>(nnz));
    factored_ = true;
  }
  return true;
}

// Pattern and symbolic factorisation, with more room for the factor when it runs short: 0, 12
// (memory or storage) or 111 (another solver error).
std::int32_t TruncatedNewtonRun::buildPattern() {
  const std::int32_t N = nVar_;
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (!fitPattern() || !sizeFactorStorage()) return 12;
    std::int32_t err = 0;
    if (!orderAndFactorise(&err)) return 12;
    if (err == 0) {
      copyHessianToPattern(w_.ia.data(), w_.ja.data(), w_.a.data(), cd_);
      return 0;
    }
    const std::int32_t kind = err / N;
    if (kind == 7 || kind == 10) return 12;
    // Short of room for the factor: 12N+k says by how much the area that was tried falls short
    // (about k N), so that area grows by it; a structure that outgrew the area (6N+k, heavy
    // fill) gets the area doubled.
    if ((kind == 12 || kind == 6) && attempt < 3) {
      if (printLevel_ > 1) jobPrintf("  Requesting more memory for inverse hessian\n");
      if (kind == 12) {
        extra_ = err % N + 1;
        storageFloor_ = storageSize_ + static_cast<std::int64_t>(nVar_) * extra_ + extra_;
      } else
        storageSize_ = static_cast<std::int32_t>(std::min<std::int64_t>(
            2 * static_cast<std::int64_t>(storageSize_), (std::int64_t{1} << 31) - 64));
      continue;
    }
    if (kind == 12 || kind == 6) return 12;
    if (printLevel_ > 0) jobPrintf("  Internal error solving sparse matrix\n");
    if (printLevel_ > 1) jobPrintf("    error = %d (%d %d) N=%d\n", err, err / N, err % N, nVar_);
    return 111;
  }
  return 12;
}

void TruncatedNewtonRun::bindInner() {
  const std::size_t n = n_, kk = kk_;
  iw_.perm = w_.perm.data();
  iw_.invPerm = w_.invPerm.data();
  iw_.ia = innerFlags_ > 0 ? w_.ia.data() : nullptr;
  iw_.ja = w_.ja.empty() ? nullptr : w_.ja.data();
  iw_.a = w_.a.empty() ? nullptr : w_.a.data();
  iw_.isp = w_.isp.empty() ? nullptr : w_.isp.data();
  iw_.rsp = w_.rsp.empty() ? nullptr : w_.rsp.data();
  iw_.storageSize = storageSize_;
  iw_.factorAge = -1;
  iw_.work = w_.blk.data();
  iw_.z = w_.z.data();
  iw_.d = w_.blk.data() + n;
  iw_.hd = w_.blk.data() + 2 * n;
  if (subspace_) {
    iw_.V = subspaceVecs_.data();
    iw_.HV = iw_.V + n * kk;
    iw_.T = iw_.HV + n * kk;
    iw_.Tcopy = iw_.T + kk * (kk + 1) / 2;
    iw_.steps = subspaceSteps_.data();
    iw_.pivots = subspacePivots_.data();
  }
  if (!precWork_.empty()) iw_.precWork = precWork_.data();
}

// The cycles; false when the run stops without its closing lines (a termination request, no
// room for a rebuilt pattern).
bool TruncatedNewtonRun::iterate() {
  // An evaluation of the cycles may stop part way on a termination request: the run then ends at
  // its last accepted point (the line search's start when the stop came inside it).
  mm::gSetupStopArmed = false;
  struct Armed {
    Armed() { mm::gEvaluationStopArmed = true; }
    ~Armed() { mm::gEvaluationStopArmed = false; }
  } armed;
  try {
    while (out_.iterations < maxIter_) {
      ++out_.iterations;
      if (!solveDirection()) return false;
      inLineSearch_ = true;
      searchAlongDirection();
      inLineSearch_ = false;
      measureStep();
      const CycleTests t = scoreConvergence();
      printCycle(t);
      rebuilt_ = false;
      refreshOrCheckpoint();
      if (stopsHere(t)) break;
      if (innerFlags_ > 0 && !nextHessian()) return false;
    }
  } catch (const mm::EvaluationStopped&) {
    if (inLineSearch_) {
      std::copy(w_.x0.begin(), w_.x0.begin() + nVar_, x_);
      E_ = Eprev_;
      inLineSearch_ = false;
    }
    stopRun();
    return false;
  }
  return true;
}

// The end of a run a termination request stopped: its point and energy published.
void TruncatedNewtonRun::stopRun() {
  if (printLevel_) jobPrintf(" *** Termination request received. ***\n");
  out_.status = 1;
  out_.energy = E_;
  update_shared_(x_, E_, gAtomMax_, out_.iterations, cd_);
}

// The inner solve for this cycle's direction, then the soft-kill poll; false when stopped.
bool TruncatedNewtonRun::solveDirection() {
  const std::int32_t flagsNow = (lsInfo_ == -4 || lsInfo_ == -13 || lsInfo_ == -14) ? -1 : innerFlags_ ^ alternate_;
  inner_ = InnerOutcome{};
  truncatedNewtonStep(nVar_, {K_, flagsNow, truncTest_, symMode_, printLevel_, 0.5}, x_, grad_, w_.p.data(),
                      w_.r.data(), inner_, iw_, &negCurv_, cd_, energy_);
  totalInner_ += inner_.innerIters;
  // A factor of a pattern without the near pairs' blocks (the stepped stages) can be far from the
  // Hessian: when a solve with it at every step leaves the residual where it started, the run
  // goes on with steps without it between steps with it (a 527-atom peptide with cut-offs crept
  // for thousands of cycles otherwise).
  if (flagsNow > 0 && (flagsNow & 0x03) == 1 && cd_->hessLevelB < 6 && inner_.innerIters > 1 &&
      inner_.resRatio >= 0.9)
    alternate_ = 2;
  if (mmSoftKillSignal() != 0 || (cd_->mol && cd_->mol->cancelRequest.load() != 0)) {
    stopRun();
    return false;
  }
  return true;
}

// The direction capped at one unit for its largest atom, then the line search along it.
void TruncatedNewtonRun::searchAlongDirection() {
  const std::int32_t N = nVar_;
  Eprev_ = E_;
  zeroSymmetryFixed(nVar_, w_.p.data(), cd_);
  double& pSq = inner_.pSq;
  double& pAtomMaxSq = inner_.pAtomMaxSq;
  const double q = inner_.qModel;
  if (pAtomMaxSq > 1) {
    const double s = 1 / std::sqrt(pAtomMaxSq);
    for (std::int32_t i = 0; i < N; ++i) w_.p[i] *= s;
    pSq /= pAtomMaxSq;
    pAtomMaxSq = 1;
  }
  if (pAtomMaxSq <= 0) pAtomMaxSq = dot(N, w_.p.data(), w_.p.data()) > 0 ? 1e-300 : 1;
  double ftol = (q < 0 && std::fabs(q) < 1e-4) ? 5 * std::fabs(q) : 1e-4;
  lsInfo_ = 0;
  step_ = LineSearchStep{1.0, 1.5 / std::sqrt(pAtomMaxSq), lsInfo_, 0};
  minimiserLineSearch(nVar_, x_, &E_, grad_, w_.p.data(), &ftol, {0.15, 8, printLevel_, 1, looseNoise_},
                      step_, w_.x0.data(), cd_, energy_);
  lsInfo_ = step_.info;
  nEval_ += step_.nfev;
}

// The step taken and the norms and geometry change at the new point.
void TruncatedNewtonRun::measureStep() {
  const std::int32_t N = nVar_;
  inner_.pSq = dot(N, w_.p.data(), w_.p.data());
  double pm = 0;
  for (std::int32_t i = 0; i + 2 < N; i += 3)
    pm = std::max(pm, w_.p[i] * w_.p[i] + w_.p[i + 1] * w_.p[i + 1] + w_.p[i + 2] * w_.p[i + 2]);
  inner_.pAtomMaxSq = pm;
  calc_gnxn_(nVar_, x_, grad_, &xNorm_, &xAtomMax_, &xAtomRms_, &gNorm_, &gAtomMax_, &gAtomRms_);
  xRms_ = xNorm_ * rn_;
  gRms_ = gNorm_ * rn_;
  stepSq_ = inner_.pSq * step_.stp;
  dMax_ = std::sqrt(inner_.pAtomMaxSq) * step_.stp;
  accumulated_ += dMax_;
  internalGeometryChange(cartesian(), &distMax_, &distRms_, &angMax_, &angRms_, &torMax_, &torRms_, cd_);
  if (distMax_ > 1.0) {
    distMax_ = dMax_;
    distRms_ = stepSq_;
  }
}

// This cycle's tests and the score they add to (a run converges on a score above 3).
CycleTests TruncatedNewtonRun::scoreConvergence() {
  CycleTests t;
  const double A = std::fabs(E_) + 1;
  t.energyTest = Eprev_ - E_ < energyTol_ * A && (Eprev_ > E_ || lsInfo_ < 0);
  t.testU = t.energyTest && stepSq_ < (xRms_ + 1) * sqrtTolE_ && gRms_ < cbrtTolE_ * A;
  t.testG = gAtomMax_ < gradTol_ && gAtomRms_ < 0.5 * gradTol_;
  t.tight = gRms_ < 2e-5 * gradTol_;
  t.testD = distRms_ < 0.05 * dispTol_ && distMax_ < dispTol_;
  t.strong = gAtomMax_ < 2e-4 * gradTol_;
  if (t.strong) {
    score_ += 5;
    score_ += t.tight ? 4 : 2;
    t.testU = t.testG = true;
  } else if (lsInfo_ < -9) {
  } else if (t.testU && t.testG && t.testD) {
    score_ += t.tight ? 4 : 2;
  } else if ((t.testU && t.testG) || (t.testU && t.testD) || (t.testG && t.testD)) {
    score_ += 1;
  } else if (lsInfo_ >= -8) {
    score_ = 0;
  }
  return t;
}

// The cycle's step line (every cycle above print level 1, else every printEvery cycles).
void TruncatedNewtonRun::printCycle(const CycleTests& t) {
  const std::int32_t cycle = out_.iterations;
  const bool printNow = printLevel_ > 1 || (printLevel_ >= 1 && printEvery_ > 0 && cycle % printEvery_ == 0);
  if (!printNow) return;
  MinStepLine s;
  s.level = printLevel_;
  s.cycle = cycle;
  s.energy = E_;
  s.gMax = gAtomMax_;
  s.gRms = gAtomRms_;
  s.absX = xRms_;
  s.maxDist = distMax_;
  s.rmsDist = distRms_;
  s.rmsAngle = angRms_;
  s.maxTors = torMax_;
  s.maxAngle = angMax_;
  s.cgCount = rebuilt_ ? -inner_.innerIters : inner_.innerIters;
  s.cgExtra = inner_.precondIters;
  s.mCount = inner_.innerCode;
  s.residual = inner_.resRatio;
  s.fraction = step_.stp;
  s.line = step_.nfev;
  s.line2 = lsInfo_;
  s.tests[0] = t.energyTest;
  s.tests[1] = t.testU;
  s.tests[2] = t.testG;
  s.tests[3] = t.tight;
  s.tests[4] = t.testD;
  s.tests[5] = t.strong;
  s.digit = std::min(score_, 9);
  s.units = units_;
  printMinimiserStep(s);
  if (printLevel_ > 2 && printEvery_ > 0 && cycle % printEvery_ == 0) printEnergyComponents(cd_);
  lastPrint_ = cycle;
  lastPrintCpu_ = cpuTime();
}

// The builder's shared copy every refresh interval, or for a job a checkpoint every so often.
void TruncatedNewtonRun::refreshOrCheckpoint() {
  const std::int32_t cycle = out_.iterations;
  if (runFlags_ & RUN_BUILDER) {
    const double now = elapsedTime();
    if (refresh_ <= 0 || now - lastUpdateWall_ > refresh_ || now < lastUpdateWall_) {
      const double c0 = cpuTime();
      update_shared_(x_, E_, gAtomMax_, cycle, cd_);
      if (printLevel_ > 4)
        jobPrintf("refreshed builder @ %5d (%2d) wall: %5.3f  cpu: %5.3f %5.3f\n", cycle, cycle - lastPrint_,
                  now - lastUpdateWall_, c0 - lastPrintCpu_, cpuTime() - c0);
      lastUpdateWall_ = elapsedTime();
    }
  } else if (printLevel_ && refresh_ > 0 && mol_) {
    if (!checkpointIntervalFixed_) {
      if (refresh_ < 60) refresh_ = 300;
      checkpointIntervalFixed_ = true;
    }
    const double now = elapsedTime();
    if (now - lastCheckpointWall_ > refresh_) {
      writeCheckpoint(cartesian(), E_, cycle, mol_, cd_);
      lastCheckpointWall_ = elapsedTime();
    }
  }
}

// Whether the run ends after this cycle: converged, or too many failed or vanishing steps.
bool TruncatedNewtonRun::stopsHere(const CycleTests& t) {
  if (lsInfo_ < -8) {
    if (printLevel_ > 3) jobPrintf("  Error in Line search\n");
    failures_ += lastFailed_ ? 2 : 1;
    lastFailed_ = true;
  } else {
    lastFailed_ = false;
    // The energy and step tests alone can hold far above a minimum on an ill-conditioned
    // problem: only a run that meets the gradient test too ends as converged; one that does not
    // goes on until it does, its steps fail (-5) or the cycles run out (-6).
    if (score_ > 3 && t.testG) {
      converged_ = true;
      out_.status = 0;
      return true;
    }
  }
  const double tol2 = dispTol_ * dispTol_;
  if (dMax_ * dMax_ <= 1e-9 * tol2) ++failures_;
  if (dMax_ * dMax_ >= 1e-5 * tol2) failures_ = 0;
  if (failures_ > 10) {
    out_.status = t.testG ? 0 : -5;
    converged_ = t.testG;
    if (printLevel_ > 2) jobPrintf("  Too many line-search failues\n");
    return true;
  }
  return false;
}

// The Hessian at the accepted point for the next inner solve, with the pair re-sort when it is due
// and the pattern rebuilt when pairs changed class; false when the rebuild finds no room. The line
// search's trials ask for energies and gradients only: a Hessian taken at a trial on the chance that
// the search stops there is lost whenever it does not, and a Hessian costs about twice an energy and
// gradient.
bool TruncatedNewtonRun::nextHessian() {
  bool resort = false;
  if (refreshMode_ != 0 && (refreshMode_ < 2 || accumulated_ > 2.5 || (lsInfo_ < 0 && accumulated_ > 0.1))) {
    resort = true;
    accumulated_ = 0;
  }
  clearExtraDiagonals(*cd_);
  const std::int32_t word = energy_(nVar_, x_, comps_, grad_, resort ? 19 : 3, cd_);
  ++nEval_;
  E_ = comps_[0];
  if (resort && (word & kPairsChangedBit)) {
    const std::int32_t s = buildPattern();
    if (s != 0) {
      out_.status = s;
      out_.energy = E_;
      return false;
    }
    bindInner();
    score_ = 0;
    out_.status = 0;
    rebuilt_ = true;
  } else {
    copyHessianToPattern(w_.ia.data(), w_.ja.data(), w_.a.data(), cd_);
  }
  return true;
}

// The iteration-limit status, the summary line and the tests' report.
void TruncatedNewtonRun::finish() {
  if (!converged_ && out_.iterations >= maxIter_) {
    if (printLevel_ && maxIter_ > 1) jobPrintf("\n !! Maximum iterations reached.  Increase OPTCYCLE=\n");
    out_.status = -6;
  }
  if (printLevel_ && summary_) {
    MinStepLine s;
    s.mode = 2;
    s.level = printLevel_;
    s.cycle = out_.iterations;
    s.energy = E_;
    s.gMax = gAtomMax_;
    s.cgCount = totalInner_;
    s.mCount = out_.status;
    s.line = nEval_;
    s.units = units_;
    printMinimiserStep(s);
  }
  if (printLevel_ > 1) {
    const double values[7] = {Eprev_ - E_, stepSq_, gRms_, gAtomMax_, gAtomRms_, distMax_, distRms_};
    const double limits[7] = {energyTol_,     sqrtTolE_, cbrtTolE_,      gradTol_,
                              0.5 * gradTol_, dispTol_,  0.05 * dispTol_};
    reportConvergenceTests(printLevel_, values, limits, units_);
  }
  update_shared_(x_, E_, gAtomMax_, out_.iterations, cd_);
  out_.energy = E_;
}

}  // namespace

void minimiseTruncatedNewton(std::int32_t nVar, double* x, double* grad, const MinimiserControls& controls,
                             MinimiserOutcome& outcome, MmMolecule* mol, MmCalcData* cd,
                             const MmEnergyFn& energy) {
  TruncatedNewtonRun(nVar, x, grad, controls, outcome, mol, cd, energy).run();
}

std::int32_t minimisePass(std::int32_t nVar, double* x, std::int32_t maxCycles, MmCalcData* d,
                          const MmEnergyFn& energy) {
  MmMolecule* mol = d->mol;
  const MmOptions* o = mol ? &mol->opts : nullptr;
  std::vector<double> g(static_cast<std::size_t>(std::max(nVar, 1)));
  MinimiserControls controls;
  controls.hessCapacity = std::max<std::int32_t>(d->nHessPairs, 4 * nVar);
  controls.summary = 1;
  controls.energyTol = o ? o->energyTol : 1e-8;
  controls.gradTol = o ? o->gradTol : 1e-4;
  controls.dispTol = o ? o->distTol : 0.0005;
  controls.maxIter = maxCycles;
  MinimiserOutcome outcome;
  minimiseTruncatedNewton(nVar, x, g.data(), controls, outcome, mol, d, energy);
  if (d->verbosity > 5 && !(d->runFlags & RUN_SECOND)) {
    jobPrintf("\n Sparse Hessian:\n");
    printSparseHessian(d->pcgIA, d->pcgJA, d->pcgA, d);
  }
  return outcome.status;
}

}  // namespace qv::minimiser
