// The direct RHF and UHF iteration loops.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "qv/common/clocks.h"
#include "qv/common/job_stop.h"
#include "qv/common/memest.h"
#include "qv/common/messages.h"
#include "qv/common/signals.h"
#include "qv/common/step_progress.h"
#include "qv/eri/norm_tables.h"
#include "qv/eri/shell_tables.h"
#include "qv/fortio/fortio.h"
#include "qv/scf/direct_fock.h"
#include "qv/scf/fock_tables.h"
#include "qv/scf/scf_convergence.h"
#include "qv/scf/scf_dense.h"
#include "qv/scf/scf_iterations.h"
#include "qv/scf/scf_kernel.h"
#include "qv/scf/scf_linalg.h"
#include "qv/scf/scf_symmetrise.h"
#include "work_area.h"

using qv::common::cpuTime;
using qv::common::flushunit;
using qv::common::jobStop;
using qv::common::reportScfCycle;
using qv::common::softKillRequested;
using qv::eri::kMaxSymOps;
using qv::eri::kNormProdSize;
using qv::eri::NormRange;
using qv::numeric::unpktri;

namespace qv::scf {

namespace {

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

// The direct variant's steps of the loop: the arrays carved from the scratch, the Fock-build
// tables, and a cycle's Fock build from the density change (with the whole-density rebuilds of
// FockRebuildRule), energy, DIIS, diagonalisation and damping.
template <int NSPIN>
class DirectSteps {
 public:
  static constexpr bool uhf = NSPIN == 2;

  DirectSteps(const ScfSettings& settings, const DirectScfInput& in, SpinArrays* sp, double* scratch,
              std::int32_t words, double* spinSquared)
      : settings_(settings),
        in_(in),
        sp_(sp),
        n_(in.n),
        nc_(in.ncart),
        ns_(in.nshell),
        K_(static_cast<std::int64_t>(in.n) * (in.n + 1) / 2),
        converge_(scfConvergence(settings, 1)),
        scratch_(scratch),
        words_(words),
        spinSquared_(spinSquared) {}

  const ScfConvergence& convergence() const { return converge_; }

  double start(double E) {
    WorkArea wa(scratch_, words_);
    carve(wa);
    fockBuildTables(wa);
    for (int s = 0; s < NSPIN; ++s) {
      std::copy(in_.H, in_.H + K_, sp_[s].Facc);
      std::fill(sp_[s].Pold, sp_[s].Pold + K_, 0.0);
    }
    densities();
    if (settings_.printLevel > 1) printHead(uhf);
    return E;
  }

  // G(dP) of the density change, added to the carried Fock matrix into F. The build gives up
  // between batches on a termination request (its increment is then incomplete).
  bool build(std::int32_t i) {
    cycle_ = i;
    t0_ = cpuTime();
    fockBuild(i);
    return false;
  }

  double change() const {
    double r = rmsdens(K_, sp_[0].P, sp_[0].Pold);
    if (uhf) r = std::max(r, rmsdens(K_, sp_[1].P, sp_[1].Pold));
    return r;
  }

  void settle() {}

  // DIIS (never in cycle 1).
  void extrapolate(bool diis) {
    useDiis_ = diis && cycle_ > 1;
    if (!useDiis_) return;
    for (int s = 0; s < NSPIN; ++s) std::copy(sp_[s].F, sp_[s].F + K_, sp_[s].Facc);
    if (uhf)
      diisuhf({sp_[0].F, sp_[0].Pold, sp_[0].dP}, {sp_[1].F, sp_[1].Pold, sp_[1].dP}, Fhist_, diisStep_, n_,
              in_.S, in_.X, diisW_, Ehist_, diisB_, diisErr_, K_, in_.threads);
    else
      diisrhf(sp_[0].F, Fhist_, diisStep_, n_, sp_[0].Pold, in_.S, in_.X, diisW_, Ehist_, diisB_, sp_[0].dP,
              diisErr_, K_, in_.threads);
  }

  double energy() const {
    double E = 0.0;
    for (int s = 0; s < NSPIN; ++s) E += elecener(n_, in_.H, sp_[s].F, sp_[s].Pold, in_.packIndex);
    return E;
  }

