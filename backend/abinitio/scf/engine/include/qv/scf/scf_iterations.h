// The direct RHF and UHF iterations: every cycle builds G(dP) of the density change with the
// direct Fock build, adds it to the Fock matrix carried between cycles, and runs DIIS, damping,
// the oscillation policy and the diagonalisation.
#pragma once

#include <cmath>
#include <cstdint>

#include "qv/chem/basis_set.h"
#include "qv/scf/scf_settings.h"

namespace qv::scf {

// What the iterations read; the driver fills it. Arrays point at element 1; matrices by columns.
struct DirectScfInput {
  std::int32_t natoms = 0, nshell = 0;
  std::int32_t n = 0;      // functions of the basis as used (reduced)
  std::int32_t ncart = 0;  // Cartesian functions (>= n)
  std::int32_t option = 0; // bit 0: symmetry skeleton in the build, and dF symmetrised with it
  std::int32_t adapted = 0;  // bit 0: diagonaliseFock over the symmetry blocks, else diagonaliseFockOneBlock
  const chem::ShellRecord* shells = nullptr;
  const std::int64_t* packIndex = nullptr;      // n x n
  const std::int64_t* packIndexCart = nullptr;  // ncart x ncart
  const std::int32_t* firstRed = nullptr;
  const std::int32_t* firstCart = nullptr;
  const std::int32_t* shellCount = nullptr;     // reduced functions of each shell
  const double* coords = nullptr;
  const double* primExp = nullptr;
  const double* primPairFactor = nullptr;
  const std::int32_t* shellPrimOffset = nullptr;
  const chem::PrimCoefRecord* coefs = nullptr;
  std::int32_t nprimTotal = 0;
  std::int32_t maxType = 0;                     // below 2: no D shells
  const double* H = nullptr;                    // packed core Hamiltonian
  const double* X = nullptr;                    // orthogonalising matrix
  const double* S = nullptr;                    // packed overlap (DIIS)
  std::int32_t nsym = 1;
  // Operations a full build's increment is averaged over: orbitals adapted to a group whose
  // Fock matrix is built without the skeleton need it symmetric beyond the build's screening.
  std::int32_t fullBuildGroup = 1;
  const std::int32_t* shellImage = nullptr;     // 48 x nshell
  const std::int32_t* invOp = nullptr;
  const double* ops = nullptr;
  const double* dRotation = nullptr;
  std::int32_t nblocks = 0;
  const std::int32_t* blockA = nullptr;
  const std::int32_t* blockB = nullptr;
  int threads = 1;  // the run's: of the Fock build, the DIIS products and the diagonalisation
};

// Status of iterations that a termination request (SIGTERM) ended.
inline constexpr std::int32_t kScfStoppedByRequest = INT32_MIN;

// Status: the cycle count after convergence, minus it when the cycle limit was reached,
// kScfStoppedByRequest after a termination request. The settings' convergence is the one used
// (the driver's default when they hold none). E: in, the starting E_old; out, the electronic
// energy of the last cycle. The orbitals hold the starting ones on entry and the last ones on return.
// scratch: words of work space.
// The orbitals of one spin: coefficients by columns (n x n) and their energies (n).
struct SpinOrbitals {
  double* C;
  double* e;
};
void drhf(const ScfSettings& settings, const DirectScfInput& in, std::int32_t nocc, double* scratch,
          std::int32_t words, SpinOrbitals orbitals, double& E, std::int32_t& status);
// spinSquared receives <S**2> after convergence.
void duhf(const ScfSettings& settings, const DirectScfInput& in, std::int32_t na, std::int32_t nb,
          double* scratch, std::int32_t words, SpinOrbitals alpha, SpinOrbitals beta, double& E,
          std::int32_t& status, double& spinSquared);

// The loop's cycle-limit, DIIS-start and oscillation policy (steps after the convergence test).
struct ScfLoopPolicy {
  bool dampOn;
  bool diisAllowed;
  bool diisOn = false;
  std::int32_t limit;
  std::int32_t oscillating = 0;  // oscillating cycles in a row
  double previousDelta = 0.0;
  // MAXCYCLE above 0 as given, 0 gives 50, negative 2 max(50, nocc).
  static std::int32_t cycleLimit(std::int32_t maxcycle, std::int32_t nocc);
  bool watchOscillation = true;  // off: the stored-integral loops, which have no such response
  ScfLoopPolicy(const ScfSettings& settings, std::int32_t nocc, bool watch = true)
      : dampOn(settings.damping),
        diisAllowed(settings.diis),
        limit(cycleLimit(settings.maxCycles, nocc)),
        watchOscillation(watch) {}
  // After cycle i with energy change dE and RMS change r: DIIS starts at r <= diisStart; when
  // watched, three oscillating cycles switch damping on, else DIIS on (each raising the limit by a
  // quarter and 5), else leave one more cycle. Returns true in that last case (the caller warns).
  bool afterCycle(std::int32_t i, double dE, double r, double diisStart);
};

// When the carried Fock matrix is rebuilt from the whole density, and how finely each build
// screens. A build drops quartets below tau = factor * sqrt(W) of its density change, so its error
// scales with tau; the errors of the increments add up in the carried matrix and would make the
// converged energy depend on the road (1e-6 hartree in benzene and caffeine 6-31G*). The matrix a
// run converges on carries the error of its last whole-density build and of the increments since:
// a run that converges while those increments' taus add up to more than 1% of the build's runs one
// more cycle with a whole-density build. Whole-density builds screen at the tight factor, whose
// error is a few 1e-10 hartree (caffeine 6-31G: 2e-9 at 1e-10, 2e-10 at 1e-11) and which costs
// a few per cent more than the loose one, so a run started from converged orbitals needs no
// rebuild. Increments screen at the loose factor until a
// rebuild and at the tight one after it, so that they stay within the rebuilt matrix's share.
struct FockRebuildRule {
  static constexpr double kShare = 0.01;
  static constexpr double kLoose = 1.0e-8;
  static constexpr double kTight = 1.0e-11;
  double fullTau = 0.0;        // tau of the last whole-density build
  double incrementTaus = 0.0;  // sum of the taus of the increments since
  bool rebuilt = false;        // a whole-density build after the first cycle has run
  bool accurate() const { return incrementTaus <= kShare * fullTau; }
  // tau of the next build over a density change of largest element W.
  double tau(bool whole, double W) const { return (whole || rebuilt ? kTight : kLoose) * std::sqrt(W); }
  void full(double tau, bool rebuild) {
    fullTau = tau;
    incrementTaus = 0.0;
    rebuilt = rebuilt || rebuild;
  }
  void increment(double tau) { incrementTaus += tau; }
};

}  // namespace qv::scf
