// The Lagrange-multiplier optimiser: a stationary point of E + sum lambda_i r_i in the Cartesian
// coordinates and the multipliers, maximising along the constraint modes of the bordered Hessian
// and minimising along the others, with a watch on oscillating residuals.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "constrained_run.h"
#include "qv/common/messages.h"
#include "qv/constraints/constrained_optimiser.h"
#include "qv/optimiser/optimiser_print.h"
#include "qv/numeric/ssqeig.h"

using qv::common::jobPrintf;
using qv::optimiser::DiagRequest;
using qv::optimiser::EnergySurface;
using qv::optimiser::frzhess;
using qv::optimiser::HessianModes;
using qv::optimiser::OptimiserInput;
using qv::optimiser::OptimiserOutcome;
using qv::optimiser::printGradient;
using qv::optimiser::printMatrixBlocks;
using qv::optimiser::projectOutRigidMotion;
using qv::optimiser::rotateHessian;
using qv::optimiser::rotateVectors;
using qv::optimiser::symmetriseHessian;
using qv::optimiser::updateHessian;
using qv::optimiser::zeroFrozenAtoms;

namespace qv::constraints {

namespace {

// Refreshes of the start Hessian before its symmetry is given up.
constexpr int kSymmetryRefreshes = 2;

void unitMatrix(std::int32_t n, double* H) {
  std::fill(H, H + static_cast<std::size_t>(n) * n, 0.0);
  for (std::int32_t i = 0; i < n; ++i) H[i + static_cast<std::size_t>(i) * n] = 1.0;
}

}  // namespace

// Both arrays start at the multiplier part, as in z + n3 and G + n3, so entry i of each belongs to
// constraint i + 1.
void lamprt(std::int32_t count, const double* multipliers, const double* residuals) {
  jobPrintf("\n    Lagrange multipliers and Gradients\n     Constraint      Lambda        Gradient\n"
            "    ------------    --------      ----------\n\n");
  for (std::int32_t i = 0; i < count; ++i) jobPrintf("    %6d       %11.7f     %11.7f\n", i + 1, multipliers[i], residuals[i]);
  jobPrintf("\n\n");
}

// Keeps the last three energies and residuals and, when both swing back and forth, moves z to
// where the residual should vanish. A true return means z no longer matches energy and G, so the
// caller has to evaluate again before using them.
bool oscctl(OscillationState& s, std::int32_t n3, std::int32_t count, const ConstraintTable& t, double tolg,
            double energy, double* z, const double* G) {
  const std::size_t U = static_cast<std::size_t>(n3 + count);
  // A changed number of constraints starts the history at zero, and zeros never pass the strict
  // sign test below.
  if (s.residual.size() != 3 * static_cast<std::size_t>(count)) s.residual.assign(3 * static_cast<std::size_t>(count), 0.0);
  s.energy[0] = s.energy[1];
  s.energy[1] = s.energy[2];
  s.energy[2] = energy;
  ++s.calls;
  for (std::int32_t i = 0; i < count; ++i) {
    double* r = s.residual.data() + 3 * i;
    r[0] = r[1];
    r[1] = r[2];
    r[2] = G[n3 + i];
  }
  // This call sees the blended point itself, which must not be blended again. The call that made
  // it already stored it in previous, so only the histories need to advance.
  if (s.interpolated) {
    s.interpolated = false;
    return false;
  }
  bool moved = false;
  const double* e = s.energy;
  // The middle energy lies strictly below or strictly above both neighbours.
  const bool zigzag = (e[1] < e[0] && e[1] < e[2]) || (e[1] > e[0] && e[1] > e[2]);
  if (s.calls >= 3 && zigzag && s.previous.size() == U) {
    // Blending reads from this copy, so an atom shared by two constraints is not mixed twice; the
    // later constraint's fraction replaces the earlier one.
    const std::vector<double> current(z, z + U);
    for (std::int32_t i = 0; i < count; ++i) {
      const double* r = s.residual.data() + 3 * i;
      const bool alternates = (r[0] < 0.0 && r[1] > 0.0 && r[2] < 0.0) || (r[0] > 0.0 && r[1] < 0.0 && r[2] > 0.0);
      if (std::fabs(r[2]) < tolg || !alternates) continue;
      // Zero of the straight line through the last two residuals. With r[1] = 0.02 and r[2] =
      // -0.01, f is 2/3, so z becomes one third previous and two thirds current. The signs differ
      // here, so the denominator is not zero and f lies between 0 and 1.
      const double f = r[1] / (r[1] - r[2]);
      auto blend = [&](std::size_t k) { z[k] = (1.0 - f) * s.previous[k] + f * current[k]; };
      blend(static_cast<std::size_t>(n3 + i));
      // Only the multiplier and the atoms of this constraint move; slots holding 0 are unused.
      for (std::int32_t atom : {t.a[i], t.b[i], t.c[i], t.d[i]})
        if (atom > 0)
          for (int k = 0; k < 3; ++k) blend(3 * static_cast<std::size_t>(atom - 1) + k);
      moved = true;
    }
    if (moved) {
      s.interpolated = true;
      ++s.interpolations;
      jobPrintf("**WARNING**  Energy is Oscillating. Using Linear Interpolation\n");
    }
  }
  // Stored after any blending, so the next comparison starts from the point that is really
  // evaluated.
  s.previous.assign(z, z + U);
  return moved;
}

// Adds the interpolation's shift to the step, so that it remains the full displacement between the
// points whose gradients are compared in the Hessian update. Only the Cartesian entries change.
void stepfix(std::int32_t n3, const double* before, const double* z, double* step) {
  for (std::int32_t i = 0; i < n3; ++i) step[i] += z[i] - before[i];
}

// Options 1 and 2 force a method; any other value leaves the choice to the near-linear flag.
ConstrainedMethod constrainedMethod(std::int32_t constrainOption, bool nearLinear) {
  if (constrainOption == 1) return ConstrainedMethod::kLagrange;
  if (constrainOption == 2) return ConstrainedMethod::kPenalty;
  return nearLinear ? ConstrainedMethod::kPenalty : ConstrainedMethod::kLagrange;
}

// Size that lagrange() compares with the caller's workWords. Ten atoms and two constraints give U
// = 32 and 4917 words. The counts are widened to 64 bits first so that the squares do not
// overflow.
std::int64_t conoptWords(std::int32_t natoms, std::int32_t count) {
  const std::int64_t n = natoms, m = count, U = 3 * n + m;
  return 2 * U * U + m * U + 18 * n * n + 8 * U + 3 * m + 31 * n + 433;
}

namespace {

// The multipliers' cycle: the bordered Hessian of E + sum lambda_i r_i, its constraint modes
// maximised and the others minimised, with interpolation when the residuals oscillate.
class LagrangeSteps final : public detail::CycleSteps {
 public:
  // Multipliers start at zero with the rest of z. run_ and U_ are declared before the vectors, and
  // the size helpers depend on that order. A run with T set expects one negative mode more than
  // there are constraints.
  LagrangeSteps(detail::ConstrainedRun& run, OptimiserInput& in, const ConstraintTable& table,
                LagStepState& lagStep, OscillationState& oscillation)
      : run_(run),
        in_(in),
        table_(table),
        lagStep_(lagStep),
        oscillation_(oscillation),
        U_(run.n3 + run.count),
        z(uU(), 0.0),
        G(uU()),
        B(uU() * run.count),
        stepv(uU(), 0.0),
        F(uU()),
        K(uU() * uU()),
        W(un() * un()),
        gradOld(un(), 0.0),
        lagrangianOld(un(), 0.0),
        saved(uU()),
        expected_(run.count + (run.T ? 1 : 0)) {}

