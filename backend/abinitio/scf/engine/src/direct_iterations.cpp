// The direct RHF and UHF iteration loops.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "qv/common/clocks.h"
#include "qv/scf/direct_fock.h"
#include "qv/scf/fock_tables.h"
#include "qv/fortio/fortio.h"
#include "qv/common/job_stop.h"
#include "qv/common/memest.h"
#include "qv/common/messages.h"
#include "qv/eri/norm_tables.h"
#include "qv/scf/scf_convergence.h"
#include "qv/scf/scf_dense.h"
#include "qv/scf/scf_iterations.h"
#include "qv/scf/scf_linalg.h"
#include "qv/scf/scf_symmetrise.h"
#include "qv/common/signals.h"
#include "work_area.h"

namespace qv {

namespace {

double gLastSpinSquared = 0.0;

struct SpinArrays {
  double *Facc, *F, *Pold, *P, *dP, *dF, *C, *e;
  std::int32_t nocc;
};

void printHead(bool uhf) {
  fortio::writeRecord(6, "");
  if (uhf) fortio::writeRecord(6, "  UHF direct SCF procedure requested");
  fortio::writeRecord(6, "  " + std::string(47, ' ') + "               Cputime ");
  fortio::writeRecord(6, "  Iter   Elec. Energy (a.u.)    Del E     RMS P    DIIS Acurcy (minutes)");
  fortio::writeRecord(6, "  ----   -------------------  --------  ---------- ----------- ----------");
}

void printFailure(double r, std::int32_t i) {
  fortio::write(6, "(/,/,'  ********************************************',/,"
                   "'  **  SCF failed to converge in Direct SCF  **',/,"
                   "'  ********************************************',/,/)", {});
  fortio::write(6, "(/,2X,'RMS Density is ',G8.2,' after ',I3,' cycles')", {r, i});
}

void printMemory(std::int64_t R) {
  fortio::write(6, "('  Not enough space for efficient Direct SCF',/,'  available space: ',I8,"
                   "' words',/,'  Need at least :  ',I8,' more.  See keyword EXTRAMEM')",
                {R, 25000 - R});
  jobStop(9);
}

// A termination request ends the iterations where they are; nothing of the run is kept.
bool stopRequested(std::int32_t& status) {
  if (softKillRequested() == 0) return false;
  fortio::writeRecord(6, "");
  fortio::writeRecord(6, "  SCF stopped by request (SIGTERM)");
  fortio::writeRecord(6, "");
  status = kScfStoppedByRequest;
  return true;
}

template <int NSPIN>
void iterate(const ScfIterOpts& opts, const ScfIterTols& tols, const DirectScfInput& in,
             SpinArrays* sp, double* scratch, std::int32_t words, double& Eout,
             std::int32_t& status, double* spinSquared) {
  const bool uhf = NSPIN == 2;
  const std::int32_t n = in.n, nc = in.ncart, ns = in.nshell;
  const std::int64_t K = static_cast<std::int64_t>(n) * (n + 1) / 2;
  const std::int64_t Kc = static_cast<std::int64_t>(nc) * (nc + 1) / 2;
  const std::int32_t printLevel = opts(5);
  WorkArea wa(scratch, words);
  for (int s = 0; s < NSPIN; ++s) {
    sp[s].Facc = wa.doubles(K);
    sp[s].F = wa.doubles(K);
    sp[s].Pold = wa.doubles(K);
    sp[s].P = wa.doubles(K);
    sp[s].dP = wa.doubles(Kc);
    sp[s].dF = wa.doubles(Kc);
  }
  double* dPt = uhf ? wa.doubles(Kc) : nullptr;
  double* Fhist = wa.doubles(kDiisSlots * NSPIN * K);
  double* Ehist = wa.doubles(kDiisSlots * NSPIN * K);
  double* diisW = wa.doubles(4 * static_cast<std::int64_t>(n) * n);
  double* diisB = wa.doubles(kDiisDim * kDiisDim);
  double* symD = wa.doubles(K);
  double* diagW = wa.doubles(static_cast<std::int64_t>(n) * n);
  double* diagW2 = wa.doubles(static_cast<std::int64_t>(n) * n);
  double* schwarzQ = wa.doubles(static_cast<std::int64_t>(ns) * ns);
  double* dblockMax = wa.doubles(static_cast<std::int64_t>(ns) * ns);
  double* dblockNorm = wa.doubles(static_cast<std::int64_t>(ns) * ns);
  double* square = wa.doubles(static_cast<std::int64_t>(nc) * nc);
  double* T = nullptr;
  double* Bwork = nullptr;
  wa.check();
  // 1. Reduced-basis matrix.
  if (n < nc) {
    T = wa.doubles(static_cast<std::int64_t>(n) * nc);
    Bwork = wa.doubles(static_cast<std::int64_t>(n) * nc);
    wa.check();
    puremat(ns, n, nc, in.shells, in.firstRed, in.firstCart, T);
  }
  // 2. Class set.
  FockBuildBasis fb;
  fb.nshell = ns;
  fb.ncart = nc;
  fb.nsym = in.nsym;
  fb.nprimTotal = in.nprimTotal;
  fb.shells = in.shells;
  fb.packIndex = in.packIndexCart;
  fb.firstCart = in.firstCart;
  fb.shellImage = in.shellImage;
  fb.coords = in.coords;
  fb.primExp = in.primExp;
  fb.coefs = in.coefs;
  fb.primPairFactor = in.primPairFactor;
  fb.shellPrimOffset = in.shellPrimOffset;
  double* normprod = wa.doubles(kNormProdSize);
  NormRange* normrange = wa.ints<NormRange>(21);
  if (in.maxType < 2) {
    fb.nclasses = 6;
    fb.maxBatch = 256;
  } else {
    normtab(normprod, normrange);
    fb.nclasses = 21;
    fb.maxBatch = 1296;
  }
  fb.normprod = normprod;
  fb.normrange = normrange;
  wa.check();
  // 3. Index tables.
  double* wCoul = wa.doubles(Kc);
  double* wExch = wa.doubles(Kc);
  std::int32_t* spi = wa.ints<std::int32_t>(static_cast<std::int64_t>(ns) * ns);
  std::int32_t* maskOffset = wa.ints<std::int32_t>(21);
  std::int32_t* masks = wa.ints<std::int32_t>(degenMaskLength(fb.nclasses));
  wa.check();
  fockidx(nc, ns, wCoul, wExch, spi, fb.nclasses, maskOffset, masks);
  fb.shellPairIndex = spi;
  fb.maskOffset = maskOffset;
  fb.degenMasks = masks;
  fb.wCoul = wCoul;
  fb.wExch = wExch;
  // 4, 5. The rest of the scratch: half integral buffer, half quartet lists.
  const std::int64_t R = wa.left();
  if (R < 20000) printMemory(R);
  FockBuildBuffers buf;
  buf.capacity = R / 2;
  buf.buffer = wa.doubles(buf.capacity);
  buf.maxq = static_cast<std::int32_t>(std::min<std::int64_t>(
      2 * (R / 2) / (6 * fb.nclasses), std::numeric_limits<std::int32_t>::max()));
  buf.lists = wa.ints<QuartetRecord>(static_cast<std::int64_t>(buf.maxq) * fb.nclasses);
  wa.check();
  // 6. Schwarz bounds.
  std::fill(schwarzQ, schwarzQ + static_cast<std::int64_t>(ns) * ns, 0.0);
  pairlist(fb, buf, schwarzQ);
  fb.schwarzQ = schwarzQ;
  // 7. Derived settings.
  const double f = tols(1) != 0.0 ? tols(1) : 0.5;
  const double tauP = opts(2) == 1 ? tols(2) : 0.01;
  const double tauE = opts(2) == 2 ? tols(2) : 1.0e-5;
  ScfLoopPolicy policy(opts, sp[0].nocc);
  double diisErr = 0.0;
  std::int32_t diisStep = 1;
  // 8, 9. Start.
  const double factor = uhf ? 1.0 : 2.0;
  for (int s = 0; s < NSPIN; ++s) {
    std::copy(in.H, in.H + K, sp[s].Facc);
    std::fill(sp[s].Pold, sp[s].Pold + K, 0.0);
    densmat(sp[s].nocc, n, factor, sp[s].P, sp[s].C);
  }
  double Eold = Eout, E = Eout;
  if (printLevel > 1) printHead(uhf);
  const bool symmetrise = (in.option & 1) != 0 && in.nsym > 1;
  double r = 0.0;
  FockRebuildRule rebuild;
  bool rebuildNext = false;
  // dblockMax and W of the density changes in dP (UHF: the larger spin per block; W the alpha
  // maximum plus the maximum over both spins).
  auto blockMaxima = [&]() {
    std::fill(dblockMax, dblockMax + static_cast<std::int64_t>(ns) * ns, 0.0);
    double Wa = 0.0;
    dmaxblk(ns, n, in.packIndex, in.firstRed, sp[0].dP, dblockMax, Wa);
    if (!uhf) return Wa;
    double Wb = 0.0;
    dmaxblk(ns, n, in.packIndex, in.firstRed, sp[1].dP, dblockMax, Wb);
    return Wa + Wb;
  };
  for (std::int32_t i = 1;; ++i) {
    if (stopRequested(status)) return;
    const double t0 = qvtim_();
    for (int s = 0; s < NSPIN; ++s)
      for (std::int64_t k = 0; k < K; ++k) {
        sp[s].dP[k] = sp[s].P[k] - sp[s].Pold[k];
        sp[s].Pold[k] = sp[s].P[k];
      }
    double W = blockMaxima();
    // The first cycle builds from the whole density (P_old is zero); so does the cycle after one
    // that converged on a Fock matrix whose increments had used up their share of its accuracy.
    const bool fullBuild = i == 1 || rebuildNext;
    rebuildNext = false;
    if (fullBuild && i > 1) {
      for (int s = 0; s < NSPIN; ++s) {
        std::copy(sp[s].P, sp[s].P + K, sp[s].dP);
        std::copy(in.H, in.H + K, sp[s].Facc);
      }
      W = blockMaxima();
    }
    if (fullBuild)
      rebuild.full(W);
    else
      rebuild.increment(W);
    const double tau = 1.0e-8 * std::sqrt(W);
    if (printLevel > 1)
      fortio::write(6, "('  Integral/Density Tolerance this cycle is: ',G8.2)", {tau});
    if (n < nc)
      for (int s = 0; s < NSPIN; ++s) dcart(n, nc, T, Bwork, square, square, sp[s].dP);
    if (uhf)
      dfockuhf(fb, buf, in.option, dblockMax, dblockNorm, sp[0].dP, sp[1].dP, dPt, W, tau,
               sp[0].dF, sp[1].dF);
    else
      dfockrhf(fb, buf, in.option, dblockMax, dblockNorm, sp[0].dP, W, tau, sp[0].dF);
    // The build gives up between batches on a request: its increment is incomplete.
    if (stopRequested(status)) return;
    for (int s = 0; s < NSPIN; ++s) {
      if (n < nc) fpure(n, nc, T, Bwork, square, square, sp[s].dF);
      if (symmetrise)
        symmat(sp[s].dF, symD, n, in.packIndex, ns, in.nsym, in.shellImage, in.invOp, in.ops,
               in.dRotation, in.firstRed, in.shellCount);
      for (std::int64_t k = 0; k < K; ++k) sp[s].F[k] = sp[s].Facc[k] + sp[s].dF[k];
    }
    E = 0.0;
    for (int s = 0; s < NSPIN; ++s) E += elecener(n, in.H, sp[s].F, sp[s].Pold, in.packIndex);
    Eout = E;
    // 11, 12. DIIS (never in cycle 1) and diagonalisation.
    const bool useDiis = policy.diisOn && i > 1;
    if (useDiis) {
      for (int s = 0; s < NSPIN; ++s) std::copy(sp[s].F, sp[s].F + K, sp[s].Facc);
      if (uhf)
        diisuhf(sp[0].F, sp[1].F, Fhist, diisStep, n, sp[0].Pold, sp[1].Pold, in.S, diisW, Ehist,
                sp[0].dP, sp[1].dP, diisErr, K);
      else
        diisrhf(sp[0].F, Fhist, diisStep, n, sp[0].Pold, in.S, diisW, Ehist, diisB, sp[0].dP,
                diisErr, K);
    }
    for (int s = 0; s < NSPIN; ++s) {
      unpktri(n, useDiis ? sp[s].dP : sp[s].F, sp[s].C);
      if (in.adapted & 1)
        fockdiag(n, sp[s].C, in.X, sp[s].e, diagW, diagW2, in.nblocks, in.blockA, in.blockB);
      else
        fockdiag2(n, sp[s].C, in.X, sp[s].e, diagW);
      densmat(sp[s].nocc, n, factor, sp[s].P, sp[s].C);
    }
    const double dE = E - Eold;
    r = rmsdens(K, sp[0].P, sp[0].Pold);
    if (uhf) r = std::max(r, rmsdens(K, sp[1].P, sp[1].Pold));
    const double minutes = (qvtim_() - t0) / 60.0;
    if (printLevel > 1) {
      fortio::write(6, "(2X,I3,5X,F16.9,4X,G8.2,3X,G8.2,4X,G8.2,3X,F8.3)",
                    {i, E, dE, r, diisErr, minutes});
      const std::int32_t unit = 6;
      flushunit(&unit);
    }
    const bool converged = std::fabs(dE) <= tauE && r <= tauP;
    // A run at its cycle limit keeps what it has rather than fail for the last digits.
    if (converged && !rebuild.accurate() && i < policy.limit) {
      rebuildNext = true;
    } else if (converged) {
      status = i;
      break;
    }
    if (i >= policy.limit) {
      status = -i;
      printFailure(r, i);
      return;
    }
    if (policy.dampOn && r > 0.005)
      for (int s = 0; s < NSPIN; ++s) dampdens(K, f, sp[s].P, sp[s].Pold);
    if (policy.afterCycle(i, dE, r, tols(7))) fortio::writeRecord(6, " Detecting oscillation in SCF");
    Eold = E;
    for (int s = 0; s < NSPIN; ++s) std::copy(sp[s].F, sp[s].F + K, sp[s].Facc);
  }
  const double dE = E - Eold;
  if (uhf && spinSquared != nullptr)
    gLastSpinSquared = *spinSquared =
        spinsq(sp[0].nocc, sp[1].nocc, n, sp[0].C, sp[1].C, in.S, diagW, diagW2);
  if (printLevel >= 2) {
    if (opts(2) == 1) {
      if (uhf)
        fortio::write(6, "(/,2X,'RMS Density converged to ',G8.2,' in ',I3,' cycles','  <S**2> = ',F6.4)",
                      {r, status, *spinSquared});
      else
        fortio::write(6, "(/,2X,'RMS Density converged to ',G8.2,' in ',I3,' cycles')", {r, status});
    } else {
      if (uhf)
        fortio::write(6, "(/,2X,'Energy converged to ',G8.2,' in ',I3,' cycles','  <S**2> = ',F6.4)",
                      {dE, status, *spinSquared});
      else
        fortio::write(6, "(/,2X,'Energy converged to ',G8.2,' in ',I3,' cycles')", {dE, status});
    }
  }
}

}  // namespace

double lastSpinSquared() { return gLastSpinSquared; }

std::int32_t ScfLoopPolicy::cycleLimit(std::int32_t maxcycle, std::int32_t nocc) {
  if (maxcycle > 0) return maxcycle;
  return maxcycle == 0 ? 50 : 2 * std::max(50, nocc);
}

bool ScfLoopPolicy::afterCycle(std::int32_t i, double dE, double r, double diisStart) {
  if (diisAllowed && r <= diisStart) diisOn = true;
  const bool osc = i >= 3 && dE * previousDelta < 0.0 &&
                   std::fabs(std::fabs(dE) - std::fabs(previousDelta)) < 0.05 * std::fabs(previousDelta);
  previousDelta = dE;
  oscillating = osc ? oscillating + 1 : 0;
  if (oscillating <= 2) return false;
  oscillating = 0;
  if (!dampOn) {
    dampOn = true;
    limit += limit / 4 + 5;
    return false;
  }
  if (diisAllowed && !diisOn) {
    diisOn = true;
    limit += limit / 4 + 5;
    return false;
  }
  limit = i + 1;
  return true;
}


void drhf(const ScfIterOpts& opts, const ScfIterTols& tols, const DirectScfInput& in,
          std::int32_t nocc, double* scratch, std::int32_t words, double* Cf, double* eps,
          double& E, std::int32_t& status) {
  SpinArrays sp[1];
  sp[0].C = Cf;
  sp[0].e = eps;
  sp[0].nocc = nocc;
  iterate<1>(opts, tols, in, sp, scratch, words, E, status, nullptr);
}

void duhf(const ScfIterOpts& opts, const ScfIterTols& tols, const DirectScfInput& in,
          std::int32_t na, std::int32_t nb, double* scratch, std::int32_t words, double* Ca,
          double* ea, double* Cb, double* eb, double& E, std::int32_t& status,
          double& spinSquared) {
  SpinArrays sp[2];
  sp[0].C = Ca;
  sp[0].e = ea;
  sp[0].nocc = na;
  sp[1].C = Cb;
  sp[1].e = eb;
  sp[1].nocc = nb;
  iterate<2>(opts, tols, in, sp, scratch, words, E, status, &spinSquared);
}

}  // namespace qv
