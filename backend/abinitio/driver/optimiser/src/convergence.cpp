// The end of every optimiser cycle: the step applied, its tables, the four tests, the
// sufficient-convergence rule and the termination request.
#include <algorithm>
#include <cmath>
#include <string>

#include "qv/chem/elements.h"
#include "qv/common/messages.h"
#include "qv/common/signals.h"
#include "qv/optimiser/optimiser.h"
#include "qv/optimiser/optimiser_constants.h"

using qv::chem::elementSymbols;
using qv::common::jobPrintf;
using qv::common::softKillRequested;

namespace qv::optimiser {

namespace {

// The extras add up, since each threshold is tested independently: hydrogen gets 0, carbon (6)
// 0.7, sulphur (16) 0.7 + 1.3 = 2.0 and bromine (35) 0.7 + 1.3 + 1.9 = 3.9 bohr.
double pairExtra(std::int32_t z) {
  double e = 0.0;
  if (z > 1) e += kPairExtraAboveH;
  if (z > 9) e += kPairExtraAboveRow1;
  if (z > 17) e += kPairExtraAboveRow2;
  return e;
}

// Gives exactly two characters, padding one-letter symbols with a blank so that the table columns
// line up. A number outside 1 to 114 becomes X and never indexes the symbol table.
std::string symbolOf(std::int32_t z) {
  std::string s = z >= 1 && z <= 114 ? std::string(elementSymbols[z]) : std::string("X");
  s.resize(2, ' ');
  return s.substr(0, 2);
}

}  // namespace

// Judges the step s against the geometry X and gradient g it belongs to, and adds it to X only
// when the run goes on. The caller must keep counter between cycles, because the
// sufficient-convergence rule counts through it.
ConvergenceResult newgeom(const ConvergenceTest& t, std::int32_t& counter, double* X, const double* g,
                          const double* s) {
  const bool table = t.printLevel >= 2;
  ConvergenceResult out;
  if (table)
    jobPrintf("\n     Atom Coordinate    Old value   Gradient (a.u.)     Step     New value \n"
              "     ---------------   -----------  ---------------   --------  -----------\n\n");
  double D = 0.0;
  for (std::int32_t i = 0; i < t.natoms; ++i) {
    if (table) {
      const std::string sym = symbolOf(t.atomicNumbers[i]);
      for (int k = 0; k < 3; ++k) {
        const std::int32_t j = 3 * i + k;
        const double x = X[j] * kBohrToAngstrom, st = s[j] * kBohrToAngstrom;
        if (k == 0)
          jobPrintf("        %s%3d   X       %10.5f      %8.5f     %9.5f   %10.5f\n", sym.c_str(), i + 1, x, g[j], st,
                    x + st);
        else
          jobPrintf("                %c       %10.5f      %8.5f     %9.5f   %10.5f\n", k == 1 ? 'Y' : 'Z', x, g[j], st,
                    x + st);
      }
    }
    // With k below i each pair is visited once, and a single atom gives no pair at all, so D stays
    // zero.
    for (std::int32_t k = 0; k < i; ++k) {
      double r2 = 0.0, sum2 = 0.0;
      for (int c = 0; c < 3; ++c) {
        const double d = X[3 * i + c] - X[3 * k + c];
        const double ds = s[3 * i + c] + s[3 * k + c];
        r2 += d * d;
        sum2 += ds * ds;
      }
      // Two carbons give 3.6 + 0.7 + 0.7 = 5.0 bohr, so the pair counts while r2 is below 25;
      // comparing squares saves a root.
      const double R = kPairRadiusBase + pairExtra(t.atomicNumbers[i]) + pairExtra(t.atomicNumbers[k]);
      if (r2 < R * R) D = std::max(D, sum2);
    }
  }
  double gmax = 0.0, smax = 0.0, ss = 0.0;
  for (std::int32_t j = 0; j < t.n; ++j) {
    gmax = std::max(gmax, std::fabs(g[j]));
    // The step is turned into Angstrom here, so rmsStep and maxStep are in Angstrom while the
    // gradient stays in atomic units.
    const double a = kBohrToAngstrom * s[j];
    smax = std::max(smax, std::fabs(a));
    ss += a * a;
  }
  out.rmsStep = std::sqrt(ss / t.n);
  out.maxStep = smax;
  bool converged = true;
  if (table)
    jobPrintf("\n\n                                RMS      Maximum   Tolerance   Cnvged?\n"
              "                             ---------  ---------  ---------   -------\n\n");
  // Besides choosing the table's word, this clears converged on a failure, so it has to be called
  // for each test even when no table is printed.
  auto verdict = [&](bool passed) {
    if (!passed) converged = false;
    return passed ? "yes" : " no";
  };
  // A gradient exactly equal to the tolerance passes this test.
  const char* gradient = verdict(!(gmax > t.tolg));
  if (table)
    jobPrintf("     Gradient                 %8.5f   %8.5f   %8.5f     %3s\n", t.rmsGradient, gmax, t.tolg, gradient);
  // Without a bonded pair that moved, the largest single component stands in for the pair measure.
  if (!(D > 0.0)) D = smax;
  out.D = D;
  const char* coordinates = verdict(D < t.tolbond);
  if (table)
    jobPrintf("     Coordinate changes       %8.5f   %8.5f   %8.5f     %3s\n", out.rmsStep, smax, t.tolbond, coordinates);
  // Only a search that wants negative eigenvalues is tested on their number; for a minimum (T = 0)
  // the count matters just in the sufficient rule below.
  if (t.T > 0) {
    const char* negative = verdict(t.nneg == t.T);
    if (table) jobPrintf("     Negative Eigenvaules               %2d         %2d           %s\n", t.nneg, t.T, negative);
  }
  // A zero or negative energy tolerance makes this test fail whatever the energy change is.
  const char* energy = verdict(t.tolEnergy > 0.0 && std::fabs(t.dE) < t.tolEnergy);
  if (table) jobPrintf("     Energy Changes                      %8.5f   %8.5f     %3s\n", t.dE, t.tolEnergy, energy);
  const bool gradientMet = !(gmax > t.tolg), coordinatesMet = D < t.tolbond,
             energyMet = t.tolEnergy > 0.0 && std::fabs(t.dE) < t.tolEnergy;
  bool bySufficient = false;
  if (t.sufficient && t.nneg == t.T) {
    const int k = (D < t.tolbond ? 1 : 0) + (std::fabs(t.dE) <= t.tolEnergy ? 1 : 0) + (gmax < t.tolg ? 1 : 0);
    // Small steps and energy changes say nothing while the gradient is large: a stiff Hessian
    // takes short steps far from the minimum, or a saddle search stalls without negative
    // curvature. The rule may waive the step and energy tests, never the gradient test; and it
    // waives the step test only once the energy has stopped falling: steps that creep along soft
    // torsions under a met gradient still lower the energy by several 1e-6 a cycle, and a run
    // ended there stops 1e-5 or more above the minimum.
    if (k >= 2 && !converged && gradientMet) {
      // The increment comes first, so the third qualifying cycle in a row can end the run. If that
      // cycle still has too large a step and a changing energy, the counter stays up and the next
      // qualifying cycle is tried again.
      if (++counter >= 3 && (coordinatesMet || std::fabs(t.dE) <= kScfEnergyNoise))
        converged = bySufficient = true;
    } else {
      counter = 0;
    }
  }
  bool stopped = false;
  // A termination request ends the loop through converged, while stopped keeps byTests false so
  // that callers can tell it from real convergence.
  if (softKillRequested() == 1) {
    converged = stopped = true;
    jobPrintf("\n  Termination request received\n");
  }
  if (!converged) {
    // On convergence X is left alone, so it remains the geometry at which the gradient was taken.
    // In a partial optimisation, atoms whose flag is not 1 keep their position.
    for (std::int32_t i = 0; i < t.natoms; ++i) {
      if (t.partial && t.freeFlags != nullptr && t.freeFlags[i] != 1) continue;
      for (int c = 0; c < 3; ++c) X[3 * i + c] += s[3 * i + c];
    }
  } else if (table) {
    jobPrintf("\n\n *************************************************\n"
              " **  CONVERGENCE CRITERIA APPARENTLY SATISFIED  **\n"
              " *************************************************\n\n\n");
  }
  out.converged = converged;
  out.byTests = converged && !stopped;
  out.maxGradient = gmax;
  out.tolg = t.tolg;
  out.gradientMet = gradientMet;
  out.coordinatesMet = coordinatesMet;
  out.energyMet = energyMet;
  out.bySufficient = bySufficient;
  return out;
}

// Prints nothing unless the tests themselves ended the run. A test may read "not met" here when
// the sufficient rule waived it.
void convergenceReport(const ConvergenceResult& r) {
  if (!r.byTests) return;
  auto mark = [](bool met) { return met ? "met" : "not met"; };
  jobPrintf("\n  Convergence tests: gradient %s, coordinate changes %s, energy change %s%s\n", mark(r.gradientMet),
            mark(r.coordinatesMet), mark(r.energyMet),
            r.bySufficient ? " (sufficient convergence: two of the three for three cycles)" : "");
  jobPrintf("  Largest gradient component %10.7f hartree/bohr (TOLG %10.7f)\n", r.maxGradient, r.tolg);
}

}  // namespace qv::optimiser
