// The cycle pieces both constrained optimisers share.
#include "constrained_run.h"
#include "constraint_units.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qv/common/messages.h"
#include "qv/common/signals.h"
#include "qv/optimiser/optimiser_print.h"
#include "qv/io/geometry.h"
#include "qv/optimiser/optimiser_settings.h"
#include "qv/symmetry/symmetry.h"

using qv::common::flushout;
using qv::common::jobPrintf;
using qv::common::softKillRequested;
using qv::io::ang2bohr;
using qv::io::chkclose;
using qv::optimiser::EnergySurface;
using qv::optimiser::followTurn;
using qv::optimiser::geoprtn;
using qv::optimiser::ModeSymmetry;
using qv::optimiser::OptimiserInput;
using qv::optimiser::OptimiserOutcome;
using qv::optimiser::OptimiserSymmetry;
using qv::optimiser::orientationTurn;
using qv::optimiser::rotchk;
using qv::optimiser::zeroFrozenAtoms;

namespace qv::constraints::detail {

namespace {

// prepare goes back to bohr with ang2bohr, so this factor has to agree with the one used there;
// otherwise the geometry would be scaled a little on each pass from next to prepare.
constexpr double kAngstromPerBohr = 0.529177249;

// Constraint i of the table as the reports name it.
std::string constraintName(const ConstraintTable& t, std::int32_t i) {
  char text[96];
  if (t.type[i] == kDistance)
    std::snprintf(text, sizeof text, "Constraint %d (distance %d %d)", i + 1, t.a[i], t.b[i]);
  else if (t.type[i] == kAngle)
    std::snprintf(text, sizeof text, "Constraint %d (angle %d %d %d)", i + 1, t.a[i], t.b[i], t.c[i]);
  else
    std::snprintf(text, sizeof text, "Constraint %d (dihedral %d %d %d %d)", i + 1, t.a[i], t.b[i], t.c[i], t.d[i]);
  return text;
}

// The current value of constraint i (bohr or radians) at xyz (bohr); false for a dihedral on
// atoms in line.
// slope: the length of the value's derivative vector (sqrt 2 for a distance).
bool constraintValue(const ConstraintTable& t, std::int32_t i, std::int32_t n3, const double* xyz, double& value,
                     double* slope = nullptr) {
  // Zero-filled because the derivative routines set components of the constraint's own atoms at
  // most, and the sum for slope below runs over the whole vector.
  std::vector<double> deriv(static_cast<std::size_t>(n3), 0.0);
  bool defined = true;
  if (t.type[i] == kDistance) {
    double r2 = 0.0;
    for (int k = 0; k < 3; ++k) {
      const double d = xyz[3 * (t.a[i] - 1) + k] - xyz[3 * (t.b[i] - 1) + k];
      r2 += d * d;
    }
    value = std::sqrt(r2);
    // A distance has a unit vector as its derivative on one atom and the opposite one on the
    // other, so the full vector has length sqrt(1 + 1). Storing that length in a single component
    // lets the common sum below give it without working out the direction.
    deriv[0] = std::sqrt(2.0);
  } else if (t.type[i] == kAngle) {
    angleDerivatives(n3, t.a[i], t.b[i], t.c[i], xyz, value, deriv.data());
  } else {
    // Atoms in line give value 0 here, which is a placeholder and not a measured angle; callers
    // have to look at the returned flag before they use it.
    defined = dihedralDerivatives(n3, t.a[i], t.b[i], t.c[i], t.d[i], xyz, value, deriv.data());
  }
  // The routines deliver minus the derivatives, but the sign drops out in the squares. A straight
  // angle leaves the vector zero, so its slope is 0; finish relies on this.
  if (slope != nullptr) {
    double s = 0.0;
    for (double v : deriv) s += v * v;
    *slope = std::sqrt(s);
  }
  return defined;
}

// target - value, a dihedral's brought into [-pi, pi].
double residual(const ConstraintTable& t, std::int32_t i, double value) {
  // Example for a dihedral: target 3.1 and value -3.1 differ by 6.2, which becomes 6.2 - 6.283 =
  // -0.083, the short way round. One turn is enough as long as the target, like the value, lies
  // within [-pi, pi].
  double r = t.target[i] - value;
  if (t.type[i] == kDihedral) {
    if (r > M_PI) r -= 2.0 * M_PI;
    if (r < -M_PI) r += 2.0 * M_PI;
  }
  return r;
}

// The sign tells a proper operation (positive) from an improper one (negative). A matrix and its
// transpose have the same determinant, so storage by rows or by columns makes no difference.
double determinant(const double* R) {
  return R[0] * (R[4] * R[8] - R[5] * R[7]) - R[1] * (R[3] * R[8] - R[5] * R[6]) + R[2] * (R[3] * R[7] - R[4] * R[6]);
}

// True when constraint j is constraint i's image: the same coordinate (atoms in either order) and
// target, a dihedral's target negated by an improper operation.
bool sameConstraint(const ConstraintTable& t, std::int32_t j, std::int32_t i, const std::int32_t image[4], bool improper) {
  if (t.type[j] != t.type[i]) return false;
  // A reflection or inversion reverses the sense of a dihedral, so one held at 1.0 rad needs a
  // partner at -1.0 rad. Distances and angles are unchanged by it and keep their target.
  const double target = t.type[i] == kDihedral && improper ? -t.target[i] : t.target[i];
  if (std::fabs(t.target[j] - target) > 1.0e-10) return false;
  // Atoms compared: two, three or four by type, so the unused zero entries of the table stay out
  // of the comparison.
  const std::int32_t k = t.type[i] == kDistance ? 2 : t.type[i] == kAngle ? 3 : 4;
  const std::int32_t mine[4] = {t.a[j], t.b[j], t.c[j], t.d[j]};
  bool forward = true, backward = true;
  for (std::int32_t p = 0; p < k; ++p) {
    forward = forward && mine[p] == image[p];
    // The reversed list names the same coordinate: a distance image {5, 2} matches a constraint
    // entered as 2 5, and a dihedral a-b-c-d equals d-c-b-a.
    backward = backward && mine[p] == image[k - 1 - p];
  }
  return forward || backward;
}

}  // namespace

// The settings are copied, while the input, the surface and the constraint table are held by
// reference and must outlive the run. Work starts from the caller's coordinates in bohr, kept
// twice: xyz in bohr for evaluation and geo in Angstrom for the symmetry search.
ConstrainedRun::ConstrainedRun(OptimiserInput& input, EnergySurface& s, std::int32_t c,
                               const ConstraintTable& t)
    : settings(*input.settings),
      N(input.natoms),
      n3(3 * input.natoms),
      m(c),
      in(input),
      surface(s),
      count(c),
      table(t) {
  T = settings.transitionState;
  tolg = settings.tolg;
  tolbond = settings.tolbond;
  maxStep = settings.maxStep;
  eigmin = settings.eigmin;
  printLevel = settings.printLevel;
  checkpoints = settings.checkpoints;
  partial = settings.partial;
  numerical = settings.numericalGradient;
  useSymmetry_ = in.symmetry.useSymmetry != nullptr && *in.symmetry.useSymmetry;
  // This writes through to the caller's input. Without symmetry in use the start Hessian's
  // symmetry must not be enforced, and the later tests in prepare, symmetryKept and finish read
  // this flag.
  if (!useSymmetry_) in.hessianSymmetry = false;
  hessianStatus = useSymmetry_ && in.hessianSymmetry ? -1 : -99;
  const std::size_t un = static_cast<std::size_t>(n3);
  geo.resize(un);
  grad.assign(un, 0.0);
  xyz.assign(in.xyz, in.xyz + un);
  for (std::size_t i = 0; i < un; ++i) geo[i] = in.xyz[i] * kAngstromPerBohr;
  symWork_.resize(static_cast<std::size_t>(qv::symmetry::kMaxOps + 3 * N + N * N));
  // Gives freedom() and modeSymmetry() a value even when prepare never searches for the group.
  if (in.symmetry.ndof != nullptr) saved_.ndof = *in.symmetry.ndof;
}

std::int32_t ConstrainedRun::maxCycles(std::int32_t variables) const {
  return optimiser::optimiserCycleLimit(settings, variables);
}

// Records and prints the stop but does not leave the cycle; the caller has to return or pass on a
// nonzero code itself.
OptimiserOutcome& ConstrainedRun::stop(const std::string& text, std::int32_t status) {
  jobPrintf("\n  %s\n\n", text.c_str());
  out.status = status;
  out.stopMessage = text;
  return out;
}

bool ConstrainedRun::pastLimit(std::int32_t cycle, std::int32_t limit) {
  // The limit itself is still allowed: with limit 20, cycle 20 runs and cycle 21 stops.
  if (cycle <= limit) return false;
  char text[64];
  std::snprintf(text, sizeof text, "Optimization has exceeded %4d steps - stop", limit);
  jobPrintf("\n  %s\n\n", text);
  out.status = -2;
  return true;
}

ModeSymmetry ConstrainedRun::modeSymmetry() const {
  const OptimiserSymmetry& sym = in.symmetry;
  if (useSymmetry_ && sym.ops != nullptr && sym.nop != nullptr) return {*sym.nop, sym.ops, sym.NEQA, saved_.ndof};
  // Falls back to a single operation without tables, so that callers can treat a run without
  // symmetry the same way.
  return {1, nullptr, nullptr, saved_.ndof};
}

std::int32_t ConstrainedRun::prepare(std::int32_t cycle, bool& rotated, double R[9]) {
  OptimiserSymmetry& sym = in.symmetry;
  rotated = false;
  // Indices 0, 4 and 8 are the diagonal, so R starts as the identity and stays valid for the
  // caller when no search is made.
  for (int k = 0; k < 9; ++k) R[k] = k % 4 == 0 ? 1.0 : 0.0;
  // A search needs more than group: ops, NEQA, unique, nunique, order, nop and ndof are written
  // below without a null test.
  if (sym.searchEachCycle && sym.group != nullptr) {
    std::vector<double> fresh(geo.size());
    double frame[9];
    double tol = sym.tolerance;
    char name[4] = "C1 ";
    std::int32_t order = 1, nop = 1, ndof = 0, nunique = 0, status = 0;
    qv::symmetry::symtry(N, in.atomicNumbers, geo.data(), fresh.data(), {name, &order, &nop, sym.ops, sym.NEQA, frame}, tol,
               useSymmetry_ ? 1 : 0, 0);
    qv::symmetry::mmnumdof(N, nop, name, order, ndof, nunique, sym.unique, sym.NEQA, symWork_.data(), status);
    Group now{std::string(name, 3), order, nop, ndof};
    *sym.nunique = nunique;
    // The first cycle has nothing to compare with and sets the reference group. Later, with 4
    // operations saved, finding 2 under another name stops a run with a symmetric Hessian, but is
    // accepted as the new group without one; finding 8 keeps the saved 4.
    if (cycle > 1 && useSymmetry_) {
      // The start Hessian carries the start's group: a step that lowers it cannot be undone.
      if (in.hessianSymmetry && now.name != saved_.name && now.nop < saved_.nop)
        return stop("Loss of symmetry - abort optimization", 1).status;
      if (now.nop > saved_.nop) {
        // The kept operations act in the frame of the last cycle, which is geo's: the new
        // group's frame and its turned coordinates are dropped with the new group.
        std::copy(savedOps_.begin(), savedOps_.end(), sym.ops);
        std::copy(savedNeqa_.begin(), savedNeqa_.end(), sym.NEQA);
        std::copy(savedUnique_.begin(), savedUnique_.end(), sym.unique);
        *sym.nunique = savedNunique_;
        now = saved_;
        // With the old coordinates and an identity frame the turn computed below is none, which
        // keeps the Hessian and the restored operations in the same axes.
        fresh = geo;
        for (int k = 0; k < 9; ++k) frame[k] = k % 4 == 0 ? 1.0 : 0.0;
      }
    }
    if (useSymmetry_ && now.nop > 1)
      qv::symmetry::tidysym(N, *sym.nunique, sym.unique, now.nop, sym.NEQA, sym.ops, symWork_.data(), fresh.data(), 1.0e-5);
    // Compares the last cycle's geometry with the new one, so geo may be replaced only after this
    // call. R also goes out to the caller, whose step needs it for quantities still held in the
    // old axes.
    orientationTurn(N, geo.data(), fresh.data(), frame, R);
    rotated = rotchk(R, printLevel);
    if (rotated && sym.orientation != nullptr) followTurn(R, sym.orientation);
    geo = fresh;
    // With symmetry switched off the group is passed on as C1 with one operation, but the degrees
    // of freedom just counted are kept.
    if (!useSymmetry_) now = {"C1 ", 1, 1, now.ndof};
    // Copies three characters without a terminator; name always has that length here.
    std::memcpy(sym.group, now.name.c_str(), 3);
    *sym.order = now.order;
    *sym.nop = now.nop;
    *sym.ndof = now.ndof;
    // Saved last, after any restoring, so that the next cycle compares with what this cycle really
    // used and can restore it whole.
    saved_ = now;
    savedOps_.assign(sym.ops, sym.ops + 9 * qv::symmetry::kMaxOps);
    savedNeqa_.assign(sym.NEQA, sym.NEQA + static_cast<std::size_t>(N) * qv::symmetry::kMaxOps);
    savedUnique_.assign(sym.unique, sym.unique + N);
    savedNunique_ = *sym.nunique;
  }
  // From the second cycle on there are orbitals of an earlier geometry for the SCF to start from.
  if (cycle >= 2) keepOrbitals_ = true;
  if (printLevel >= 2) {
    geoprtn(6, 0, false, N, in.atomicNumbers, geo.data());
    jobPrintf("\n    Point Group: %-3s Order: %3d NSymop: %3d\n    This system has %3d degrees of freedom\n",
              saved_.name.c_str(), saved_.order, sym.nop != nullptr ? *sym.nop : 1, saved_.ndof);
  }
  std::int32_t tooClose = 0;
  chkclose(N, geo.data(), tooClose);
  if (tooClose != 0) {
    out.status = 1;
    out.stopMessage = "Atoms too close together";
    return 1;
  }
  // geo stays in Angstrom and xyz becomes the geometry of this cycle. next changes geo alone, so
  // xyz keeps the evaluated geometry until the following prepare.
  std::copy(geo.begin(), geo.end(), xyz.begin());
  ang2bohr(N, xyz.data());
  return 0;
}

// Maps each constraint by each operation and looks for the result in the table. If an operation
// swaps atoms 2 and 3, a distance 1-2 is accepted only along with a distance 1-3 at the same
// target. The atom images must be current, so this runs after prepare.
std::int32_t ConstrainedRun::symmetryKept() {
  const OptimiserSymmetry& sym = in.symmetry;
  if (!useSymmetry_ || !in.hessianSymmetry || sym.nop == nullptr || *sym.nop <= 1 || sym.NEQA == nullptr) return 0;
  for (std::int32_t op = 0; op < *sym.nop; ++op) {
    const bool improper = determinant(sym.ops + 9 * op) < 0.0;
    for (std::int32_t i = 0; i < count; ++i) {
      std::int32_t image[4] = {0, 0, 0, 0};
      const std::int32_t atoms[4] = {table.a[i], table.b[i], table.c[i], table.d[i]};
      for (int p = 0; p < 4; ++p)
        if (atoms[p] > 0) image[p] = sym.NEQA[static_cast<std::size_t>(atoms[p] - 1) * qv::symmetry::kMaxOps + op];
      bool found = false;
      for (std::int32_t j = 0; j < count && !found; ++j) found = sameConstraint(table, j, i, image, improper);
      if (!found) {
        jobPrintf("\n  Loss of symmetry - abort optimization\n\n");
        char group[8] = {};
        std::snprintf(group, sizeof group, "%s", saved_.name.c_str());
        qv::symmetry::printableGroupName(group, saved_.order);
        std::string name(group);
        // For a name of blanks only, find_last_not_of returns npos, and npos + 1 wraps to 0, which
        // leaves an empty string.
        name.erase(name.find_last_not_of(' ') + 1);
        jobPrintf("  Constraint %d is not kept by the point group %s: run with NOSYMTRY\n", i + 1, name.c_str());
        out.status = 1;
        out.stopMessage = "Loss of symmetry";
        return 1;
      }
    }
  }
  return 0;
}

std::int32_t ConstrainedRun::startHasDirections() {
  for (std::int32_t i = 0; i < count; ++i) {
    // Distances are passed over: the check concerns coordinates whose derivative vanishes or is
    // undefined for atoms in line.
    if (table.type[i] == kDistance) continue;
    double value = 0.0;
    const bool defined = constraintValue(table, i, n3, xyz.data(), value);
    const double held = kHeldAngleLagrange * kRadiansPerDegree;
    if (table.type[i] == kAngle) {
      // An angle near 0 or 180 degrees has a sine near zero. It may still start there if it is
      // already at its target: 180 degrees with target 180 passes, while 180 with target 170 stops
      // the job.
      if (std::fabs(std::sin(value)) >= kStraightStartSine || std::fabs(residual(table, i, value)) <= held) continue;
      jobPrintf("\n  %s starts at %.3f degrees: a straight angle has no direction to bend in\n"
                "  Bend the start geometry out of line to reach %.3f degrees\n\n",
                constraintName(table, i).c_str(), value / kRadiansPerDegree, table.target[i] / kRadiansPerDegree);
    } else {
      // Atoms in line are refused whatever the target is, because the value 0 returned for them
      // says nothing about the dihedral.
      if (defined) continue;
      jobPrintf("\n  %s has three atoms in line: the dihedral angle is not defined\n\n",
                constraintName(table, i).c_str());
    }
    out.status = 1;
    out.stopMessage = constraintName(table, i) + " cannot be reached from the start geometry";
    return 1;
  }
  return 0;
}

std::int32_t ConstrainedRun::evaluate(std::int32_t cycle, const double* lastStep, const double* previous) {
  double energies[2] = {0.0, 0.0};
  const std::int32_t scf = surface.energy(numerical ? 1 : 2, xyz.data(), scfThreshold_, keepOrbitals_, energies,
                                          grad.data());
  // A termination request cuts the SCF short: its numbers must not reach a checkpoint.
  if (softKillRequested() != 0) {
    jobPrintf("\n  Termination request received\n");
    out.status = 0;
    return 14;
  }
  if (scf < 0) {
    stop("SCF did not converge - abort optimization", -29);
    return -29;
  }
  out.energies[0] = energies[0];
  out.energies[1] = energies[1];
  // The energy that is optimised: the MP2 one when that level is on, otherwise Hartree-Fock. The
  // convergence test and the summary line use this E.
  E = in.mp2Level > 0 ? energies[1] : energies[0];
  if (printLevel >= 2) {
    jobPrintf("\n  E(HF)   = %17.9f a.u.\n", energies[0]);
    if (in.mp2Level > 0) jobPrintf("  E(MP2)  = %17.9f a.u.\n", energies[1]);
  }
  if (numerical) {
    // The first cycle has no earlier step or gradient, so null pointers are passed whatever the
    // caller supplied.
    surface.gradientHistory(cycle, cycle > 1 ? lastStep : nullptr, cycle > 1 ? previous : nullptr);
    if (surface.gradient(xyz.data(), grad.data()) < 0) {
      stop("SCF did not converge - abort optimization", -29);
      return -29;
    }
  }
  // Atoms that may not move would otherwise keep a force that no step can relax.
  if (partial) zeroFrozenAtoms(N, grad.data(), in.freeFlags);
  const OptimiserSymmetry& sym = in.symmetry;
  if (useSymmetry_ && sym.nop != nullptr && *sym.nop > 1 && sym.unique != nullptr)
    qv::symmetry::tidysym(N, *sym.nunique, sym.unique, *sym.nop, sym.NEQA, sym.ops, symWork_.data(), grad.data(), 1.0e-7);
  return 0;
}

bool ConstrainedRun::checkpoint(std::int32_t cycle, const double* next, double rmsGradient, double rmsChange) {
  // With checkpoints off this counts as success, since false makes runCycles return at once.
  if (!checkpoints) return true;
  EnergySurface::Checkpoint c;
  // The archive receives the coordinates after the step, together with the Hessian and the
  // gradient measures of the cycle just done.
  c.xyz = next;
  c.hessianStatus = hessianStatus;
  c.nh = n3;
  c.hessian = in.hessian;
  c.cycle = cycle;
  c.rmsGradient = rmsGradient;
  c.rmsStep = rmsChange;
  c.optlog = settings.optlog;
  c.constrained = true;
  if (surface.checkpoint(c)) return true;
  out.status = 1;
  out.stopMessage = "The checkpoint archive could not be written";
  return false;
}

void ConstrainedRun::next(double rmsGradient, const double* x) {
  scfThreshold_ = optimiser::geometryScfThreshold(settings, rmsGradient);
  for (std::int32_t i = 0; i < n3; ++i) geo[i] = x[i] * kAngstromPerBohr;
  // Must come after the convergence test, which compares E with the energy of the cycle before.
  Eprev = E;
}

void ConstrainedRun::summary(std::int32_t cycle, double maxGradient, double maxChange, std::int32_t extraNegative) {
  if (printLevel == 1) {
    if (cycle == 1)
      jobPrintf("%s\n%s\n", "                        Max.      Max.        Neg. ",
                " Cycle     Energy       Grad.     Dist.       Eigen");
    // The last column appears only when there are more negative modes than constraints.
    if (extraNegative >= 1)
      jobPrintf("   %3d%15.7f  %8.5f  %8.5f     %3d\n", cycle, E, maxGradient, maxChange, extraNegative);
    else
      jobPrintf("   %3d%15.7f  %8.5f  %8.5f\n", cycle, E, maxGradient, maxChange);
  }
  // The output is flushed at every print level, so the progress of a long run can be followed;
  // flushout takes the channel by address.
  const std::int32_t six = 6;
  flushout(&six);
}

OptimiserOutcome& ConstrainedRun::finish(bool converged) {
  // The caller receives the geometry set by the last prepare, not a step taken beyond it.
  std::copy(xyz.begin(), xyz.end(), in.xyz);
  if (out.status == 0 || out.status == -2) {
    // Without Hessian symmetry and with checkpoints on, a converged run goes from 0 to 99, while
    // the cycle limit (-2) and a termination request (0, not converged) both become -99. The tests
    // below therefore accept 99 beside 0, and this has to come before them.
    if (!in.hessianSymmetry && checkpoints) out.status = converged && out.status == 0 ? 99 : -99;
  }
  out.keepOrbitals = (out.status == 0 || out.status == 99) && keepOrbitals_;
  std::vector<double> scratch(static_cast<std::size_t>(N) * N);
  confinal(N, count, table, geo.data(), scratch.data());
  if ((out.status == 0 || out.status == 99) && converged && softKillRequested() == 0) {
    // The tolerances are given in Angstrom and degrees but the table and the values are in bohr
    // and radians, so they are converted before comparing.
    const double heldDistance = (penalty ? kHeldDistancePenalty : kHeldDistanceLagrange) * kBohrPerAngstrom;
    const double heldAngle = (penalty ? kHeldAnglePenalty : kHeldAngleLagrange) * kRadiansPerDegree;
    for (std::int32_t i = 0; i < count; ++i) {
      double value = 0.0, slope = 0.0;
      const bool defined = constraintValue(table, i, n3, in.xyz, value, &slope);
      const bool distance = table.type[i] == kDistance;
      const double off = std::fabs(residual(table, i, value));
      const double unit = distance ? kBohrPerAngstrom : kRadiansPerDegree;
      if (defined && off <= (distance ? heldDistance : heldAngle)) continue;
      // The penalty holds a constraint short of its target where its force balances the
      // molecule's own; a coordinate the penalty cannot move (a straight angle) is not held.
      if (defined && penalty && table.weight[i] * off * slope > tolg) {
        jobPrintf("\n  %s is held by the penalty at %.4f (target %.4f)\n", constraintName(table, i).c_str(),
                  value / unit, table.target[i] / unit);
        continue;
      }
      jobPrintf("\n  %s is not held: %.4f %s instead of %.4f (tolerance %.4f)\n"
                "  The constrained optimisation has not reached its constraints\n\n",
                constraintName(table, i).c_str(), value / unit, distance ? "Angstrom" : "degrees",
                table.target[i] / unit, (distance ? heldDistance : heldAngle) / unit);
      // Overrides a converged 0 or 99 and takes back the keepOrbitals set above. The first
      // constraint that fails ends the check.
      out.status = 1;
      out.stopMessage = constraintName(table, i) + " is not held";
      out.keepOrbitals = false;
      break;
    }
  }
  return out;
}

OptimiserOutcome runCycles(ConstrainedRun& run, std::int32_t limit, CycleSteps& steps) {
  std::int32_t cycle = 0;
  bool converged = false;
  ConvergenceResult last;
  for (;;) {
    ++cycle;
    if (run.printLevel >= 2)
      jobPrintf("\n  Constrained optimization in Cartesian coordinates\n  Using %s algorithm\n",
                steps.algorithm());
    // Leaving by break goes through finish, which hands back the geometry and prints the final
    // constraints; the direct returns in this loop skip both.
    if (run.pastLimit(cycle, limit)) break;
    if (run.printLevel >= 2) jobPrintf("\n    Optimization Step: %3d\n\n", cycle);
    bool rotated = false;
    double R[9];
    if (run.prepare(cycle, rotated, R) != 0) return run.out;
    // Both start checks need what prepare has just set, xyz in bohr and the atom images, and they
    // come before the first energy so that a hopeless start costs no SCF.
    if (cycle == 1 && run.startHasDirections() != 0) return run.out;
    if (cycle == 1 && run.symmetryKept() != 0) return run.out;
    const CycleSteps::Evaluated evaluated = steps.evaluate(cycle);
    if (evaluated == CycleSteps::Evaluated::kStop) return run.out;
    if (evaluated == CycleSteps::Evaluated::kEndLoop) break;  // SCF failure or a termination request
    steps.step(cycle, rotated, R);
    // The first cycle has no previous energy. E + 1.0 makes a change of one whole a.u., far above
    // the default tolEnergy of 5.0e-6, so the energy criterion cannot be met by chance.
    const ConvergenceTest test{
        run.tolg, run.tolbond, run.tolEnergy, run.E, cycle > 1 ? run.Eprev : run.E + 1.0, run.printLevel};
    // The step is applied in here when the run has not converged, so coordinates() gives the next
    // geometry only from this point on.
    last = steps.testConvergence(test, converged);
    if (!run.checkpoint(cycle, steps.coordinates(), last.rmsGradient, last.rmsChange)) return run.out;
    run.next(last.rmsGradient, steps.coordinates());
    // The constraints' own negative modes are taken off: 3 negative modes with 2 constraints are
    // shown as 1.
    run.summary(cycle, last.maxGradient, last.maxChange, steps.negativeModes() - run.count);
    if (converged) {
      steps.reportConverged();
      run.out.status = 0;
      break;
    }
  }
  // After pastLimit the counter stands at limit + 1, a cycle that never ran.
  run.out.cycles = std::min(cycle, limit);
  run.out.rmsGradient = last.rmsGradient;
  return run.finish(converged);
}

}  // namespace qv::constraints::detail
