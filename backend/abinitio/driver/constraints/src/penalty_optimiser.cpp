// The penalty-function optimiser: eigenvector following in Cartesian coordinates on the gradient
// of E + sum k_i r_i^2 / 2, for constraints a multiplier cannot hold (a linear angle). The
// energy printed, tested and archived is the SCF energy alone.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "constrained_run.h"
#include "qv/common/messages.h"
#include "qv/constraints/constrained_optimiser.h"
#include "qv/exits/hf_exit.h"
#include "qv/optimiser/optimiser_print.h"

using qv::common::jobPrintf;
using qv::exits::stopAbinitioJob;
using qv::optimiser::DiagRequest;
using qv::optimiser::EnergySurface;
using qv::optimiser::GdiisStore;
using qv::optimiser::gdiisSubspace;
using qv::optimiser::HessianModes;
using qv::optimiser::OptimiserInput;
using qv::optimiser::OptimiserOutcome;
using qv::optimiser::printGradient;
using qv::optimiser::printMatrixBlocks;
using qv::optimiser::rotateHessian;
using qv::optimiser::rotateVectors;
using qv::optimiser::StepRequest;
using qv::optimiser::StepState;
using qv::optimiser::updateHessian;
using qv::optimiser::zeroFrozenAtoms;

namespace qv::constraints {

namespace {

// n must be positive, since the sum is divided by it before the root.
double rms(std::int32_t n, const double* v) {
  double s = 0.0;
  for (std::int32_t i = 0; i < n; ++i) s += v[i] * v[i];
  return std::sqrt(s / n);
}

}  // namespace

// Gets the residuals and their derivatives from the Lagrange routine constraintValues by handing
// it a bordered vector, then adds weight * residual * derivative to G. G is accumulated, not set,
// so the caller supplies the energy gradient or zeros. A failure returns 1 before G, B or
// residuals are written.
std::int32_t penaltyValues(std::int32_t n, std::int32_t count, const ConstraintTable& t, double* residuals,
                           const double* x, double* G, double* B, bool frozenAtoms, const std::int32_t* freeFlags) {
  const std::int32_t n3 = 3 * n, U = n3 + count;
  const std::size_t uU = static_cast<std::size_t>(U);
  // Laid out as for the multiplier method: n3 coordinates followed by one slot per constraint. The
  // multiplier slots of z stay zero, and the residuals come back in the same slots of g.
  std::vector<double> z(uU, 0.0), g(uU, 0.0), columns(uU * static_cast<std::size_t>(count));
  std::copy(x, x + n3, z.begin());
  if (constraintValues(count, U, t, z.data(), g.data(), columns.data(), n, frozenAtoms, freeFlags) != 0) return 1;
  for (std::int32_t i = 0; i < count; ++i) {
    residuals[i] = g[static_cast<std::size_t>(n3 + i)];
    const double* Bi = columns.data() + uU * i;
    // The columns arrive with leading dimension U and are stored with n3, dropping the multiplier
    // rows.
    std::copy(Bi, Bi + n3, B + static_cast<std::size_t>(n3) * i);
    const double f = t.weight[i] * residuals[i];
    for (std::int32_t j = 0; j < n3; ++j) {
      // A frozen atom gets no penalty force, but its entries in B are kept.
      if (frozenAtoms && freeFlags != nullptr && freeFlags[j / 3] == 0) continue;
      G[j] += f * Bi[j];
    }
  }
  return 0;
}

// For callers that cannot go on without the constraints: the same work as penaltyValues, with a
// failure ending the job instead of being returned.
void penval(std::int32_t n, std::int32_t count, const ConstraintTable& t, double* residuals, const double* x,
            double* G, double* B, bool frozenAtoms, const std::int32_t* freeFlags) {
  if (penaltyValues(n, count, t, residuals, x, G, B, frozenAtoms, freeFlags) != 0) {
    std::int32_t status = 1;
    stopAbinitioJob(&status);
  }
}

// Work space in words for natoms atoms, count constraints and a GDIIS subspace of g. Four atoms,
// one constraint and no GDIIS need 432 + 196 + 433 + 12 = 1073.
std::int64_t penoptWords(std::int32_t natoms, std::int32_t count, std::int32_t g) {
  // Widened before multiplying, so the products are formed in 64 bits and a large molecule does
  // not overflow them.
  const std::int64_t n = natoms, m = count;
  std::int64_t w = 27 * n * n + 49 * n + 433 + 3 * n * m;
  if (g > 0) w += 9 * n * g + static_cast<std::int64_t>(g + 1) * (g + 1) + 4;
  return w;
}

namespace {

// The penalty function's cycle: gradient of E + sum k_i r_i^2 / 2, eigenvector following with
// GDIIS near a minimum.
class PenaltySteps final : public detail::CycleSteps {
 public:
  PenaltySteps(detail::ConstrainedRun& run, OptimiserInput& in, const ConstraintTable& table,
               StepState& stepState, GdiisStore& store, std::int32_t mode, std::int32_t wanted)
      : run_(run),
        in_(in),
        table_(table),
        stepState_(stepState),
        store_(store),
        mode_(mode),
        wanted_(wanted),
        X(un()),
        G(un()),
        Gold(un(), 0.0),
        stepv(un(), 0.0),
        F(un()),
        followed(un(), 0.0),
        B(un() * run.count),
        residuals(static_cast<std::size_t>(run.count)) {}

