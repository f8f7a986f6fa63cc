// The Cartesian geometry optimiser of the ab initio back end and the pieces the constrained
// optimisers share with it: the start Hessian, its update, the projection of translations and
// rotations, the eigenmodes, the RFO / P-RFO step, GDIIS, step reduction and line search, the
// convergence test, frozen atoms and reorientation.
//
// Units are bohr and hartree. n is the number of variables (three per atom); matrices are n x n,
// column by column, symmetric. Eigenpairs: eigenvectors as columns, eigenvalues ascending, the
// first nm active. Messages go to channel 6 at the print levels named.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qv/common/backend_run.h"
#include "qv/optimiser/optimiser_settings.h"

namespace qv::optimiser {

// ---- frozen atoms and reorientation --------------------------------------------------------------
// freeFlags: one per atom, 0 frozen. R: 3 x 3 by columns, new = R old.
void zeroFrozenAtoms(std::int32_t natoms, double* vector, const std::int32_t* freeFlags);
void frzhess(std::int32_t natoms, std::int32_t n, double* H, const std::int32_t* freeFlags);
bool rotchk(const double* R, std::int32_t printLevel);
void rotateHessian(std::int32_t natoms, std::int32_t n, const double* R, double* H);
// Turns both vectors (3 natoms each; b may be null) into the new orientation.
void rotateVectors(std::int32_t natoms, const double* R, double* a, double* b);

// ---- start Hessian -------------------------------------------------------------------------------
struct HessianStart {
  std::int32_t natoms = 0;
  std::int32_t n = 0;
  const std::int32_t* atomicNumbers = nullptr;
  const double* orientation = nullptr;  // of the current geometry, 3 x 3
  std::int32_t hessCode = 0;            // the HESS option
  bool transitionState = false;
  // The geometry (bohr) of a minimum search: with it the guess is the model Hessian.
  const double* xyz = nullptr;
};
// Diagonal guess 1 + 0.01 Z per atom (unit matrix when n != 3 natoms), then the HESS action, the
// previous archive's HESSIAN for codes 2, 5, 7, 8; where that archive gives none and start.xyz is
// set, the model Hessian (*modelGuess true). hessianSymmetry comes back false when that
// archive came from a finished optimisation. Returns 0, or 1 after its message when the job must
// stop (a missing section under HESS=READ, a truncated section, another atom count). *archived
// comes back true when the archive's Hessian was taken; *gradient then holds the gradient that
// came with it (a force field's, at the same geometry, turned alike), else it is empty.
std::int32_t gethes(const HessianStart& start, double* H, bool& hessianSymmetry, bool* modelGuess = nullptr,
                    bool* archived = nullptr, std::vector<double>* gradient = nullptr);
void diagonalHessian(std::int32_t natoms, std::int32_t n, const std::int32_t* atomicNumbers, double* H);
// Lindh's model: k b b^T summed over the stretches, bends and torsions of every chain of atoms,
// each k damped by the pairs' distances beyond their reference lengths (xyz in bohr, n = 3 natoms).
// Positive semidefinite, without translations and rotations.
void modelHessian(std::int32_t natoms, const std::int32_t* atomicNumbers, const double* xyz, double* H);

// ---- Hessian update ------------------------------------------------------------------------------
// y = H x.
void hessianProduct(std::int32_t n, const double* H, const double* x, double* y);
// mode -1 skip, 0 Powell, 1 BFGS, 2 BFGS unless s.y < 1e-8. A zero s.Hs (BFGS) or s.s (Powell)
// skips the update with a message.
void updateHessian(std::int32_t n, std::int32_t mode, std::int32_t printLevel, double* H, const double* s,
                   const double* g, const double* gOld);

// ---- projection of translations and rotations ----------------------------------------------------
// The six unit vectors (n x 6 by columns) of the unweighted translations and rotations; a
// vector of squared length 1e-8 or less (linear molecule) is left as it is.
void trvecs(std::int32_t natoms, std::int32_t n, const double* coords, double* vectors);
// H := P H P, P = I - sum v v^T; exactly symmetric on return.
void projectOutRigidMotion(std::int32_t natoms, std::int32_t n, std::int32_t printLevel, const double* coords,
                           double* H);

// ---- eigenmodes ----------------------------------------------------------------------------------
struct HessianModes {
  std::vector<double> V;  // n x n
  std::vector<double> b;  // n
  std::int32_t nm = 0;
  std::int32_t nneg = 0;
};
// The point group the modes are checked against: operations and the equivalence table of the
// symmetry routines (kMaxOps slots), with the internal degree-of-freedom count.
struct ModeSymmetry {
  std::int32_t nop = 1;
  const double* ops = nullptr;
  const std::int32_t* NEQA = nullptr;
  std::int32_t ndof = 0;
};
struct DiagRequest {
  std::int32_t natoms = 0;
  std::int32_t n = 0;
  double eigmin = 1.0e-4;
  double eigmax = 25.0;
  bool project = true;
  std::int32_t printLevel = 1;
  const double* coords = nullptr;
  ModeSymmetry symmetry;
};
// Projects, diagonalises, keeps the non-zero modes or (hessianSymmetry) exactly the totally
// symmetric ones, limits the eigenvalues and counts the negative ones. A Hessian whose symmetric
// modes cannot be found is refreshed to the unit matrix and hessianSymmetry cleared.
void diaghess(const DiagRequest& request, double* H, bool& hessianSymmetry, HessianModes& modes);
// Keeps the dof totally symmetric modes among the first nm, purified and orthonormal, and
// rebuilds H from them; false when there are not dof of them.
bool symmode(const DiagRequest& request, HessianModes& modes, double* H);
// The totally symmetric part of a displacement (the mean of its images under the group).
void totallySymmetricPart(std::int32_t natoms, const ModeSymmetry& sym, const double* v, double* out);
// H replaced by the mean of its images under the group (n = 3 natoms), so that updates from noisy
// gradients over short steps cannot split a totally symmetric mode across the irreducible ones.
void symmetriseHessian(std::int32_t natoms, const ModeSymmetry& sym, double* H);

// The mode a saddle search climbs: the lowest of H where it is negative (an archive's Hessian),
// else the one most like the turn about the start's most nearly eclipsed single bond (outside
// rings, one end tetrahedral, a bent chalcogen or a pyramidal pnictogen), else the lowest. Where
// the mode lies in the totally symmetric space of sym (or sym has one operation) H gets its
// curvature negative, so the search has its one negative mode from the start; a mode the point
// group does not keep stays as it is (symmetric = false): the saddle then is a minimum within
// the group.
struct SaddleMode {
  std::int32_t mode = 0;  // 1-based, ascending among the modes free of rigid motion; 0 none
  double curvature = 0.0;
  bool symmetric = true;
  std::int32_t bond[2] = {-1, -1};  // 0-based atoms of the bond turned, or -1
};
SaddleMode climbSaddleMode(std::int32_t natoms, const std::int32_t* atomicNumbers, const double* xyz, double* H,
                           const ModeSymmetry& sym);
void eiglim(std::int32_t m, double eigmin, double eigmax, double* b, std::int32_t printLevel);
std::int32_t cntneg(std::int32_t m, const double* b);

// ---- RFO and P-RFO step --------------------------------------------------------------------------
// The shift parameters of the last step and the followed mode, kept from cycle to cycle.
struct StepState {
  double lambdaP = 0.0;
  double lambdaN = 0.0;
  std::int32_t k = 0;
};
struct StepRequest {
  std::int32_t cycle = 1;
  std::int32_t nm = 0;
  std::int32_t n = 0;
  std::int32_t T = 0;  // 1 transition state
  std::int32_t nneg = 0;
  double dmax = 0.3;
  std::int32_t printLevel = 1;
};
// step (n) and the predicted energy change; F (nm) the gradient in the modes; mode and
// followed (n) are the caller's mode-following state.
void optstep(StepState& state, const StepRequest& r, std::int32_t& mode, const HessianModes& modes, const double* g,
             double* F, double* step, double* followed, double& predicted);
void formd(StepState& state, const StepRequest& r, std::int32_t& mode, const HessianModes& modes, const double* F,
           double* followed, double* step);
std::int32_t modefol(std::int32_t n, std::int32_t cycle, std::int32_t mode, const double* V, double* followed);
// Limits the step to dmax; length and scale out.
void steplim(std::int32_t n, double* step, double dmax, double& length, double& scale, std::int32_t printLevel);
double prede(const StepState& state, const HessianModes& modes, const double* F, double length, double scale,
             std::int32_t printLevel);
void nrstep(std::int32_t nm, std::int32_t n, const double* V, const double* b, const double* F, double* step);

// ---- GDIIS ---------------------------------------------------------------------------------------
struct GdiisStore {
  std::int32_t m = 0;      // largest subspace, 0 GDIIS unused
  std::int32_t count = 0;  // points stored, 0 off
  std::vector<double> x, g;  // n x m each, oldest first
};
// Subspace size of a minimum search with the GDIIS keyword: (n - 6) / 2 + 1 for n >= 4.
std::int32_t gdiisSubspace(std::int32_t n, bool keyword, bool transitionState);
// Returns false when it produced no step (first point stored, or the DIIS matrix singular).
bool gdiis(GdiisStore& store, std::int32_t natoms, std::int32_t n, double dmax, std::int32_t printLevel,
           bool rotated, const double* R, const HessianModes& modes, const double* X, const double* G, double* step);

// ---- step reduction and line search --------------------------------------------------------------
struct LineSearchState {
  double d = 0.0;  // saved scale of stepred
  double L = 0.0, Ea = 0.0, Eb = 0.0, a = 0.0, b = 0.0, t = 0.0, c = 0.0, Ec = 0.0;
  bool retry = false;
};
void stepred(LineSearchState& ls, std::int32_t n, double dE, double dEpred, const double* Xold, const double* s,
             double* trial, std::int32_t& state);
void linesearch(LineSearchState& ls, std::int32_t n, double E, double Eprev, double* s, const double* gOld,
                const double* Xold, double* trial, std::int32_t& state, double& scale);
void sort3(double& E1, double& E2, double& E3, double& x1, double& x2, double& x3);
// x3 := vertex of the parabola through the three points; false (x3 kept) when they are
// collinear or two lengths coincide.
bool parab3(double E1, double E2, double E3, double x1, double x2, double& x3);

// ---- new geometry and convergence test -----------------------------------------------------------
// An energy change below this (hartree) is within the SCF's noise: it says nothing of the quadratic
// model's prediction, and a run whose energy changes less has stopped falling.
inline constexpr double kScfEnergyNoise = 1.0e-6;
struct ConvergenceTest {
  std::int32_t natoms = 0;
  const std::int32_t* atomicNumbers = nullptr;
  std::int32_t n = 0;
  double tolg = 3.0e-4, tolbond = 3.0e-4, tolEnergy = 5.0e-4;
  double dE = 0.0;
  double rmsGradient = 0.0;
  std::int32_t nneg = 0;
  std::int32_t T = 0;
  std::int32_t printLevel = 1;
  bool partial = false;
  bool sufficient = true;
  const std::int32_t* freeFlags = nullptr;
};
struct ConvergenceResult {
  double rmsStep = 0.0, maxStep = 0.0, D = 0.0;  // Angstrom, Angstrom, bohr^2 (or maxStep)
  double maxGradient = 0.0, tolg = 0.0;          // hartree/bohr
  bool converged = false;
  bool byTests = false;       // converged by the tests, not by a termination request
  bool gradientMet = false, coordinatesMet = false, energyMet = false;
  bool bySufficient = false;  // ended by the sufficient-convergence rule
};
// Applies the step to X (unless converged), prints the tables and decides; counter is the
// sufficient-convergence counter of the job.
ConvergenceResult newgeom(const ConvergenceTest& t, std::int32_t& counter, double* X, const double* g,
                          const double* s);
// After a converged cycle's summary: which tests were met and the largest gradient component.
void convergenceReport(const ConvergenceResult& r);

// ---- steps in redundant internal coordinates -----------------------------------------------------
// The steps of a minimum search in bonds (covalent radii x 1.3), the bends between bonds at an atom
// and the torsions about each bond, with their own BFGS Hessian (Lindh's constants at the start),
// carried back to Cartesians by iterating the first-order transformation.
class InternalStepper {
 public:
  // False where the coordinates cannot carry the steps: under three atoms, more than one fragment,
  // a bend within 5 degrees of linear, fewer than 3N - 6 independent combinations. The start
  // Hessian is Lindh's model, or the Cartesian one given (n x n) taken into the coordinates,
  // G^- B (H - K) B^T G^-, with the model's constants for its modes below 0.002. K, the term of
  // the coordinates' second derivatives, needs the gradient of the Hessian's own surface at xyz;
  // without it K is left out (right at that surface's stationary points only).
  // saddle: a saddle search's stepper. The given Hessian's lowest mode is kept where it is
  // negative (the climbed one), the Hessian is updated by Bofill's formula and the steps are P-RFO
  // steps up the lowest mode and down all others.
  bool build(std::int32_t natoms, const std::int32_t* atomicNumbers, const double* xyz,
             const double* cartesianHessian = nullptr, const double* cartesianGradient = nullptr, bool saddle = false);
  // The Cartesian step s (bohr) of the RFO step in the coordinates within trust (their length,
  // bohr and radians), updating the Hessian from the last call's point first, and its predicted
  // energy change. False (and no step) when the coordinates no longer serve; the caller then takes
  // Cartesian steps.
  bool step(const double* X, const double* g, double trust, double* s, double& predicted);
  // Updates the Hessian with a point and gradient the run does not go on from (a rejected step):
  // the next step starts again from the last call's point.
  void learn(const double* X, const double* g);
  // The Cartesian Hessian (n x n) of the coordinates' Hessian at X with the gradient g there,
  // B^T Hq B + sum over the coordinates of dE/dq d2q/dx2, updating Hq from the last call's point
  // first (for optimisers that step in Cartesians, such as the Lagrange multipliers'). False (H
  // untouched) when the coordinates no longer serve.
  bool cartesianHessian(const double* X, const double* g, double* H);
  std::int32_t count() const;
  // The Hessian in the coordinates (count x count, by columns).
  const std::vector<double>& hessian() const { return Hq_; }
  // The length of the last step in the coordinates (after the trust radius).
  double stepLength() const { return stepLength_; }
  // A saddle search's count of negative modes of the coordinates' Hessian at the last step.
  std::int32_t negativeModes() const { return negative_; }
  void values(const double* xyz, double* q) const;
  // B (count x 3 natoms, by rows): the derivatives of the coordinates.
  void wilsonB(const double* xyz, double* B) const;

