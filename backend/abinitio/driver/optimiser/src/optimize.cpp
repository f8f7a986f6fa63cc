// The optimiser's run as stages: the start, each cycle's symmetry watch, energy and gradient, update,
// modes, trust radius, step, convergence test and checkpoint, with step reduction and line search when
// the energy rises, and the end.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qv/common/backend_run.h"
#include "qv/common/step_progress.h"
#include "qv/common/messages.h"
#include "qv/common/signals.h"
#include "qv/optimiser/optimiser_print.h"
#include "qv/io/geometry.h"
#include "qv/optimiser/optimiser.h"
#include "qv/optimiser/optimiser_constants.h"
#include "qv/optimiser/optimiser_settings.h"
#include "qv/symmetry/symmetry.h"

using qv::common::jobPrintf;
using qv::common::flushout;
using qv::common::reportStepProgress;
using qv::common::softKillRequested;
using qv::io::ang2bohr;
using qv::io::chkclose;

namespace qv::optimiser {

namespace {

void flush6() {
  const std::int32_t six = 6;
  flushout(&six);
}

void framed(const std::string& text) { jobPrintf("\n  %s\n\n", text.c_str()); }

double rms(std::int32_t n, const double* v) {
  double s = 0.0;
  for (std::int32_t i = 0; i < n; ++i) s += v[i] * v[i];
  return std::sqrt(s / n);
}

double largest(std::int32_t n, const double* v) {
  double m = 0.0;
  for (std::int32_t i = 0; i < n; ++i) m = std::max(m, std::fabs(v[i]));
  return m;
}

// Trust region of a minimum search (bohr, the length of the whole step): it starts at MAXSTEP,
// doubles after a full-length step whose energy change the quadratic model predicted well and
// falls to a quarter of the step after a poor prediction. It may grow to kTrustCap unless MAXSTEP
// was given, and never falls below kTrustFloor.
constexpr double kTrustCap = 1.0, kTrustFloor = 1.0e-3;
// A minimum search does not go on from a point this much above the last one: the step is taken
// again from the last point within a shorter trust radius. Smaller rises near the minimum are left
// to the trust region's ratio test.
constexpr double kRejectRise = 1.0e-5;
// Past the default cycle limit a minimum search goes on (up to three times the limit) while the
// energy of the last ten cycles fell by more than kProgressEnergy and the gradient is within a
// hundred times TOLG (a run whose gradient stays larger is leaving, not nearing, a minimum).
constexpr std::int32_t kProgressWindow = 10;
constexpr double kProgressEnergy = 1.0e-6;

// g.s + s.Hs / 2 over the active modes.
double quadraticChange(std::int32_t n, const HessianModes& modes, const double* g, const double* s) {
  double change = 0.0;
  for (std::int32_t i = 0; i < modes.nm; ++i) {
    const double* v = modes.V.data() + static_cast<std::ptrdiff_t>(i) * n;
    double gv = 0.0, sv = 0.0;
    for (std::int32_t k = 0; k < n; ++k) {
      gv += g[k] * v[k];
      sv += s[k] * v[k];
    }
    change += gv * sv + 0.5 * modes.b[static_cast<std::size_t>(i)] * sv * sv;
  }
  return change;
}

double length(std::int32_t n, const double* v) {
  double s = 0.0;
  for (std::int32_t i = 0; i < n; ++i) s += v[i] * v[i];
  return std::sqrt(s);
}

struct Group {
  std::string name = "C1 ";
  std::int32_t order = 1, nop = 1, ndof = 0;
};

}  // namespace

// The symmetry search reports its frame one way round, so both are tried.
void followTurn(const double* R, double* orientation) {
  // input = orientation R^T new
  double composed[9];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      double s = 0.0;
      for (int k = 0; k < 3; ++k) s += orientation[r + 3 * k] * R[c + 3 * k];
      composed[r + 3 * c] = s;
    }
  std::copy(composed, composed + 9, orientation);
}

void orientationTurn(std::int32_t natoms, const double* before, const double* after, const double* frame, double* R) {
  double cb[3] = {0, 0, 0}, ca[3] = {0, 0, 0};
  for (std::int32_t i = 0; i < natoms; ++i)
    for (int k = 0; k < 3; ++k) {
      cb[k] += before[3 * i + k] / natoms;
      ca[k] += after[3 * i + k] / natoms;
    }
  double T[9];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) T[r + 3 * c] = frame[c + 3 * r];
  auto residual = [&](const double* M) {
    double s = 0.0;
    for (std::int32_t i = 0; i < natoms; ++i)
      for (int r = 0; r < 3; ++r) {
        double v = ca[r] - after[3 * i + r];
        for (int k = 0; k < 3; ++k) v += M[r + 3 * k] * (before[3 * i + k] - cb[k]);
        s += v * v;
      }
    return s;
  };
  const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const double* best = identity;
  double r0 = residual(identity);
  for (const double* M : {static_cast<const double*>(frame), static_cast<const double*>(T)}) {
    const double r = residual(M);
    if (r < r0 - 1e-16) {
      r0 = r;
      best = M;
    }
  }
  std::copy(best, best + 9, R);
}

