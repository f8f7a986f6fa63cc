/*
 * Steps a molecule through a series of values of its dynamic constraints (distances, angles,
 * torsions) and tabulates the energy at each point. The schedule is built first as step counters
 * per constraint, then the atoms that move rigidly with each coordinate are found and the geometry
 * is brought to the start values. One set of coordinates is carried from point to point: it is
 * shifted by the change in counters, then handed either to the in-process mechanics or to a
 * sub-job in a directory of its own. The collected energies give the lowest point and a peak, one
 * of which can be returned as the chosen structure.
 */
#include "conf_profile.h"
#include "conf_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <numbers>

#include "conf_search.h"
#include "conf_subjob.h"
#include "qv/common/messages.h"
#include "qv/posix/posix.h"

using qv::common::jobPrintf;

namespace qv::conformers {
namespace {

// The number of atoms in the coordinate: 2 distance, 3 angle, 4 torsion. A negative k or l marks
// an unused atom, and k must be tested first; ConfMechanics::minimizeConstrained sorts the
// constraints by the same rule.
int kindOf(const DynamicConstraint& d) { return d.k < 0 ? 2 : (d.l < 0 ? 3 : 4); }

// The present value of a coordinate in the units of its start and end: the coordinates' length
// unit for a distance, degrees for an angle or torsion.
double measure(const std::vector<double>& x, const DynamicConstraint& d) {
  auto v = [&](int a, int b, double* o) {
    for (int q = 0; q < 3; ++q) o[q] = x[3 * b + q] - x[3 * a + q];
  };
  if (kindOf(d) == 2) {
    double u[3];
    v(d.i, d.j, u);
    return std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  }
  if (kindOf(d) == 3) {
    double a[3], b[3];
    v(d.j, d.i, a);
    v(d.j, d.k, b);
    const double c =
        (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) /
        std::sqrt((a[0] * a[0] + a[1] * a[1] + a[2] * a[2]) * (b[0] * b[0] + b[1] * b[1] + b[2] * b[2]));
    // Rounding can push the cosine of a nearly straight angle just past 1 or -1, where acos
    // returns NaN, hence the clamp.
    return std::acos(std::clamp(c, -1.0, 1.0)) * 180.0 / std::numbers::pi;
  }
  return dihedral(x, d.i, d.j, d.k, d.l) * 180.0 / std::numbers::pi;
}

// The smaller side that moves with a constraint (the first on a tie); `reversed` when the side of
// the first atom is taken. Empty when the two sides meet (the atoms lie in a ring).
std::vector<int> constraintMovers(const ConfJob& job, const DynamicConstraint& d, bool& reversed) {
  const int kind = kindOf(d);
  std::vector<int> far, near;
  // The atoms of a torsion's axis need not move, so nothing is added to either side here. For a
  // distance or an angle the end atom itself has to move and is appended to its side.
  if (kind == 4) {
    far = bondMovers(job, d.j, d.k);
    near = bondMovers(job, d.k, d.j);
  } else {
    const int tip = kind == 2 ? d.j : d.k, root = kind == 2 ? d.i : d.j;
    far = bondMovers(job, root, tip);
    far.push_back(tip);
    near = bondMovers(job, kind == 2 ? d.j : d.j, d.i);
    near.push_back(d.i);
    if (kind == 2) {
      near = bondMovers(job, d.j, d.i);
      near.push_back(d.i);
    }
  }
  reversed = false;
  // An atom found on both sides means that moving one side would drag the other along. The empty
  // result makes moveBy do nothing, which leaves the coordinate to the minimiser.
  for (int a : far)
    if (std::find(near.begin(), near.end(), a) != near.end()) return {};
  if (far.size() <= near.size()) return far;
  reversed = true;
  return near;
}

// Changes one coordinate by step (length or degrees, signed) by moving only the atoms in movers.
// Either side gives the same change in the coordinate; reversed only flips the direction of the
// motion. With no movers x stays as it is.
void moveBy(std::vector<double>& x, const DynamicConstraint& d, const std::vector<int>& movers, bool reversed,
            double step) {
  if (movers.empty()) return;
  const int kind = kindOf(d);
  if (kind == 2) {
    double u[3] = {x[3 * d.j] - x[3 * d.i], x[3 * d.j + 1] - x[3 * d.i + 1], x[3 * d.j + 2] - x[3 * d.i + 2]};
    const double l = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    // Coincident atoms define no direction to move along, and the division by l below would fail.
    if (l * l < 1e-10) return;
    // u points from i to j, so a positive step pushes the j side outwards; the i side has to go
    // the opposite way to lengthen the same distance.
    const double s = reversed ? -step : step;
    for (int m : movers)
      for (int q = 0; q < 3; ++q) x[3 * m + q] += s * u[q] / l;
    return;
  }
  const double rad = step * std::numbers::pi / 180.0;
  if (kind == 4) {
    // Swapping the axis atoms turns the axis round, so the same positive angle applied to the j
    // side changes the torsion in the same sense as turning the k side.
    if (reversed)
      rotateAtoms(x, d.k, d.j, movers, rad);
    else
      rotateAtoms(x, d.j, d.k, movers, rad);
    return;
  }
  // Angle: about the normal of the plane i-j-k through j; the k side opens the angle.
  double a[3], b[3];
  for (int q = 0; q < 3; ++q) {
    a[q] = x[3 * d.i + q] - x[3 * d.j + q];
    b[q] = x[3 * d.k + q] - x[3 * d.j + q];
  }
  double nrm[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  const double l = std::sqrt(nrm[0] * nrm[0] + nrm[1] * nrm[1] + nrm[2] * nrm[2]);
  // With the three atoms in a line the cross product vanishes and there is no plane to turn in:
  // the geometry stays unchanged.
  if (l * l < 1e-10) return;
  // rotateAtoms turns about the axis from its first atom to its second: use a point on the normal.
  std::vector<double> y = x;
  // The copy gets one extra point past the last atom, one unit from j along the normal, to serve
  // as the second axis atom. It is cut off again before the swap, so x keeps its size.
  y.resize(x.size() + 3);
  const std::size_t p = x.size() / 3;
  for (int q = 0; q < 3; ++q) y[3 * p + q] = x[3 * d.j + q] + nrm[q] / l;
  rotateAtoms(y, d.j, static_cast<int>(p), movers, reversed ? -rad : rad);
  y.resize(x.size());
  x.swap(y);
}

}  // namespace

// Numbers the constraints by equal step count, from 1 in order of first appearance; 0 means not
// yet assigned. Steps {4, 6, 4} give groups {1, 2, 1}.
std::vector<int> gridGroups(const std::vector<int>& steps) {
  std::vector<int> group(steps.size(), 0);
  int groups = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (group[i] != 0) continue;
    group[i] = ++groups;
    for (std::size_t j = i + 1; j < steps.size(); ++j)
      if (group[j] == 0 && steps[j] == steps[i]) group[j] = groups;
  }
  return group;
}

// Each point holds one counter per constraint, from 0 to its steps, and the first point is all
// zeros. Method 2 moves all constraints together, 3 takes every combination, 1 scans a surface,
// and other values drive them one after another. An empty result means error has been set.
std::vector<std::vector<int>> profileSchedule(const std::vector<int>& steps, int method, std::string& error,
                                              bool ignoreWarn) {
  std::vector<std::vector<int>> points;
  const std::size_t c = steps.size();
  if (c == 0) {
    error = " No Dynamic Constraints Found";
    return points;
  }
  // A single constraint has only one path, and the surface method would reject it for lack of a
  // second axis.
  if (c == 1) method = 0;
  std::vector<int> n(c, 0);
  if (method == 2) {
    for (std::size_t i = 1; i < c; ++i)
      if (steps[i] != steps[0]) {
        jobPrintf("  dynamic constraints must have same number of steps, %d != %d\n", steps[0], steps[i]);
        error = " Invalid step value for constraints";
        return points;
      }
    for (int s = 0; s <= steps[0]; ++s) points.push_back(std::vector<int>(c, s));
    return points;
  }
  if (method == 3) {
    // Every combination of the counters, the first constraint counting fastest.
    for (;;) {
      // For steps {1, 2} the order is 00, 10, 01, 11, 02, 12. A full counter returns to 0 and
      // carries into the next one; when all of them have wrapped, the list is complete.
      points.push_back(n);
      std::size_t i = 0;
      while (i < c && n[i] == steps[i]) n[i++] = 0;
      if (i == c) return points;
      ++n[i];
    }
  }
  if (method == 1) {
    if (c == 2) {
      // Odd rows run backwards, so neighbouring points differ by one step in one coordinate and
      // each geometry is a close start for the next. Steps {2, 1} give 00, 10, 20, 21, 11, 01.
      for (int b = 0; b <= steps[1]; ++b)
        for (int k = 0; k <= steps[0]; ++k) points.push_back({b % 2 == 0 ? k : steps[0] - k, b});
      return points;
    }
    if (!ignoreWarn) {
      error = " Only 2-D surfaces can (currently) be generated (c)";
      return points;
    }
    // More constraints: those of equal steps move together, the first two such groups are the
    // axes.
    const std::vector<int> group = gridGroups(steps);
    const int groups = *std::max_element(group.begin(), group.end());
    if (groups != 2) {
      error = groups > 2 ? " Only 2-D surfaces can (currently) be generated (a)"
                         : " Only 2-D surfaces can (currently) be generated. (b)";
      return points;
    }
    // Each axis takes the step count shared by its group: steps {4, 6, 4} give axes 4 and 6, hence
    // 5 x 7 = 35 points, with the first and third constraints moving together.
    int axis[2] = {0, 0};
    for (std::size_t i = 0; i < c; ++i)
      if (axis[group[i] - 1] == 0) axis[group[i] - 1] = steps[i];
    for (int b = 0; b <= axis[1]; ++b)
      for (int k = 0; k <= axis[0]; ++k) {
        std::vector<int> point(c);
        for (std::size_t i = 0; i < c; ++i) point[i] = group[i] == 1 ? (b % 2 == 0 ? k : axis[0] - k) : b;
        points.push_back(point);
      }
    return points;
  }
  // One after another: each constraint runs to its end and stays there while the next one moves.
  // Steps {2, 1} give 00, 10, 20, 21, one point more than the sum of the steps.
  points.push_back(n);
  for (std::size_t i = 0; i < c; ++i)
    for (int s = 0; s < steps[i]; ++s) {
      ++n[i];
      points.push_back(n);
    }
  return points;
}

// Indices of the lowest energy (the first on a tie) and of the last interior peak. End points are
// no peaks, so maximum 0 means none was found. Energies {1, 3, 0, 5, 2} give minimum 2 and maximum
// 3.
void profileExtrema(const std::vector<double>& e, int& minimum, int& maximum) {
  const int p = static_cast<int>(e.size());
  minimum = 0;
  maximum = 0;
  if (p == 0) return;
  double low = e[0];
  for (int k = 1; k + 1 < p; ++k) {
    if (e[k] < low) {
      minimum = k;
      low = e[k];
    }
    // Both neighbours must be lower, or both equal to the point; the edge of a plateau, equal on
    // one side and lower on the other, does not count.
    const bool peak = e[k - 1] <= e[k] && e[k + 1] <= e[k] &&
                      ((e[k - 1] < e[k] && e[k + 1] < e[k]) || (e[k - 1] == e[k] && e[k + 1] == e[k]));
    if (peak) maximum = k;
  }
  // The loop stops before the last point because that has no right neighbour; it can still be the
  // minimum.
  if (p >= 2 && e[p - 1] < low) minimum = p - 1;
}

// Makes the sub-job of one point the result of the job. chosen counts from 0 while the directories
// count from 1, so point 0 is read from the prefix followed by 1.
void extractPoint(const ConfJob& job, int chosen, int points) {
  const std::string directory = jobSubdirectory(job.namePrefix + std::to_string(chosen + 1));
  if (std::FILE* f = std::fopen((directory + "/output").c_str(), "re")) {
    jobPrintf("------------------------------------------\n");
    char line[2048];
    while (std::fgets(line, sizeof line, f)) jobPrintf("%s", line);
    std::fclose(f);
  } else {
    jobPrintf("\n  Unable to find output\n");
    jobPrintf("DEBUG: '%s'\n", (directory + "/output").c_str());
  }
  // The point's results become the job's: its regular files but the input and the output.
  if (copyDirectoryFiles(directory, jobSubdirectory(""), {"input", "output"}) != 0)
    jobPrintf(" Unable to copy the results of point %d\n", chosen + 1);
  // The chosen point's own directory is kept; those of the other points are deleted with
  // everything in them.
  for (int s = 1; s <= points; ++s)
    if (s != chosen + 1) qv::posix::removeTree(jobSubdirectory(job.namePrefix + std::to_string(s)));
}

namespace {

// The force-field test: five points 0.005 apart around each coordinate's present value.
void setUpForceFieldTest(ConfJob& job) {
  std::vector<double> now;
  for (const ConfAtom& a : job.atoms) now.insert(now.end(), {a.x, a.y, a.z});
  for (DynamicConstraint& d : job.dyncons) {
    const double v = measure(now, d);
    // Four steps over a span of 0.01 put the points 0.0025 apart, with the present value at
    // counter 2. Method 3 then combines them all: two coordinates make 25 points.
    d.steps = 4;
    d.start = v - 0.005;
    d.end = v + 0.005;
  }
  job.profileMethod = 3;
}

// How each coordinate is driven: the atoms that move with it (none without rigid moves), on
// which side, and the step between points.
struct ProfileMoves {
  std::vector<std::vector<int>> movers;
  std::vector<char> reversed;
  // Signed change per step: 180 to 60 in 12 steps is -10.
  std::vector<double> delta;
};

// The moves of every coordinate, each printed as a line of the table head; false with `failure`
// when a coordinate in a ring must be moved without the minimiser.
bool prepareMoves(const ConfJob& job, const std::vector<int>& steps, bool rigid, ProfileMoves& moves,
                  std::string& failure) {
  const std::size_t c = job.dyncons.size();
  const bool grouped = job.profileMethod == 1 && c > 2;
  const std::vector<int> group = gridGroups(steps);
  const std::vector<std::string> labels = atomLabels(job);
  moves.movers.assign(c, {});
  moves.reversed.assign(c, 0);
  moves.delta.assign(c, 0.0);
  for (std::size_t i = 0; i < c; ++i) {
    const DynamicConstraint& d = job.dyncons[i];
    // A constraint of zero steps is held at its start value, and the test avoids a division by
    // zero.
    moves.delta[i] = d.steps > 0 ? (d.end - d.start) / d.steps : 0.0;
    bool rev = false;
    std::vector<int>& movers = moves.movers[i];
    movers = constraintMovers(job, d, rev);
    moves.reversed[i] = rev;
    const int kind = kindOf(d);
    auto at = [&](int a) { return labels[static_cast<std::size_t>(a)].c_str(); };
    if (kind == 2)
      jobPrintf(" Bond Constraint : %3s - %3s ", at(d.i), at(d.j));
    else if (kind == 3)
      jobPrintf(" Angle Constraint: %3s - %3s - %3s ", at(d.i), at(d.j), at(d.k));
    else
      jobPrintf(" Dihedral Move   : %3s - %3s - %3s - %3s ", at(d.i), at(d.j), at(d.k), at(d.l));
    jobPrintf(" [%2d] %f .. %f ", d.steps, d.start, d.end);
    if (grouped) jobPrintf("  <%d>\n", group[i]);
    if (job.printLevel <= 1) {
      jobPrintf("\n");
    } else if (movers.empty()) {
      jobPrintf(" in Loop\n");
    } else {
      jobPrintf(" :");
      for (int a : movers) jobPrintf(" %s", labels[static_cast<std::size_t>(a)].c_str());
      jobPrintf("\n");
    }
    // Neither a rigid move nor a minimiser could bring this coordinate to its targets. The test
    // has to come before the movers are cleared below, since an empty list stands for a ring here.
    if (movers.empty() && job.noOpt != 0) {
      jobPrintf(" Constraint is in a ring and cannot be applied with NOOPT\n");
      failure = " Bad dynamic constraint";
      return false;
    }
    if (!rigid) movers.clear();
  }
  jobPrintf("\n");
  return true;
}

// The molecule with every coordinate moved to its first value.
std::vector<double> startGeometry(const ConfJob& job, const ProfileMoves& moves) {
  std::vector<double> xyz;
  for (const ConfAtom& a : job.atoms) xyz.insert(xyz.end(), {a.x, a.y, a.z});
  for (std::size_t i = 0; i < job.dyncons.size(); ++i) {
    const DynamicConstraint& d = job.dyncons[i];
    if (kindOf(d) == 4) {
      // Measured on the geometry as already moved for the earlier constraints, since their moves
      // may have changed this value.
      const double now = measure(xyz, d);
      // Takes the short way round: from -170 to 170 the difference of 340 becomes a turn of -20
      // degrees.
      moveBy(xyz, d, moves.movers[i], moves.reversed[i], std::remainder(d.start - now, 360.0));
    } else {
      moveBy(xyz, d, moves.movers[i], moves.reversed[i], d.start - measure(xyz, d));
    }
  }
  return xyz;
}

// The keywords of the points' sub-jobs, held by constraints. Symmetry stays on only when asked
// for, or when every coordinate is an angle the moves drive (they keep the molecule's symmetry).
std::string pointKeywords(const ConfJob& job, const ProfileMoves& moves) {
  std::string keywords = subJobKeywords(job);
  if (!holdsWord(keywords, "CONSTRAIN")) keywords += " CONSTRAIN";
  bool angles = true;
  // One distance, torsion or coordinate without movers is enough to clear the flag. Without rigid
  // moves all the mover lists are empty, so angles do not keep symmetry on either.
  for (std::size_t i = 0; i < job.dyncons.size(); ++i)
    angles = angles && kindOf(job.dyncons[i]) == 3 && !moves.movers[i].empty();
  if (!(job.optionBits & (kBitKeepSym | kBitNoSymmetry)) && !angles) keywords += " NOSYMTRY";
  return keywords;
}

void reportStep(std::size_t s, std::size_t points, long& lastReport) {
  const long now = static_cast<long>(std::time(nullptr));
  // The first and last points are always reported, those between only when more than 3 seconds
  // have passed, so quick points do not flood the progress display.
  if (s == 0 || s + 1 == points || now - lastReport > 3) {
    char step[64];
    std::snprintf(step, sizeof step, "Step %d of %d", static_cast<int>(s + 1), static_cast<int>(points));
    reportSubJobProgress(step);
    lastReport = now;
  }
}

// What the points' back-end runs carry from one to the next.
struct SubJobPoints {
  std::string keywords;
  std::vector<double> hessian;  // each run's Hessian goes into the next point's archive
  // Handed to the next run as its incoming energy; a point that yields no energy leaves it
  // unchanged.
  double lastEnergy = 0;
};

// The method runs in a back end: each point is a sub-job of its own, held by constraints. A
// failure at the first point prints the sub-job's output.
int runPointSubJob(ConfJob& job, std::size_t s, std::vector<double>& xyz, const std::vector<double>& targets,
                   SubJobPoints& sub, double& energy) {
  const std::string directory = jobSubdirectory(job.namePrefix + std::to_string(s + 1));
  energy = sub.lastEnergy;
  int r =
      runSubJobForEnergy(job, directory, 0, sub.keywords, xyz, energy, &job.dyncons, &targets, &sub.hessian);
  // A return of 0 counts as success only if an energy came back; other codes pass through, so the
  // caller sees 1, -33 or a failure just as from the mechanics.
  r = r == 0 ? (energy == kNoEnergy ? kConfFailed : 1) : r;
  if (energy != kNoEnergy) sub.lastEnergy = energy;
  if (r == kConfFailed && s == 0) {
    jobPrintf("!!! Error inside backend run:\n    Begin noisy output\n    ---------------------------\n\n");
    if (std::FILE* f = std::fopen((directory + "/output").c_str(), "re")) {
      char line[1024];
      while (std::fgets(line, sizeof line, f)) jobPrintf("%s", line);
      std::fclose(f);
    } else {
      jobPrintf("  ...No error text returned\n\n");
    }
  }
  return r;
}

// Prints the targets, not values measured on the final geometry.
void printPointRow(const ConfJob& job, std::size_t s, const std::vector<double>& targets, double energy,
                   int r) {
  jobPrintf(" %3d ) ", static_cast<int>(s + 1));
  for (std::size_t i = 0; i < job.dyncons.size(); ++i) {
    const int kind = kindOf(job.dyncons[i]);
    jobPrintf(kind == 2 ? " %9.4f " : (kind == 3 ? " %8.3f " : " %7.2f "), targets[i]);
  }
  jobPrintf(" %16.8f ", energy);
  jobPrintf(r == 1 ? "\n" : (r == -33 ? " Not Converged\n" : " Failed\n"));
}

}  // namespace

// Returns 1 once the schedule has been run through, even if points after the first failed;
// kConfFailed with failure set, or kConfStopped, otherwise. chosen and chosenEnergy may be null
// and are filled only in an equilibrium search outside the force-field test.
int runEnergyProfile(ConfJob& job, ConfMechanics& mech, std::string& failure, std::vector<double>* chosen,
                     double* chosenEnergy) {
  // Must come before the steps are collected: it rewrites the steps, the ranges and the profile
  // method in the job itself.
  if (job.method == 4) setUpForceFieldTest(job);
  std::vector<int> steps;
  for (const DynamicConstraint& d : job.dyncons) steps.push_back(d.steps);
  const bool ignoreWarn = (job.optionBits & kBitIgnoreWarn) != 0;
  const std::vector<std::vector<int>> points = profileSchedule(steps, job.profileMethod, failure, ignoreWarn);
  if (points.empty()) return kConfFailed;
  // Without rigid moves the minimiser alone brings each point to its targets.
  const bool rigid = !(job.optionBits & kBitNoRigid);
  if (!rigid && job.noOpt != 0) {
    failure = " 'NORIGIDMOVE' and 'NOOPT' cannot be used together";
    return kConfFailed;
  }
  const std::size_t c = job.dyncons.size();
  ProfileMoves moves;
  if (!prepareMoves(job, steps, rigid, moves, failure)) return kConfFailed;
  std::vector<double> xyz = startGeometry(job, moves);
  std::vector<double> energies;
  std::vector<std::vector<double>> geometries;
  // The first point has all counters at 0, which startGeometry has already set up, so the first
  // pass moves nothing.
  std::vector<int> previous = points[0];
  long lastReport = 0;
  SubJobPoints sub;
  if (job.subJobMode != 0) sub.keywords = pointKeywords(job, moves);
  for (std::size_t s = 0; s < points.size(); ++s) {
    std::vector<double> targets(c);
    for (std::size_t i = 0; i < c; ++i) {
      // Only the change since the last point is applied, to the geometry that point left behind,
      // so a relaxed structure carries over. A counter going back from 4 to 0 moves by -4 steps at
      // once.
      if (points[s][i] != previous[i])
        moveBy(xyz, job.dyncons[i], moves.movers[i], moves.reversed[i],
               (points[s][i] - previous[i]) * moves.delta[i]);
      // Computed from the start value rather than summed up, so rounding does not build up: start
      // 60, step 10 and counter 3 give 90.
      targets[i] = job.dyncons[i].start + points[s][i] * moves.delta[i];
    }
    previous = points[s];
    reportStep(s, points.size(), lastReport);
    if (confStopRequested()) return kConfStopped;
    double energy = kNoEnergy;
    const int r = job.subJobMode == 0
                      ? mech.minimizeConstrained(xyz, energy, job.dyncons, targets, job.noOpt == 0)
                      : runPointSubJob(job, s, xyz, targets, sub, energy);
    printPointRow(job, s, targets, energy, r);
    if (r == kConfFailed && s == 0) {
      failure = " Failed on first sub-step";
      return kConfFailed;
    }
    // A failed point still gets an entry, which keeps energies and geometries aligned with the
    // point numbers used for the extrema and the directories.
    energies.push_back(r == kConfFailed ? kNoEnergy : energy);
    geometries.push_back(xyz);
  }
  int m = 0, t = 0;
  profileExtrema(energies, m, t);
  if (job.printLevel > 1 || job.equilibrium) {
    jobPrintf("\n  Found local minima E = %16.8f   step %d \n", energies[m], m + 1);
    if (t > 0) jobPrintf("  Found transition state:%16.8f   step %d \n", energies[t], t + 1);
    jobPrintf("\n");
  }
  if (job.equilibrium && job.method != 4) {
    // A peak is preferred to the minimum; the lowest point is taken only when the profile has no
    // peak.
    const int x = t > 0 ? t : m;
    jobPrintf("\n\n  Extracting molecule %d\n", x + 1);
    if (chosen) *chosen = geometries[x];
    if (chosenEnergy) *chosenEnergy = energies[x];
    if (job.subJobMode != 0) extractPoint(job, x, static_cast<int>(points.size()));
  }
  return 1;
}

}  // namespace qv::conformers
