// SCF iterations over the stored supermatrix: Fock builds and the RHF, 4-byte RHF and UHF loops.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "qv/common/messages.h"
#include "qv/fortio/fortio.h"
#include "qv/numeric/dense_matrix.h"
#include "qv/scf/incore_iterations.h"
#include "qv/scf/scf_convergence.h"
#include "qv/scf/scf_dense.h"
#include "qv/scf/scf_kernel.h"
#include "qv/scf/scf_linalg.h"
#include "qv/scf/scf_symmetrise.h"
#include "work_area.h"

using qv::common::flushunit;
using qv::numeric::unpktri;

namespace qv::scf {

namespace {

// The gather and scatter over the columns of the packed store. R: the accumulation type.
template <class R, class A>
void storeProduct(std::int64_t K, const A* store, const R* D, R* G) {
  // Column j holds the K - j elements from its diagonal down, so for K=3 the columns start at 0, 3
  // and 5. Each off-diagonal element is stored once and used twice: a store {a,b,c} gives G0 =
  // a*D0 + b*D1 and G1 = b*D0 + c*D1.
  const A* col = store;
  const R cut = static_cast<R>(1.0e-10);
  for (std::int64_t j = 0; j < K; ++j) {
    const std::int64_t len = K - j;
    const R dj = D[j];
    // G[j] already holds what earlier columns scattered into it. The diagonal element enters here
    // alone, since the loops over l start at 1.
    R g = G[j] + static_cast<R>(col[0]) * dj;
    for (std::int64_t l = 1; l < len; ++l) g += static_cast<R>(col[l]) * D[j + l];
    G[j] = g;
    // Just the scatter is skipped for a tiny dj; the gather above has no cutoff. Late cycles have
    // small density changes, so many columns then cost one pass instead of two.
    if (std::fabs(dj) > cut)
      for (std::int64_t l = 1; l < len; ++l) G[j + l] += static_cast<R>(col[l]) * dj;
    col += len;
  }
}

// The loop name is spliced into a quoted literal of the Fortran format, so it must not contain an
// apostrophe.
void printFailureLine(const char* loop, double r, std::int32_t limit) {
  fortio::write(6, std::string("(/,2X,'SCF failed.  Converged to ',G8.2,' after ',I3,' cycles ") + loop + "',/)",
                {r, limit});
}

// orb.C first receives the unpacked Fock matrix and then the eigenvectors, so the previous
// orbitals are lost, while the packed F stays as it was. W2 is needed just for the
// symmetry-adapted blocks.
void diagonaliseInto(const IncoreScfInput& in, const double* F, SpinOrbitals orb, double* W, double* W2) {
  unpktri(in.n, F, orb.C);
  if (in.adapted)
    diagonaliseFock(in.n, orb.C, in.X, orb.e, W, W2, in.nblocks, in.blockA, in.blockB);
  else
    diagonaliseFockOneBlock(in.n, orb.C, in.X, orb.e, W);
}

// Works in place on the packed G and overwrites work. It does nothing for a full store, so callers
// need not test for a skeleton themselves.
void symmetrise(const IncoreScfInput& in, double* G, double* work) {
  if (!in.symmetrise) return;
  symmat(G, work, in.n, in.packIndex, in.nshell, in.nsym, in.shellImage, in.invOp, in.ops, in.dRotation, in.first,
         in.count);
}

// A skeleton store needs a density its group keeps in every cycle (see symmetricDensity and the
// direct loop's densities); true when a degenerate level was spread.
bool density(const IncoreScfInput& in, std::int32_t nocc, double f, double* P, const double* C,
             const double* e, double* work) {
  // A group of one operation has nothing to average, so it takes the plain density below and
  // reports no spread level. f is the electrons per orbital: 2 for a closed shell, 1 for each
  // spin.
  if (in.symmetrise && in.nsym > 1)
    return symmetricDensity(nocc, in.n, f, P, C, e, in.S, [&](double* M) { symmetrise(in, M, work); });
  occupiedDensity(nocc, in.n, f, P, C);
  return false;
}

double dampingFactor(const ScfSettings& settings) {
  // Zero means not set and selects 0.5, so a factor of exactly zero cannot be requested.
  return settings.dampingFactor != 0.0 ? settings.dampingFactor : 0.5;
}

// The closed-shell steps over the stored supermatrix (Store double or float): each cycle builds
// G of the density change and adds it to the carried Fock matrix.
template <class Store>
class StoredClosedShellSteps {
 public:
  // Selects the 4-byte path from the element size of the store. The carried Fock and density
  // matrices stay double in both cases.
  static constexpr bool single = sizeof(Store) != sizeof(double);