  const char* algorithm() const override { return "Quadratic Penalty Function"; }

  Evaluated evaluate(std::int32_t cycle) override {
    // Passes the step and gradient kept from the previous cycle; both are zero in the first one.
    if (run_.evaluate(cycle, stepv.data(), Gold.data()) != 0) return Evaluated::kEndLoop;
    // The penalty is added to this copy, so the gradient held by the run stays that of the energy
    // alone.
    G = run_.grad;
    X = run_.xyz;
    const std::int32_t N = run_.N;
    if (run_.printLevel >= 2) printGradient(0, N, in_.atomicNumbers, G.data());
    if (penaltyValues(N, run_.count, table_, residuals.data(), X.data(), G.data(), B.data(), run_.partial,
                      in_.freeFlags) != 0) {
      run_.out.status = 1;
      run_.out.stopMessage = "Constraint involving stationary atoms";
      return Evaluated::kStop;
    }
    // penaltyValues has already left the penalty off the frozen atoms; this clears the energy's
    // own gradient there.
    if (run_.partial) zeroFrozenAtoms(N, G.data(), in_.freeFlags);
    if (run_.printLevel >= 2) printGradient(1, N, in_.atomicNumbers, G.data());
    return Evaluated::kOk;
  }

  // Brings the Hessian up to date, diagonalises it and fills stepv by eigenvector following or
  // GDIIS. It must come after evaluate, which sets X and G, and before testConvergence, which
  // replaces Gold.
  void step(std::int32_t cycle, bool rotated, const double R[9]) override {
    const std::int32_t N = run_.N, n3 = run_.n3, printLevel = run_.printLevel;
    double* H = in_.hessian;
    if (rotated) rotateHessian(N, n3, R, H);
    if (cycle > 1) {
      // The old step and gradient are turned like the Hessian, so that the update combines
      // quantities in one set of axes. G belongs to the current orientation and is left alone.
      if (rotated) rotateVectors(N, R, stepv.data(), Gold.data());
      updateHessian(n3, run_.T ? 0 : 2, printLevel, H, stepv.data(), G.data(), Gold.data());
    }
    DiagRequest dr;
    dr.natoms = N;
    dr.n = n3;
    dr.eigmin = run_.eigmin;
    dr.eigmax = run_.eigmax;
    dr.printLevel = printLevel;
    dr.coords = X.data();
    dr.symmetry = run_.modeSymmetry();
    diaghess(dr, H, in_.hessianSymmetry, modes_);
    const std::int32_t nneg = modes_.nneg;

    if (store_.count > 0 && nneg > 0) {
      jobPrintf("  Hessian indefinite - switching off GDIIS\n");
      // Emptying the store makes GDIIS begin afresh later instead of building on points from the
      // indefinite region.
      store_.count = 0;
    }
    StepRequest sr{cycle, modes_.nm, n3, wanted_, nneg, run_.maxStep, printLevel};
    double predicted = 0.0;
    const bool gdiisActive = store_.count > 0;
    // Skipped just when GDIIS is running on a Hessian without negative modes, since GDIIS is then
    // expected to supply the step.
    if (!(gdiisActive && nneg == 0))
      optstep(stepState_, sr, mode_, modes_, G.data(), F.data(), stepv.data(), followed.data(), predicted);
    if (store_.m > 0 && nneg == 0) {
      const double rmsG = rms(n3, G.data());
      bool called = false;
      // The threshold governs switching on. Once active, GDIIS is called again even if the
      // gradient rises above it.
      if (rmsG < run_.settings.gdiisThreshold) {
        if (!gdiisActive) jobPrintf("  Switching on GDIIS\n");
        called = true;
      } else if (gdiisActive) {
        called = true;
      }
      const bool stepped = called && gdiis(store_, N, n3, run_.maxStep, printLevel, rotated, R, modes_,
                                           X.data(), G.data(), stepv.data());
      // optstep was skipped above in this case, so if GDIIS makes no step stepv would still hold
      // the previous cycle's. On the cycle that switches GDIIS on, the step from optstep is
      // already there.
      if (called && gdiisActive && !stepped)
        optstep(stepState_, sr, mode_, modes_, G.data(), F.data(), stepv.data(), followed.data(), predicted);
    }
  }