  // The new orbitals and densities.
  void diagonalise(bool) {
    for (int s = 0; s < NSPIN; ++s) {
      unpktri(n_, useDiis_ ? sp_[s].dP : sp_[s].F, sp_[s].C);
      if (in_.adapted & 1)
        diagonaliseFock(n_, sp_[s].C, in_.X, sp_[s].e, diagW_, diagW2_, in_.nblocks, in_.blockA, in_.blockB);
      else
        diagonaliseFockOneBlock(n_, sp_[s].C, in_.X, sp_[s].e, diagW_, in_.threads);
    }
    densities();
  }

  bool fractional() const { return spread_; }

  void printCycle(std::int32_t i, double E, double dE, double r) const {
    if (settings_.printLevel <= 1) return;
    const double minutes = (cpuTime() - t0_) / 60.0;
    fortio::write(6, "(2X,I3,5X,F16.9,4X,G8.2,3X,G8.2,4X,G8.2,3X,F8.3)", {i, E, dE, r, diisErr_, minutes});
    const std::int32_t unit = 6;
    flushunit(&unit);
  }

  bool rebuildFirst() {
    if (rebuild_.accurate()) return false;
    rebuildNext_ = true;
    return true;
  }

  void fail(std::int32_t i, double r) const { printFailure(r, i); }

  // Damping of a large density change.
  void damp(bool on, double r) {
    const double f = settings_.dampingFactor != 0.0 ? settings_.dampingFactor : 0.5;
    if (on && r > 0.005)
      for (int s = 0; s < NSPIN; ++s) dampdens(K_, f, sp_[s].P, sp_[s].Pold);
  }

  void carry() {
    for (int s = 0; s < NSPIN; ++s) std::copy(sp_[s].F, sp_[s].F + K_, sp_[s].Facc);
  }

  void finish(std::int32_t status, double dE, double r) {
    if (uhf && spinSquared_ != nullptr)
      *spinSquared_ =
          spinsq(sp_[0].nocc, sp_[1].nocc, n_, sp_[0].C, sp_[1].C, in_.S, diagW_, diagW2_);
    if (settings_.printLevel < 2) return;
    if (converge_.kind == ScfConvergenceKind::rmsDensity) {
      if (uhf)
        fortio::write(6, "(/,2X,'RMS Density converged to ',G8.2,' in ',I3,' cycles','  <S**2> = ',F6.4)",
                      {r, status, *spinSquared_});
      else
        fortio::write(6, "(/,2X,'RMS Density converged to ',G8.2,' in ',I3,' cycles')", {r, status});
    } else {
      if (uhf)
        fortio::write(6, "(/,2X,'Energy converged to ',G8.2,' in ',I3,' cycles','  <S**2> = ',F6.4)",
                      {dE, status, *spinSquared_});
      else
        fortio::write(6, "(/,2X,'Energy converged to ',G8.2,' in ',I3,' cycles')", {dE, status});
    }
  }

 private:
  // Densities, Fock matrices, DIIS history and the work matrices of the cycles.
  void carve(WorkArea& wa) {
    const std::int64_t Kc = static_cast<std::int64_t>(nc_) * (nc_ + 1) / 2;
    const std::int64_t nn = static_cast<std::int64_t>(n_) * n_, ss = static_cast<std::int64_t>(ns_) * ns_;
    for (int s = 0; s < NSPIN; ++s) {
      sp_[s].Facc = wa.doubles(K_);
      sp_[s].F = wa.doubles(K_);
      sp_[s].Pold = wa.doubles(K_);
      sp_[s].P = wa.doubles(K_);
      sp_[s].dP = wa.doubles(Kc);
      sp_[s].dF = wa.doubles(Kc);
    }
    dPt_ = uhf ? wa.doubles(Kc) : nullptr;
    Fhist_ = wa.doubles(kDiisSlots * NSPIN * K_);
    Ehist_ = wa.doubles(kDiisSlots * NSPIN * K_);
    diisW_ = wa.doubles(4 * nn);
    diisB_ = wa.doubles(kDiisDim * kDiisDim);
    symD_ = wa.doubles(K_);
    diagW_ = wa.doubles(nn);
    diagW2_ = wa.doubles(nn);
    schwarzQ_ = wa.doubles(ss);
    dblockMax_ = wa.doubles(ss);
    dblockNorm_ = wa.doubles(ss);
    square_ = wa.doubles(static_cast<std::int64_t>(nc_) * nc_);
    wa.check();
    // The transformation between the reduced and the Cartesian basis.
    if (n_ < nc_) {
      T_ = wa.doubles(static_cast<std::int64_t>(n_) * nc_);
      Bwork_ = wa.doubles(static_cast<std::int64_t>(n_) * nc_);
      wa.check();
      puremat(ns_, n_, nc_, in_.shells, in_.firstRed, in_.firstCart, T_);
    }
  }

