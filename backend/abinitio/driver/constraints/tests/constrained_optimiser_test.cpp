// Whole constrained optimisations on a model potential whose constrained minima are known: a
// four-atom chain with harmonic bonds and bends and a cosine torsion, every internal coordinate
// independent, so holding one leaves the others at their own minima.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "qv/common/messages.h"
#include "qv/constraints/constrained_optimiser.h"
#include "qv/testing/unit6_capture.h"

using qv::common::fortOutputCB;
using qv::constraints::ConstrainedMethod;
using qv::constraints::ConstrainedOptimiser;
using qv::constraints::ConstraintTable;
using qv::constraints::OscillationState;
using qv::constraints::conoptWords;
using qv::constraints::constrainedMethod;
using qv::constraints::kAngle;
using qv::constraints::kDihedral;
using qv::constraints::kDistance;
using qv::constraints::lamprt;
using qv::constraints::penoptWords;
using qv::constraints::stepfix;
using qv::io::DeckSettings;
using qv::optimiser::EnergySurface;
using qv::optimiser::OptimiserInput;
using qv::optimiser::OptimiserOutcome;
using qv::optimiser::diagonalHessian;

using namespace qv;

namespace {

// Runs during static initialisation, so the output sink is in place before the first test prints.
const bool kChannel6 = [] {
  qv::common::activeRun().output.sink = fortOutputCB;
  return true;
}();

constexpr double kPi = std::numbers::pi;
constexpr double kR0 = 2.8, kKb = 0.4;      // bohr, hartree / bohr^2
constexpr double kT0 = 1.9, kKt = 0.15;     // radians, hartree / rad^2
constexpr double kP0 = kPi / 3, kKp = 0.1;  // the torsion's minimum and height

// Atoms count from 0 here and in the geometry helpers, but from 1 in the constraint tables.
const double* at(const double* x, int i) { return x + 3 * i; }

double dist(const double* x, int a, int b) {
  double s = 0.0;
  for (int k = 0; k < 3; ++k) s += (at(x, a)[k] - at(x, b)[k]) * (at(x, a)[k] - at(x, b)[k]);
  return std::sqrt(s);
}

// The angle at atom c between a and b. The clamp matters for a straight chain, where rounding can
// take the cosine just past -1 and acos would return NaN.
double bend(const double* x, int a, int c, int b) {
  double u[3], v[3], uv = 0, uu = 0, vv = 0;
  for (int k = 0; k < 3; ++k) {
    u[k] = at(x, a)[k] - at(x, c)[k];
    v[k] = at(x, b)[k] - at(x, c)[k];
    uv += u[k] * v[k];
    uu += u[k] * u[k];
    vv += v[k] * v[k];
  }
  return std::acos(std::clamp(uv / std::sqrt(uu * vv), -1.0, 1.0));
}

void cross(const double* a, const double* b, double* c) {
  c[0] = a[1] * b[2] - a[2] * b[1];
  c[1] = a[2] * b[0] - a[0] * b[2];
  c[2] = a[0] * b[1] - a[1] * b[0];
}

// The torsion a-b-c-d by atan2, positive clockwise looking from b to c.
double torsion(const double* x, int a, int b, int c, int d) {
  double b1[3], b2[3], b3[3], n1[3], n2[3], m[3];
  for (int k = 0; k < 3; ++k) {
    b1[k] = at(x, b)[k] - at(x, a)[k];
    b2[k] = at(x, c)[k] - at(x, b)[k];
    b3[k] = at(x, d)[k] - at(x, c)[k];
  }
  cross(b1, b2, n1);
  cross(b2, b3, n2);
  const double l2 = std::sqrt(b2[0] * b2[0] + b2[1] * b2[1] + b2[2] * b2[2]);
  cross(n1, n2, m);
  // n1 x n2 lies along b2, so its projection carries the sine with its sign while n1 . n2 carries
  // the cosine. Both have the same factor |n1||n2|, which atan2 cancels, giving an angle over the
  // full circle.
  const double y = (m[0] * b2[0] + m[1] * b2[1] + m[2] * b2[2]) / l2;
  const double xx = n1[0] * n2[0] + n1[1] * n2[1] + n1[2] * n2[2];
  return std::atan2(y, xx);
}

// The chain's six internal coordinates: three bonds, two bends, the torsion.
std::vector<double> internals(const double* x) {
  return {dist(x, 0, 1), dist(x, 1, 2), dist(x, 2, 3), bend(x, 0, 1, 2), bend(x, 1, 2, 3), torsion(x, 0, 1, 2, 3)};
}

// The torsion term: a minimum at kP0, or (saddle model) maxima at 0 and 120 degrees.
double (*torsionTerm)(double) = [](double p) { return kKp * (1.0 - std::cos(p - kP0)); };

// A sum of terms in one internal coordinate each, so holding one coordinate does not move the
// minimum of another. The torsion goes through the pointer torsionTerm, which the saddle test
// exchanges.
double chainEnergy(const double* x) {
  const std::vector<double> q = internals(x);
  double e = 0.0;
  for (int i = 0; i < 3; ++i) e += 0.5 * kKb * (q[i] - kR0) * (q[i] - kR0);
  for (int i = 3; i < 5; ++i) e += 0.5 * kKt * (q[i] - kT0) * (q[i] - kT0);
  return e + torsionTerm(q[5]);
}

// Generalised forces dE/dq of the terms (for the penalty's residual).
double generalisedForce(int coordinate, double q) {
  if (coordinate < 3) return kKb * (q - kR0);
  if (coordinate < 5) return kKt * (q - kT0);
  // Taken by central difference because torsionTerm can be replaced and has no derivative of its
  // own.
  const double h = 1e-6;
  return (torsionTerm(q + h) - torsionTerm(q - h)) / (2 * h);
}

// The chain from its internal coordinates (bohr, radians).
std::vector<double> chain(double r1, double r2, double r3, double t1, double t2, double p) {
  // Atom 0 keeps the zeros it is created with, and the others are placed from it one after
  // another.
  std::vector<double> x(12, 0.0);
  x[3] = r1;  // atom 1 on x, atom 0 at the origin
  // Atom 2 in the xy plane at angle t1 at atom 1.
  x[6] = r1 - r2 * std::cos(t1);
  x[7] = r2 * std::sin(t1);
  // Atom 3 from the bond 1-2 by the bend t2 and the torsion p.
  const double b[3] = {x[6] - x[3], x[7] - x[4], x[8] - x[5]};
  const double lb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
  const double e[3] = {b[0] / lb, b[1] / lb, b[2] / lb};
  const double a[3] = {x[3] - x[0], x[4] - x[1], x[5] - x[2]};
  double n[3], mm[3];
  cross(a, e, n);
  // The normal vanishes when t1 is 0 or 180 degrees, so t1 must describe a bent angle. The
  // straight start used further down is written out as coordinates for that reason.
  const double ln = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  for (double& v : n) v /= ln;
  cross(n, e, mm);
  // Components along the bond 1-2, in the plane of the first three atoms, and along its normal. At
  // p = 0 atom 3 lies in that plane on the same side as atom 0.
  const double d[3] = {-r3 * std::cos(t2), r3 * std::sin(t2) * std::cos(p), r3 * std::sin(t2) * std::sin(p)};
  for (int k = 0; k < 3; ++k) x[9 + k] = x[6 + k] + d[0] * e[k] + d[1] * mm[k] + d[2] * n[k];
  return x;
}

// Stands in for the electronic-structure code: it returns the chain's energy and gradient and
// records how it was called, so that tests can check what happened as well as the final geometry.
class ChainSurface : public EnergySurface {
 public:
  std::int32_t energy(std::int32_t request, const double* xyz, double, bool, double energies[2],
                      double* g) override {
    // Counts energy requests alone, so a value of 0 shows that a run was refused before its first
    // energy.
    ++evaluations;
    energies[0] = chainEnergy(xyz);
    energies[1] = 0.0;
    if (request == 2) gradient(xyz, g);
    return 0;
  }
  // Central differences over the 12 coordinates, 24 energies in all.
  std::int32_t gradient(const double* xyz, double* g) override {
    std::vector<double> x(xyz, xyz + 12);
    for (int i = 0; i < 12; ++i) {
      const double keep = x[i];
      x[i] = keep + 1e-5;
      const double ep = chainEnergy(x.data());
      x[i] = keep - 1e-5;
      const double em = chainEnergy(x.data());
      // Restored from the saved value, not by adding the displacement back, so no rounding error
      // builds up in the later coordinates.
      x[i] = keep;
      g[i] = (ep - em) / 2e-5;
    }
    return 0;
  }
  void gradientHistory(std::int32_t cycle, const double*, const double*) override { lastCycle = cycle; }
  bool checkpoint(const Checkpoint& c) override {
    ++checkpoints;
    // One checkpoint without the constrained flag turns this false for good. It is also true when
    // no checkpoint was written, so a test has to check the count as well.
    constrained = constrained && c.constrained;
    return true;
  }
  int checkpoints = 0;
  int evaluations = 0;
  bool constrained = true;
  std::int32_t lastCycle = 0;
};

// Owns the columns of a constraint table. view hands out pointers into these vectors, so the Table
// must outlive the view and must not be resized while it is in use. Atom numbers start at 1 and
// unused places hold 0.
struct Table {
  std::vector<std::int32_t> type, a, b, c, d;
  std::vector<double> target, weight;
  ConstraintTable view() { return {type.data(), target.data(), weight.data(), a.data(), b.data(), c.data(), d.data()}; }
};

// What a test may look at after a run, copied out because the surface and the optimiser are gone
// by then.
struct ModelRun {
  OptimiserOutcome outcome;
  std::vector<double> xyz;
  std::vector<std::string> lines;
  int checkpoints = 0;
  int evaluations = 0;
  bool constrainedTitles = false;
};

// A gradient tolerance tight enough for geometry checks near 1e-6, with enough cycles to reach it
// from the distorted starts.
DeckSettings tight() {
  DeckSettings o;
  o.printLevel = 1;
  o.tolg = 1e-7;
  o.optCycles = 200;
  return o;
}

// Runs one optimisation of the chain by either method. xyz and hessian are taken by value because
// the optimiser gets pointers to them, so the caller's start can serve again for the next run.
ModelRun optimise(Table& t, ConstrainedMethod method, const DeckSettings& o, std::vector<double> xyz,
             std::vector<double> hessian = {}, std::int64_t lessWork = 0, std::int32_t interpolations = 0) {
  const std::int32_t N = 4, n3 = 12, m = static_cast<std::int32_t>(t.type.size());
  std::vector<std::int32_t> Z(N, 6), freeFlags(N, 1), index = {1, 2, 3, 4};
  std::vector<std::string> labels(N, std::string(8, ' '));
  // A test that passes no Hessian starts from the diagonal guess for four atoms of atomic number
  // 6.
  if (hessian.empty()) {
    hessian.resize(n3 * n3);
    diagonalHessian(N, n3, Z.data(), hessian.data());
  }
  const qv::optimiser::OptimiserSettings settings = qv::optimiser::optimiserSettings(o);
  OptimiserInput in;
  in.natoms = N;
  in.atomicNumbers = Z.data();
  in.xyz = xyz.data();
  in.settings = &settings;
  in.freeFlags = freeFlags.data();
  in.labelIndex = index.data();
  in.labels = &labels;
  in.hessianSymmetry = false;
  in.hessian = hessian.data();
  // Exactly the words the method asks for, less lessWork, so a value of 1 is enough to provoke the
  // memory refusal. The penalty figure is for a run without a GDIIS subspace.
  in.workWords = (method == ConstrainedMethod::kLagrange ? conoptWords(N, m) : penoptWords(N, m, 0)) - lessWork;
  ChainSurface surface;
  ConstrainedOptimiser optimiser(m, t.view());
  // Lets a test begin with interpolations already counted instead of having to provoke them.
  optimiser.oscillation.interpolations = interpolations;
  ModelRun run;
  // Created just before the run, so the captured lines are those of the optimiser.
  qvtest::Unit6Capture capture;
  run.outcome = method == ConstrainedMethod::kLagrange ? optimiser.lagrange(in, surface) : optimiser.penalty(in, surface);
  run.lines = capture.lines();
  // Copied after the run, when the vector behind in.xyz holds the final structure.
  run.xyz = xyz;
  run.checkpoints = surface.checkpoints;
  run.evaluations = surface.evaluations;
  run.constrainedTitles = surface.constrained;
  return run;
}

// Compares whole lines, so the spacing of the expected text matters; hasStart is for lines that
// end in computed numbers.
bool has(const std::vector<std::string>& lines, const std::string& l) {
  return std::find(lines.begin(), lines.end(), l) != lines.end();
}

bool hasStart(const std::vector<std::string>& lines, const std::string& start) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
}

