// The truncated-Newton minimiser of the mechanics library: outer loop, preconditioned conjugate
// gradient inner solver, line search, Hessian-vector products and the rigid-body projection.
//
// The energy comes through one seam, MmEnergyFn, with the dispatcher's calling convention:
// (nVar, x, components[30], gradient or null, request word, calculation data) -> word. Request
// bits: 1 gradient, 2 sparse Hessian into the stored blocks (qv/mm/sparse_hessian.h; the call
// sets every per-atom block, the minimiser clears the extra diagonal blocks before it), 0x10
// re-sort the non-bonded pair classes; the minimiser copies the stored blocks into its solver
// matrix itself (copyHessianToPattern). After a re-sort request, bit 2 of the returned word says that pairs
// entered or left the touch or near classes (the Hessian pattern must be rebuilt).
#pragma once

#include "qv/mm/mm_calc_data.h"

#include <cstdint>
#include <functional>

namespace qv::minimiser {

using MmEnergyFn = std::function<std::int32_t(std::int32_t nVar, const double* x, double* components,
                                              double* gradient, std::int32_t request, mm::MmCalcData* d)>;

inline constexpr std::int32_t kPairsChangedBit = 0x4;

// What a minimisation is asked: the room of the sparse Hessian beyond its diagonal, the inner
// flags (0x03 the preconditioner: 1 the factor at every inner step, 2 the iterative one, 3 the
// factor at every other step; 0x10 numerical products, 0x20 the subspace solve; <= 0 no
// sparse pattern), the truncation test, the pair re-sort mode (0 never, 1 every cycle, else after
// the atoms have moved far enough), whether the closing summary line is printed, the energy,
// gradient and displacement tolerances and the cycle limit (< 0: twice the variables).
struct MinimiserControls {
  // Conjugate gradients keep their conjugacy only under one preconditioner for the whole solve:
  // the factor at every step is the default.
  std::int32_t hessCapacity = 0, innerFlags = 1, truncTest = 1, refreshMode = 10, summary = 0;
  double energyTol = 1e-8, gradTol = 1e-4, dispTol = 0.0005;
  std::int32_t maxIter = -1;
};
// What it did: the energy at x (left as it was when the run stops before evaluating), the status
// and the cycle count, which counts on from its value on entry.
struct MinimiserOutcome {
  double energy = 0;
  std::int32_t status = 0, iterations = 0;
};
// Outer loop. Statuses: 0 converged, 1 stopped by a soft kill, -1 pattern rebuilt for lack of
// room (transient), -5 too many step failures, -6 iteration limit, 12 out of memory or sparse
// storage, 111 other sparse-solver error. grad holds the gradient at x.
void minimiseTruncatedNewton(std::int32_t nVar, double* x, double* grad, const MinimiserControls& controls,
                             MinimiserOutcome& outcome, mm::MmMolecule* mol, mm::MmCalcData* cd,
                             const minimiser::MmEnergyFn& energy);

// The force-field pass's minimisation: builds the sparse pattern when the data has none, runs
// minimiseTruncatedNewton on the given energy with the molecule's tolerances and returns its
// result code unchanged (the driver maps it to the run's status).
std::int32_t minimisePass(std::int32_t nVar, double* x, std::int32_t maxCycles, mm::MmCalcData* d,
                          const minimiser::MmEnergyFn& energy);

// One checkpoint record ("Temporary Checkpoint, step N", status 2) to the job's ARCHIVE, written
// to a temporary beside it (links not followed) and renamed over it.
void writeCheckpoint(const double* xyz, double energy, std::int32_t step, const mm::MmMolecule* mol,
                     const mm::MmCalcData* cd);

// Norms of x and g over atom triples: whole vector, largest atom, root mean square per atom.
void calc_gnxn_(std::int32_t nVar, const double* x, const double* g, double* xNorm, double* xAtomMax,
                double* xAtomRms, double* gNorm, double* gAtomMax, double* gAtomRms);
// Zeroes the components of v that symmetry fixes at zero.
void zeroSymmetryFixed(std::int32_t nVar, double* v, const mm::MmCalcData* cd);

// Inner solver work (views into the outer loop's cached storage).
struct InnerWork {
  std::int32_t* perm = nullptr;
  std::int32_t* invPerm = nullptr;
  std::int32_t* ia = nullptr;
  std::int32_t* ja = nullptr;
  double* a = nullptr;
  std::int32_t* isp = nullptr;
  double* rsp = nullptr;
  std::int32_t storageSize = 0;
  double* work = nullptr;  // 4 x nVar
  double* z = nullptr;     // nVar
  double* d = nullptr;     // nVar
  double* hd = nullptr;    // nVar
  // Subspace mode (0x20), each maxInner long unless said: the stored vectors V and their
  // products HV (nVar x maxInner each), the packed projected matrix T and the solver's copy
  // (maxInner (maxInner + 1) / 2 each), 4 x maxInner per-step values, maxInner pivots. Without
  // them the mode runs as plain conjugate gradients.
  double* V = nullptr;
  double* HV = nullptr;
  double* T = nullptr;
  double* Tcopy = nullptr;
  double* steps = nullptr;
  std::int32_t* pivots = nullptr;
  // The iterative preconditioner (mode 2): 4 x nVar; without it the mode preconditions nothing.
  double* precWork = nullptr;
  // The numeric factor in rsp: cycles since it was made (-1: none for this pattern), the
  // factorisation's code and the inner steps the last solve took with it.
  std::int32_t factorAge = -1, factorCode = 0, lastInnerIters = 0;
};

// What one direction is asked: at most maxInner inner steps, the inner flags (< 0: one
// unpreconditioned step), the truncation test, the symmetry mode, the print level and the forcing
// factor eta.
struct InnerSettings {
  std::int32_t maxInner = 0, innerFlags = 0, truncTest = 0, symMode = 0, printLevel = 0;
  double eta = 0.5;
};
// What it found: the inner code and step counts, |p|^2 and the largest atom's, the residual
// ratio and the quadratic model's value.
struct InnerOutcome {
  std::int32_t innerCode = 0, innerIters = 0, precondIters = 0;
  double pSq = 0, pAtomMaxSq = 0, resRatio = 0, qModel = 0;
};
// One direction of the outer loop: PCG on H p = -g with the truncation test; negative curvature
// is followed to the step bound (negCurvCount counts those steps over the run).
void truncatedNewtonStep(std::int32_t nVar, const InnerSettings& settings, const double* x, const double* g,
                         double* p, double* r, InnerOutcome& outcome, InnerWork& w,
                         std::int32_t* negCurvCount, mm::MmCalcData* cd, const minimiser::MmEnergyFn& energy);

// Approximate solve of H z = rhs by conjugate gradients from z = 0, preconditioned by the sparse
// factor when useFactor > 0; code 0 converged (mode 2: |r|^2 < ratio |rhs|^2), 1 or 2 low
// curvature, 3 iteration limit, 4 model rose, 7 storage error, 8 breakdown. Work: w.precWork.
void innerConjugateGradient(std::int32_t nVar, std::int32_t* code, std::int32_t maxIter, std::int32_t* iters,
                            std::int32_t useFactor, const double* x, const double* rhs, double* z,
                            InnerWork& w, std::int32_t mode, double ratio, mm::MmCalcData* cd);
// Solves A x = b for symmetric A in packed upper storage (A11, A12, A22, A13, ...): n 1 and 2 in
// closed form (the inverse into Ainv; n 2 gives 1 when the squared determinant is below 1e-36),
// larger n by Gaussian elimination with partial pivoting on a dense copy (work and pivots, kept in
// the signature, are not used); 0, or 1 when a pivot is zero.
std::int32_t solv_sym(std::int32_t n, const double* A, double* x, const double* b, double* Ainv, double* work,
                      std::int32_t* pivots);

// What a line search is asked: the curvature tolerance gtol, at most maxfev evaluations, the
// print level, the request word of its evaluations (plainRequest: the gradient only, else with the
// pair re-sort) and the looser noise floor.
struct LineSearchControls {
  double gtol = 0.15;
  std::int32_t maxfev = 8, printLevel = 0, plainRequest = 1, looseNoise = 0;
};
// The step: stp the first trial in, the accepted step out, below stpmax (both may be reset by a
// direction repair); info and the evaluation count nfev out.
struct LineSearchStep {
  double stp = 1, stpmax = 1;
  std::int32_t info = 0, nfev = 0;
};
// Line search along s (Wolfe conditions, safeguarded cubic steps); info: > 0 accepted (the
// step-update case, 7 or 8 at the first trial, +10 after a steepest-descent repair), < 0 failed.
void minimiserLineSearch(std::int32_t nVar, double* x, double* f, double* g, double* s, double* ftol,
                         const LineSearchControls& controls, LineSearchStep& step, double* x0,
                         mm::MmCalcData* cd, const minimiser::MmEnergyFn& energy);
// The interval of a bracketing line search: the best end x (step, value, slope), the other end y,
// and whether they bracket a minimum.
struct LineSearchBracket {
  double stx, fx, dgx, sty, fy, dgy;
  bool brackt;
};
// The safeguarded step of a bracketing line search from the trial stp (value fp, slope dp): the
// interval updated, the next trial in stp within [stpmin, stpmax]; the case 1..4, or 0 (nothing
// changed) for inconsistent input.
std::int32_t safeguardedStep(LineSearchBracket& b, double* stp, double fp, double dp, double stpmin,
                             double stpmax);
// x = x0 + stp s by triple kind (tethered atoms move on a sphere around their anchor).
void moveAtomsAlong(std::int32_t nVar, double* x, const double* x0, double stp, const double* s,
                    const mm::MmCalcData* cd);
// Derivative of the energy along the path of moveAtomsAlong.
double pathDerivative(std::int32_t nVar, const double* g, const double* s, const double* x0, const double* x,
                      const mm::MmCalcData* cd);

// hv = H v from the stored sparse blocks.
void hessianTimesVector(std::int32_t nVar, const double* v, double* hv, const double* x, const double* spare,
                        mm::MmCalcData* cd);
// A column-major copy of the whole Hessian in hessDense, made when every atom's row holds every
// later atom and the molecule is small, so that products run down contiguous columns. False
// (nothing made) where hessianTimesVector must be used.
bool denseHessian(std::int32_t nVar, mm::MmCalcData* cd);
// hv = H v from the copy denseHessian made: the sums of hessianTimesVector in its order, so the same values.
void denseHD(std::int32_t nVar, const double* v, double* hv, const mm::MmCalcData* cd);
// hv ~ H v by a forward difference of gradients; h <= 0 asks for a new step base.
void numericalHessianProduct(std::int32_t nVar, const double* v, double* hv, const double* x, const double* g,
                             double* xWork, double* h, mm::MmCalcData* cd,
                             const minimiser::MmEnergyFn& energy);

// Removes rigid translation and rotation from v (mode 1 sets up and stores the centre; 2 and 3
// switch projection off; other modes reuse the stored centre).
void projectRigidMotion(const std::int32_t* N, const double* coords, double* v, double* centre,
                        std::int32_t* status, const std::int32_t* mode);
// Moves the centroid to the origin (adding the shift); -2 already centred, -1 or 0 corrected.
std::int32_t centreCoordinates(const std::int32_t* n, double* coords, double* shift);

}  // namespace qv::minimiser