  ConvergenceResult testConvergence(const ConvergenceTest& test, bool& converged) override {
    const ConvergenceResult last =
        conconv(run_.n3, test, G.data(), stepv.data(), X.data(), run_.partial, run_.N, in_.freeFlags);
    converged = last.converged;
    // Saved with the penalty included, so the next Hessian update takes the difference of two
    // gradients of the same function.
    Gold = G;
    return last;
  }

  const double* coordinates() const override { return X.data(); }
  std::int32_t negativeModes() const override { return modes_.nneg; }

  void reportConverged() const override {
    if (run_.printLevel >= 2 && modes_.nneg == 1) {
      const std::int32_t c = std::min(modes_.nm, 6);
      jobPrintf("\n  Lowest %2d Hessian eigenvectors\n", c);
      printMatrixBlocks(c, run_.n3, modes_.V.data());
    }
  }

 private:
  // Used to size the vectors in the constructor, so run_ must remain declared ahead of them:
  // members are initialised in order of declaration.
  std::size_t un() const { return static_cast<std::size_t>(run_.n3); }

  detail::ConstrainedRun& run_;
  OptimiserInput& in_;
  const ConstraintTable& table_;
  StepState& stepState_;
  GdiisStore& store_;
  std::int32_t mode_;
  const std::int32_t wanted_;
  HessianModes modes_;
  std::vector<double> X, G, Gold, stepv, F, followed, B, residuals;
};

}  // namespace

// Sets up the run, refuses it for lack of work space or an impossible mode, and hands PenaltySteps
// to the shared cycle loop. Both refusals come before any energy is evaluated.
OptimiserOutcome ConstrainedOptimiser::penalty(OptimiserInput& in, EnergySurface& surface) {
  detail::ConstrainedRun run(in, surface, count_, table_);
  run.penalty = true;
  const std::int32_t N = run.N, n3 = run.n3, m = count_;
  const optimiser::OptimiserSettings& settings = run.settings;
  const std::int32_t limit = run.maxCycles(n3);
  GdiisStore store;
  // Fixed before the memory check, because the requirement grows with the subspace.
  store.m = gdiisSubspace(n3, settings.gdiis, run.T);
  if (in.workWords < penoptWords(N, m, store.m)) {
    jobPrintf(
        "\n  Insufficient core for Tripos forcefield in PENOPT\n"
        "    Requested %10lld words  Only %10lld available\n\n",
        static_cast<long long>(penoptWords(N, m, store.m)), static_cast<long long>(in.workWords));
    run.out.status = 9;
    run.out.stopMessage = "Insufficient memory for the penalty optimiser";
    return run.out;
  }
  // The requested mode is counted beyond the constraints: mode 12 with one constraint becomes 13
  // and is refused for 12 variables. Zero means that no mode is followed.
  std::int32_t mode = settings.mode > 0 ? settings.mode + m : 0;
  if (mode > n3) {
    char text[96];
    std::snprintf(text, sizeof text, "You want to follow mode %3d but there are only %3d variables", mode,
                  n3);
    return run.stop(text, 1);
  }
  // A transition state here is a maximum along the followed mode with the constraints on top.
  const std::int32_t wanted = run.T ? m + 1 : 0;
  PenaltySteps steps(run, in, table_, step, store, mode, wanted);
  return detail::runCycles(run, limit, steps);
}

}  // namespace qv::constraints
