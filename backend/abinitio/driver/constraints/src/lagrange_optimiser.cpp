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

void lamprt(std::int32_t count, const double* multipliers, const double* residuals) {
  jobPrintf("\n    Lagrange multipliers and Gradients\n     Constraint      Lambda        Gradient\n"
            "    ------------    --------      ----------\n\n");
  for (std::int32_t i = 0; i < count; ++i) jobPrintf("    %6d       %11.7f     %11.7f\n", i + 1, multipliers[i], residuals[i]);
  jobPrintf("\n\n");
}

bool oscctl(OscillationState& s, std::int32_t n3, std::int32_t count, const ConstraintTable& t, double tolg,
            double energy, double* z, const double* G) {
  const std::size_t U = static_cast<std::size_t>(n3 + count);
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
  if (s.interpolated) {
    s.interpolated = false;
    return false;
  }
  bool moved = false;
  const double* e = s.energy;
  const bool zigzag = (e[1] < e[0] && e[1] < e[2]) || (e[1] > e[0] && e[1] > e[2]);
  if (s.calls >= 3 && zigzag && s.previous.size() == U) {
    const std::vector<double> current(z, z + U);
    for (std::int32_t i = 0; i < count; ++i) {
      const double* r = s.residual.data() + 3 * i;
      const bool alternates = (r[0] < 0.0 && r[1] > 0.0 && r[2] < 0.0) || (r[0] > 0.0 && r[1] < 0.0 && r[2] > 0.0);
      if (std::fabs(r[2]) < tolg || !alternates) continue;
      const double f = r[1] / (r[1] - r[2]);
      auto blend = [&](std::size_t k) { z[k] = (1.0 - f) * s.previous[k] + f * current[k]; };
      blend(static_cast<std::size_t>(n3 + i));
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
  s.previous.assign(z, z + U);
  return moved;
}

void stepfix(std::int32_t n3, const double* before, const double* z, double* step) {
  for (std::int32_t i = 0; i < n3; ++i) step[i] += z[i] - before[i];
}

ConstrainedMethod constrainedMethod(std::int32_t constrainOption, bool nearLinear) {
  if (constrainOption == 1) return ConstrainedMethod::kLagrange;
  if (constrainOption == 2) return ConstrainedMethod::kPenalty;
  return nearLinear ? ConstrainedMethod::kPenalty : ConstrainedMethod::kLagrange;
}

std::int64_t conoptWords(std::int32_t natoms, std::int32_t count) {
  const std::int64_t n = natoms, m = count, U = 3 * n + m;
  return 2 * U * U + m * U + 18 * n * n + 8 * U + 3 * m + 31 * n + 433;
}

OptimiserOutcome ConstrainedOptimiser::lagrange(OptimiserInput& in, EnergySurface& surface) {
  detail::ConstrainedRun run(in, surface, count_, table_);
  const std::int32_t N = run.N, n3 = run.n3, m = count_, U = n3 + m;
  const std::size_t uU = static_cast<std::size_t>(U), un = static_cast<std::size_t>(n3);
  const std::int32_t printLevel = run.printLevel, limit = run.maxCycles(U);
  if (in.workWords < conoptWords(N, m)) {
    jobPrintf("\n  Insufficient memory for Constrained optimization in CONOPT\n"
              "     Requested %10lld words, only %10lld available\n\n",
              static_cast<long long>(conoptWords(N, m)), static_cast<long long>(in.workWords));
    run.out.status = 9;
    run.out.stopMessage = "Insufficient memory for Constrained optimization";
    return run.out;
  }
  const std::int32_t modeOption = run.settings.mode;
  if (modeOption > 0 && m + modeOption > n3) {
    char text[96];
    std::snprintf(text, sizeof text, "You want to follow mode %3d but there are only %3d variables", m + modeOption, n3);
    return run.stop(text, 1);
  }
  lagStep.mode = modeOption > 0 ? m + modeOption : 0;
  lagStep.followed.assign(uU, 0.0);

  std::vector<double> z(uU, 0.0), G(uU), B(uU * m), stepv(uU, 0.0), F(uU), K(uU * uU), W(un * un), gradOld(un, 0.0),
      saved(uU);
  double* WE = in.hessian;
  LagrangeModes modes;
  std::int32_t expected = m + (run.T ? 1 : 0), lastNegative = -1, cycle = 0;
  bool converged = false;
  ConvergenceResult last;

  for (;;) {
    ++cycle;
    if (printLevel >= 2) jobPrintf("\n  Constrained optimization in Cartesian coordinates\n  Using Lagrange multiplier algorithm\n");
    if (run.pastLimit(cycle, limit)) break;
    if (printLevel >= 2) jobPrintf("\n    Optimization Step: %3d\n\n", cycle);
    bool rotated = false;
    double R[9];
    if (run.prepare(cycle, rotated, R) != 0) return run.out;
    if (cycle == 1 && run.startHasDirections() != 0) return run.out;
    if (cycle == 1 && run.symmetryKept() != 0) return run.out;

    std::int32_t evaluated = 0;
    for (;;) {
      evaluated = run.evaluate(cycle, stepv.data(), gradOld.data());
      if (evaluated != 0) break;
      std::copy(run.grad.begin(), run.grad.end(), G.begin());
      std::copy(run.xyz.begin(), run.xyz.end(), z.begin());
      if (printLevel >= 2) printGradient(0, N, in.atomicNumbers, G.data());
      if (constraintValues(m, U, table_, z.data(), G.data(), B.data(), N, run.partial, in.freeFlags) != 0) {
        run.out.status = 1;
        run.out.stopMessage = "Constraint involving stationary atoms";
        return run.out;
      }
      if (run.partial) zeroFrozenAtoms(N, G.data(), in.freeFlags);
      if (printLevel >= 2) {
        printGradient(1, N, in.atomicNumbers, G.data());
        lamprt(m, z.data() + n3, G.data() + n3);
      }
      // An interpolated point is evaluated within the same cycle.
      if (lastNegative != expected) break;
      saved = z;
      if (!oscctl(oscillation, n3, m, table_, run.tolg, run.E, z.data(), G.data())) break;
      stepfix(n3, saved.data(), z.data(), stepv.data());
      std::copy(z.begin(), z.begin() + n3, run.xyz.begin());
    }
    if (evaluated != 0) break;  // SCF failure or a termination request

    // The Cartesian Hessian, then the constraints' curvature.
    if (cycle == 1) {
      if (rotated) rotateHessian(N, n3, R, WE);
      for (int refresh = 0;; ++refresh) {
        std::copy(WE, WE + un * un, W.begin());
        projectOutRigidMotion(N, n3, printLevel, z.data(), W.data());
        if (!in.hessianSymmetry) break;
        DiagRequest dr;
        dr.natoms = N;
        dr.n = n3;
        dr.printLevel = printLevel;
        dr.coords = z.data();
        dr.symmetry = run.modeSymmetry();
        HessianModes probe;
        std::vector<double> copy(W);
        if (symmode(dr, probe, copy.data())) break;
        if (refresh + 1 < kSymmetryRefreshes) {
          jobPrintf(" Refreshing the Hessian (2) %d\n", refresh + 1);
        } else {
          jobPrintf(" Symmetry in Hessian lost \n");
          in.hessianSymmetry = false;
        }
        unitMatrix(n3, WE);
      }
    } else {
      if (rotated) {
        rotateHessian(N, n3, R, WE);
        rotateVectors(N, R, stepv.data(), gradOld.data());
      }
      updateHessian(n3, run.T ? 0 : 2, printLevel, WE, stepv.data(), run.grad.data(), gradOld.data());
      std::copy(WE, WE + un * un, W.begin());
      conhess(n3, m, table_, z.data(), W.data());
      projectOutRigidMotion(N, n3, printLevel, z.data(), W.data());
    }
    lagmat(U, n3, m, W.data(), B.data(), K.data());
    if (run.partial) frzhess(N, U, K.data(), in.freeFlags);
    std::copy(run.grad.begin(), run.grad.end(), gradOld.begin());

    LagEigRequest er;
    er.U = U;
    er.count = m;
    er.freedom = run.freedom();
    er.hessianSymmetry = in.hessianSymmetry;
    er.group = {N, in.atomicNumbers, run.groupName(), run.groupOrder(), in.symmetry.tolerance};
    er.z = z.data();
    er.eigmin = run.eigmin;
    er.eigmax = run.eigmax;
    er.printLevel = printLevel;
    lageig(K.data(), er, modes);
    if (modes.constraintModes < modes.negative) modeswap(n3, modes);
    expected = modes.constraintModes + (run.T ? 1 : 0);
    lagstep({cycle, expected, run.maxStep, printLevel}, lagStep, modes, G.data(), F.data(), stepv.data());
    lastNegative = modes.negative;

    ConvergenceTest ct{run.tolg, run.tolbond, run.tolEnergy, run.E, cycle > 1 ? run.Eprev : run.E + 1.0, printLevel};
    last = conconv(U, ct, G.data(), stepv.data(), z.data(), run.partial, N, in.freeFlags);
    converged = last.converged;
    if (!converged && oscillation.interpolations > 5) {
      jobPrintf("\n  Persistent oscillation\n  Aborting optimization with the current structure\n\n");
      converged = true;
    }
    if (!run.checkpoint(cycle, z.data(), last.rmsGradient, last.rmsChange)) return run.out;
    run.next(last.rmsGradient, z.data());
    run.summary(cycle, last.maxGradient, last.maxChange, modes.negative - m);
    if (converged) {
      if (printLevel >= 2 && modes.negative == m + 1) {
        const std::int32_t c = std::min(modes.N, 6);
        jobPrintf("\n  Lowest %2d Hessian eigenvectors\n", c);
        printMatrixBlocks(c, U, modes.V.data() + uU * m);
      }
      run.out.status = 0;
      break;
    }
  }
  run.out.cycles = std::min(cycle, limit);
  run.out.rmsGradient = last.rmsGradient;
  return run.finish(converged);
}

}  // namespace qv::constraints
