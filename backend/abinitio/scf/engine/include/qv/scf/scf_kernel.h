// The one SCF iteration loop. The loop owns the cycle count, the termination poll, the progress
// line, the energy change, the convergence rule, the cycle limit with its DIIS-start and
// oscillation policy, and the order of a cycle; a variant plugs in its steps: the Fock builder
// (direct increments, a stored supermatrix in 8 or 4 bytes; one spin or two), DIIS, the
// diagonalisation, the damping and its printed lines.
#pragma once

#include <cmath>
#include <cstdint>

#include "qv/common/signals.h"
#include "qv/common/step_progress.h"
#include "qv/fortio/fortio.h"
#include "qv/scf/scf_iterations.h"
#include "qv/scf/scf_settings.h"

namespace qv::scf::kernel {

// When the iterations have converged. The direct rule tests the change between the density the
// Fock matrix was built from and the density of its orbitals, with the energy change beside it;
// the stored-integral loops keep a rule of their own (`incoreRmsThreshold`): the change between
// the last two densities the matrix was built from, alone, after a least number of cycles.
struct ConvergenceRule {
  enum class Kind { direct, storedRms };
  Kind kind = Kind::direct;
  ScfConvergence threshold;
  std::int32_t minimumCycles = 1;

  static ConvergenceRule direct(const ScfConvergence& c) { return {Kind::direct, c, 1}; }
  static ConvergenceRule storedRms(double rms, std::int32_t minimumCycles) {
    return {Kind::storedRms, {ScfConvergenceKind::rmsDensity, rms}, minimumCycles};
  }
  // The stored rule measures the density change before the diagonalisation, the direct one after.
  bool measuredBeforeDiagonalising() const { return kind == Kind::storedRms; }
  bool met(std::int32_t cycle, double dE, double rms) const {
    if (kind == Kind::storedRms) return rms <= threshold.value && cycle >= minimumCycles;
    return threshold.kind == ScfConvergenceKind::energy ? std::fabs(dE) <= threshold.value && rms <= 0.01
                                                        : std::fabs(dE) <= 1.0e-5 && rms <= threshold.value;
  }
};

// A termination request ends the iterations where they are; nothing of the run is kept.
inline bool stopRequested() {
  if (common::softKillRequested() == 0) return false;
  fortio::writeRecord(6, "");
  fortio::writeRecord(6, "  SCF stopped by request (SIGTERM)");
  fortio::writeRecord(6, "");
  return true;
}

// What a run of the loop gives: the status (the cycle count after convergence, minus it at the
// cycle limit, kScfStoppedByRequest after a termination request), the electronic energy of the
// last cycle and the density change of the last cycle.
struct Outcome {
  std::int32_t status = 0;
  double energy = 0.0;
  double rms = 0.0;
};

// The steps a variant gives (each a member of Steps):
//   double start(double E)              arrays, tables, the first density, the head lines; returns
//                                       the reference of the first energy change
//   bool build(int cycle)               the Fock matrix of this cycle's density; false when the
//                                       build polls for a termination request (a request ends it
//                                       between batches, its matrix then incomplete)
//   double change()                     the RMS density change the rule tests
//   void settle()                       the stored rule was met: the matrix the energy is taken from
//   void extrapolate(bool diis)         DIIS over the Fock matrices (its error for the cycle line)
//   double energy()                     the electronic energy of the built matrix
//   void diagonalise(bool diis)         new orbitals from the (extrapolated) matrix and their density
//   void printCycle(int cycle, double E, double dE, double rms)
//   bool rebuildFirst()                 converged on a matrix that is not accurate enough: one more
//                                       cycle from the whole density before finishing
//   bool fractional()                   the density the rule measured has a degenerate level's
//                                       electrons spread over it (symmetricDensity): no determinant,
//                                       so converging on it is a failure
//   void finish(int cycle, double dE, double rms)   the converged lines (<S**2> of two spins)
//   void fail(int cycle, double rms)    the lines of a run at its cycle limit
//   void damp(bool on, double rms)      damping of a large density change
//   void carry()                        the Fock matrix carried to the next cycle
template <class Steps>
Outcome iterate(Steps& s, const ConvergenceRule& rule, ScfLoopPolicy& policy, double diisStart, double E) {
  Outcome out;
  out.energy = E;
  double Eold = s.start(E);
  const bool early = rule.measuredBeforeDiagonalising();
  for (std::int32_t i = 1;; ++i) {
    if (stopRequested()) {
      out.status = kScfStoppedByRequest;
      return out;
    }
    common::reportScfCycle(i);
    if (!s.build(i) && stopRequested()) {
      out.status = kScfStoppedByRequest;
      return out;
    }
    bool met = false;
    double r = 0.0;
    if (early) {
      r = s.change();
      met = rule.met(i, 0.0, r);
      if (met) s.settle();
    }
    s.extrapolate(policy.diisOn);
    const double Ei = s.energy();
    out.energy = Ei;
    const double dE = Ei - Eold;
    if (!early) {
      s.diagonalise(policy.diisOn);
      r = s.change();
      met = rule.met(i, dE, r);
    }
    out.rms = r;
    s.printCycle(i, Ei, dE, r);
    if (met && s.fractional()) {
      out.status = -i;
      s.fail(i, r);
      return out;
    }
    // A run at its cycle limit keeps what it has rather than fail for the last digits.
    if (met && (i >= policy.limit || !s.rebuildFirst())) {
      out.status = i;
      s.finish(i, dE, r);
      return out;
    }
    if (early) s.diagonalise(policy.diisOn);
    if (i >= policy.limit) {
      out.status = -i;
      s.fail(i, r);
      return out;
    }
    s.damp(policy.dampOn, r);
    if (policy.afterCycle(i, dE, r, diisStart)) fortio::writeRecord(6, " Detecting oscillation in SCF");
    s.carry();
    Eold = Ei;
  }
}

}  // namespace qv::scf::kernel