  // Keeps references to settings and in, which must outlive the object. The work pointers stay
  // null until start runs.
  StoredClosedShellSteps(const ScfSettings& settings, const IncoreScfInput& in, std::int32_t nocc,
                         const Store* A, double* work, SpinOrbitals orb)
      : settings_(settings),
        in_(in),
        nocc_(nocc),
        A_(A),
        work_(work),
        orb_(orb),
        n_(in.n),
        K_(static_cast<std::int64_t>(in.n) * (in.n + 1) / 2) {}

  double start(double E) {
    const std::int64_t nn = static_cast<std::int64_t>(n_) * n_;
    // The area is opened with the largest 32-bit limit, not the real size of the block, so it
    // cannot notice an overrun. Any array added here must also be counted in incoreIterationWords.
    WorkArea wa(work_, std::numeric_limits<std::int32_t>::max());
    F_ = wa.doubles(K_);
    P_ = wa.doubles(K_);
    Pold_ = wa.doubles(K_);
    dP_ = wa.doubles(K_);
    G_ = wa.doubles(K_);
    D_ = wa.doubles(K_);
    Fout_ = wa.doubles(K_);
    Fhist_ = wa.doubles(kDiisSlots * K_);
    Ehist_ = wa.doubles(kDiisSlots * K_);
    diisW_ = wa.doubles(4 * nn);
    W_ = wa.doubles(nn);
    W2_ = wa.doubles(nn);
    D4_ = single ? wa.ints<float>(K_) : nullptr;
    G4_ = single ? wa.ints<float>(K_) : nullptr;
    // With F = H and a zero old density, the first density change is the whole density, and the
    // first build gives F = H + G(P).
    std::copy(in_.H, in_.H + K_, F_);
    std::fill(Pold_, Pold_ + K_, 0.0);
    if (settings_.printLevel > 1) {
      fortio::writeRecord(6, "");
      fortio::writeRecord(6, "  Iter   Elec. Energy (a.u.)    Del E       RMS P     DIIS Acurcy");
      fortio::writeRecord(6, "  ----   -------------------   -------   ----------   -----------");
    }
    spread_ = density(in_, nocc_, 2.0, P_, orb_.C, orb_.e, D_);
    // The 4-byte loop starts from zero and drops the energy passed in; the double loop hands it
    // on.
    return single ? 0.0 : E;
  }

  // G is linear in the density, so adding G of each change keeps F equal to H + G(P) up to the
  // increments the cutoff drops. This holds as long as Pold_ is the density the carried F_ was
  // built from.
  bool build(std::int32_t i) {
    cycle_ = i;
    for (std::int64_t k = 0; k < K_; ++k) dP_[k] = P_[k] - Pold_[k];
    product(dP_);
    for (std::int64_t k = 0; k < K_; ++k) F_[k] += G_[k];
    return true;
  }

  double change() const { return rmsdens(K_, P_, Pold_); }

  // The scatter leaves out increments of at most 1e-10, and the carried F keeps what each cycle
  // left out: the converged energy is taken from a build over the whole density (the left-out
  // parts put symmetric runs up to 2e-9 hartree off the plain ones).
  void settle() {
    // After one cycle F_ already comes from the whole density, so a rebuild would repeat it. The
    // 4-byte loop keeps its carried matrix.
    if (single || cycle_ <= 1) return;
    product(P_);
    for (std::int64_t k = 0; k < K_; ++k) F_[k] = in_.H[k] + G_[k];
  }

  void extrapolate(bool diis) {
    // The extrapolated matrix goes to Fout_, leaving F_ to carry the sum of increments.
    // diagonalise must get the same flag, or it would read an Fout_ that was not filled in this
    // cycle.
    if (diis)
      diisrhf(F_, Fhist_, diisStep_, n_, P_, in_.S, in_.X, diisW_, Ehist_, diisB_.data(), Fout_, diisErr_, K_,
              in_.threads);
  }