  const char* algorithm() const override { return "Lagrange multiplier"; }

  // Evaluates the energy at run_.xyz and turns its gradient into that of the Lagrangian, with the
  // residuals behind the coordinates. The loop repeats only after an interpolation, and at most
  // once, because oscctl declines on the call that follows one.
  Evaluated evaluate(std::int32_t cycle) override {
    const std::int32_t N = run_.N, n3 = run_.n3, m = run_.count, printLevel = run_.printLevel;
    for (;;) {
      // The difference rule reads the Lagrangian's gradient: at a held point the energy's own
      // stays large to the end, and its forward differences would carry a jump into the update.
      if (run_.evaluate(cycle, stepv.data(), lagrangianOld.data()) != 0) return Evaluated::kEndLoop;
      // Only the Cartesian part is copied. The multipliers live in the tail of z alone and carry
      // over from the last step, while constraintValues fills the tail of G.
      std::copy(run_.grad.begin(), run_.grad.end(), G.begin());
      std::copy(run_.xyz.begin(), run_.xyz.end(), z.begin());
      if (printLevel >= 2) printGradient(0, N, in_.atomicNumbers, G.data());
      if (constraintValues(m, U_, table_, z.data(), G.data(), B.data(), N, run_.partial, in_.freeFlags) !=
          0) {
        run_.out.status = 1;
        run_.out.stopMessage = "Constraint involving stationary atoms";
        return Evaluated::kStop;
      }
      if (run_.partial) zeroFrozenAtoms(N, G.data(), in_.freeFlags);
      if (printLevel >= 2) {
        printGradient(1, N, in_.atomicNumbers, G.data());
        lamprt(m, z.data() + n3, G.data() + n3);
      }
      // An interpolated point is evaluated within the same cycle.
      if (lastNegative_ != expected_) return Evaluated::kOk;
      // Reached only if the last Hessian had the expected number of negative modes. The point
      // before blending is kept so that stepfix can add just the shift.
      saved = z;
      if (!oscctl(oscillation_, n3, m, table_, run_.tolg, run_.E, z.data(), G.data())) return Evaluated::kOk;
      stepfix(n3, saved.data(), z.data(), stepv.data());
      // The next pass copies run_.xyz back into z, so without this line the blended coordinates
      // would be lost.
      std::copy(z.begin(), z.begin() + n3, run_.xyz.begin());
    }
  }