// Summary lines of the cycles (cycle, energy, gradient, change and the extra negative count).
std::vector<std::string> summaries(const std::vector<std::string>& lines) {
  std::vector<std::string> s;
  // Picks the rows by their shape: at least 39 characters, three leading blanks, a digit at index
  // 5 and the energy's decimal point at index 13. A change to the summary format has to be
  // followed here.
  for (const std::string& l : lines)
    if (l.size() >= 39 && l.compare(0, 3, "   ") == 0 && l[13] == '.' && l[5] >= '0' && l[5] <= '9') s.push_back(l);
  return s;
}

// Holds a distance, an angle and a dihedral in turn, by both methods. The start is off the minimum
// in all six coordinates, so reaching the expected values takes a real optimisation.
TEST(ConstrainedOptimiser, EachConstraintReachesItsTargetAndTheOthersTheirMinima) {
  const std::vector<double> start = chain(2.6, 3.0, 2.7, 1.75, 2.05, 75.0 * kPi / 180);
  struct Case {
    const char* name;
    std::int32_t type, a, b, c, d;
    double target, weight;
    // Index into internals, counted from 0, while the atoms a to d count from 1: the distance
    // between atoms 2 and 3 is coordinate 1.
    int coordinate;  // the internal coordinate held
  } cases[] = {
      {"distance", kDistance, 2, 3, 0, 0, 3.1, 10.0, 1},
      {"angle", kAngle, 1, 2, 3, 0, 2.2, 1.0, 3},
      {"dihedral", kDihedral, 1, 2, 3, 4, 30.0 * kPi / 180, 1.0, 5},
  };
  const double minima[6] = {kR0, kR0, kR0, kT0, kT0, kP0};
  for (const Case& c : cases) {
    for (ConstrainedMethod method : {ConstrainedMethod::kLagrange, ConstrainedMethod::kPenalty}) {
      const bool lagrange = method == ConstrainedMethod::kLagrange;
      SCOPED_TRACE(std::string(c.name) + (lagrange ? " lagrange" : " penalty"));
      Table t{{c.type}, {c.a}, {c.b}, {c.c}, {c.d}, {c.target}, {c.weight}};
      const ModelRun run = optimise(t, method, tight(), start);
      EXPECT_EQ(run.outcome.status, 0);
      // Moves on to the next case, since the coordinates of a failed run would only add misleading
      // failures.
      if (run.outcome.status != 0) continue;
      EXPECT_TRUE(has(run.lines, "** Final Values for requested Constraints **"));
      const std::vector<double> q = internals(run.xyz.data());
      for (int i = 0; i < 6; ++i) {
        // Angles are held to 1e-4 bohr of displacement at a bond's length.
        const double tol = i < 3 ? 1e-4 : 1e-4 / kR0;
        if (i != c.coordinate) {
          EXPECT_NEAR(q[i], minima[i], tol) << i;
        } else if (lagrange) {
          EXPECT_NEAR(q[i], c.target, 1e-6);
        } else {
          // At the penalty's minimum the residual balances the coordinate's own force.
          const double residual = c.target - q[i];
          // Makes sure that the constraint really is missed by a little, as a penalty must; a
          // residual of zero would point to a different method having run.
          EXPECT_GT(std::fabs(residual), 1e-4);
          // For the distance, 10 r = 0.4 (0.3 - r) gives r = 0.12 / 10.4, about 0.0115, so the
          // bond settles near 3.088 and not at 3.1.
          EXPECT_NEAR(residual, generalisedForce(i, q[i]) / c.weight, 1e-6);
        }
      }
    }
  }
}

