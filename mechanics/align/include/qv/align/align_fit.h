// Rigid-body superposition of paired centre sets: the motion's parameters and transforms, the
// canonical frame of three points, the alignment objective with its exact derivatives, the
// excluded-volume count, the Newton/line-search optimiser and the search over reference triples.
#pragma once

#include <cstdint>

namespace qv::align {

struct AlignProblem {
  std::int32_t numPairs = 0;
  const double* targetXyz = nullptr;  // fixed side, 3 per pair
  const double* movingXyz = nullptr;  // moved side, 3 per pair
  unsigned char* pairStatus = nullptr;  // optional: 0 inside, 1 outside, 2 far outside
  const std::int32_t* pairRequired = nullptr;  // optional
  std::int32_t objMode = 1;  // 1 plain, 2 saturating
  const double* pairRadius = nullptr;
  const double* pairWeight = nullptr;  // optional: 1 each
};

struct AlignFrame {
  double tran1[3] = {};
  double rot1[3] = {};
  double rot2[3] = {};
  double tran2[3] = {};
  double fval = 0;
  double gnorm = 0;
  double delx = 0;
};

// Row-major 4x4 of the motion p -> Rx(rx) Ry(ry) Rz(rz) p + t.
void Trans4(double* M, double tx, double ty, double tz, double rx, double ry, double rz);
void Trans4x3(const double* M, const double* p, double* out);
void orientMol(double* points, std::int32_t n, std::int32_t i0, std::int32_t i1, std::int32_t i2, AlignFrame* frame);
// f[0] objective, f[1] pairs not inside; mode & 7: 0 value, 1 with gradient, 2+ with Hessian.
void alignObjective(std::int32_t nparams, const double* x, double* f, double* g, double* H, std::int32_t mode,
                    const AlignProblem* problem);
void calcExclE(std::int32_t n, const double* xyz, const double* radii, std::int32_t m, const double* exclXyz,
               const double* exclRadius, double* result);

// The line-search package.
using AlignObjective = void (*)(std::int32_t n, const double* x, double* f, double* g, double* H, std::int32_t mode,
                                const AlignProblem* problem);
using AlignTrialPoint = void (*)(std::int32_t n, double* xnew, const double* x0, double alpha, const double* d);
using AlignSlope = double (*)(std::int32_t n, const double* g, const double* d);

void stepAlong(std::int32_t n, double* xnew, const double* x0, double alpha, const double* d);
double calcGdir(std::int32_t n, const double* g, const double* d);
double machineConstant(std::int32_t which);
void resetAlignLineSearch(std::int32_t n);
// The interval of a line search: the best step x so far with its value and slope, the other end
// y, and whether the two bracket a minimum.
struct AlignBracket {
  double stx = 0, fx = 0, dx = 0;
  double sty = 0, fy = 0, dy = 0;
  bool brackt = false;
};
// The next trial step from the trial stp (value fp, slope dp), kept within [stmin, stmax]; moves the
// interval's ends. Returns the case 1..4, or 0 (nothing changed) on inconsistent input.
std::int32_t alignSafeguardedStep(AlignBracket& bracket, double& stp, double fp, double dp, double stmin,
                                  double stmax);

// What a line search evaluates: the objective on the problem, the point along d and the slope.
struct AlignLineFunctions {
  const AlignProblem* problem = nullptr;
  AlignObjective objective = nullptr;
  AlignTrialPoint trialPoint = nullptr;
  AlignSlope slope = nullptr;
};
// A line search's step: alpha is the first trial in and the step taken out; info the outcome
// (> 0 accepted, < 0 stopped, 7 no descent direction), nfev the objective evaluations.
struct AlignLineStep {
  double alpha = 1;
  std::int32_t info = 0;
  std::int32_t nfev = 0;
};
// f is two doubles (the objective's f[0], f[1]); wa keeps the start point. Bad arguments leave
// the step untouched but for nfev.
void alignLineSearch(std::int32_t n, double* x, double* f, double* g, double* d, double* wa,
                     AlignLineStep& step, const AlignLineFunctions& functions);

void doSuperR(const AlignProblem* problem, AlignFrame* frame, std::int32_t printLevel);

void printResults(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t n, const unsigned char* status,
                  const AlignFrame* frame);
// A fit of n molecule centres onto their paired template slots. type: 1 plain, 2 saturating, 3
// to 5 the searches over reference triples (4: the required pairs must all fit; 5: the leading
// required ones span the triples). molXyz is left in a canonical frame; molWork and templWork
// (3 n) and status (n, 0 inside) are the caller's.
struct AlignCoordsJob {
  std::int32_t n = 0;
  std::int32_t type = 1;
  std::int32_t numRequired = 0;
  std::int32_t orientTemplate = 1;
  const double* templXyz = nullptr;
  double* molXyz = nullptr;
  const double* radius = nullptr;
  const double* weight = nullptr;          // optional: 1 each
  const std::int32_t* required = nullptr;  // optional
  double* molWork = nullptr;
  double* templWork = nullptr;
  unsigned char* status = nullptr;
  bool wantValue2 = true;  // the other objective mode's value at the fitted motion
};

// What a fit found: the objective (value1), the other mode's value (value2), the column-major
// transform of the molecule's input positions into the template's frame and the pairs inside.
struct AlignCoordsResult {
  double value1 = 0;
  double value2 = 0;
  double transform[16] = {};
  std::int32_t numInside = 0;
};

// 0; -1 when the required pairs do not fit (types 4 and 5); 3 out of memory.
std::int32_t alignCoordsC(const AlignCoordsJob& job, AlignCoordsResult& result, std::int32_t verbosity);

}  // namespace qv::align