  // Brings the energy Hessian up to date, adds the constraints' curvature to a copy, borders it
  // with their derivatives, and gets the step from the resulting modes. The in_.hessian array
  // holds the energy part alone from cycle to cycle.
  void step(std::int32_t cycle, bool rotated, const double R[9]) override {
    const std::int32_t N = run_.N, n3 = run_.n3, m = run_.count, printLevel = run_.printLevel;
    double* WE = in_.hessian;
    // The Cartesian Hessian, then the constraints' curvature.
    // With the group in force the modes are sorted by it, so the Hessian must carry its symmetry
    // exactly: updates over short steps with noisy gradients would tilt the totally symmetric
    // modes until the group test drops one.
    const bool keepGroup = in_.hessianSymmetry && run_.symmetryOn();
    // conhess is not needed here: its terms are weighted by the multipliers, which are still zero.
    if (cycle == 1) {
      if (rotated) rotateHessian(N, n3, R, WE);
      // From the model start the Hessian lives in bonds, bends and torsions and is updated there:
      // a Cartesian update learns a soft torsion only over many cycles.
      internals_ = in_.internalSteps && !run_.partial && !run_.T &&
                   internal_.build(N, in_.atomicNumbers, z.data()) &&
                   internal_.cartesianHessian(z.data(), run_.grad.data(), WE);
      if (keepGroup) symmetriseHessian(N, run_.modeSymmetry(), WE);
      // Tests whether the modes can be sorted by symmetry. After a first failure the Hessian
      // becomes a unit matrix and is tested again; after a second one symmetry is switched off,
      // and the third pass only projects the unit matrix and leaves the loop.
      for (int refresh = 0;; ++refresh) {
        std::copy(WE, WE + un() * un(), W.begin());
        projectOutRigidMotion(N, n3, printLevel, z.data(), W.data());
        if (!in_.hessianSymmetry) break;
        DiagRequest dr;
        dr.natoms = N;
        dr.n = n3;
        dr.printLevel = printLevel;
        dr.coords = z.data();
        dr.symmetry = run_.modeSymmetry();
        HessianModes probe;
        // The trial diagonalisation gets its own copy, so W stays the projected Hessian that
        // lagmat needs.
        std::vector<double> copy(W);
        if (symmode(dr, probe, copy.data())) break;
        if (refresh + 1 < kSymmetryRefreshes) {
          jobPrintf(" Refreshing the Hessian (2) %d\n", refresh + 1);
        } else {
          jobPrintf(" Symmetry in Hessian lost \n");
          in_.hessianSymmetry = false;
        }
        unitMatrix(n3, WE);
      }
    } else {
      // The step and the old gradient belong to the previous orientation and must be turned with
      // the Hessian before they are combined with the new gradient.
      if (rotated) {
        rotateHessian(N, n3, R, WE);
        rotateVectors(N, R, stepv.data(), gradOld.data());
      }
      // Once the internal-coordinate route fails, the flag stays false and the Cartesian update
      // takes over for the remaining cycles.
      if (internals_) internals_ = internal_.cartesianHessian(z.data(), run_.grad.data(), WE);
      if (!internals_)
        updateHessian(n3, run_.T ? 0 : 2, printLevel, WE, stepv.data(), run_.grad.data(), gradOld.data());
      if (keepGroup) symmetriseHessian(N, run_.modeSymmetry(), WE);
      // The curvature goes into this copy. Added to WE, it would pile up with each cycle.
      std::copy(WE, WE + un() * un(), W.begin());
      conhess(n3, m, table_, z.data(), W.data());
      // Repeated because conhess has just added terms to a matrix that was symmetrised without
      // them.
      if (keepGroup) symmetriseHessian(N, run_.modeSymmetry(), W.data());
      projectOutRigidMotion(N, n3, printLevel, z.data(), W.data());
    }
    lagmat(U_, n3, m, W.data(), B.data(), K.data());
    if (run_.partial) frzhess(N, U_, K.data(), in_.freeFlags);
    // Two old gradients are kept: the energy's for updateHessian, since the constraints' curvature
    // is added separately, and the Lagrangian's for the next run_.evaluate.
    std::copy(run_.grad.begin(), run_.grad.end(), gradOld.begin());
    std::copy(G.begin(), G.begin() + n3, lagrangianOld.begin());

    LagEigRequest er;
    er.U = U_;
    er.count = m;
    er.freedom = run_.freedom();
    er.hessianSymmetry = in_.hessianSymmetry;
    er.group = {N, in_.atomicNumbers, run_.groupName(), run_.groupOrder(), in_.symmetry.tolerance};
    er.z = z.data();
    er.eigmin = run_.eigmin;
    er.eigmax = run_.eigmax;
    er.printLevel = printLevel;
    lageig(K.data(), er, modes_);
    if (modes_.constraintModes < modes_.negative) modeswap(n3, modes_);
    // The number of constraint modes found may differ from the number of constraints, so the
    // expectation follows the modes. Both lagstep and the oscillation check in evaluate depend on
    // it.
    expected_ = modes_.constraintModes + (run_.T ? 1 : 0);
    lagstep({cycle, expected_, run_.maxStep, printLevel}, lagStep_, modes_, G.data(), F.data(), stepv.data());
    lastNegative_ = modes_.negative;
  }