std::int64_t optimiserWords(std::int32_t natoms, std::int32_t m) {
  const std::int64_t N3 = 3 * static_cast<std::int64_t>(natoms), n = N3;
  std::int64_t w = 2 * N3 + 2 * n + 3 * (n + 1) + (n * n + 1) + 2 * (n + 1);
  if (m > 0) w += 2 * n * m + static_cast<std::int64_t>(m + 1) * (m + 1);
  return w;
}

namespace {

// One optimisation as its stages: the start (settings, checks, the internal coordinates), each
// cycle (cycle limit, symmetry watch, energy, rise handling, gradient, Hessian, trust radius, step,
// convergence test, checkpoint, summary) and the end (geometry and status). The state of the run
// is its members; what outlives it (the lambdas, line-search memory and convergence counter) is the
// GeometryOptimiser's.
class OptimiserRun {
 public:
  OptimiserRun(OptimiserInput& input, EnergySurface& energySurface, GeometryOptimiser& optimiser);
  OptimiserOutcome run();

 private:
  // What a stage leaves the cycle to do.
  enum class Next { proceed, nextCycle, leave, returnNow };

  OptimiserOutcome& stop(const std::string& text, std::int32_t status);
  bool admissible();
  void begin();
  Next runCycle();
  bool withinCycleLimit();
  void watchSymmetry();
  Group searchGroup(std::vector<double>& fresh, double frame[9]);
  void keepGroup(const Group& now);
  bool evaluate();
  bool leftForTermination();
  Next afterRise();
  void rejectStep();
  bool gradientAtPoint();
  void updateCurvature();
  void chooseSaddle();
  void adjustTrust();
  double trustRadius() const;
  void chooseStep();
  bool takeStep(double dmax, bool gdiisTakes);
  void diagonalise();
  void testConvergence();
  bool writeCheckpoint();
  bool closeCycle();
  OptimiserOutcome finish();

  OptimiserInput& in;
  EnergySurface& surface;
  GeometryOptimiser& opt;
  const OptimiserSettings& settings;
  OptimiserSymmetry& sym;
  OptimiserOutcome out;

  // The job's settings.
  const std::int32_t N, n;
  const std::size_t un;
  bool useSymmetry;
  std::int32_t hessianStatus = -99;
  const std::int32_t T;
  std::int32_t maxCycles;
  const std::int32_t baseCycles;
  const bool mayExtend;
  const double tolg, tolbond, tolEnergy = 5.0e-4;
  std::int32_t mode;
  const double maxStep;
  GdiisStore store;
  const double gdiisThreshold, eigmin, eigmax = 25.0;
  const std::int32_t printLevel;
  const bool checkpoints, partial;
  const std::int32_t stepKeyword;
  const double trustCap;