  // Class set, index tables, the scratch split between integral buffer and quartet lists, and
  // the Schwarz bounds.
  void fockBuildTables(WorkArea& wa) {
    const std::int64_t Kc = static_cast<std::int64_t>(nc_) * (nc_ + 1) / 2;
    fb_.nshell = ns_;
    fb_.ncart = nc_;
    fb_.nsym = in_.nsym;
    fb_.nprimTotal = in_.nprimTotal;
    fb_.shells = in_.shells;
    fb_.packIndex = in_.packIndexCart;
    fb_.firstCart = in_.firstCart;
    fb_.shellImage = in_.shellImage;
    fb_.coords = in_.coords;
    fb_.primExp = in_.primExp;
    fb_.coefs = in_.coefs;
    fb_.primPairFactor = in_.primPairFactor;
    fb_.shellPrimOffset = in_.shellPrimOffset;
    double* normprod = wa.doubles(kNormProdSize);
    NormRange* normrange = wa.ints<NormRange>(21);
    if (in_.maxType < 2) {
      fb_.nclasses = 6;
      fb_.maxBatch = 256;
    } else {
      normtab(normprod, normrange);
      fb_.nclasses = 21;
      fb_.maxBatch = 1296;
    }
    fb_.normprod = normprod;
    fb_.normrange = normrange;
    wa.check();
    double* wCoul = wa.doubles(Kc);
    double* wExch = wa.doubles(Kc);
    std::int32_t* spi = wa.ints<std::int32_t>(static_cast<std::int64_t>(ns_) * ns_);
    std::int32_t* maskOffset = wa.ints<std::int32_t>(21);
    std::int32_t* masks = wa.ints<std::int32_t>(degenMaskLength(fb_.nclasses));
    wa.check();
    fockidx(nc_, ns_, wCoul, wExch, spi, fb_.nclasses, maskOffset, masks);
    fb_.shellPairIndex = spi;
    fb_.maskOffset = maskOffset;
    fb_.degenMasks = masks;
    fb_.wCoul = wCoul;
    fb_.wExch = wExch;
    const std::int64_t R = wa.left();
    if (R < 20000) printMemory(R);
    buf_.capacity = R / 2;
    buf_.buffer = wa.doubles(buf_.capacity);
    buf_.maxq = static_cast<std::int32_t>(
        std::min<std::int64_t>(2 * (R / 2) / (6 * fb_.nclasses), std::numeric_limits<std::int32_t>::max()));
    buf_.lists = wa.ints<QuartetRecord>(static_cast<std::int64_t>(buf_.maxq) * fb_.nclasses);
    buf_.teamWords = settings_.fockTeamWords;
    buf_.threads = in_.threads;
    wa.check();
    std::fill(schwarzQ_, schwarzQ_ + static_cast<std::int64_t>(ns_) * ns_, 0.0);
    pairlist(fb_, buf_, schwarzQ_);
    fb_.schwarzQ = schwarzQ_;
  }

  double factor() const { return uhf ? 1.0 : 2.0; }

  // A skeleton build needs a density its group keeps, in every cycle: a core guess of benzene puts
  // two electrons into one orbital of a degenerate pair (its first Fock matrix came out 10 hartree
  // off), and an early Fock matrix of allene in D2d puts a degenerate pair across the aufbau
  // boundary (the runs ran wild). A state that keeps part of a level filled for good is no
  // determinant of the group's: a run that converges on a spread density fails (fractional).
  void densities() {
    const auto average = [&](double* M) {
      symmat(M, symD_, n_, in_.packIndex, ns_, in_.nsym, in_.shellImage, in_.invOp, in_.ops, in_.dRotation,
             in_.firstRed, in_.shellCount);
    };
    spread_ = false;
    for (int s = 0; s < NSPIN; ++s) {
      SpinArrays& a = sp_[s];
      if ((in_.option & 1) == 0 || in_.nsym <= 1)
        occupiedDensity(a.nocc, n_, factor(), a.P, a.C);
      else if (symmetricDensity(a.nocc, n_, factor(), a.P, a.C, a.e, in_.S, average))
        spread_ = true;
    }
  }