  // Electronic energy without the nuclear repulsion. F_ and P_ must belong together, so this has
  // to come before diagonalise replaces P_.
  double energy() const { return elecener(n_, in_.H, F_, P_, in_.packIndex); }

  void printCycle(std::int32_t i, double E, double dE, double r) const {
    if (settings_.printLevel <= 1) return;
    fortio::write(6, "(2X,I3,5X,F16.9,4X,G8.2,4X,G8.2,6X,G8.2)", {i, E, dE, r, diisErr_});
    // The 4-byte loop flushes unit 6 after each line, so its progress shows while it runs.
    if (single) {
      const std::int32_t unit = 6;
      flushunit(&unit);
    }
  }

  bool rebuildFirst() { return false; }

  void finish(std::int32_t i, double, double r) const {
    if (settings_.printLevel > 1)
      fortio::write(6, "(/,2X,'SCF converged to ',G8.2,' in ',I3,' cycles. ')", {r, i});
  }

  void diagonalise(bool diis) {
    // The old density must be saved first, because the last step here overwrites P_; change and
    // the next build both need the pair.
    std::copy(P_, P_ + K_, Pold_);
    diagonaliseInto(in_, diis ? Fout_ : F_, orb_, W_, W2_);
    spread_ = density(in_, nocc_, 2.0, P_, orb_.C, orb_.e, D_);
  }

  bool fractional() const { return spread_; }

  void fail(std::int32_t i, double r) const {
    if (settings_.printLevel >= 1) printFailureLine(single ? "(rhfsp)" : "(rhf)", r, i);
  }

  void damp(bool on, double r) {
    // Damping stops near convergence: an RMS change of 0.02 is damped, one of 0.004 is not.
    if (on && r > 0.005) dampdens(K_, dampingFactor(settings_), P_, Pold_);
  }

  void carry() {}

 private:
  // G of the density (or its change) M, symmetrised with a skeleton store.
  void product(const double* M) {
    // The choice is made at compile time because the two builders take different store types. D_
    // serves as scratch for the double build and then for the symmetrisation, so M must not point
    // to it.
    if constexpr (single)
      ifockrhfsp(G_, M, A_, n_, K_, in_.packIndex, D4_, G4_);
    else
      ifockrhf(G_, M, A_, n_, K_, in_.packIndex, D_);
    symmetrise(in_, G_, D_);
  }

  const ScfSettings& settings_;
  const IncoreScfInput& in_;
  const std::int32_t nocc_;
  const Store* const A_;
  double* const work_;
  const SpinOrbitals orb_;
  const std::int32_t n_;
  const std::int64_t K_;
  // diisStep_ counts from 1 and is handed to the DIIS routine together with the history arrays and
  // diisB_, so these belong to one run and must not be reset separately.
  std::int32_t cycle_ = 0, diisStep_ = 1;
  double diisErr_ = 0.0;
  std::array<double, kDiisDim * kDiisDim> diisB_{};  // the run's DIIS matrix
  bool spread_ = false;  // the density of this cycle had a degenerate level spread
  // Views into work_, which the caller owns; nothing is freed here.
  double *F_ = nullptr, *P_ = nullptr, *Pold_ = nullptr, *dP_ = nullptr, *G_ = nullptr, *D_ = nullptr;
  double *Fout_ = nullptr, *Fhist_ = nullptr, *Ehist_ = nullptr, *diisW_ = nullptr, *W_ = nullptr,
         *W2_ = nullptr;
  float *D4_ = nullptr, *G4_ = nullptr;
};

// The open-shell steps over the closed-shell and exchange stores: each cycle builds both Fock
// matrices from the whole densities; each spin is damped by its own change.
class StoredOpenShellSteps {
 public:
  // spinSquared is held by reference and written in finish alone, so a run that does not converge
  // leaves the caller's value in place.
  StoredOpenShellSteps(const ScfSettings& settings, const IncoreScfInput& in, std::int32_t na,
                       std::int32_t nb, const double* A, const double* X, double* work, SpinOrbitals alpha,
                       SpinOrbitals beta, double& spinSquared)
      : settings_(settings),
        in_(in),
        na_(na),
        nb_(nb),
        A_(A),
        X_(X),
        work_(work),
        alpha_(alpha),
        beta_(beta),
        spinSquared_(spinSquared),
        n_(in.n),
        K_(static_cast<std::int64_t>(in.n) * (in.n + 1) / 2) {}