  // The run's points, gradients and steps.
  std::vector<double> geo, grad, X, Xold, G, Gold, stepv, F, followed, trial, xyz;
  double* H = nullptr;
  HessianModes modes;
  Group saved;
  std::vector<double> savedOps;
  std::vector<std::int32_t> savedNeqa, savedUnique;
  std::int32_t savedNunique = 0;
  double R[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double E = 0.0, Eprev = 0.0, dEpred = 0.0, rmsGrad = 1.0, gmax = 0.0, rmsStepPrev = 0.0, lsScale = 0.0;
  double scfThreshold = kFirstGeometryScf;
  double trust, modelChange = 0.0, lastLength = 0.0;
  std::vector<double> energyHistory;
  InternalStepper internal;
  bool internals = false;
  std::int32_t nneg = 0, cycle = 0, riseState = 0;
  // A saddle search whose mode the point group does not keep: within the group the saddle is a
  // minimum, so the steps minimise there and the mode outside is the one negative one.
  bool saddleOutside = false;
  bool autoControl, lineSearchOn, risen = false, converged = false;
  // Rising steps are rejected under the automatic step control, except where GDIIS or frozen atoms
  // shape the steps.
  bool rejectRises = false;
  bool keepOrbitals = false;
  ConvergenceResult last;
  std::vector<int> symWork;

  // The cycle's own.
  bool rotated = false, together = false, minimising = false;
  double energies[2] = {0.0, 0.0};
  double dE = 0.0;
};

OptimiserRun::OptimiserRun(OptimiserInput& input, EnergySurface& energySurface, GeometryOptimiser& optimiser)
    : in(input),
      surface(energySurface),
      opt(optimiser),
      settings(*input.settings),
      sym(input.symmetry),
      N(input.natoms),
      n(3 * input.natoms),
      un(static_cast<std::size_t>(n)),
      useSymmetry(sym.useSymmetry != nullptr && *sym.useSymmetry),
      T(settings.transitionState ? 1 : 0),
      maxCycles(optimiserCycleLimit(settings, n)),
      baseCycles(maxCycles),
      mayExtend(T == 0 && settings.cycleLimit == 0),
      tolg(settings.tolg),
      tolbond(settings.tolbond),
      mode(settings.mode),
      maxStep(settings.maxStep),
      gdiisThreshold(settings.gdiisThreshold),
      eigmin(settings.eigmin),
      printLevel(settings.printLevel),
      checkpoints(settings.checkpoints),
      partial(settings.partial),
      stepKeyword(settings.stepKind),
      trustCap(settings.maxStepGiven ? maxStep : std::max(maxStep, kTrustCap)),
      trust(maxStep),
      autoControl(stepKeyword == 0),
      lineSearchOn(stepKeyword == 2) {
  if (!useSymmetry) in.hessianSymmetry = false;
  hessianStatus = useSymmetry && in.hessianSymmetry ? -1 : -99;
  store.m = gdiisSubspace(n, settings.gdiis, T == 1);
  rejectRises = T == 0 && stepKeyword == 0 && store.m == 0 && !partial;
}

OptimiserOutcome& OptimiserRun::stop(const std::string& text, std::int32_t status) {
  framed(text);
  out.status = status;
  out.stopMessage = text;
  return out;
}

// The requests the run cannot serve, refused before any SCF is spent.
bool OptimiserRun::admissible() {
  if (in.workWords < optimiserWords(N, store.m)) {
    stop("Not enough work memory for the optimiser", 9);
    return false;
  }
  if (mode > n) {
    char text[96];
    std::snprintf(text, sizeof text, "You want to follow mode %3d but there are only %3d variables", mode, n);
    stop(text, 1);
    return false;
  }
  if (stepKeyword != 0 && in.mp2Level > 0) {
    stop("Line Search/Step Reduction not available with Analytical MP2 Gradients", 1);
    return false;
  }
  if (settings.numericalGradient) {
    // Without constraints no finite-difference gradient is built: say so before any SCF is spent.
    jobPrintf(" NUMERICAL GRADIENTS NOT SUPPORTED ....STOP\n");
    jobPrintf("  %s optimisations on numerical gradients without constraints are not available in this installation\n",
              in.mp2Level > 0 ? "MP2" : "Geometry");
    out.status = 1;
    out.stopMessage =
        std::string(in.mp2Level > 0 ? "MP2" : "Geometry") +
        " optimisations on numerical gradients without constraints are not available in this installation";
    return false;
  }
  return true;
}

// The start geometry and the coordinates the steps are taken in.
void OptimiserRun::begin() {
  if (printLevel >= 2)
    jobPrintf(
        T ? "\n  Eigenvector following transition state search\n  Optimization in cartesian coordinates\n"
          : "\n  Eigenvector following minimum search\n  Optimization in cartesian coordinates\n");
  for (std::vector<double>* v : {&grad, &X, &Xold, &G, &Gold, &F, &trial}) v->resize(un);
  stepv.assign(un, 0.0);
  followed.assign(un, 0.0);
  geo.resize(3 * static_cast<std::size_t>(N));
  for (std::size_t i = 0; i < un; ++i) geo[i] = in.xyz[i] * kBohrToAngstrom;
  xyz.assign(in.xyz, in.xyz + un);
  H = in.hessian;
  // A minimum search from the model Hessian, without frozen atoms or GDIIS, steps in redundant
  // internal coordinates where they span the molecule's motions: a Cartesian step moves the atoms
  // of a turning group on straight lines, so soft torsions take many short steps.
  internals = in.internalSteps && T == 0 && !partial && store.m == 0 &&
              internal.build(N, in.atomicNumbers, in.xyz, in.hessianIntoInternals ? H : nullptr,
                             in.hessianIntoInternals ? in.hessianGradient : nullptr);
  if (internals && printLevel >= 1) {
    jobPrintf("  Steps in %d redundant internal coordinates\n", internal.count());
    if (in.hessianIntoInternals && in.hessianGradient != nullptr)
      jobPrintf("  The start Hessian taken into them with its own surface's gradient\n");
  }
  symWork.resize(static_cast<std::size_t>(qv::symmetry::kMaxOps + 3 * N + N * N));
}

OptimiserOutcome OptimiserRun::run() {
  if (!admissible()) return out;
  begin();
  for (;;) {
    const Next next = runCycle();
    if (next == Next::returnNow) return out;
    if (next == Next::leave) break;
  }
  return finish();
}

OptimiserRun::Next OptimiserRun::runCycle() {
  if (riseState == 0) {
    risen = false;
    lsScale = 0.0;
  }
  if (!withinCycleLimit()) return Next::leave;
  reportStepProgress("Optimization cycle", cycle, maxCycles);
  if (printLevel >= 2) jobPrintf("\n    Optimization Step: %3d\n\n", cycle);
  watchSymmetry();
  if (!evaluate()) return Next::leave;
  if (cycle > 1) {
    const Next next = afterRise();
    if (next != Next::proceed) return next;
  }
  if (!gradientAtPoint()) return Next::leave;
  updateCurvature();
  adjustTrust();
  chooseStep();
  testConvergence();
  if (!writeCheckpoint()) return Next::leave;
  return closeCycle() ? Next::leave : Next::nextCycle;
}

// Counts the cycle; past the limit (unless a minimum search is still making progress) the run
// stops with -2.
bool OptimiserRun::withinCycleLimit() {
  if (++cycle > maxCycles && mayExtend && cycle <= 3 * baseCycles &&
      static_cast<std::int32_t>(energyHistory.size()) > kProgressWindow &&
      energyHistory[energyHistory.size() - 1 - kProgressWindow] - energyHistory.back() > kProgressEnergy &&
      gmax <= 100.0 * tolg) {
    if (maxCycles == baseCycles)
      jobPrintf("\n  Optimization still making progress at %4d steps: going on, at most %4d\n\n", baseCycles,
                3 * baseCycles);
    maxCycles = cycle;
  }
  if (cycle > maxCycles) {
    char text[64];
    std::snprintf(text, sizeof text, "Optimization has exceeded %4d steps - stop", maxCycles);
    stop(text, -2);
    return false;
  }
  return true;
}

// The point group of the cycle's geometry, its frame and the turn from the last cycle's.
void OptimiserRun::watchSymmetry() {
  rotated = false;
  if (!sym.searchEachCycle || sym.group == nullptr) {
    if (cycle >= 2) keepOrbitals = true;
    if (printLevel >= 2 && in.labels != nullptr)
      printGeometry(6, 0, false, N, in.atomicNumbers, geo.data(), *in.labels, in.labelIndex, in.freeFlags,
                    partial ? 1 : 0);
    if (sym.ndof != nullptr) saved.ndof = *sym.ndof;
    return;
  }
  std::vector<double> fresh(geo.size());
  double frame[9];
  Group now = searchGroup(fresh, frame);
  if (useSymmetry && now.nop > 1)
    qv::symmetry::tidysym(N, *sym.nunique, sym.unique, now.nop, sym.NEQA, sym.ops, symWork.data(),
                          fresh.data(), 1.0e-5);
  orientationTurn(N, geo.data(), fresh.data(), frame, R);
  rotated = rotchk(R, printLevel);
  if (rotated && sym.orientation != nullptr) followTurn(R, sym.orientation);
  geo = fresh;
  if (!useSymmetry) now = {"C1 ", 1, 1, now.ndof};
  keepGroup(now);
}

// The group of geo (fresh: the geometry in its frame): the saved one where the search finds a
// higher one or, within ten widenings of the tolerance, one of as many degrees of freedom; else
// symmetry goes off.
Group OptimiserRun::searchGroup(std::vector<double>& fresh, double frame[9]) {
  double tol = sym.tolerance;
  Group now;
  for (std::int32_t tries = 0;; ++tries) {
    char name[4] = "C1 ";
    std::int32_t order = 1, nop = 1, ndof = 0, nunique = 0, status = 0;
    qv::symmetry::symtry(N, in.atomicNumbers, geo.data(), fresh.data(),
                         {name, &order, &nop, sym.ops, sym.NEQA, frame}, tol, useSymmetry ? 1 : 0, 0);
    qv::symmetry::mmnumdof(N, nop, name, order, ndof, nunique, sym.unique, sym.NEQA, symWork.data(), status);
    now = {std::string(name, 3), order, nop, ndof};
    *sym.nunique = nunique;
    if (cycle == 1 || !useSymmetry || now.name == saved.name || now.nop == saved.nop) return now;
    if (now.nop > saved.nop) {
      // A higher group found on the way is ignored: the saved group and its tables stand, and so
      // does the frame they were made in (the search turned the geometry into the higher
      // group's, where the saved operations would scramble it).
      fresh = geo;
      const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
      std::copy(identity, identity + 9, frame);
      std::copy(savedOps.begin(), savedOps.end(), sym.ops);
      std::copy(savedNeqa.begin(), savedNeqa.end(), sym.NEQA);
      std::copy(savedUnique.begin(), savedUnique.end(), sym.unique);
      *sym.nunique = savedNunique;
      return saved;
    }
    if (printLevel >= 3)
      jobPrintf(" New Space-group:   %d %s %d %d\n Old Space-group:   %d %s %d %d\n", tries, now.name.c_str(),
                now.nop, now.ndof, tries, saved.name.c_str(), saved.nop, saved.ndof);
    if (now.ndof == saved.ndof) return now;
    if (tries >= 10) {
      jobPrintf(
          " Loss of Symmetry (2). Turning symmetry off.\n To enforce symmetry use a good initial geometry\n"
          " and start with a frequency calculation.\n");
      useSymmetry = false;
      in.hessianSymmetry = false;
      return now;
    }
    tol *= 2.0;
  }
}

// The caller's arrays take the cycle's group; its tables are kept for the next cycle's search.
void OptimiserRun::keepGroup(const Group& now) {
  std::memcpy(sym.group, now.name.c_str(), 3);
  *sym.order = now.order;
  *sym.nop = now.nop;
  *sym.ndof = now.ndof;
  *sym.useSymmetry = useSymmetry;
  if (cycle >= 2) keepOrbitals = true;
  if (printLevel >= 2 && in.labels != nullptr) {
    printGeometry(6, 0, false, N, in.atomicNumbers, geo.data(), *in.labels, in.labelIndex, in.freeFlags,
                  partial ? 1 : 0);
    jobPrintf("\n    Point Group: %-3s Order: %3d NSymop: %3d\n    This system has %3d degrees of freedom\n",
              now.name.c_str(), now.order, now.nop, now.ndof);
  }
  flush6();
  saved = now;
  savedOps.assign(sym.ops, sym.ops + 9 * qv::symmetry::kMaxOps);
  savedNeqa.assign(sym.NEQA, sym.NEQA + static_cast<std::size_t>(N) * qv::symmetry::kMaxOps);
  savedUnique.assign(sym.unique, sym.unique + N);
  savedNunique = *sym.nunique;
}

// The energy at the cycle's geometry (with its gradient where the step control needs no energy
// first); false when the run ends here.
bool OptimiserRun::evaluate() {
  std::int32_t tooClose = 0;
  chkclose(N, geo.data(), tooClose);
  if (tooClose != 0) {
    out.status = 1;
    out.stopMessage = "Atoms too close together";
    return false;
  }
  std::copy(geo.begin(), geo.end(), xyz.begin());
  ang2bohr(N, xyz.data());
  together = stepKeyword == 0 && !autoControl;
  energies[0] = energies[1] = 0.0;
  const std::int32_t scf =
      surface.energy(together ? 2 : 1, xyz.data(), scfThreshold, keepOrbitals, energies, grad.data());
  if (leftForTermination()) return false;
  if (scf < 0) {
    stop("SCF did not converge - abort optimization", -29);
    return false;
  }
  out.energies[0] = energies[0];
  out.energies[1] = energies[1];
  E = in.mp2Level > 0 ? energies[1] : energies[0];
  dE = cycle > 1 ? E - Eprev : 0.0;
  return true;
}

// A termination request cuts the SCF short: its numbers must not reach a checkpoint.
bool OptimiserRun::leftForTermination() {
  if (softKillRequested() == 0) return false;
  jobPrintf("\n  Termination request received\n");
  out.status = 0;
  return true;
}

// After the second energy on: the automatic step control's choice, a rejected rise, the step
// reduction or line search.
OptimiserRun::Next OptimiserRun::afterRise() {
  if (autoControl && riseState == 0) {
    if (dE > 0.0 && nneg == 0) {
      lineSearchOn = true;
    } else {
      autoControl = false;
      lineSearchOn = false;
    }
  }
  if (rejectRises && riseState == 0 && !(lineSearchOn && nneg == 0) && dE > kRejectRise &&
      lastLength > 1.01 * kTrustFloor) {
    rejectStep();
    return Next::nextCycle;
  }
  if (stepKeyword == 1) {
    if (riseState == 1 && dEpred / dE < 0.0) {
      stop("***ERROR*** Energy Too High - Possible Convergence to Excited State", 1);
      return Next::returnNow;
    }
    stepred(opt.lineSearch, n, dE, dEpred, Xold.data(), stepv.data(), trial.data(), riseState);
  } else if (lineSearchOn) {
    if (riseState == 0) risen = dE > 0.0;
    if (nneg > 0)
      riseState = 0;
    else if (risen)
      linesearch(opt.lineSearch, n, E, Eprev, stepv.data(), Gold.data(), Xold.data(), trial.data(), riseState,
                 lsScale);
    else
      riseState = 0;
  }
  if (riseState > 0) {
    for (std::size_t i = 0; i < un; ++i) geo[i] = trial[i] * kBohrToAngstrom;
    if (printLevel == 1)
      jobPrintf("   %3d%15.7f  %8.5f  %8.5f     %3d LineSearch%3d\n", cycle, E, 0.0, lsScale * last.D, nneg,
                riseState);
    return Next::nextCycle;
  }
  return Next::proceed;
}

// A rise the line search does not take: back to the last point, the step retaken shorter (the
// parabola through both energies and the last slope, 0.1 to 0.5 of the step).
void OptimiserRun::rejectStep() {
  double slope = 0.0;
  for (std::int32_t k = 0; k < n; ++k) slope += G[k] * stepv[k];
  const double shrink = slope < 0.0 ? std::clamp(-slope / (2.0 * (dE - slope)), 0.1, 0.5) : 0.25;
  trust = std::max(shrink * lastLength, kTrustFloor);
  if (printLevel == 1)
    jobPrintf("   %3d%15.7f  Energy rose by %9.2e: step rejected, taken again within %8.5f\n", cycle, E, dE,
              trust);
  else if (printLevel >= 2)
    jobPrintf("\n  Energy rose by %9.2e: step rejected, taken again from the last point within %8.5f\n", dE,
              trust);
  bool learned = false;
  if (rotated) {
    // This cycle's frame is dropped with its point.
    if (sym.orientation != nullptr) {
      double back[9];
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) back[r + 3 * c] = R[c + 3 * r];
      followTurn(back, sym.orientation);
    }
  } else if (together || surface.gradient(xyz.data(), grad.data()) >= 0) {
    // The curvature along the rejected step is what the model got wrong: the Hessian learns it
    // from the point's gradient before the step is taken again.
    if (useSymmetry && sym.nop != nullptr && *sym.nop > 1)
      qv::symmetry::tidysym(N, *sym.nunique, sym.unique, *sym.nop, sym.NEQA, sym.ops, symWork.data(),
                            grad.data(), 1.0e-7);
    updateHessian(n, 2, printLevel, H, stepv.data(), grad.data(), G.data());
    if (internals) internal.learn(X.data(), grad.data());
    learned = true;
  }
  X = Xold;
  if (learned) diagonalise();
  takeStep(trust, false);
  for (std::size_t i = 0; i < un; ++i) geo[i] = (Xold[i] + stepv[i]) * kBohrToAngstrom;
}

// The gradient at the point the run goes on from; false when the run ends here.
bool OptimiserRun::gradientAtPoint() {
  if (!together) {
    const std::int32_t g = surface.gradient(xyz.data(), grad.data());
    if (leftForTermination()) return false;
    if (g < 0) {
      stop("SCF did not converge - abort optimization", -29);
      return false;
    }
  }
  if (partial) zeroFrozenAtoms(N, grad.data(), in.freeFlags);
  if (printLevel >= 2) {
    jobPrintf("\n  E(HF)   = %17.9f a.u.\n", energies[0]);
    if (in.mp2Level > 0) jobPrintf("  E(MP2)  = %17.9f a.u.\n", energies[1]);
  }
  if (useSymmetry && sym.nop != nullptr && *sym.nop > 1)
    qv::symmetry::tidysym(N, *sym.nunique, sym.unique, *sym.nop, sym.NEQA, sym.ops, symWork.data(),
                          grad.data(), 1.0e-7);
  if (printLevel >= 2) printGradient(T ? 0 : 2, N, in.atomicNumbers, grad.data());
  G = grad;
  X = xyz;
  rmsGrad = rms(n, G.data());
  gmax = largest(n, G.data());
  out.rmsGradient = rmsGrad;
  return true;
}

// The Hessian of the new point: frozen atoms, the frame's turn, the update from the last step, a
// saddle search's climbed mode, then its modes.
void OptimiserRun::updateCurvature() {
  if (partial) frzhess(N, n, H, in.freeFlags);
  if (rotated) rotateHessian(N, n, R, H);
  if (cycle > 1) {
    if (rotated) rotateVectors(N, R, stepv.data(), Gold.data());
    updateHessian(n, T && !saddleOutside ? 0 : 2, printLevel, H, stepv.data(), G.data(), Gold.data());
  }
  if (cycle == 1 && T == 1 && in.chooseSaddleMode) chooseSaddle();
  diagonalise();
  if (store.count > 0 && nneg > 0) {
    jobPrintf("  Hessian indefinite - switching off GDIIS\n");
    store.count = 0;
  }
}

void OptimiserRun::chooseSaddle() {
  ModeSymmetry group;
  if (useSymmetry && in.hessianSymmetry && sym.ops != nullptr && sym.nop != nullptr)
    group = {*sym.nop, sym.ops, sym.NEQA, saved.ndof};
  const SaddleMode climbed = climbSaddleMode(N, in.atomicNumbers, X.data(), H, group);
  saddleOutside = climbed.mode > 0 && !climbed.symmetric;
  if (printLevel >= 1 && climbed.mode > 0) {
    if (climbed.bond[0] >= 0)
      jobPrintf("  Saddle search along the turn about atoms %d and %d\n", climbed.bond[0] + 1,
                climbed.bond[1] + 1);
    else
      jobPrintf("  Saddle search along the lowest mode of the start Hessian\n");
    if (saddleOutside)
      jobPrintf("  Its mode breaks the point group %-3.3s: the saddle is the group's minimum\n",
                sym.group != nullptr ? std::string(sym.group, 3).c_str() : saved.name.c_str());
  }
  // A turn is climbed in bonds, bends and torsions: Cartesian steps move the turning atoms on
  // straight lines, and the rest of the molecule relaxed along them only slowly (methylamine's
  // turn from the semi-empirical Hessian: 8 cycles, 6 in internal coordinates).
  if (climbed.bond[0] >= 0 && !saddleOutside && in.internalSteps && !partial && store.m == 0) {
    internals =
        internal.build(N, in.atomicNumbers, X.data(), H, nullptr, true) && internal.negativeModes() == 1;
    if (internals && printLevel >= 1)
      jobPrintf("  Steps in %d redundant internal coordinates\n", internal.count());
  }
}

// The last step's energy change against the model's: a minimum search's trust region. A saddle
// sought as its group's minimum is a minimum search there, trust region and all.
void OptimiserRun::adjustTrust() {
  minimising = T == 0 || saddleOutside;
  if (minimising && cycle > 1 && lsScale == 0.0 && modelChange < -kScfEnergyNoise) {
    const double ratio = dE / modelChange;
    if (ratio < 0.25)
      trust = std::max(0.25 * lastLength, kTrustFloor);
    else if (ratio > 0.75 && lastLength > 0.8 * trust)
      trust = std::min(2.0 * trust, trustCap);
  }
}

// The largest step of the cycle: the trust region of a minimum search; a saddle search's from its
// gradient near convergence and its last step; a line search's remaining part.
double OptimiserRun::trustRadius() const {
  double r = minimising ? trust : maxStep;
  if (!minimising && rmsGrad < 10.0 * tolg && gmax < 50.0 * tolg && nneg > 0) {
    r = kTsRadiusPerGrad * gmax / tolg;
    if (r < kTsRadiusFloor * maxStep) r = kTsRadiusSmall * maxStep;
  }
  if (!minimising && cycle > 1) {
    const double t = 2.5 * static_cast<double>(std::sqrt(static_cast<float>(n))) * rmsStepPrev;
    if (t > 1.0e-4 && t < maxStep) r = t;
  }
  if (autoControl && !together && lsScale > 0.0) {
    const double u = (1.0 - lsScale) * rmsStepPrev;
    if (u > 0.0 && u < r) return u;
  }
  return r;
}

// The cycle's step: internal or Cartesian RFO / P-RFO, or GDIIS near a minimum.
void OptimiserRun::chooseStep() {
  const double dmax = trustRadius();
  const bool gdiisActive = store.count > 0;
  const bool internalStep = takeStep(dmax, gdiisActive && nneg == 0);
  if (internalStep && T) nneg = internal.negativeModes();
  if (internalStep || store.m <= 0 || nneg != 0) return;
  bool called = false, stepped = false;
  if (rmsGrad < gdiisThreshold) {
    if (!gdiisActive) jobPrintf("  Switching on GDIIS\n");
    called = true;
  } else if (gdiisActive) {
    called = true;
  }
  if (called)
    stepped = gdiis(store, N, n, dmax, printLevel, rotated, R, modes, X.data(), G.data(), stepv.data());
  if (called && gdiisActive && !stepped) {
    takeStep(trustRadius(), false);
  } else if (called) {
    modelChange = quadraticChange(n, modes, G.data(), stepv.data());
    lastLength = length(n, stepv.data());
  }
}

// The step from X with the gradient G within dmax, its predicted change and length: in the
// internal coordinates while they serve, else the Cartesian RFO step unless GDIIS takes it.
// True when the step was internal.
bool OptimiserRun::takeStep(double dmax, bool gdiisTakes) {
  bool inInternals = false;
  if (internals) {
    inInternals = internal.step(X.data(), G.data(), dmax, stepv.data(), dEpred);
    if (!inInternals) {
      internals = false;
      nneg = modes.nneg;
      jobPrintf("  The internal coordinates no longer serve: Cartesian steps from here\n");
    }
  }
  if (!inInternals && !gdiisTakes) {
    const StepRequest sr{cycle, modes.nm,  n, saddleOutside ? 0 : T, saddleOutside ? nneg - 1 : nneg,
                         dmax,  printLevel};
    optstep(opt.step, sr, mode, modes, G.data(), F.data(), stepv.data(), followed.data(), dEpred);
  }
  modelChange = inInternals ? dEpred : quadraticChange(n, modes, G.data(), stepv.data());
  lastLength = inInternals ? internal.stepLength() : length(n, stepv.data());
  return inInternals;
}

// The modes of H at X.
void OptimiserRun::diagonalise() {
  DiagRequest dr;
  dr.natoms = N;
  dr.n = n;
  dr.eigmin = eigmin;
  dr.eigmax = eigmax;
  dr.printLevel = printLevel;
  dr.coords = X.data();
  if (useSymmetry && sym.ops != nullptr)
    dr.symmetry = {*sym.nop, sym.ops, sym.NEQA, saved.ndof};
  else
    dr.symmetry = {1, nullptr, nullptr, saved.ndof};
  diaghess(dr, H, in.hessianSymmetry, modes);
  if (!useSymmetry || !in.hessianSymmetry) saddleOutside = false;
  // While the steps are taken in the internal coordinates their Hessian, kept positive definite,
  // is the search's curvature. The Cartesian one carried beside it says nothing of it: a force
  // field's at a point off its minimum has eigenvalues a little below zero, and counted they
  // kept the sufficient rule from every such run.
  nneg = internals ? (T ? internal.negativeModes() : 0) : modes.nneg + (saddleOutside ? 1 : 0);
}

// The point and gradient become the last ones; the step is applied to X unless converged.
void OptimiserRun::testConvergence() {
  energyHistory.push_back(E);
  Eprev = E;
  Xold = X;
  Gold = G;
  ConvergenceTest ct;
  ct.natoms = N;
  ct.atomicNumbers = in.atomicNumbers;
  ct.n = n;
  ct.tolg = tolg;
  ct.tolbond = tolbond;
  ct.tolEnergy = tolEnergy;
  ct.dE = dE;
  ct.rmsGradient = rmsGrad;
  ct.nneg = nneg;
  ct.T = T;
  ct.printLevel = printLevel;
  ct.partial = partial;
  ct.sufficient = settings.sufficient;
  ct.freeFlags = in.freeFlags;
  last = newgeom(ct, opt.convergenceCounter, X.data(), G.data(), stepv.data());
  converged = last.converged;
  rmsStepPrev = last.rmsStep;
}

// False (status 1) when the archive could not be written.
bool OptimiserRun::writeCheckpoint() {
  if (!checkpoints) return true;
  EnergySurface::Checkpoint c;
  c.xyz = X.data();  // the next geometry: a restart goes on from there
  c.hessianStatus = hessianStatus;
  c.nh = n;
  c.hessian = H;
  c.cycle = cycle;
  c.rmsGradient = rmsGrad;
  c.rmsStep = last.rmsStep;
  c.optlog = settings.optlog;
  if (surface.checkpoint(c)) return true;
  out.status = 1;
  out.stopMessage = "The checkpoint archive could not be written";
  return false;
}

// The next SCF threshold and geometry, the summary line; true when the run has converged.
bool OptimiserRun::closeCycle() {
  scfThreshold = geometryScfThreshold(settings, rmsGrad);
  for (std::size_t i = 0; i < un; ++i) geo[i] = X[i] * kBohrToAngstrom;
  if (printLevel == 1) {
    if (cycle == 1)
      jobPrintf("%s\n%s\n", "                        Max.      Max.        Neg.",
                " Cycle     Energy       Grad.     Dist.       Eigen");
    if (nneg == 0)
      jobPrintf("   %3d%15.7f  %8.5f  %8.5f\n", cycle, E, gmax, last.D);
    else
      jobPrintf("   %3d%15.7f  %8.5f  %8.5f     %3d\n", cycle, E, gmax, last.D, nneg);
  }
  if (converged && printLevel >= 1) convergenceReport(last);
  flush6();
  if (!converged) return false;
  if (nneg == 1 && printLevel >= 2) {
    const std::int32_t k = std::min(n, 6);
    jobPrintf("\n  Lowest %2d Hessian eigenvectors\n", k);
    printMatrixBlocks(k, n, modes.V.data());
  }
  out.status = 0;
  return true;
}

// The last geometry evaluated goes back to the caller; a run without a symmetric Hessian that
// writes checkpoints says so in its status.
OptimiserOutcome OptimiserRun::finish() {
  out.cycles = std::min(cycle, maxCycles);
  std::copy(xyz.begin(), xyz.end(), in.xyz);
  if (out.status == 0 || out.status == -2 || out.status == -29) {
    if (!in.hessianSymmetry && checkpoints) out.status = converged && out.status == 0 ? 99 : -99;
  }
  out.keepOrbitals = (out.status == 0 || out.status == 99) && keepOrbitals;
  return out;
}

}  // namespace

OptimiserOutcome GeometryOptimiser::optimize(OptimiserInput& in, EnergySurface& surface,
                                             common::BackendRun& run) {
  // The messages, progress lines and stop requests are the run's.
  const common::ActiveRun active(run);
  return OptimiserRun(in, surface, *this).run();
}

}  // namespace qv::optimiser
