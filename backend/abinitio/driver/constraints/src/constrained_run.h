// What the two constrained optimisers share in a cycle: their settings, the point group watch,
// the energy and gradient, the checkpoint, the summary line and the way out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qv/constraints/constrained_optimiser.h"
#include "qv/optimiser/optimiser.h"
#include "qv/optimiser/optimiser_settings.h"

namespace qv::constraints::detail {

class ConstrainedRun {
 public:
  ConstrainedRun(optimiser::OptimiserInput& in, optimiser::EnergySurface& surface, std::int32_t count, const ConstraintTable& table);

  // Settings of the job options.
  optimiser::OptimiserSettings settings;
  std::int32_t N, n3, m;
  bool T;
  double tolg, tolbond, tolEnergy = 5.0e-6, maxStep, eigmin, eigmax = 25.0;
  std::int32_t printLevel;
  bool checkpoints, partial, numerical;

  // Cycles allowed: the option, or (variables) x3 for a transition state and + 20 for a minimum,
  // tripled when CONVERGE came without a value.
  std::int32_t maxCycles(std::int32_t variables) const;
  // The framed message and the status of a stop.
  optimiser::OptimiserOutcome& stop(const std::string& text, std::int32_t status);
  // "  Optimization has exceeded ... steps - stop" when cycle is past the limit.
  bool pastLimit(std::int32_t cycle, std::int32_t limit);

  // The point group of the input copy, its frame and the turn from the last cycle; atoms too
  // close. Returns 0, or 1 after the message when the job must stop. xyz then holds the
  // geometry in bohr.
  std::int32_t prepare(std::int32_t cycle, bool& rotated, double R[9]);
  // With the start Hessian's symmetry in force: 0 when the group maps the constraints onto
  // themselves, or 1 after "  Loss of symmetry - abort optimization" (a constraint the group
  // does not keep pulls the geometry out of it, which a symmetric Hessian cannot follow).
  std::int32_t symmetryKept();
  // 0, or 1 after its message when an angle constraint starts straight (or a dihedral on three
  // atoms in line) away from its target: such a coordinate has no direction to move in.
  std::int32_t startHasDirections();
  // Energy and gradient at xyz: 0, -29 after its message, or 14 when a termination request cut
  // the SCF short (nothing of this cycle may be used). lastStep and previous feed the choice of
  // finite differences.
  std::int32_t evaluate(std::int32_t cycle, const double* lastStep, const double* previous);
  bool checkpoint(std::int32_t cycle, const double* next, double rmsGradient, double rmsChange);
  void summary(std::int32_t cycle, double maxGradient, double maxChange, std::int32_t extraNegative);
  // The next SCF convergence and the next input copy (bohr in, Angstrom kept).
  void next(double rmsGradient, const double* x);
  // Statuses on the way out, the last geometry and the final constraint report.
  // A run that ends as converged with a constraint off its target by more than the tolerance
  // (tighter for the multipliers, which meet the constraints exactly, than for the penalty) fails.
  optimiser::OptimiserOutcome& finish(bool converged);
  bool penalty = false;
  // The group's degrees of freedom, name and order as the mode checks need them.
  std::int32_t freedom() const { return saved_.ndof; }
  const char* groupName() const { return saved_.name.c_str(); }
  std::int32_t groupOrder() const { return saved_.order; }
  bool symmetryOn() const { return useSymmetry_; }
  optimiser::ModeSymmetry modeSymmetry() const;

  optimiser::OptimiserInput& in;
  optimiser::EnergySurface& surface;
  std::int32_t count;
  const ConstraintTable& table;
  optimiser::OptimiserOutcome out;
  std::vector<double> geo;   // the cycle's input copy, Angstrom
  std::vector<double> xyz;   // the geometry evaluated, bohr
  std::vector<double> grad;  // its energy gradient
  double E = 0.0, Eprev = 0.0;
  std::int32_t hessianStatus;

 private:
  struct Group {
    std::string name = "C1 ";
    std::int32_t order = 1, nop = 1, ndof = 0;
  };
  bool useSymmetry_;
  Group saved_;
  std::vector<double> savedOps_;
  std::vector<std::int32_t> savedNeqa_, savedUnique_;
  std::int32_t savedNunique_ = 0;
  std::vector<int> symWork_;
  double scfThreshold_ = optimiser::kFirstGeometryScf;
  bool keepOrbitals_ = false;
};

// What the two optimisers do differently within the one cycle loop of runCycles.
class CycleSteps {
 public:
  enum class Evaluated { kOk, kEndLoop, kStop };  // go on; leave the loop; return the outcome as it is
  virtual ~CycleSteps() = default;
  // The method in the cycle's heading ("  Using <algorithm> algorithm").
  virtual const char* algorithm() const = 0;
  // Energy, gradient and constraint values at the cycle's geometry.
  virtual Evaluated evaluate(std::int32_t cycle) = 0;
  // The Hessian of the cycle and the step, R the turn of the frame when rotated.
  virtual void step(std::int32_t cycle, bool rotated, const double R[9]) = 0;
  // The convergence table of the step; converged may be forced by the method.
  virtual ConvergenceResult testConvergence(const ConvergenceTest& test, bool& converged) = 0;
  virtual const double* coordinates() const = 0;  // after the step, for the checkpoint
  virtual std::int32_t negativeModes() const = 0;
  virtual void reportConverged() const = 0;
};

// The cycles of a constrained optimisation up to limit: heading, frame, evaluation, step,
// convergence, checkpoint and summary; then the final report.
optimiser::OptimiserOutcome runCycles(ConstrainedRun& run, std::int32_t limit, CycleSteps& steps);

}  // namespace qv::constraints::detail
