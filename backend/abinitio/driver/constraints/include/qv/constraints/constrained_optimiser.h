// The two constrained optimisers over the optimiser library: Lagrange multipliers and a quadratic
// penalty, with the pieces of their cycles (multiplier table, oscillation watch, penalty
// gradient) and the dispatcher's choice between them.
#pragma once

#include <cstdint>
#include <vector>

#include "qv/constraints/constraints.h"
#include "qv/optimiser/optimiser.h"

namespace qv::constraints {

// "    Lagrange multipliers and Gradients": each constraint's multiplier and residual.
void lamprt(std::int32_t count, const double* multipliers, const double* residuals);

// The oscillation watch of the Lagrange-multiplier optimiser, kept from cycle to cycle: the last
// three energies and residuals, the previous variables and the interpolations made.
struct OscillationState {
  std::int32_t calls = 0;
  std::int32_t interpolations = 0;
  bool interpolated = false;
  double energy[3] = {0.0, 0.0, 0.0};  // oldest, middle, newest
  std::vector<double> residual;         // three per constraint, oldest first
  std::vector<double> previous;         // the U variables of the last call
};
// Records the energy and the residuals (the multiplier part of G). When the energy zigzags and a
// residual at or above tolg alternates in sign, that constraint's atoms and multiplier move to
// where its residual would vanish; returns true then (z changed). The point reached that way only
// enters the history.
bool oscctl(OscillationState& s, std::int32_t n3, std::int32_t count, const ConstraintTable& t, double tolg,
            double energy, double* z, const double* G);
// step (n3) += z - before: the interpolation's move joins the last step.
void stepfix(std::int32_t n3, const double* before, const double* z, double* step);

// Residuals (count) and their derivatives B (n3 by count), and the penalty gradient
// k_i r_i B_i added to G (n3; only free atoms' coordinates under PARTIAL). Returns 0, or 1 after
// the message when every atom of a constraint is frozen.
std::int32_t penaltyValues(std::int32_t n, std::int32_t count, const ConstraintTable& t, double* residuals,
                           const double* x, double* G, double* B, bool frozenAtoms, const std::int32_t* freeFlags);
// The same, ending the job with status 1 on the failure.
void penval(std::int32_t n, std::int32_t count, const ConstraintTable& t, double* residuals, const double* x,
            double* G, double* B, bool frozenAtoms, const std::int32_t* freeFlags);

enum class ConstrainedMethod { kLagrange, kPenalty };
// CONSTRAIN=LAGRANGE (1) or PENALTY (2) chooses; plain CONSTRAIN takes the penalty function when a
// constraint is nearly linear, where a multiplier cannot act.
ConstrainedMethod constrainedMethod(std::int32_t constrainOption, bool nearLinear);

// Work words the two optimisers need (natoms atoms, count constraints, GDIIS subspace g).
std::int64_t conoptWords(std::int32_t natoms, std::int32_t count);
std::int64_t penoptWords(std::int32_t natoms, std::int32_t count, std::int32_t g);

// A constrained optimisation with all its state. The optimiser input is that of the plain
// optimiser; on return in.xyz holds the last geometry evaluated and in.hessian the updated
// Cartesian Hessian. Statuses: 0, -2, -29, or 99 / -99 when checkpoints were written and the
// Hessian-symmetry flag is clear at the end; 1 or 9 when the job must stop (stopMessage).
class ConstrainedOptimiser {
 public:
  ConstrainedOptimiser(std::int32_t count, const ConstraintTable& table) : count_(count), table_(table) {}
  optimiser::OptimiserOutcome lagrange(optimiser::OptimiserInput& in, optimiser::EnergySurface& surface);
  optimiser::OptimiserOutcome penalty(optimiser::OptimiserInput& in, optimiser::EnergySurface& surface);

  OscillationState oscillation;
  LagStepState lagStep;
  optimiser::StepState step;

 private:
  std::int32_t count_;
  ConstraintTable table_;
};

}  // namespace qv::constraints