TEST(ConstrainedOptimiser, LagrangeMinimumKeepsOneNegativeModePerConstraint) {
  // Two constraints: every cycle's bordered Hessian has exactly their two negative modes, so no
  // "Neg." count is printed; multipliers move and the checkpoints carry the constrained titles.
  const std::vector<double> start = chain(2.6, 3.0, 2.7, 1.75, 2.05, 75.0 * kPi / 180);
  Table t{{kDistance, kAngle}, {1, 1}, {2, 2}, {0, 3}, {0, 0}, {3.0, 2.0}, {10, 1}};
  DeckSettings o = tight();
  // Turns on the checkpoints that are counted below.
  o.archiveMode = 1;
  o.printLevel = 1;
  const ModelRun run = optimise(t, ConstrainedMethod::kLagrange, o, start);
  // Checkpoints written without a symmetric Hessian: converged is 99.
  EXPECT_EQ(run.outcome.status, 99);
  const std::vector<std::string> rows = summaries(run.lines);
  ASSERT_GE(rows.size(), 3u);
  // A row of 41 characters ends before the column for extra negative modes; the saddle test finds
  // that column starting at index 41.
  for (const std::string& r : rows) EXPECT_EQ(r.size(), 41u) << r;
  // One checkpoint for each cycle that printed a summary row.
  EXPECT_EQ(run.checkpoints, static_cast<int>(rows.size()));
  EXPECT_TRUE(run.constrainedTitles);
  const std::vector<double> q = internals(run.xyz.data());
  EXPECT_NEAR(q[0], 3.0, 1e-6);
  EXPECT_NEAR(q[3], 2.0, 1e-6);
  EXPECT_NEAR(q[1], kR0, 1e-4);
  EXPECT_NEAR(q[5], kP0, 1e-4);
}