  // dblockMax and W of the density changes in dP (UHF: the larger spin per block; W the alpha
  // maximum plus the maximum over both spins).
  double blockMaxima() {
    std::fill(dblockMax_, dblockMax_ + static_cast<std::int64_t>(ns_) * ns_, 0.0);
    double Wa = 0.0;
    dmaxblk(ns_, n_, in_.packIndex, in_.firstRed, sp_[0].dP, dblockMax_, Wa);
    double Wb = 0.0;
    if (uhf) dmaxblk(ns_, n_, in_.packIndex, in_.firstRed, sp_[1].dP, dblockMax_, Wb);
    orbitMaxima();
    return Wa + Wb;
  }

  // A skeleton build screens one quartet for its whole orbit. The density change is symmetric
  // only to the solver's noise when the orbitals are not symmetry-adapted (1e-9 of other
  // symmetries), so each block takes the largest value over its images: the screening is then
  // the same for every image, as a full build's would be (Td energies were 1e-10 hartree apart).
  void orbitMaxima() {
    if ((in_.option & 1) == 0 || in_.nsym < 2) return;
    auto img = [&](std::int32_t g, std::int32_t s) { return in_.shellImage[(g - 1) + kMaxSymOps * (s - 1)]; };
    auto at = [&](std::int32_t i, std::int32_t j) -> double& {
      return dblockMax_[(i - 1) + static_cast<std::int64_t>(j - 1) * ns_];
    };
    for (std::int32_t i = 1; i <= ns_; ++i)
      for (std::int32_t j = 1; j <= i; ++j) {
        double m = at(i, j);
        for (std::int32_t g = 2; g <= in_.nsym; ++g) m = std::max(m, at(img(g, i), img(g, j)));
        for (std::int32_t g = 1; g <= in_.nsym; ++g) at(img(g, i), img(g, j)) = at(img(g, j), img(g, i)) = m;
      }
  }

  // G(dP) of the density change, added to the carried Fock matrix into F.
  void fockBuild(std::int32_t i) {
    for (int s = 0; s < NSPIN; ++s)
      for (std::int64_t k = 0; k < K_; ++k) {
        sp_[s].dP[k] = sp_[s].P[k] - sp_[s].Pold[k];
        sp_[s].Pold[k] = sp_[s].P[k];
      }
    double W = blockMaxima();
    // The first cycle builds from the whole density (P_old is zero); so does the cycle after one
    // that converged on a Fock matrix whose increments had used up their share of its accuracy.
    const bool fullBuild = i == 1 || rebuildNext_;
    rebuildNext_ = false;
    if (fullBuild && i > 1) {
      // The old vectors describe the matrix being replaced; kept, they pull every extrapolation
      // back to it.
      diisStep_ = 1;
      for (int s = 0; s < NSPIN; ++s) {
        std::copy(sp_[s].P, sp_[s].P + K_, sp_[s].dP);
        std::copy(in_.H, in_.H + K_, sp_[s].Facc);
      }
      W = blockMaxima();
    }
    const double tau = rebuild_.tau(fullBuild, W);
    if (fullBuild)
      rebuild_.full(tau, i > 1);
    else
      rebuild_.increment(tau);
    if (settings_.printLevel > 1)
      fortio::write(6, "('  Integral/Density Tolerance this cycle is: ',G8.2)", {tau});
    if (n_ < nc_)
      for (int s = 0; s < NSPIN; ++s) dcart(n_, nc_, T_, Bwork_, square_, square_, sp_[s].dP);
    if (uhf)
      dfockuhf(fb_, buf_, in_.option, dblockMax_, dblockNorm_, sp_[0].dP, sp_[1].dP, dPt_, W, tau, sp_[0].dF,
               sp_[1].dF);
    else
      dfockrhf(fb_, buf_, in_.option, dblockMax_, dblockNorm_, sp_[0].dP, W, tau, sp_[0].dF);
    if (softKillRequested() != 0) return;
    // The skeleton's increment is symmetrised over its group; a full build's over the group of
    // adapted orbitals, whose blocks would otherwise never see the screening's asymmetric part
    // (collected in the carried matrix, it held the DIIS error of PF3 near 1e-6).
    const std::int32_t group = (in_.option & 1) != 0 ? in_.nsym : in_.fullBuildGroup;
    for (int s = 0; s < NSPIN; ++s) {
      if (n_ < nc_) fpure(n_, nc_, T_, Bwork_, square_, square_, sp_[s].dF);
      if (group > 1)
        symmat(sp_[s].dF, symD_, n_, in_.packIndex, ns_, group, in_.shellImage, in_.invOp, in_.ops,
               in_.dRotation, in_.firstRed, in_.shellCount);
      for (std::int64_t k = 0; k < K_; ++k) sp_[s].F[k] = sp_[s].Facc[k] + sp_[s].dF[k];
    }
  }

