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

}  // namespace

void minimiseTruncatedNewton(std::int32_t nVar, double* x, double* energyOut, double* grad,
                             std::int32_t* statusOut, std::int32_t hessCapacity, std::int32_t innerFlags,
                             std::int32_t truncTest, std::int32_t refreshMode, std::int32_t* iterCount,
                             std::int32_t summary, double energyTol, double gradTol, double dispTol,
                             std::int32_t maxIter, MmMolecule* mol, MmCalcData* cd,
                             const MmEnergyFn& energy) {
  const std::int32_t entryStatus = *statusOut;
  *statusOut = 0;
  const std::int32_t printLevel = cd->verbosity;
  const std::int32_t N = nVar;
  if (maxIter < 0) maxIter = 2 * nVar;
  std::int32_t K = std::max(1, std::min(static_cast<std::int32_t>(std::sqrt(nVar * 0.5)) + 10, nVar - 1));
  // A pattern without the near pairs' blocks (the stepped stages) leaves a factor far from the
  // Hessian the products use: the inner solve then needs many more steps to reach a Newton-like
  // direction, and stopped after the usual few it creeps for thousands of cycles. The model
  // test still ends each solve as soon as it stops paying.
  if (innerFlags > 0 && cd->hessLevelB < 6) K = std::max(1, std::min(10 * K, nVar - 1));
  std::int32_t symMode = 1;
  if (cd->runFlags & RUN_USEFROZEN) symMode = 3;
  else if (!(mol && std::strncmp(mol->pointGroup, "C1", 2) == 0) && mol && mol->pointGroup[0] != 0) symMode = 2;
  // Frozen atoms and reduced variables are not free rigid bodies.
  if (symMode == 1 && (nVar != 3 * cd->nAtoms || cd->symActive)) symMode = 3;
  const std::int32_t ff = mol ? mol->opts.forceField : 0;
  const std::int32_t looseNoise = ff >= 128 && ff <= 138;
  const double sqrtTolE = std::sqrt(energyTol);
  const double cbrtTolE = std::pow(energyTol, 0.33333);
  const std::uint32_t runFlags = mol ? mol->runFlags : cd->runFlags;
  const std::int32_t printEvery = mol ? mol->opts.printEvery : 0;
  double refresh = mol ? mol->opts.refreshTime : 0.25;
  const std::uint32_t units = cd->modelFlags;

  Work w{cd->minWork1, cd->minCoordsA, cd->minWork2, cd->minWork3, cd->minWork4, cd->minInt1, cd->minInt2,
         cd->minInt3, cd->minInt4, cd->minWork5, cd->minInt5, cd->minWork6};
  const std::size_t n = static_cast<std::size_t>(std::max(nVar, 1));
  if (!ensure(w.p, n) || !ensure(w.x0, std::max<std::size_t>(n, static_cast<std::size_t>(cd->nVar))) ||
      !ensure(w.r, n) || !ensure(w.z, n) || !ensure(w.blk, 4 * n) || !ensure(w.perm, n) || !ensure(w.invPerm, n)) {
    jobPrintf("WARNING: out of memory in PCG-minimizer (1)\n");
    *statusOut = 12;
    return;
  }
  if (innerFlags > 0 && !ensure(w.ia, n + 2)) {
    jobPrintf("WARNING: out of memory in PCG-minimizer (1.1)\n");
    *statusOut = 12;
    return;
  }
  // The subspace option keeps every search vector and its product; the iterative preconditioner
  // has its own vectors. Both are asked for only by callers of minimiseTruncatedNewton that pass their bits.
  std::vector<double> subspaceVecs, subspaceSteps, precWork;
  std::vector<std::int32_t> subspacePivots;
  const std::size_t kk = static_cast<std::size_t>(K);
  const bool subspace = innerFlags > 0 && (innerFlags & 0x20);
  try {
    if (subspace) {
      subspaceVecs.assign(2 * n * kk + kk * (kk + 1), 0.0);
      subspaceSteps.assign(4 * kk, 0.0);
      subspacePivots.assign(kk, 0);
    }
  } catch (const std::bad_alloc&) {
    jobPrintf("WARNING: out of memory in PCG-minimizer (4)\n");
    *statusOut = 12;
    return;
  }
  if (innerFlags > 0 && (innerFlags & 0x03) == 2 && !ensure(precWork, 4 * n)) {
    jobPrintf("WARNING: out of memory in PCG-minimizer (1)\n");
    *statusOut = 12;
    return;
  }
  (void)entryStatus;
  if (cd->hessRowStart.size() <= static_cast<std::size_t>(cd->nAtoms)) {
    const std::int32_t s = setUpHessianStorage(cd);
    if (s != 0) {
      *statusOut = s;
      return;
    }
  }
  double comps[30] = {};
  const std::int32_t firstRequest = (maxIter == 0 && (runFlags & RUN_TRACKFROZEN)) ? 0xF00002 : 2;
  clearHessValues(*cd);
  energy(nVar, x, comps, grad, firstRequest, cd);
  double E = comps[0];
  double distMax = 0, distRms = 0, angMax = 0, angRms = 0, torMax = 0, torRms = 0;
  // The geometry monitor and the checkpoints see Cartesian coordinates.
  std::vector<double> cartBuf;
  auto cartesian = [&]() -> const double* {
    if (cd->coordDefA.empty() && nVar == 3 * cd->nAtoms) return x;
    cartBuf.assign(3 * static_cast<std::size_t>(cd->nAtoms), 0.0);
    if (cd->cartScratch.size() >= cartBuf.size()) std::copy(cd->cartScratch.begin(), cd->cartScratch.begin() + cartBuf.size(), cartBuf.begin());
    std::vector<double> vars(x, x + nVar);
    variablesToCartesian(nVar, vars.data(), cd->nAtoms, cartBuf.data(), cd);
    return cartBuf.data();
  };
  internalGeometryChange(cartesian(), &distMax, &distRms, &angMax, &angRms, &torMax, &torRms, cd);
  if (printLevel > 2) {
    jobPrintf("\n  Initial Energy\n");
    printEnergyComponents(cd);
  }
  double xNorm, xAtomMax, xAtomRms, gNorm, gAtomMax, gAtomRms;
  calc_gnxn_(nVar, x, grad, &xNorm, &xAtomMax, &xAtomRms, &gNorm, &gAtomMax, &gAtomRms);
  const double rn = nVar >= 1 ? 1.0 / std::sqrt(static_cast<double>(nVar)) : 1.0;
  double xRms = xNorm * rn, gRms = gNorm * rn;
  if (printLevel) {
    MinStepLine h;
    h.mode = 1;
    h.level = printLevel;
    h.cycle = *iterCount;
    h.energy = E;
    h.gMax = gAtomMax;
    h.units = units;
    printMinimiserStep(h);
  }
  if (maxIter == 0) {
    *energyOut = E;
    return;
  }
  update_shared_(x, E, gAtomMax, *iterCount, cd);
  if (gRms < (std::fabs(E) + 1) * gradTol * 1e-5 && gRms < gradTol * 1e-5) {
    if (printLevel) jobPrintf("Initial gradient sufficiently small. \n  Minimization done.\n");
    *energyOut = E;
    return;
  }

  // Pattern and symbolic factorisation.
  std::int32_t extra = 0;
  std::int32_t storageSize = 0;
  std::int64_t storageFloor = 0;
  auto buildPattern = [&]() -> std::int32_t {
    for (int attempt = 0; attempt < 4; ++attempt) {
      bool fitted = false, truncated = false;
      for (int shortfall = 0; shortfall < 2 && !fitted; ++shortfall) {
        const std::size_t cap = static_cast<std::size_t>(nVar) + hessCapacity + 4;
        if (!ensure(w.ja, cap) || !ensure(w.a, cap)) {
          jobPrintf("WARNING: out of memory in PCG-minimizer(2)\n");
          return 12;
        }
        cd->pcgWorkSize = static_cast<std::int32_t>(cap);
        std::int32_t patVars = (cd->coordDefA.empty() && nVar == 3 * cd->nAtoms) ? 0 : nVar;
        buildHessianPattern(&patVars, x, w.a.data(), w.ia.data(), w.ja.data(), cd);
        // A truncated pattern counts as a shortfall: the full size decides.
        const std::int64_t full = hessianPatternSize(patVars, cd) + 1;
        truncated = w.ia[N] < full;
        const std::int32_t P = static_cast<std::int32_t>(std::max<std::int64_t>(w.ia[N], full));
        if (P <= hessCapacity + nVar) {
          if (printLevel > 2) {
            double pct = 100.0 * P / (nVar * (nVar + 1.0) / 2.0);
            if (pct > 99.9999) pct = 100;
            jobPrintf(" PCG-hessian filled at %%%.2f\n", pct);
          }
          fitted = true;
        } else {
          *statusOut = -1;
          if (shortfall == 0 && printLevel > 3)
            jobPrintf("  Insufficient storage for sparse matrix(3)\n  ....Attempting to recover. \n");
          else if (shortfall == 1 && printLevel >= 3)
            jobPrintf("  Insufficient storage for sparse matrix(3)\n  ....Attempting to continue. \n");
          hessCapacity = P + nVar;
        }
      }
      if (truncated && printLevel > 0) {
        jobPrintf("WARNING: PCG hessian truncated, (original size too small)\n");
        jobPrintf("         Atoms have moved significantly from original positions.\n");
      }
      std::int64_t S = extra + 4 * static_cast<std::int64_t>(hessCapacity) + 3 * nVar + 10 +
                       static_cast<std::int64_t>(nVar) * extra;
      if (S < storageSize) S = storageSize + static_cast<std::int64_t>(nVar) * extra + extra;
      S = std::max(S, storageFloor);
      if (S > (std::int64_t{1} << 31) - 16 || !ensure(w.isp, static_cast<std::size_t>(S)) ||
          !ensure(w.rsp, static_cast<std::size_t>(S))) {
        jobPrintf("WARNING: out of memory in PCG-minimizer(3)\n");
        return 12;
      }
      storageSize = static_cast<std::int32_t>(S);
      for (std::int32_t i = 0; i < N; ++i) w.perm[i] = w.invPerm[i] = i + 1;
      std::int32_t orderFlag = 0, err = 0, esp = 0;
      orderSparseMatrix(N, w.ia.data(), w.ja.data(), w.a.data(), w.perm.data(), w.invPerm.data(), storageSize,
                        w.isp.data(), 4, &orderFlag);
      if (orderFlag == 0)
        sparseFactorSolve({N, w.perm.data(), w.invPerm.data(), w.ia.data(), w.ja.data(), w.a.data()}, nullptr,
                          nullptr, {storageSize, w.isp.data(), w.rsp.data(), &esp}, 4, &err);
      if (orderFlag != 0 || err < 0) {
        jobPrintf(" Insufficient storage or duplicate entry in PCG [%d,%d,%d,%d]\n", orderFlag, err, err / N, err % N);
        return 12;
      }
      if (err == 0) {
        copyHessianToPattern(w.ia.data(), w.ja.data(), w.a.data(), cd);
        return 0;
      }
      const std::int32_t kind = err / N;
      if (kind == 7 || kind == 10) return 12;
      // Short of room for the factor: 12N+k says by how much the area that was tried falls short
      // (about k N), so that area grows by it; a structure that outgrew the area (6N+k, heavy
      // fill) gets the area doubled.
      if ((kind == 12 || kind == 6) && attempt < 3) {
        if (printLevel > 1) jobPrintf("  Requesting more memory for inverse hessian\n");
        if (kind == 12) {
          extra = err % N + 1;
          storageFloor = storageSize + static_cast<std::int64_t>(nVar) * extra + extra;
        }
        else storageSize = static_cast<std::int32_t>(std::min<std::int64_t>(2 * static_cast<std::int64_t>(storageSize), (std::int64_t{1} << 31) - 64));
        continue;
      }
      if (kind == 12 || kind == 6) return 12;
      if (printLevel > 0) jobPrintf("  Internal error solving sparse matrix\n");
      if (printLevel > 1) jobPrintf("    error = %d (%d %d) N=%d\n", err, err / N, err % N, nVar);
      return 111;
    }
    return 12;
  };
  InnerWork iw;
  auto bindInner = [&]() {
    iw.perm = w.perm.data();
    iw.invPerm = w.invPerm.data();
    iw.ia = innerFlags > 0 ? w.ia.data() : nullptr;
    iw.ja = w.ja.empty() ? nullptr : w.ja.data();
    iw.a = w.a.empty() ? nullptr : w.a.data();
    iw.isp = w.isp.empty() ? nullptr : w.isp.data();
    iw.rsp = w.rsp.empty() ? nullptr : w.rsp.data();
    iw.storageSize = storageSize;
    iw.work = w.blk.data();
    iw.z = w.z.data();
    iw.d = w.blk.data() + n;
    iw.hd = w.blk.data() + 2 * n;
    if (subspace) {
      iw.V = subspaceVecs.data();
      iw.HV = iw.V + n * kk;
      iw.T = iw.HV + n * kk;
      iw.Tcopy = iw.T + kk * (kk + 1) / 2;
      iw.steps = subspaceSteps.data();
      iw.pivots = subspacePivots.data();
    }
    if (!precWork.empty()) iw.precWork = precWork.data();
  };
  if (innerFlags > 0) {
    const std::int32_t s = buildPattern();
    if (s != 0) {
      *statusOut = s;
      *energyOut = E;
      return;
    }
  }
  bindInner();

  std::int32_t score = 0, failures = 0, negCurv = 0, totalInner = 0, nEval = 1;
  *statusOut = 0;
  double accumulated = 0;
  bool rebuilt = false, converged = false, lastFailed = false;
  std::int32_t lsInfo = 0, lastPrint = *iterCount;
  double lastUpdateWall = elapsedTime(), lastCheckpointWall = elapsedTime(), lastPrintCpu = cpuTime();
  double Eprev = E, stepSq = 0;
  bool checkpointIntervalFixed = false;
  // The line search's first trial nearly always becomes the next iterate, whose Hessian the next
  // inner solve needs: that trial is evaluated with it, and when the search stops there the
  // iteration keeps what it gave (energies and gradients do not depend on the request) instead
  // of evaluating the same point again. Callers that count Hessian evaluations as steps
  // (CHECKPOINT=), a re-sort on every step and the Hessian print after the run get the plain
  // sequence.
  const bool checkpoints = mol && mol->checkpointEvery > 0 && mol->maxCheckpoints > 0;
  const bool hessianFirst = innerFlags > 0 && refreshMode != 1 && !checkpoints && printLevel <= 5;
  std::int32_t trials = 0;
  bool firstWithHessian = false;
  const MmEnergyFn searchEnergy = [&](std::int32_t nv, const double* xv, double* cv, double* gv, std::int32_t request,
                                      MmCalcData* d) {
    if (++trials == 1 && hessianFirst && request == 1) {
      firstWithHessian = true;
      clearHessValues(*d);
      return energy(nv, xv, cv, gv, 3, d);
    }
    return energy(nv, xv, cv, gv, request, d);
  };
  while (*iterCount < maxIter) {
    ++*iterCount;
    const std::int32_t flagsNow = (lsInfo == -4 || lsInfo == -13 || lsInfo == -14) ? -1 : innerFlags;
    std::int32_t innerCode = 0, innerIters = 0, precIters = 0;
    double pSq = 0, pAtomMaxSq = 0, resRatio = 0, q = 0;
    InnerOutcome inner{innerCode, innerIters, precIters, pSq, pAtomMaxSq, resRatio, q};
    truncatedNewtonStep(nVar, {K, flagsNow, truncTest, symMode, printLevel, 0.5}, x, grad, w.p.data(),
                        w.r.data(), inner, iw, &negCurv, cd, energy);
    innerCode = inner.innerCode, innerIters = inner.innerIters, precIters = inner.precondIters;
    pSq = inner.pSq, pAtomMaxSq = inner.pAtomMaxSq, resRatio = inner.resRatio, q = inner.qModel;
    totalInner += innerIters;
    if (mmSoftKillSignal() != 0 || (cd->mol && cd->mol->cancelRequest.load() != 0)) {
      if (printLevel) jobPrintf(" *** Termination request received. ***\n");
      *statusOut = 1;
      *energyOut = E;
      update_shared_(x, E, gAtomMax, *iterCount, cd);
      return;
    }
    Eprev = E;
    zeroSymmetryFixed(nVar, w.p.data(), cd);
    if (pAtomMaxSq > 1) {
      const double s = 1 / std::sqrt(pAtomMaxSq);
      for (std::int32_t i = 0; i < N; ++i) w.p[i] *= s;
      pSq /= pAtomMaxSq;
      pAtomMaxSq = 1;
    }
    if (pAtomMaxSq <= 0) pAtomMaxSq = dot(N, w.p.data(), w.p.data()) > 0 ? 1e-300 : 1;
    double stp = 1.0, stpmax = 1.5 / std::sqrt(pAtomMaxSq);
    double ftol = (q < 0 && std::fabs(q) < 1e-4) ? 5 * std::fabs(q) : 1e-4;
    std::int32_t nfev = 0;
    lsInfo = 0;
    trials = 0;
    firstWithHessian = false;
    LineSearchStep step{stp, stpmax, lsInfo, nfev};
    minimiserLineSearch(nVar, x, &E, grad, w.p.data(), &ftol, {0.15, 8, printLevel, 1, looseNoise}, step,
                        w.x0.data(), cd, searchEnergy);
    stp = step.stp, stpmax = step.stpmax, lsInfo = step.info, nfev = step.nfev;
    nEval += nfev;
    // x is the search's last trial: with one trial, the one evaluated with the Hessian.
    const bool hessianAtX = firstWithHessian && nfev == 1 && trials == 1;
    pSq = dot(N, w.p.data(), w.p.data());
    double pm = 0;
    for (std::int32_t i = 0; i + 2 < N; i += 3) pm = std::max(pm, w.p[i] * w.p[i] + w.p[i + 1] * w.p[i + 1] + w.p[i + 2] * w.p[i + 2]);
    pAtomMaxSq = pm;
    calc_gnxn_(nVar, x, grad, &xNorm, &xAtomMax, &xAtomRms, &gNorm, &gAtomMax, &gAtomRms);
    xRms = xNorm * rn;
    gRms = gNorm * rn;
    stepSq = pSq * stp;
    const double dMax = std::sqrt(pAtomMaxSq) * stp;
    accumulated += dMax;
    internalGeometryChange(cartesian(), &distMax, &distRms, &angMax, &angRms, &torMax, &torRms, cd);
    if (distMax > 1.0) {
      distMax = dMax;
      distRms = stepSq;
    }
    const double A = std::fabs(E) + 1;
    const bool energyTest = Eprev - E < energyTol * A && (Eprev > E || lsInfo < 0);
    bool testU = energyTest && stepSq < (xRms + 1) * sqrtTolE && gRms < cbrtTolE * A;
    bool testG = gAtomMax < gradTol && gAtomRms < 0.5 * gradTol;
    const bool tight = gRms < 2e-5 * gradTol;
    const bool testD = distRms < 0.05 * dispTol && distMax < dispTol;
    const bool strong = gAtomMax < 2e-4 * gradTol;
    if (strong) {
      score += 5;
      score += tight ? 4 : 2;
      testU = testG = true;
    } else if (lsInfo < -9) {
    } else if (testU && testG && testD) {
      score += tight ? 4 : 2;
    } else if ((testU && testG) || (testU && testD) || (testG && testD)) {
      score += 1;
    } else if (lsInfo >= -8) {
      score = 0;
    }
    const bool printNow = printLevel > 1 || (printLevel >= 1 && printEvery > 0 && *iterCount % printEvery == 0);
    if (printNow) {
      MinStepLine s;
      s.level = printLevel;
      s.cycle = *iterCount;
      s.energy = E;
      s.gMax = gAtomMax;
      s.gRms = gAtomRms;
      s.absX = xRms;
      s.maxDist = distMax;
      s.rmsDist = distRms;
      s.rmsAngle = angRms;
      s.maxTors = torMax;
      s.maxAngle = angMax;
      s.cgCount = rebuilt ? -innerIters : innerIters;
      s.cgExtra = precIters;
      s.mCount = innerCode;
      s.residual = resRatio;
      s.fraction = stp;
      s.line = nfev;
      s.line2 = lsInfo;
      s.tests[0] = energyTest;
      s.tests[1] = testU;
      s.tests[2] = testG;
      s.tests[3] = tight;
      s.tests[4] = testD;
      s.tests[5] = strong;
      s.digit = std::min(score, 9);
      s.units = units;
      printMinimiserStep(s);
      if (printLevel > 2 && printEvery > 0 && *iterCount % printEvery == 0) printEnergyComponents(cd);
      lastPrint = *iterCount;
      lastPrintCpu = cpuTime();
    }
    rebuilt = false;
    if (runFlags & RUN_BUILDER) {
      const double now = elapsedTime();
      if (refresh <= 0 || now - lastUpdateWall > refresh || now < lastUpdateWall) {
        const double c0 = cpuTime();
        update_shared_(x, E, gAtomMax, *iterCount, cd);
        if (printLevel > 4)
          jobPrintf("refreshed builder @ %5d (%2d) wall: %5.3f  cpu: %5.3f %5.3f\n", *iterCount,
                    *iterCount - lastPrint, now - lastUpdateWall, c0 - lastPrintCpu, cpuTime() - c0);
        lastUpdateWall = elapsedTime();
      }
    } else if (printLevel && refresh > 0 && mol) {
      if (!checkpointIntervalFixed) {
        if (refresh < 60) refresh = 300;
        checkpointIntervalFixed = true;
      }
      const double now = elapsedTime();
      if (now - lastCheckpointWall > refresh) {
        writeCheckpoint(cartesian(), E, *iterCount, mol, cd);
        lastCheckpointWall = elapsedTime();
      }
    }
    if (lsInfo < -8) {
      if (printLevel > 3) jobPrintf("  Error in Line search\n");
      failures += lastFailed ? 2 : 1;
      lastFailed = true;
    } else {
      lastFailed = false;
      // The energy and step tests alone can hold far above a minimum on an ill-conditioned
      // problem: only a run that meets the gradient test too ends as converged; one that does not
      // goes on until it does, its steps fail (-5) or the cycles run out (-6).
      if (score > 3 && testG) {
        converged = true;
        *statusOut = 0;
        break;
      }
    }
    const double tol2 = dispTol * dispTol;
    if (dMax * dMax <= 1e-9 * tol2) ++failures;
    if (dMax * dMax >= 1e-5 * tol2) failures = 0;
    if (failures > 10) {
      *statusOut = testG ? 0 : -5;
      converged = testG;
      if (printLevel > 2) jobPrintf("  Too many line-search failues\n");
      break;
    }
    if (innerFlags > 0) {
      bool resort = false;
      if (refreshMode != 0 && (refreshMode < 2 || accumulated > 2.5 || (lsInfo < 0 && accumulated > 0.1))) {
        resort = true;
        accumulated = 0;
      }
      std::int32_t word = 0;
      if (!resort && hessianAtX) {
        ++nEval;  // the trial's evaluation stands for this one
      } else {
        clearHessValues(*cd);
        word = energy(nVar, x, comps, grad, resort ? 19 : 3, cd);
        ++nEval;
        E = comps[0];
      }
      if (resort && (word & kPairsChangedBit)) {
        const std::int32_t s = buildPattern();
        if (s != 0) {
          *statusOut = s;
          *energyOut = E;
          return;
        }
        bindInner();
        score = 0;
        *statusOut = 0;
        rebuilt = true;
      } else {
        copyHessianToPattern(w.ia.data(), w.ja.data(), w.a.data(), cd);
      }
    }
  }
  if (!converged && *iterCount >= maxIter) {
    if (printLevel && maxIter > 1) jobPrintf("\n !! Maximum iterations reached.  Increase OPTCYCLE=\n");
    *statusOut = -6;
  }
  if (printLevel && summary) {
    MinStepLine s;
    s.mode = 2;
    s.level = printLevel;
    s.cycle = *iterCount;
    s.energy = E;
    s.gMax = gAtomMax;
    s.cgCount = totalInner;
    s.mCount = *statusOut;
    s.line = nEval;
    s.units = units;
    printMinimiserStep(s);
  }
  if (printLevel > 1) {
    const double values[7] = {Eprev - E, stepSq, gRms, gAtomMax, gAtomRms, distMax, distRms};
    const double limits[7] = {energyTol, sqrtTolE, cbrtTolE, gradTol, 0.5 * gradTol, dispTol, 0.05 * dispTol};
    reportConvergenceTests(printLevel, values, limits, units);
  }
  update_shared_(x, E, gAtomMax, *iterCount, cd);
  *energyOut = E;
}

std::int32_t minimisePass(std::int32_t nVar, double* x, std::int32_t maxCycles, MmCalcData* d,
                          const MmEnergyFn& energy) {
  MmMolecule* mol = d->mol;
  const MmOptions* o = mol ? &mol->opts : nullptr;
  std::vector<double> g(static_cast<std::size_t>(std::max(nVar, 1)));
  double e = 0;
  std::int32_t status = 0, iterations = 0;
  const std::int32_t capacity = std::max<std::int32_t>(d->nHessPairs, 4 * nVar);
  minimiseTruncatedNewton(nVar, x, &e, g.data(), &status, capacity, 3, 1, 10, &iterations, 1,
                          o ? o->energyTol : 1e-8, o ? o->gradTol : 1e-4, o ? o->distTol : 0.0005, maxCycles,
                          mol, d, energy);
  if (d->verbosity > 5 && !(d->runFlags & RUN_SECOND)) {
    jobPrintf("\n Sparse Hessian:\n");
    printSparseHessian(d->pcgIA, d->pcgJA, d->pcgA, d);
  }
  return status;
}

}  // namespace qv::minimiser