// Two ways for a run to end without a structure: running out of cycles gives status -2, and asking
// for a mode that does not exist gives 1.
TEST(ConstrainedOptimiser, CycleLimitAndFollowedModeBeyondTheVariables) {
  const std::vector<double> start = chain(2.6, 3.0, 2.7, 1.75, 2.05, 75.0 * kPi / 180);
  Table t{{kDistance}, {1}, {2}, {0}, {0}, {3.0}, {10}};
  DeckSettings o = tight();
  // Far too few for the tight tolerance from this start, so both methods reach the limit.
  o.optCycles = 2;
  for (ConstrainedMethod method : {ConstrainedMethod::kLagrange, ConstrainedMethod::kPenalty}) {
    const ModelRun run = optimise(t, method, o, start);
    EXPECT_EQ(run.outcome.status, -2);
    EXPECT_TRUE(has(run.lines, "  Optimization has exceeded    2 steps - stop"));
  }
  DeckSettings ts = tight();
  ts.transitionState = true;
  // Counted beyond the constraint, so mode 12 becomes 13, one more than the 12 Cartesian
  // variables. Both methods print the same message.
  ts.mode = 12;
  for (ConstrainedMethod method : {ConstrainedMethod::kLagrange, ConstrainedMethod::kPenalty}) {
    const ModelRun run = optimise(t, method, ts, start);
    EXPECT_EQ(run.outcome.status, 1);
    EXPECT_TRUE(has(run.lines, "  You want to follow mode  13 but there are only  12 variables"));
  }
}