  double start(double) {
    const std::int64_t nn = static_cast<std::int64_t>(n_) * n_;
    WorkArea wa(work_, std::numeric_limits<std::int32_t>::max());
    Fa_ = wa.doubles(K_);
    Fb_ = wa.doubles(K_);
    Pa_ = wa.doubles(K_);
    Pb_ = wa.doubles(K_);
    Paold_ = wa.doubles(K_);
    Pbold_ = wa.doubles(K_);
    W1_ = wa.doubles(K_);
    W2_ = wa.doubles(K_);
    // Two halves of K_ elements, alpha first and beta from Fout_ + K_. extrapolate and diagonalise
    // rely on this split.
    Fout_ = wa.doubles(2 * K_);
    Fhist_ = wa.doubles(2 * kDiisSlots * K_);
    Ehist_ = wa.doubles(2 * kDiisSlots * K_);
    diisW_ = wa.doubles(4 * nn);
    // These serve as full n by n matrices when diagonalising, hence n*n and not just the packed
    // length.
    Wd_ = wa.doubles(std::max(K_, nn));
    Wd2_ = wa.doubles(std::max(K_, nn));
    std::fill(Paold_, Paold_ + K_, 0.0);
    std::fill(Pbold_, Pbold_ + K_, 0.0);
    if (settings_.printLevel > 1) {
      fortio::writeRecord(6, "");
      fortio::writeRecord(6, "  Iter   Elec. Energy (a.u.)    Del E     RMS PA    RMS PB   DIIS Acurcy");
      fortio::writeRecord(6, "  ----   -------------------   -------   --------  --------  -----------");
    }
    densities();
    return 0.0;
  }

  // F is rebuilt from the whole densities, so nothing left out by the cutoff builds up over the
  // cycles. W1_ is scratch for the build and is free again for the two symmetrisations.
  bool build(std::int32_t) {
    ifockuhf(n_, K_, Pa_, Pb_, A_, X_, in_.packIndex, W1_, W2_, Fa_, Fb_);
    symmetrise(in_, Fa_, W1_);
    symmetrise(in_, Fb_, W1_);
    // H is added after the symmetrisation because only the two-electron part comes from a possibly
    // reduced store.
    for (std::int64_t k = 0; k < K_; ++k) {
      Fa_[k] += in_.H[k];
      Fb_[k] += in_.H[k];
    }
    return true;
  }

  // Stores both RMS values for damp and printCycle, so it must run before them. The larger one is
  // returned so that both spins have to converge: 1e-3 and 1e-6 give 1e-3.
  double change() {
    ra_ = rmsdens(K_, Pa_, Paold_);
    rb_ = rmsdens(K_, Pb_, Pbold_);
    return std::max(ra_, rb_);
  }

  // Nothing to repair, since build already starts from the whole densities.
  void settle() {}

  void extrapolate(bool diis) {
    // Both spins go through one call with a common step count, DIIS matrix and error, so they are
    // extrapolated together.
    if (diis)
      diisuhf({Fa_, Pa_, Fout_}, {Fb_, Pb_, Fout_ + K_}, Fhist_, diisStep_, n_, in_.S, in_.X, diisW_, Ehist_,
              diisB_.data(), diisErr_, K_, in_.threads);
  }

  double energy() const {
    return elecener(n_, in_.H, Fa_, Pa_, in_.packIndex) + elecener(n_, in_.H, Fb_, Pb_, in_.packIndex);
  }

  void printCycle(std::int32_t i, double E, double dE, double) const {
    if (settings_.printLevel > 1)
      fortio::write(6, "(2X,I3,5X,F16.9,4X,G8.2,4X,G8.2,2X,G8.2,3X,G8.2)", {i, E, dE, ra_, rb_, diisErr_});
  }

  bool rebuildFirst() { return false; }

  // <S**2> needs the converged orbitals of both spins and is worked out once here, with the
  // diagonalisation work arrays as scratch.
  void finish(std::int32_t i, double, double r) {
    spinSquared_ = spinsq(na_, nb_, n_, alpha_.C, beta_.C, in_.S, Wd_, Wd2_);
    if (settings_.printLevel > 1)
      fortio::write(6, "(/,2X,'SCF converged to ',G8.2,' in ',I3,' cycles. ','<S**2> = ',F5.3)",
                    {r, i, spinSquared_});
  }