  // All U_ variables are tested, so unmet constraints hold up convergence like remaining forces
  // do. If not converged, conconv moves z in place, multipliers included.
  ConvergenceResult testConvergence(const ConvergenceTest& test, bool& converged) override {
    const ConvergenceResult last =
        conconv(U_, test, G.data(), stepv.data(), z.data(), run_.partial, run_.N, in_.freeFlags);
    converged = last.converged;
    // After more than five interpolations the run ends through the converged flag, while the
    // returned result still says that the criteria were not met.
    if (!converged && oscillation_.interpolations > 5) {
      jobPrintf("\n  Persistent oscillation\n  Aborting optimization with the current structure\n\n");
      converged = true;
    }
    return last;
  }

  const double* coordinates() const override { return z.data(); }
  std::int32_t negativeModes() const override { return modes_.negative; }

  void reportConverged() const override {
    // Applies when there is exactly one negative mode beyond the constraints. The first count
    // columns of V are passed over and at most six of the following ones printed.
    if (run_.printLevel >= 2 && modes_.negative == run_.count + 1) {
      const std::int32_t c = std::min(modes_.N, 6);
      jobPrintf("\n  Lowest %2d Hessian eigenvectors\n", c);
      printMatrixBlocks(c, U_, modes_.V.data() + uU() * run_.count);
    }
  }

 private:
  std::size_t uU() const { return static_cast<std::size_t>(U_); }
  std::size_t un() const { return static_cast<std::size_t>(run_.n3); }

  detail::ConstrainedRun& run_;
  OptimiserInput& in_;
  const ConstraintTable& table_;
  LagStepState& lagStep_;
  OscillationState& oscillation_;
  const std::int32_t U_;
  std::vector<double> z, G, B, stepv, F, K, W, gradOld, lagrangianOld, saved;
  LagrangeModes modes_;
  // No mode count equals -1, so interpolation stays off until the first step has been made.
  std::int32_t expected_, lastNegative_ = -1;
  qv::optimiser::InternalStepper internal_;
  bool internals_ = false;
};

}  // namespace

// Memory and mode number are checked before any energy is computed; the cycles themselves run in
// detail::runCycles, which calls back into LagrangeSteps.
OptimiserOutcome ConstrainedOptimiser::lagrange(OptimiserInput& in, EnergySurface& surface) {
  detail::ConstrainedRun run(in, surface, count_, table_);
  const std::int32_t N = run.N, n3 = run.n3, m = count_, U = n3 + m;
  const std::int32_t limit = run.maxCycles(U);
  if (in.workWords < conoptWords(N, m)) {
    jobPrintf(
        "\n  Insufficient memory for Constrained optimization in CONOPT\n"
        "     Requested %10lld words, only %10lld available\n\n",
        static_cast<long long>(conoptWords(N, m)), static_cast<long long>(in.workWords));
    run.out.status = 9;
    run.out.stopMessage = "Insufficient memory for Constrained optimization";
    return run.out;
  }
  const std::int32_t modeOption = run.settings.mode;
  // A followed mode is counted after the constraints' modes: with two constraints, mode 1 becomes
  // 3. A value of 0 or less means that no mode is followed.
  if (modeOption > 0 && m + modeOption > n3) {
    char text[96];
    std::snprintf(text, sizeof text, "You want to follow mode %3d but there are only %3d variables",
                  m + modeOption, n3);
    return run.stop(text, 1);
  }
  lagStep.mode = modeOption > 0 ? m + modeOption : 0;
  lagStep.followed.assign(static_cast<std::size_t>(U), 0.0);
  LagrangeSteps steps(run, in, table_, lagStep, oscillation);
  return detail::runCycles(run, limit, steps);
}

}  // namespace qv::constraints