// The close pair is atoms 1 and 2 while the constraint holds atoms 2 and 3, so it is the check on
// the geometry that stops the run and not the constraint.
TEST(ConstrainedOptimiser, AtomsTooCloseStopTheRunBeforeTheirEnergy) {
  std::vector<double> start = chain(2.6, 3.0, 2.7, 1.75, 2.05, 75.0 * kPi / 180);
  // Moves atom 1 along x, the axis on which atom 2 lies at the same y and z, so the separation is
  // exactly the 0.05 subtracted.
  start[0] = start[3] - 0.05;  // atom 1 0.05 bohr from atom 2
  Table t{{kDistance}, {2}, {3}, {0}, {0}, {3.0}, {10}};
  for (ConstrainedMethod method : {ConstrainedMethod::kLagrange, ConstrainedMethod::kPenalty}) {
    const ModelRun run = optimise(t, method, tight(), start);
    EXPECT_EQ(run.outcome.status, 1);
    EXPECT_EQ(run.evaluations, 0);
    EXPECT_EQ(run.checkpoints, 0);
  }
}

TEST(ConstrainedOptimiser, TooLittleWorkMemoryStopsWithStatusNine) {
  Table t{{kDistance}, {1}, {2}, {0}, {0}, {3.0}, {10}};
  const std::vector<double> start = chain(2.6, 3.0, 2.7, 1.75, 2.05, 75.0 * kPi / 180);
  // The last argument leaves the run one word short of its requirement.
  const ModelRun lagrange = optimise(t, ConstrainedMethod::kLagrange, tight(), start, {}, 1);
  EXPECT_EQ(lagrange.outcome.status, 9);
  EXPECT_TRUE(has(lagrange.lines, "  Insufficient memory for Constrained optimization in CONOPT"));
  // The requirement is 338 + 13 + 288 + 104 + 3 + 124 + 433 = 1303, with 13 being the 12
  // coordinates and one multiplier.
  EXPECT_TRUE(has(lagrange.lines, "     Requested       1303 words, only       1302 available"));
  const ModelRun penalty = optimise(t, ConstrainedMethod::kPenalty, tight(), start, {}, 1);
  EXPECT_EQ(penalty.outcome.status, 9);
  EXPECT_TRUE(has(penalty.lines, "  Insufficient core for Tripos forcefield in PENOPT"));
  // The refusal comes before the first cycle, so no summary row is printed.
  EXPECT_TRUE(summaries(penalty.lines).empty());
  // The terms are written out as numbers, so a change in a work-space formula shows up here even
  // though optimise calls the same function.
  EXPECT_EQ(conoptWords(4, 1), 2 * 13 * 13 + 13 + 18 * 16 + 8 * 13 + 3 + 31 * 4 + 433);
  EXPECT_EQ(penoptWords(4, 1, 0), 27 * 16 + 49 * 4 + 433 + 12);
}

// Three-fold, with maxima of 0.2 at 0 and 120 degrees and minima of 0 at 60. At a maximum the
// curvature is -9 * 0.1 = -0.9, which provides the extra negative mode of a transition state.
double saddleTorsion(double p) { return kKp * (1.0 + std::cos(3.0 * p)); }

// The model's Hessian by differences of its gradient.
std::vector<double> chainHessian(const std::vector<double>& x0) {
  ChainSurface s;
  std::vector<double> H(144), gp(12), gm(12), x = x0;
  for (int j = 0; j < 12; ++j) {
    x[j] = x0[j] + 1e-4;
    s.gradient(x.data(), gp.data());
    x[j] = x0[j] - 1e-4;
    s.gradient(x.data(), gm.data());
    x[j] = x0[j];
    for (int i = 0; i < 12; ++i) H[i + j * 12] = (gp[i] - gm[i]) / 2e-4;
  }
  // Differences leave the two triangles slightly unequal; averaging them gives the optimiser an
  // exactly symmetric matrix.
  for (int j = 0; j < 12; ++j)
    for (int i = 0; i < j; ++i) H[i + j * 12] = H[j + i * 12] = 0.5 * (H[i + j * 12] + H[j + i * 12]);
  return H;
}