  void diagonalise(bool diis) {
    // Both old densities are saved before densities() overwrites Pa_ and Pb_. The two
    // diagonalisations can share their work arrays because they run one after the other.
    std::copy(Pa_, Pa_ + K_, Paold_);
    std::copy(Pb_, Pb_ + K_, Pbold_);
    diagonaliseInto(in_, diis ? Fout_ : Fa_, alpha_, Wd_, Wd2_);
    diagonaliseInto(in_, diis ? Fout_ + K_ : Fb_, beta_, Wd_, Wd2_);
    densities();
  }

  bool fractional() const { return spread_; }

  void fail(std::int32_t i, double r) const {
    if (settings_.printLevel >= 1)
      fortio::write(6, "(/,2X,'***ERROR*** SCF failed. Converged to ',G8.2,' after ',I3,' cycles',/)",
                    {r, i});
  }

  void damp(bool on, double) {
    // The RMS argument is ignored because it is the larger of the two. With ra_ = 0.02 and rb_ =
    // 0.001 just the alpha density is damped.
    if (!on) return;
    const double f = dampingFactor(settings_);
    if (ra_ > 0.005) dampdens(K_, f, Pa_, Paold_);
    if (rb_ > 0.005) dampdens(K_, f, Pb_, Pbold_);
  }

  void carry() {}

 private:
  void densities() {
    // Both results are stored before they are combined: calling density directly inside the ||
    // would skip the beta density whenever an alpha level was spread.
    const bool a = density(in_, na_, 1.0, Pa_, alpha_.C, alpha_.e, W1_);
    const bool b = density(in_, nb_, 1.0, Pb_, beta_.C, beta_.e, W1_);
    spread_ = a || b;
  }

