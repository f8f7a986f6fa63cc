// SCF iterations over the stored supermatrix: Fock builds and the RHF, 4-byte RHF and UHF loops.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "qv/common/step_progress.h"
#include "qv/common/messages.h"
#include "qv/common/signals.h"
#include "qv/fortio/fortio.h"
#include "qv/numeric/dense_matrix.h"
#include "qv/scf/incore_iterations.h"
#include "qv/scf/scf_convergence.h"
#include "qv/scf/scf_dense.h"
#include "qv/scf/scf_linalg.h"
#include "qv/scf/scf_symmetrise.h"
#include "work_area.h"

using qv::common::flushunit;
using qv::common::reportScfCycle;
using qv::common::softKillRequested;
using qv::numeric::unpktri;

namespace qv::scf {

namespace {

// Process-wide DIIS matrices, one per closed-shell loop (diisuhf keeps its own).
double gDiisRhf[kDiisDim * kDiisDim];
double gDiisRhfsp[kDiisDim * kDiisDim];

// The gather and scatter over the columns of the packed store. R: the accumulation type.
template <class R, class A>
void storeProduct(std::int64_t K, const A* store, const R* D, R* G) {
  const A* col = store;
  const R cut = static_cast<R>(1.0e-10);
  for (std::int64_t j = 0; j < K; ++j) {
    const std::int64_t len = K - j;
    const R dj = D[j];
    R g = G[j] + static_cast<R>(col[0]) * dj;
    for (std::int64_t l = 1; l < len; ++l) g += static_cast<R>(col[l]) * D[j + l];
    G[j] = g;
    if (std::fabs(dj) > cut)
      for (std::int64_t l = 1; l < len; ++l) G[j + l] += static_cast<R>(col[l]) * dj;
    col += len;
  }
}

void printFailureLine(const char* loop, double r, std::int32_t limit) {
  fortio::write(6, std::string("(/,2X,'SCF failed.  Converged to ',G8.2,' after ',I3,' cycles ") + loop + "',/)",
                {r, limit});
}

bool stopRequested(std::int32_t& result) {
  if (softKillRequested() == 0) return false;
  fortio::writeRecord(6, "");
  fortio::writeRecord(6, "  SCF stopped by request (SIGTERM)");
  fortio::writeRecord(6, "");
  result = kScfStoppedByRequest;
  return true;
}

void diagonaliseInto(const IncoreScfInput& in, const double* F, SpinOrbitals orb, double* W, double* W2) {
  unpktri(in.n, F, orb.C);
  if (in.adapted)
    diagonaliseFock(in.n, orb.C, in.X, orb.e, W, W2, in.nblocks, in.blockA, in.blockB);
  else
    diagonaliseFockOneBlock(in.n, orb.C, in.X, orb.e, W);
}

void symmetrise(const IncoreScfInput& in, double* G, double* work) {
  if (!in.symmetrise) return;
  symmat(G, work, in.n, in.packIndex, in.nshell, in.nsym, in.shellImage, in.invOp, in.ops, in.dRotation, in.first,
         in.count);
}

// A skeleton store needs a starting density its group keeps (see symmetricDensity and the direct
// loop's density).
void density(const IncoreScfInput& in, std::int32_t cycle, std::int32_t nocc, double f, double* P, const double* C,
             const double* e, double* work) {
  if (cycle == 1 && in.symmetrise && in.nsym > 1)
    symmetricDensity(nocc, in.n, f, P, C, e, in.S, [&](double* M) { symmetrise(in, M, work); });
  else
    occupiedDensity(nocc, in.n, f, P, C);
}

double dampingFactor(const ScfIterTols& tols) { return tols.damp != 0.0 ? tols.damp : 0.5; }

// The closed-shell loop; Store is double or float.
template <class Store>
void closedShell(const ScfIterOpts& opts, const ScfIterTols& tols, const IncoreScfInput& in, std::int32_t nocc,
                 const Store* A, double* work, SpinOrbitals orb, double& E, std::int32_t& result, bool single,
                 double* finalRms) {
  const std::int32_t n = in.n;
  const std::int64_t K = static_cast<std::int64_t>(n) * (n + 1) / 2, nn = static_cast<std::int64_t>(n) * n;
  WorkArea wa(work, std::numeric_limits<std::int32_t>::max());
  double* F = wa.doubles(K);
  double* P = wa.doubles(K);
  double* Pold = wa.doubles(K);
  double* dP = wa.doubles(K);
  double* G = wa.doubles(K);
  double* D = wa.doubles(K);
  double* Fout = wa.doubles(K);
  double* Fhist = wa.doubles(kDiisSlots * K);
  double* Ehist = wa.doubles(kDiisSlots * K);
  double* diisW = wa.doubles(4 * nn);
  double* W = wa.doubles(nn);
  double* W2 = wa.doubles(nn);
  float* D4 = single ? wa.ints<float>(K) : nullptr;
  float* G4 = single ? wa.ints<float>(K) : nullptr;
  double* B = single ? gDiisRhfsp : gDiisRhf;

  std::copy(in.H, in.H + K, F);
  std::fill(Pold, Pold + K, 0.0);
  const bool damp = opts.noDamp == 0;
  const double f = dampingFactor(tols);
  const std::int32_t limit = ScfLoopPolicy::cycleLimit(opts.maxCycles, nocc);
  const bool diisAllowed = opts.noDiis == 0;
  bool diisOn = false;
  std::int32_t diisStep = 1;
  double diisErr = 0.0, r = 0.0;
  double Eprev = single ? 0.0 : E;
  if (opts.printLevel > 1) {
    fortio::writeRecord(6, "");
    fortio::writeRecord(6, "  Iter   Elec. Energy (a.u.)    Del E       RMS P     DIIS Acurcy");
    fortio::writeRecord(6, "  ----   -------------------   -------   ----------   -----------");
  }
  for (std::int32_t i = 1;; ++i) {
    if (stopRequested(result)) return;
    reportScfCycle(i);
    density(in, i, nocc, 2.0, P, orb.C, orb.e, D);
    if (diisAllowed && i > 1 && r <= tols.diisStart) diisOn = true;
    if (damp && i > 1 && r > 0.005) dampdens(K, f, P, Pold);
    for (std::int64_t k = 0; k < K; ++k) dP[k] = P[k] - Pold[k];
    if constexpr (sizeof(Store) == sizeof(double))
      ifockrhf(G, dP, A, n, K, in.packIndex, D);
    else
      ifockrhfsp(G, dP, A, n, K, in.packIndex, D4, G4);
    symmetrise(in, G, D);
    for (std::int64_t k = 0; k < K; ++k) F[k] += G[k];
    r = rmsdens(K, P, Pold);
    const bool converged = r <= tols.converge && i >= 3;
    if constexpr (sizeof(Store) == sizeof(double)) {
      // The scatter leaves out increments of at most 1e-10, and the carried F keeps what each
      // cycle left out: the converged energy is taken from a build over the whole density (the
      // left-out parts put symmetric runs up to 2e-9 hartree off the plain ones).
      if (converged && i > 1) {
        ifockrhf(G, P, A, n, K, in.packIndex, D);
        symmetrise(in, G, D);
        for (std::int64_t k = 0; k < K; ++k) F[k] = in.H[k] + G[k];
      }
    }
    if (diisOn) diisrhf(F, Fhist, diisStep, n, P, in.S, in.X, diisW, Ehist, B, Fout, diisErr, K);
    E = elecener(n, in.H, F, P, in.packIndex);
    if (finalRms != nullptr) *finalRms = r;
    const double dE = E - Eprev;
    if (opts.printLevel > 1) {
      fortio::write(6, "(2X,I3,5X,F16.9,4X,G8.2,4X,G8.2,6X,G8.2)", {i, E, dE, r, diisErr});
      if (single) {
        const std::int32_t unit = 6;
        flushunit(&unit);
      }
    }
    if (converged) {
      result = i;
      if (opts.printLevel > 1) fortio::write(6, "(/,2X,'SCF converged to ',G8.2,' in ',I3,' cycles. ')", {r, i});
      return;
    }
    Eprev = E;
    std::copy(P, P + K, Pold);
    diagonaliseInto(in, diisOn ? Fout : F, orb, W, W2);
    if (i >= limit) {
      result = -limit;
      if (opts.printLevel >= 1) printFailureLine(single ? "(rhfsp)" : "(rhf)", r, limit);
      return;
    }
  }
}

}  // namespace

double incoreRmsThreshold(const ScfConvergence& convergence, std::int32_t gradRequest) {
  if (convergence.kind == ScfConvergenceKind::rmsDensity) return convergence.value;
  return gradRequest == 1 ? 5.0e-6 : 1.0e-7;
}

void scfIterControls(const ScfSettings& settings, const ScfConvergence& convergence, std::int32_t gradRequest,
                     ScfIterOpts& opts, ScfIterTols& tols) {
  opts.noDamp = settings.damping ? 0 : 1;
  opts.convergeMode = 1;
  opts.maxCycles = settings.maxCycles;
  opts.noDiis = settings.diis ? 0 : 1;
  opts.printLevel = settings.printLevel;
  tols.damp = settings.dampingFactor;
  tols.converge = incoreRmsThreshold(convergence, gradRequest);
  tols.diisStart = settings.diisStart.value_or(1.0);
}

void ifockrhf(double* G, const double* dP, const double* A, std::int32_t n, std::int64_t K,
              const std::int64_t* packIndex, double* D) {
  for (std::int64_t k = 0; k < K; ++k) {
    D[k] = 2.0 * dP[k];
    G[k] = 0.0;
  }
  for (std::int64_t i = 1; i <= n; ++i) D[packIndex[(i - 1) + (i - 1) * n] - 1] *= 0.5;
  storeProduct(K, A, D, G);
}

void ifockrhfsp(double* G, const double* dP, const float* A4, std::int32_t n, std::int64_t K,
                const std::int64_t* packIndex, float* D4, float* G4) {
  for (std::int64_t k = 0; k < K; ++k) {
    D4[k] = static_cast<float>(2.0 * dP[k]);
    G4[k] = 0.0f;
  }
  for (std::int64_t i = 1; i <= n; ++i) D4[packIndex[(i - 1) + (i - 1) * n] - 1] *= 0.5f;
  storeProduct(K, A4, D4, G4);
  for (std::int64_t k = 0; k < K; ++k) G[k] = static_cast<double>(G4[k]);
}

void ifockuhf(std::int32_t n, std::int64_t K, const double* Pa, const double* Pb, const double* A, const double* X,
              const std::int64_t* packIndex, double* W1, double* W2, double* Ga, double* Gb) {
  for (std::int64_t k = 0; k < K; ++k) W1[k] = Pa[k] + Pb[k];
  ifockrhf(Ga, W1, A, n, K, packIndex, W2);
  for (std::int64_t k = 0; k < K; ++k) W1[k] = 0.5 * (Pa[k] - Pb[k]);
  ifockrhf(Gb, W1, X, n, K, packIndex, W2);
  for (std::int64_t k = 0; k < K; ++k) {
    const double u = Ga[k], v = Gb[k];
    Gb[k] = u + v;
    Ga[k] = u - v;
  }
}

std::int64_t incoreIterationWords(std::int32_t n, bool unrestricted, bool singlePrecision) {
  const std::int64_t K = static_cast<std::int64_t>(n) * (n + 1) / 2, nn = static_cast<std::int64_t>(n) * n;
  if (unrestricted) return 10 * K + 4 * kDiisSlots * K + 4 * nn + 2 * std::max(K, nn) + 16;
  return 7 * K + 2 * kDiisSlots * K + 6 * nn + (singlePrecision ? K + 2 : 0) + 16;
}

void irhf(const ScfIterOpts& opts, const ScfIterTols& tols, const IncoreScfInput& in, std::int32_t nocc,
          const double* A, double* work, SpinOrbitals orbitals, double& E, std::int32_t& result) {
  closedShell(opts, tols, in, nocc, A, work, orbitals, E, result, false, nullptr);
}

void irhfsp(const ScfIterOpts& opts, const ScfIterTols& tols, const IncoreScfInput& in, std::int32_t nocc,
            const float* A4, double* work, SpinOrbitals orbitals, double& E, std::int32_t& result,
            double* finalRms) {
  closedShell(opts, tols, in, nocc, A4, work, orbitals, E, result, true, finalRms);
}

void iuhf(const ScfIterOpts& opts, const ScfIterTols& tols, const IncoreScfInput& in, std::int32_t na,
          std::int32_t nb, const double* A, const double* X, double* work, SpinOrbitals alpha, SpinOrbitals beta,
          double& E, std::int32_t& result, double& spinSquared) {
  const std::int32_t n = in.n;
  const std::int64_t K = static_cast<std::int64_t>(n) * (n + 1) / 2, nn = static_cast<std::int64_t>(n) * n;
  WorkArea wa(work, std::numeric_limits<std::int32_t>::max());
  double* Fa = wa.doubles(K);
  double* Fb = wa.doubles(K);
  double* Pa = wa.doubles(K);
  double* Pb = wa.doubles(K);
  double* Paold = wa.doubles(K);
  double* Pbold = wa.doubles(K);
  double* W1 = wa.doubles(K);
  double* W2 = wa.doubles(K);
  double* Fout = wa.doubles(2 * K);
  double* Fhist = wa.doubles(2 * kDiisSlots * K);
  double* Ehist = wa.doubles(2 * kDiisSlots * K);
  double* diisW = wa.doubles(4 * nn);
  double* Wd = wa.doubles(std::max(K, nn));
  double* Wd2 = wa.doubles(std::max(K, nn));
  std::fill(Paold, Paold + K, 0.0);
  std::fill(Pbold, Pbold + K, 0.0);
  const bool damp = opts.noDamp == 0;
  const double f = dampingFactor(tols);
  const std::int32_t limit = ScfLoopPolicy::cycleLimit(opts.maxCycles, na);
  const double threshold = opts.convergeMode != 0 ? tols.converge : 1.0e-6;
  const bool diisAllowed = opts.noDiis == 0;
  bool diisOn = false;
  std::int32_t diisStep = 1;
  double diisErr = 0.0, ra = 0.0, rb = 0.0, r = 0.0, Eprev = 0.0;
  if (opts.printLevel > 1) {
    fortio::writeRecord(6, "");
    fortio::writeRecord(6, "  Iter   Elec. Energy (a.u.)    Del E     RMS PA    RMS PB   DIIS Acurcy");
    fortio::writeRecord(6, "  ----   -------------------   -------   --------  --------  -----------");
  }
  for (std::int32_t i = 1;; ++i) {
    if (stopRequested(result)) return;
    density(in, i, na, 1.0, Pa, alpha.C, alpha.e, W1);
    density(in, i, nb, 1.0, Pb, beta.C, beta.e, W1);
    if (diisAllowed && i > 1 && r <= tols.diisStart) diisOn = true;
    if (damp && i > 1) {
      if (ra > 0.005) dampdens(K, f, Pa, Paold);
      if (rb > 0.005) dampdens(K, f, Pb, Pbold);
    }
    ifockuhf(n, K, Pa, Pb, A, X, in.packIndex, W1, W2, Fa, Fb);
    symmetrise(in, Fa, W1);
    symmetrise(in, Fb, W1);
    for (std::int64_t k = 0; k < K; ++k) {
      Fa[k] += in.H[k];
      Fb[k] += in.H[k];
    }
    if (diisOn)
      diisuhf({Fa, Pa, Fout}, {Fb, Pb, Fout + K}, Fhist, diisStep, n, in.S, in.X, diisW, Ehist, diisErr, K);
    E = elecener(n, in.H, Fa, Pa, in.packIndex) + elecener(n, in.H, Fb, Pb, in.packIndex);
    ra = rmsdens(K, Pa, Paold);
    rb = rmsdens(K, Pb, Pbold);
    r = std::max(ra, rb);
    const double dE = E - Eprev;
    if (opts.printLevel > 1)
      fortio::write(6, "(2X,I3,5X,F16.9,4X,G8.2,4X,G8.2,2X,G8.2,3X,G8.2)", {i, E, dE, ra, rb, diisErr});
    if (r <= threshold && i >= 4) {
      spinSquared = spinsq(na, nb, n, alpha.C, beta.C, in.S, Wd, Wd2);
      result = i;
      if (opts.printLevel > 1)
        fortio::write(6, "(/,2X,'SCF converged to ',G8.2,' in ',I3,' cycles. ','<S**2> = ',F5.3)",
                      {r, i, spinSquared});
      return;
    }
    Eprev = E;
    std::copy(Pa, Pa + K, Paold);
    std::copy(Pb, Pb + K, Pbold);
    diagonaliseInto(in, diisOn ? Fout : Fa, alpha, Wd, Wd2);
    diagonaliseInto(in, diisOn ? Fout + K : Fb, beta, Wd, Wd2);
    if (i >= limit) {
      result = -limit;
      if (opts.printLevel >= 1)
        fortio::write(6, "(/,2X,'***ERROR*** SCF failed. Converged to ',G8.2,' after ',I3,' cycles',/)", {r, limit});
      return;
    }
  }
}

}  // namespace qv::scf