// The torsion climbs to its maximum at 0 degrees while a distance and an angle are held, so the
// bordered Hessian has two constraint modes and one true negative mode.
TEST(ConstrainedOptimiser, SaddleWithTwoConstraintsHasThreeNegativeModes) {
  // A global that chainEnergy reads, so it has to be set before chainHessian(start) is evaluated.
  torsionTerm = saddleTorsion;
  // At 12 degrees the torsion is close to its maximum and its curvature is already negative, about
  // -0.9 * cos 36 = -0.73.
  const std::vector<double> start = chain(2.8, 2.9, 2.8, 1.9, 1.95, 12.0 * kPi / 180);
  Table t{{kDistance, kAngle}, {2, 1}, {3, 2}, {0, 3}, {0, 0}, {3.0, 2.0}, {10, 1}};
  DeckSettings o = tight();
  o.transitionState = true;
  const ModelRun run = optimise(t, ConstrainedMethod::kLagrange, o, start, chainHessian(start));
  // Put back ahead of the first assertion: a failing ASSERT leaves the function, and the later
  // tests would then run on the saddle model.
  torsionTerm = [](double p) { return kKp * (1.0 - std::cos(p - kP0)); };
  ASSERT_EQ(run.outcome.status, 0);
  // One negative mode beyond the two constraint modes in every cycle: the "Neg." column says 1.
  const std::vector<std::string> rows = summaries(run.lines);
  ASSERT_GE(rows.size(), 2u);
  for (const std::string& r : rows) EXPECT_EQ(r.substr(41), "       1") << r;
  const std::vector<double> q = internals(run.xyz.data());
  EXPECT_NEAR(q[5], 0.0, 1e-4);
  EXPECT_NEAR(q[1], 3.0, 1e-6);
  EXPECT_NEAR(q[3], 2.0, 1e-6);
  EXPECT_NEAR(q[0], kR0, 1e-4);
  EXPECT_NEAR(q[4], kT0, 1e-4 / kR0);
}

// First the choice of method, then a run at a straight target. As first argument 3 leaves the
// choice to the linear flag, while 1 keeps the multipliers despite a linear angle and 2 takes the
// penalty without one.
TEST(ConstrainedOptimiser, LinearAngleTakesThePenaltyRouteAndApproachesIt) {
  EXPECT_EQ(constrainedMethod(3, true), ConstrainedMethod::kPenalty);
  EXPECT_EQ(constrainedMethod(3, false), ConstrainedMethod::kLagrange);
  EXPECT_EQ(constrainedMethod(1, true), ConstrainedMethod::kLagrange);
  EXPECT_EQ(constrainedMethod(2, false), ConstrainedMethod::kPenalty);
  // A linear target with the default angle weight: the minimum sits where the bend's own force
  // balances the penalty, short of 180 degrees.
  const std::vector<double> start = chain(2.6, 3.0, 2.7, 2.2, 2.05, 75.0 * kPi / 180);
  Table t{{kAngle}, {1}, {2}, {3}, {0}, {kPi}, {1}};
  const ModelRun run = optimise(t, ConstrainedMethod::kPenalty, tight(), start);
  ASSERT_EQ(run.outcome.status, 0);
  const std::vector<double> q = internals(run.xyz.data());
  const double residual = kPi - q[3];
  // The bend pulls towards 1.9 radians, so the angle stays below its target. Solving pi - q = 0.15
  // (q - 1.9) gives q near 2.98, about 171 degrees, and a residual near 0.162.
  EXPECT_GT(residual, 0.0);
  EXPECT_NEAR(residual, generalisedForce(3, q[3]) / 1.0, 1e-6);
  EXPECT_NEAR(q[0], kR0, 1e-4);
}

