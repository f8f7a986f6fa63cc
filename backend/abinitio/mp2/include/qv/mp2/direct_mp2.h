// The direct MP2 drivers: the correlated occupied orbitals are taken in batches, and for every
// batch the screened integrals are generated again, one index transformed at once to the batch's
// orbitals and the other three transformed and summed into the pair energies. drmp2 takes a
// closed shell, dump2 an unrestricted wave function. Not reentrant (the integral kernels and the
// list counts keep static storage).
#pragma once

#include <cstdint>

#include "qv/chem/basis_set.h"

namespace qv::mp2 {

// Byte limit of the half-transformed arrays when MEMORY= is not given.
inline constexpr std::int64_t kMp2DefaultByteLimit = 15728640;
// Screening threshold of pairs and single integrals.
inline constexpr double kMp2Tau = 1e-10;
// Words the integral pass needs beyond its fixed tables.
inline constexpr std::int64_t kMp2MinimumFreeWords = 20000;
// Status of a driver that cannot hold one orbital's half-transformed array.
inline constexpr std::int32_t kMp2StatusShortage = -9;

// The basis and geometry as the integral pass reads them, over Cartesian functions. Arrays point
// at element 1; pairMap is ncart x ncart (column-major) of 1-based packed positions.
struct Mp2Basis {
  std::int32_t nshell = 0;
  std::int32_t ncart = 0;
  std::int32_t maxType = 0;  // 2 or more: D shells present
  std::int32_t nprimTotal = 0;
  const chem::ShellRecord* shells = nullptr;
  const std::int32_t* firstCart = nullptr;
  const std::int64_t* pairMap = nullptr;
  const double* coords = nullptr;  // bohr, 3 per atom
  const double* primExp = nullptr;
  const chem::PrimCoefRecord* coefs = nullptr;  // as pairPrimitives finishes them
  const double* primPairFactor = nullptr;
  const std::int32_t* shellPrimOffset = nullptr;
};

struct Mp2Control {
  std::int32_t printLevel = 1;
  std::int64_t byteLimit = kMp2DefaultByteLimit;  // of the half-transformed arrays together
  // When the byte limit holds no orbital's arrays, take them from the end of the work instead,
  // as many orbitals as it holds beside the integral pass (the job's scratch, which the memory
  // estimate sizes for one orbital). Off: such a limit is a shortage.
  bool arraysInWork = false;
  // With arraysInWork: words of the job memory beyond the work, which the arrays may take in a
  // block of their own (more orbitals a pass than the byte limit holds), the rest of a pass
  // still at the end of the work.
  std::int64_t spareWords = 0;
  int threads = 1;  // the run's: of the integral passes and the energy
};

// Orbitals of one spin: ncart x nmo coefficients by columns (Cartesian rows) and nmo energies,
// occupied before virtual.
struct Mp2Orbitals {
  const double* C = nullptr;
  const double* e = nullptr;
};

// E2 of a closed shell with orbitals nfrz+1 .. nocc correlated. avail: words of work that may be
// used (the half-transformed array too, with arraysInWork). On a shortage of the half-transformed array the
// status becomes -9 and E2 is left as it was; otherwise the status is untouched. Fewer than 20000 free words
// after the fixed tables, or a failed checkWorkMemory, end the job with status 9.
void drmp2(const Mp2Basis& basis, std::int32_t nfrz, std::int32_t nocc, std::int32_t nmo, std::int64_t avail,
           double* work, const Mp2Control& control, Mp2Orbitals orbitals, double& E2, std::int32_t& status);

// The same for an unrestricted wave function with nalpha >= nbeta occupied orbitals per spin.
void dump2(const Mp2Basis& basis, std::int32_t nfrz, std::int32_t nalpha, std::int32_t nbeta, std::int32_t nmo,
           std::int64_t avail, double* work, const Mp2Control& control, Mp2Orbitals alpha, Mp2Orbitals beta,
           double& E2, std::int32_t& status);

}  // namespace qv::mp2
