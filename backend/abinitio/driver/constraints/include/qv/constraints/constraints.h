// Geometric constraints of an ab initio optimisation: the constraint section of the input deck,
// the value and derivative of each constrained coordinate, the convergence test and step, the
// final report, and the constraint terms of the Lagrangian (its gradient, curvature and bordered
// Hessian). Coordinates are bohr, angles radians, atoms numbered from 1; matrices by columns.
#pragma once

#include <cstdint>
#include <vector>

#include "qv/io/deck_settings.h"

namespace qv::constraints {

enum ConstraintType : std::int32_t { kDistance = 1, kAngle = 2, kDihedral = 3 };

// The constraint arrays of the dispatcher (room for n + 6 entries each). c is 0 for a distance,
// d is 0 for a distance or an angle.
struct ConstraintTable {
  std::int32_t* type = nullptr;
  double* target = nullptr;  // bohr or radians
  double* weight = nullptr;  // force-constant weight of the penalty optimiser
  std::int32_t* a = nullptr;
  std::int32_t* b = nullptr;
  std::int32_t* c = nullptr;
  std::int32_t* d = nullptr;
};

// Reads the section "CONSTRAINT" (or "BEGINCONST") ... "ENDCON" of the input deck on channel 5
// (rewound first), checks it, converts it and prints its box on channel 6. map[k] is the internal
// number of input atom k + 1 (-1 for a dummy); coords are the internal atoms' (bohr). Returns 0,
// or 1 after the failure's message; count 0 means no constraints.
std::int32_t readConstraints(std::int32_t n, std::int32_t maxCount, std::int32_t inputAtoms,
                             const std::int32_t* map, const double* coords, std::int32_t& count,
                             const ConstraintTable& table, bool& nearLinear);
// The same, ending the job with status 1 on a failure.
void readcon(std::int32_t n, std::int32_t maxCount, std::int32_t inputAtoms, const std::int32_t* map,
             const double* coords, std::int32_t& count, const ConstraintTable& table, bool& nearLinear);

// The angle a-b-c (at b) and minus its derivatives in deriv (L reals, cleared; only the atoms'
// components set). A linear angle leaves deriv zero.
void angleDerivatives(std::int32_t L, std::int32_t a, std::int32_t b, std::int32_t c, const double* coords,
                      double& value, double* deriv);
// The dihedral a-b-c-d in [-pi, pi] and minus its derivatives. Collinear a-b-c or b-c-d: value 0
// and deriv zero; returns false then (true otherwise).
bool dihedralDerivatives(std::int32_t L, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
                         const double* coords, double& value, double* deriv);

struct ConvergenceTest {
  double gradientTolerance = 0.0;
  double coordinateTolerance = 0.0;
  double energyTolerance = 0.0;
  double energy = 0.0;
  double previousEnergy = 0.0;
  std::int32_t printLevel = 1;
};
struct ConvergenceResult {
  bool converged = false;
  bool terminationRequested = false;  // a termination request ended the optimisation
  double rmsGradient = 0.0, maxGradient = 0.0;
  double rmsChange = 0.0, maxChange = 0.0;
};
// Tests convergence of m variables (3n coordinates, then any multipliers) and, when not
// converged, adds the step to them (only free atoms' coordinates move when partial).
ConvergenceResult conconv(std::int32_t m, const ConvergenceTest& test, const double* gradient,
                          const double* step, double* variables, bool partial, std::int32_t n,
                          const std::int32_t* freeFlags);

// "** Final Values for requested Constraints **" and each constraint's value; coords in
// angstroms, scratch of n * n reals.
void confinal(std::int32_t n, std::int32_t count, const ConstraintTable& table, const double* coords,
              double* scratch);

// Residuals and the Lagrangian's gradient. z holds the 3n coordinates and the count multipliers
// (U = 3n + count); G comes in with dE/dx in its first 3n components and leaves as the gradient
// of the Lagrangian; B (count columns of U reals) gets the residuals' derivatives. Returns 0, or 1
// after "  Constraint involving stationary atoms - terminating" when every atom of a constraint
// is frozen under PARTIAL.
std::int32_t constraintValues(std::int32_t count, std::int32_t U, const ConstraintTable& table,
                              const double* z, double* G, double* B, std::int32_t n,
                              bool frozenAtoms, const std::int32_t* freeFlags);
// The same, ending the job with status 1 on the failure.
void conval(std::int32_t count, std::int32_t U, const ConstraintTable& table, const double* z,
            double* G, double* B, std::int32_t n, bool frozenAtoms, const std::int32_t* freeFlags);
// Adds the multiplier-weighted curvature of the constraints to W (3n by 3n); z as for conval.
void conhess(std::int32_t n3, std::int32_t count, const ConstraintTable& table, const double* z,
             double* W);
// The bordered Hessian K (U by U): W, with B as the last count columns and rows.
void lagmat(std::int32_t U, std::int32_t n3, std::int32_t count, const double* W, const double* B,
            double* K);

}  // namespace qv::constraints

namespace qv::constraints {

// The point group a mode must keep (with the Hessian-symmetry flag of the start Hessian).
struct ModeGroup {
  std::int32_t natoms = 0;
  const std::int32_t* atomicNumbers = nullptr;
  const char* group = "C1 ";  // three characters
  std::int32_t order = 1;
  double tolerance = 1.0e-5;
};
// True when z (bohr) displaced by 0.02 times the coordinate part of mode keeps the group.
bool modekeep(const ModeGroup& g, const double* z, const double* mode);

// The analysed bordered Hessian: N kept eigenpairs packed first (ascending), the constraint-mode
// count m' and the count of leading non-positive eigenvalues. V is U by U, columns past N zero.
struct LagrangeModes {
  std::int32_t U = 0;
  std::int32_t N = 0;
  std::int32_t constraintModes = 0;
  std::int32_t negative = 0;
  std::vector<double> V, b;
};
struct LagEigRequest {
  std::int32_t U = 0;
  std::int32_t count = 0;      // constraints
  std::int32_t freedom = 0;    // internal degrees of freedom
  bool hessianSymmetry = false;
  ModeGroup group;
  const double* z = nullptr;   // the U variables
  double eigmin = 1.0e-4, eigmax = 25.0;
  std::int32_t printLevel = 1;
};
void lageig(const double* K, const LagEigRequest& r, LagrangeModes& modes);
// Puts the modes with the largest multiplier components first among the negative ones.
void modeswap(std::int32_t n3, LagrangeModes& modes);

// Mode following of a constrained transition-state search, kept from cycle to cycle.
struct LagStepState {
  std::int32_t mode = 0;         // followed mode, 0 none
  std::vector<double> followed;  // U reals
};
struct LagStepRequest {
  std::int32_t cycle = 1;
  std::int32_t expected = 0;  // negative eigenvalues wanted: m' (+1 for a transition state)
  double dmax = 0.3;
  std::int32_t printLevel = 1;
};
// F (N) and the step (U) that maximises along the constraint modes and minimises along the others,
// limited to dmax.
void lagstep(const LagStepRequest& r, LagStepState& s, const LagrangeModes& modes, const double* G, double* F,
             double* step);
void conformd(const LagStepRequest& r, LagStepState& s, const LagrangeModes& modes, const double* F, double* step);

}  // namespace qv::constraints