// A straight angle has no direction to bend in: from a straight start neither method can reach
// another target, and both refuse at once, naming the constraint; a straight start already on
// its target, and a bent start, run.
TEST(ConstrainedOptimiser, StraightStartAngleAwayFromItsTargetFailsNamingIt) {
  // Atoms 0, 1, 2 on the x axis, atom 3 bent off atom 2.
  const std::vector<double> straight = {0, 0, 0, 2.6, 0, 0, 5.6, 0, 0, 6.3, 2.6, 0};
  struct Case {
    const char* name;
    ConstrainedMethod method;
    double target;
    int status;
  } cases[] = {
      {"lagrange to 150", ConstrainedMethod::kLagrange, 150.0, 1},
      {"penalty to 150", ConstrainedMethod::kPenalty, 150.0, 1},
      {"penalty on its target", ConstrainedMethod::kPenalty, 180.0, 0},
  };
  // The first two cases ask a straight angle to become 150 degrees, one by each method; the third
  // starts on its target and must run to the end.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Table t{{kAngle}, {1}, {2}, {3}, {0}, {c.target * kPi / 180.0}, {1}};
    const ModelRun run = optimise(t, c.method, tight(), straight);
    EXPECT_EQ(run.outcome.status, c.status);
    EXPECT_EQ(hasStart(run.lines, "  Constraint 1 (angle 1 2 3) starts at 180.000 degrees"), c.status != 0);
    if (c.status != 0) {
      // The refusal comes before any energy is spent, and the message names the constraint with
      // the atom numbers of the table.
      EXPECT_EQ(run.evaluations, 0);
      EXPECT_NE(run.outcome.stopMessage.find("Constraint 1 (angle 1 2 3)"), std::string::npos);
    }
  }
}

TEST(ConstrainedOptimiser, PenaltyGradientOfAnOffTargetDistance) {
  // A distance 0.01 bohr short of its target, weight 10: 0.1 hartree/bohr on each atom.
  Table t{{kDistance}, {1}, {2}, {0}, {0}, {1.51}, {10}};
  // Both atoms lie on z, so the whole force appears in entries 2 and 5. The residual is target
  // minus value, 1.51 - 1.50, hence positive for a bond that is too short; the gradient signs make
  // a downhill step lengthen it.
  const std::vector<double> x = {0, 0, 0, 0, 0, 1.5};
  std::vector<double> G(6, 0.0), B(6), r(1);
  ASSERT_EQ(penaltyValues(2, 1, t.view(), r.data(), x.data(), G.data(), B.data(), false, nullptr), 0);
  EXPECT_NEAR(r[0], 0.01, 1e-12);
  EXPECT_NEAR(G[2], 0.1, 1e-12);
  EXPECT_NEAR(G[5], -0.1, 1e-12);
  // A frozen atom under PARTIAL gets no penalty force; all atoms frozen stops.
  std::vector<std::int32_t> flags = {0, 1};
  // Cleared because penaltyValues adds to G; the forces of the first call would otherwise still be
  // there.
  std::fill(G.begin(), G.end(), 0.0);
  ASSERT_EQ(penaltyValues(2, 1, t.view(), r.data(), x.data(), G.data(), B.data(), true, flags.data()), 0);
  EXPECT_EQ(G[2], 0.0);
  EXPECT_NEAR(G[5], -0.1, 1e-12);
  flags = {0, 0};
  std::vector<std::string> lines =
      qvtest::unit6Lines([&] { EXPECT_EQ(penaltyValues(2, 1, t.view(), r.data(), x.data(), G.data(), B.data(), true, flags.data()), 1); });
  EXPECT_TRUE(has(lines, "  Constraint involving stationary atoms - terminating"));
}

