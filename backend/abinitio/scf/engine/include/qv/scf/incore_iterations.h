// SCF iterations from stored integrals: the closed-shell loop over the double or the 4-byte
// store, the unrestricted loop, and their Fock builds (a symmetric matrix-vector product over the
// packed supermatrix). The loops run the engine's one iteration loop with the stored Fock
// builders. Each loop keeps its own DIIS matrix between cycles.
#pragma once

#include <cstdint>

#include "qv/scf/scf_iterations.h"
#include "qv/scf/scf_settings.h"

namespace qv::scf {

// The stored-integral loops' own convergence rule: the RMS density change at most this after at
// least three cycles, the energy change playing no part. An ENERGY= threshold therefore gives
// way to the RMS default of the job kind (the settings' energyDefault or gradientDefault).
double incoreRmsThreshold(const ScfConvergence& convergence, const ScfSettings& settings,
                          std::int32_t gradRequest);
// What the loops read besides the store; the driver fills it. Arrays point at element 1.
struct IncoreScfInput {
  std::int32_t n = 0;
  const std::int64_t* packIndex = nullptr;  // n x n
  const double* H = nullptr;                // packed core Hamiltonian
  const double* X = nullptr;                // orthogonalising matrix
  const double* S = nullptr;                // packed overlap (DIIS)
  // Each two-electron matrix symmetrised over the group (a skeleton store).
  bool symmetrise = false;
  std::int32_t nshell = 0, nsym = 1;
  const std::int32_t* shellImage = nullptr;
  const std::int32_t* invOp = nullptr;
  const double* ops = nullptr;
  const double* dRotation = nullptr;
  const std::int32_t* first = nullptr;
  const std::int32_t* count = nullptr;
  // diagonaliseFock over the symmetry blocks, else diagonaliseFockOneBlock.
  bool adapted = false;
  std::int32_t nblocks = 0;
  const std::int32_t* blockA = nullptr;
  const std::int32_t* blockB = nullptr;
  int threads = 1;  // the run's: of the DIIS products
};

// G = sum_KL A(IJ, KL) D_KL with D = 2 dP off the diagonal and dP on it; density elements of
// at most 1e-10 skip their column's scatter. D: K doubles of work.
void ifockrhf(double* G, const double* dP, const double* A, std::int32_t n, std::int64_t K,
              const std::int64_t* packIndex, double* D);
// The same over the 4-byte store with 4-byte sums; D4, G4: K floats of work.
void ifockrhfsp(double* G, const double* dP, const float* A4, std::int32_t n, std::int64_t K,
                const std::int64_t* packIndex, float* D4, float* G4);
// Ga = J(Pa + Pb) - K(Pa), Gb = J(Pa + Pb) - K(Pb) from the closed-shell store A and the
// exchange store X. W1, W2: K doubles of work.
void ifockuhf(std::int32_t n, std::int64_t K, const double* Pa, const double* Pb, const double* A, const double* X,
              const std::int64_t* packIndex, double* W1, double* W2, double* Ga, double* Gb);

// Words of work the loops carve (densities, Fock matrices, DIIS history and work matrices).
std::int64_t incoreIterationWords(std::int32_t n, bool unrestricted, bool singlePrecision);

// The settings are the job's typed ones; threshold: the RMS change of incoreRmsThreshold (the
// hybrid's first stage raises it to its floor). result: the cycle count, minus the cycle limit
// when it was reached, kScfStoppedByRequest after a termination request. E: in, the reference of the first
// energy change; out, the electronic energy of the last cycle. The orbitals hold the starting ones on entry
// and the final ones on return. work: incoreIterationWords words.
void irhf(const ScfSettings& settings, double threshold, const IncoreScfInput& in, std::int32_t nocc,
          const double* A, double* work, SpinOrbitals orbitals, double& E, std::int32_t& result);
// finalRms, when given: the RMS density change of the last cycle.
void irhfsp(const ScfSettings& settings, double threshold, const IncoreScfInput& in, std::int32_t nocc,
            const float* A4, double* work, SpinOrbitals orbitals, double& E, std::int32_t& result,
            double* finalRms = nullptr);
// spinSquared: <S**2> after convergence.
void iuhf(const ScfSettings& settings, double threshold, const IncoreScfInput& in, std::int32_t na,
          std::int32_t nb, const double* A, const double* X, double* work, SpinOrbitals alpha,
          SpinOrbitals beta, double& E, std::int32_t& result, double& spinSquared);

}  // namespace qv::scf