  const ScfSettings& settings_;
  const DirectScfInput& in_;
  SpinArrays* sp_;
  const std::int32_t n_, nc_, ns_;
  const std::int64_t K_;
  const ScfConvergence converge_;
  double* const scratch_;
  const std::int32_t words_;
  double* const spinSquared_;
  FockRebuildRule rebuild_;
  bool rebuildNext_ = false, useDiis_ = false;
  bool spread_ = false;  // the last densities had a degenerate level spread
  std::int32_t cycle_ = 0;
  double t0_ = 0.0;
  double diisErr_ = 0.0;
  std::int32_t diisStep_ = 1;
  FockBuildBasis fb_;
  FockBuildBuffers buf_;
  double *dPt_ = nullptr, *Fhist_ = nullptr, *Ehist_ = nullptr, *diisW_ = nullptr, *diisB_ = nullptr;
  double *symD_ = nullptr, *diagW_ = nullptr, *diagW2_ = nullptr, *schwarzQ_ = nullptr;
  double *dblockMax_ = nullptr, *dblockNorm_ = nullptr, *square_ = nullptr, *T_ = nullptr, *Bwork_ = nullptr;
};

template <int NSPIN>
void iterate(const ScfSettings& settings, const DirectScfInput& in, SpinArrays* sp, double* scratch,
             std::int32_t words, double& Eout, std::int32_t& status, double* spinSquared) {
  DirectSteps<NSPIN> steps(settings, in, sp, scratch, words, spinSquared);
  ScfLoopPolicy policy(settings, sp[0].nocc);
  const kernel::Outcome out = kernel::iterate(steps, kernel::ConvergenceRule::direct(steps.convergence()),
                                              policy, settings.diisStart.value_or(1.0), Eout);
  Eout = out.energy;
  status = out.status;
}

}  // namespace

std::int32_t ScfLoopPolicy::cycleLimit(std::int32_t maxcycle, std::int32_t nocc) {
  if (maxcycle > 0) return maxcycle;
  return maxcycle == 0 ? 50 : 2 * std::max(50, nocc);
}

bool ScfLoopPolicy::afterCycle(std::int32_t i, double dE, double r, double diisStart) {
  if (diisAllowed && r <= diisStart) diisOn = true;
  if (!watchOscillation) return false;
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


void drhf(const ScfSettings& settings, const DirectScfInput& in, std::int32_t nocc, double* scratch,
          std::int32_t words, SpinOrbitals orbitals, double& E, std::int32_t& status) {
  SpinArrays sp[1];
  sp[0].C = orbitals.C;
  sp[0].e = orbitals.e;
  sp[0].nocc = nocc;
  iterate<1>(settings, in, sp, scratch, words, E, status, nullptr);
}

void duhf(const ScfSettings& settings, const DirectScfInput& in, std::int32_t na, std::int32_t nb,
          double* scratch, std::int32_t words, SpinOrbitals alpha, SpinOrbitals beta, double& E,
          std::int32_t& status, double& spinSquared) {
  SpinArrays sp[2];
  sp[0].C = alpha.C;
  sp[0].e = alpha.e;
  sp[0].nocc = na;
  sp[1].C = beta.C;
  sp[1].e = beta.e;
  sp[1].nocc = nb;
  iterate<2>(settings, in, sp, scratch, words, E, status, &spinSquared);
}

}  // namespace qv::scf