// Feeds oscctl three cycles by hand. It interpolates when the energy goes down and up again, the
// residual changes sign between the points and the last residual is above the tolerance; the other
// three cases each break one of these conditions.
TEST(ConstrainedOptimiser, OscillationInterpolatesToTheVanishingResidual) {
  // Two atoms on z, one distance constraint; z = (coordinates, multiplier).
  Table t{{kDistance}, {1}, {2}, {0}, {0}, {1.5}, {10}};
  // The residuals follow from zB as target minus distance: at 1.52 against a target of 1.5 it is
  // -0.02.
  struct Point {
    double energy, residual, zB, lambda;
  };
  struct Case {
    const char* name;
    std::vector<Point> points;
    bool interpolates;
  } cases[] = {
      {"zigzag, alternating", {{-1.0, -0.02, 1.52, 0.1}, {-1.1, 0.01, 1.49, 0.2}, {-1.05, -0.03, 1.53, 0.4}}, true},
      {"energy falls steadily", {{-1.0, -0.02, 1.52, 0.1}, {-1.1, 0.01, 1.49, 0.2}, {-1.2, -0.03, 1.53, 0.4}}, false},
      {"residual keeps its sign", {{-1.0, 0.02, 1.48, 0.1}, {-1.1, 0.01, 1.49, 0.2}, {-1.05, 0.03, 1.47, 0.4}}, false},
      {"residual below tolerance", {{-1.0, -0.02, 1.52, 0.1}, {-1.1, 0.01, 1.49, 0.2}, {-1.05, -1e-5, 1.50, 0.4}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh history for every case, so points from one cannot complete the pattern of another.
    OscillationState s;
    bool moved = false;
    std::vector<double> z;
    std::vector<std::string> lines = qvtest::unit6Lines([&] {
      for (const Point& p : c.points) {
        // Rebuilt for each point, so after the loop z holds the last point, moved if oscctl
        // interpolated.
        z = {0.3, 0.0, 0.0, 0.0, 0.0, p.zB, p.lambda};
        const std::vector<double> G = {0, 0, 0, 0, 0, 0, p.residual};
        // Overwritten by each call: what is tested below is the answer to the third point, the
        // first with two predecessors.
        moved = oscctl(s, 6, 1, t.view(), 3e-4, p.energy, z.data(), G.data());
      }
    });
    EXPECT_EQ(moved, c.interpolates);
    EXPECT_EQ(s.interpolations, c.interpolates ? 1 : 0);
    EXPECT_EQ(has(lines, "**WARNING**  Energy is Oscillating. Using Linear Interpolation"), c.interpolates);
    if (c.interpolates) {
      // r1 = 0.01, r2 = -0.03: a quarter of the way from the previous point.
      EXPECT_NEAR(z[5], 0.75 * 1.49 + 0.25 * 1.53, 1e-12);
      // The multiplier is interpolated with the same weight as the coordinates, giving 0.25.
      EXPECT_NEAR(z[6], 0.75 * 0.2 + 0.25 * 0.4, 1e-12);
      EXPECT_NEAR(z[0], 0.3, 1e-12);
      // The interpolated point only enters the history.
      const std::vector<double> G = {0, 0, 0, 0, 0, 0, 0.02};
      // The energy turns and the residual changes sign again, yet nothing is moved on the cycle
      // right after an interpolation; the call clears the flag instead.
      EXPECT_FALSE(oscctl(s, 6, 1, t.view(), 3e-4, -1.2, z.data(), G.data()));
      EXPECT_FALSE(s.interpolated);
    }
  }
  std::vector<double> step = {0.1, 0.0, 0.0}, before = {1.0, 2.0, 3.0}, after = {1.5, 2.0, 2.0};
  stepfix(3, before.data(), after.data(), step.data());
  // stepfix adds after minus before to the step: 0.1 + 0.5, 0 + 0 and 0 - 1. The stored step then
  // covers the interpolation's own displacement too.
  EXPECT_EQ(step, (std::vector<double>{0.6, 0.0, -1.0}));
}

TEST(ConstrainedOptimiser, SixthInterpolationStopsTheRunAsConverged) {
  // The count of interpolations a run has made decides: past five, the next unconverged cycle
  // stops with the structure it has; with its constraint still off target that is a failure.
  const std::vector<double> start = chain(2.6, 3.0, 2.7, 1.75, 2.05, 75.0 * kPi / 180);
  Table t{{kDistance}, {2}, {3}, {0}, {0}, {3.1}, {10}};
  // Five earlier interpolations are still within the limit and the run converges; six are past it.
  for (std::int32_t before : {5, 6}) {
    SCOPED_TRACE(before);
    const ModelRun run = optimise(t, ConstrainedMethod::kLagrange, tight(), start, {}, 0, before);
    const bool stopped = before > 5;
    // The same run ends normally or as a failure depending on the preset count alone, because the
    // start is off the 3.1 target when it is stopped.
    EXPECT_EQ(run.outcome.status, stopped ? 1 : 0);
    EXPECT_EQ(hasStart(run.lines, "  Constraint 1 (distance 2 3) is not held: "), stopped);
    EXPECT_EQ(has(run.lines, "  Persistent oscillation"), stopped);
    EXPECT_EQ(has(run.lines, "  Aborting optimization with the current structure"), stopped);
    if (stopped) {
      EXPECT_EQ(run.outcome.cycles, 1);
      // An exact comparison: the coordinates must come back untouched, with no step applied.
      EXPECT_EQ(run.xyz, start);  // the structure of the cycle, not a step beyond it
    } else {
      // Shows that the run with five interpolations took a full optimisation and did not stop
      // early as well.
      EXPECT_GT(run.outcome.cycles, 5);
      EXPECT_NEAR(internals(run.xyz.data())[1], 3.1, 1e-6);
    }
  }
}

// Fixes the printed table line by line, including the leading blank line and the two at the end,
// for a positive and a negative value in both columns.
TEST(ConstrainedOptimiser, MultiplierTableLayout) {
  const double lambda[2] = {0.25, -1.5}, residual[2] = {1e-3, -2e-4};
  const std::vector<std::string> lines = qvtest::unit6Lines([&] { lamprt(2, lambda, residual); });
  const std::vector<std::string> expected = {"",
                                             "    Lagrange multipliers and Gradients",
                                             "     Constraint      Lambda        Gradient",
                                             "    ------------    --------      ----------",
                                             "",
                                             "         1         0.2500000       0.0010000",
                                             "         2        -1.5000000      -0.0002000",
                                             "",
                                             ""};
  EXPECT_EQ(lines, expected);
}

}  // namespace