 private:
  enum class Kind { bond, bend, torsion };
  // The coordinates at a point: values, B, G = B B^T, its pseudo-inverse and the gradient in them.
  struct Local {
    std::vector<double> q, B, G, inverse, gq;
  };
  bool local(const double* X, const double* g, Local& at);
  void update(const std::vector<double>& q, const std::vector<double>& gq);
  struct Primitive {
    Kind kind;
    std::int32_t atoms[4];
  };
  std::int32_t natoms_ = 0;
  std::vector<Primitive> prims_;
  std::vector<double> Hq_, lastQ_, lastG_;
  double stepLength_ = 0.0;
  bool haveLast_ = false, usable_ = false, saddle_ = false;
  std::int32_t negative_ = 0;
  StepState saddleState_;
};

// ---- the optimiser -------------------------------------------------------------------------------
// What the optimiser needs of the job: energies, gradients and checkpoints at a geometry (bohr).
class EnergySurface {
 public:
  virtual ~EnergySurface() = default;
  // request 1 energy, 2 energy and gradient; scfThreshold the SCF convergence of this energy,
  // keepOrbitals true from the second cycle on. Returns the SCF status (negative failure).
  virtual std::int32_t energy(std::int32_t request, const double* xyz, double scfThreshold, bool keepOrbitals,
                              double energies[2], double* gradient) = 0;
  // The gradient of the last energy.
  virtual std::int32_t gradient(const double* xyz, double* gradient) = 0;
  // Before a gradient from energies: the cycle, the last step and the previous gradient (3 per
  // atom each, null in the first cycle), which choose forward or central differences.
  virtual void gradientHistory(std::int32_t /*cycle*/, const double* /*lastStep*/, const double* /*previous*/) {}
  struct Checkpoint {
    const double* xyz = nullptr;
    std::int32_t hessianStatus = -1;
    std::int32_t nh = 0;
    double* hessian = nullptr;
    std::int32_t cycle = 0;
    double rmsGradient = 0.0, rmsStep = 0.0;
    bool optlog = false;
    bool constrained = false;  // the constrained optimisers' checkpoint title
  };
  // Writes the checkpoint archive; false when it could not be written.
  virtual bool checkpoint(const Checkpoint& c) = 0;
};

// The point group the optimiser keeps in step with the geometry: the caller's arrays, updated in
// place each cycle (the energy routine reads them).
struct OptimiserSymmetry {
  bool searchEachCycle = false;  // false for a fixed frame (NOMOVE)
  bool* useSymmetry = nullptr;
  char* group = nullptr;  // 4 characters
  std::int32_t* order = nullptr;
  std::int32_t* nop = nullptr;
  double* ops = nullptr;            // kMaxOps x 9
  std::int32_t* NEQA = nullptr;     // natoms x kMaxOps
  double* orientation = nullptr;    // 9, composed with each cycle's turn
  std::int32_t* ndof = nullptr;
  std::int32_t* nunique = nullptr;
  std::int32_t* unique = nullptr;   // natoms
  double tolerance = 1.0e-5;
};

struct OptimiserInput {
  std::int32_t natoms = 0;
  const std::int32_t* atomicNumbers = nullptr;
  double* xyz = nullptr;  // bohr, in and out
  const OptimiserSettings* settings = nullptr;  // the job's, typed once
  std::int32_t mp2Level = 0;
  const std::int32_t* freeFlags = nullptr;
  const std::int32_t* labelIndex = nullptr;
  const std::vector<std::string>* labels = nullptr;
  OptimiserSymmetry symmetry;
  bool hessianSymmetry = true;  // in and out
  double* hessian = nullptr;    // n x n, in and out
  // A minimum search steps in redundant internal coordinates where they serve: set where the start
  // Hessian is the model guess (no Hessian given) or an archive's (the mechanics Hessian the
  // composer hands over). hessianIntoInternals: the internal Hessian starts from `hessian`
  // rather than from the model's constants.
  bool internalSteps = false;
  bool hessianIntoInternals = false;
  // The gradient of the surface `hessian` came from, at xyz (n, or null): the internal Hessian
  // then takes the coordinates' curvature term into account.
  const double* hessianGradient = nullptr;
  // A saddle search climbs the mode climbSaddleMode picks (set where the MODE keyword is not given).
  bool chooseSaddleMode = false;
  double* work = nullptr;       // the caller's work block; the energy routine gets the rest
  std::int64_t workWords = 0;
};

struct OptimiserOutcome {
  std::int32_t status = 0;  // 0, -2, -29, 99, -99; 1 or 9 when the job must stop
  double energies[2] = {0.0, 0.0};
  double rmsGradient = 1.0;
  std::int32_t cycles = 0;
  bool keepOrbitals = false;  // the caller's SCF guess becomes "previous orbitals"
  std::string stopMessage;
};

// The turn R (new = R old, by columns) that carries the centred geometry before onto after; frame
// is the symmetry search's frame, tried both ways round.
void orientationTurn(std::int32_t natoms, const double* before, const double* after, const double* frame, double* R);
// The frame to the input orientation follows the turn R: orientation <- orientation R^T.
void followTurn(const double* R, double* orientation);

// Words the optimiser carves from the work block for natoms atoms (GDIIS subspace m).
std::int64_t optimiserWords(std::int32_t natoms, std::int32_t m);

// One optimisation with all its state: a job makes one, and tests make as many as they like.
class GeometryOptimiser {
 public:
  // The optimisation under run: its messages, progress lines and stop requests are the run's.
  OptimiserOutcome optimize(OptimiserInput& in, EnergySurface& surface, common::BackendRun& run);

  StepState step;
  LineSearchState lineSearch;
  std::int32_t convergenceCounter = 0;
};

}  // namespace qv::optimiser