  const ScfSettings& settings_;
  const IncoreScfInput& in_;
  const std::int32_t na_, nb_;
  const double *const A_, *const X_;
  double* const work_;
  const SpinOrbitals alpha_, beta_;
  double& spinSquared_;
  const std::int32_t n_;
  const std::int64_t K_;
  std::int32_t diisStep_ = 1;
  double diisErr_ = 0.0, ra_ = 0.0, rb_ = 0.0;
  std::array<double, kDiisDim * kDiisDim> diisB_{};
  bool spread_ = false;  // the densities of this cycle had a degenerate level spread
  double *Fa_ = nullptr, *Fb_ = nullptr, *Pa_ = nullptr, *Pb_ = nullptr, *Paold_ = nullptr, *Pbold_ = nullptr;
  double *W1_ = nullptr, *W2_ = nullptr, *Fout_ = nullptr, *Fhist_ = nullptr, *Ehist_ = nullptr;
  double *diisW_ = nullptr, *Wd_ = nullptr, *Wd2_ = nullptr;
};

// The stored loops' rule and policy: no oscillation response.
template <class Steps>
kernel::Outcome iterateStored(Steps& steps, const ScfSettings& settings, double threshold,
                              std::int32_t minimumCycles, std::int32_t nocc, double E) {
  // The occupied count passed on is the alpha one for an open shell. DIIS starts from
  // settings.diisStart, or 1.0 when that is not set.
  ScfLoopPolicy policy(settings, nocc, false);
  return kernel::iterate(steps, kernel::ConvergenceRule::storedRms(threshold, minimumCycles), policy,
                         settings.diisStart.value_or(1.0), E);
}

}  // namespace

double incoreRmsThreshold(const ScfConvergence& convergence, const ScfSettings& settings,
                          std::int32_t gradRequest) {
  // An explicit RMS density criterion wins. For any other kind its value is not used, and
  // gradRequest picks one of the two defaults, with 1 selecting energyDefault.
  if (convergence.kind == ScfConvergenceKind::rmsDensity) return convergence.value;
  return gradRequest == 1 ? settings.energyDefault : settings.gradientDefault;
}

// Overwrites G with the product of the packed supermatrix A and the density dP. D is scratch of K
// elements, and dP is left unchanged.
void ifockrhf(double* G, const double* dP, const double* A, std::int32_t n, std::int64_t K,
              const std::int64_t* packIndex, double* D) {
  for (std::int64_t k = 0; k < K; ++k) {
    // A packed off-diagonal element stands for both (i,j) and (j,i) and so counts twice, while the
    // loop below undoes this on the diagonal: 0.3 becomes 0.6 off the diagonal and stays 0.3 on
    // it.
    D[k] = 2.0 * dP[k];
    G[k] = 0.0;
  }
  for (std::int64_t i = 1; i <= n; ++i) D[packIndex[(i - 1) + (i - 1) * n] - 1] *= 0.5;
  storeProduct(K, A, D, G);
}

// The same build with the density, the store and the sums in 4-byte floats. G is widened to double
// at the end, so the caller can add it to a double Fock matrix.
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

// Ga and Gb return the two-electron parts without H. A on the total density gives u, X on half the
// spin difference gives v, and alpha is u - v, beta u + v. For equal spins v is zero and both
// equal the closed-shell result.
void ifockuhf(std::int32_t n, std::int64_t K, const double* Pa, const double* Pb, const double* A, const double* X,
              const std::int64_t* packIndex, double* W1, double* W2, double* Ga, double* Gb) {
  for (std::int64_t k = 0; k < K; ++k) W1[k] = Pa[k] + Pb[k];
  ifockrhf(Ga, W1, A, n, K, packIndex, W2);
  for (std::int64_t k = 0; k < K; ++k) W1[k] = 0.5 * (Pa[k] - Pb[k]);
  ifockrhf(Gb, W1, X, n, K, packIndex, W2);
  for (std::int64_t k = 0; k < K; ++k) {
    // Both values are read before either is written, because Ga and Gb hold the inputs as well as
    // the results.
    const double u = Ga[k], v = Gb[k];
    Gb[k] = u + v;
    Ga[k] = u - v;
  }
}

// Must match the arrays carved out in the two start methods. For n=10, K=55 and n*n=100, a
// closed-shell double run needs 385 + 600 + 16 = 1001 words plus 110 per DIIS slot. The last 16
// words are slack.
std::int64_t incoreIterationWords(std::int32_t n, bool unrestricted, bool singlePrecision) {
  const std::int64_t K = static_cast<std::int64_t>(n) * (n + 1) / 2, nn = static_cast<std::int64_t>(n) * n;
  if (unrestricted) return 10 * K + 4 * kDiisSlots * K + 4 * nn + 2 * std::max(K, nn) + 16;
  return 7 * K + 2 * kDiisSlots * K + 6 * nn + (singlePrecision ? K + 2 : 0) + 16;
}

// The orbitals must hold the starting guess and come back as the last ones computed. E goes in as
// the starting energy and out as the electronic energy. At least 3 cycles are asked for.
void irhf(const ScfSettings& settings, double threshold, const IncoreScfInput& in, std::int32_t nocc,
          const double* A, double* work, SpinOrbitals orbitals, double& E, std::int32_t& result) {
  StoredClosedShellSteps<double> steps(settings, in, nocc, A, work, orbitals);
  const kernel::Outcome out = iterateStored(steps, settings, threshold, 3, nocc, E);
  E = out.energy;
  result = out.status;
}

void irhfsp(const ScfSettings& settings, double threshold, const IncoreScfInput& in, std::int32_t nocc,
            const float* A4, double* work, SpinOrbitals orbitals, double& E, std::int32_t& result,
            double* finalRms) {
  StoredClosedShellSteps<float> steps(settings, in, nocc, A4, work, orbitals);
  const kernel::Outcome out = iterateStored(steps, settings, threshold, 3, nocc, E);
  E = out.energy;
  result = out.status;
  // The final RMS change lets the hybrid driver tell a run that stalled close to convergence from
  // one that failed. Callers that do not need it pass null.
  if (finalRms != nullptr) *finalRms = out.rms;
}

void iuhf(const ScfSettings& settings, double threshold, const IncoreScfInput& in, std::int32_t na,
          std::int32_t nb, const double* A, const double* X, double* work, SpinOrbitals alpha,
          SpinOrbitals beta, double& E, std::int32_t& result, double& spinSquared) {
  StoredOpenShellSteps steps(settings, in, na, nb, A, X, work, alpha, beta, spinSquared);
  // Asks for at least 4 cycles, one more than the closed-shell loops.
  const kernel::Outcome out = iterateStored(steps, settings, threshold, 4, na, E);
  E = out.energy;
  result = out.status;
}

}  // namespace qv::scf
