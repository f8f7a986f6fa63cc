// Properties of a wave function in a Gaussian basis at a list of points: the basis functions of
// each block of 128 points as rows of a buffer, then contracted with a density matrix or an
// orbital. Single precision throughout; coordinates in bohr.
//
// Blocks run in parallel on OpenMP threads (OMP_NUM_THREADS, unset = all cores), each thread
// with scratch of its own; every point's arithmetic is the same on any thread count, so the
// results are too, bit for bit. The kernels add into the caller's arrays and cannot fail.
#pragma once

#include <cstdint>

#include "qv/chem/molecule_view.h"

namespace qv::graphics::evaluate {

inline constexpr std::int32_t kBlockPoints = 128;
inline constexpr std::int32_t kExpTableSize = 150001;

// exp(-0.0001 i) for i = 0 .. 149999 and 0 for everything beyond; filled once by initExpTable.
extern float expTable[kExpTableSize];
void initExpTable();
// The table's stand-in for exp(-alphaR2): the nearest entry (index rounded at .51), 0 from 14.999951.
inline float tableExp(float alphaR2) {
  float t = (alphaR2 + 0.000049f) * 10000.0f;
  if (!(t < 150000.0f)) t = 150000.0f;
  return expTable[static_cast<std::int32_t>(t)];
}

// The basis as the archive gives it (views over the caller's arrays; counts are trusted).
struct GaussianBasis {
  chem::MoleculeViewF atoms;  // the centres (bohr)
  std::int32_t basisCount = 0;
  const std::int32_t* shells = nullptr;      // per shell: type (0 s, 1 sp or p, 2 d), primitives,
                                             // first primitive (from 1), atom (from 1), form
  const std::int32_t* atomShells = nullptr;  // per atom: first shell (from 1, 0 none), shells - 1
  const float* exponents = nullptr;          // per primitive
  const float* contractions = nullptr;       // per primitive: s, p, d, f coefficients
};

// Functions of a shell: s 1; sp 4, p 3 (form non-zero); Cartesian d 6, pure d 5; f 10 or 7.
inline std::int32_t shellFunctions(std::int32_t type, std::int32_t form) {
  switch (type) {
    case 0: return 1;
    case 1: return form != 0 ? 3 : 4;
    case 2: return form != 0 ? 5 : 6;
    case 3: return form != 0 ? 7 : 10;
    default: return 0;
  }
}

struct PointList {
  std::int32_t count = 0;
  const float* x = nullptr;
  const float* y = nullptr;
  const float* z = nullptr;
};

// Core value: points closer to an atom than its element's core radius read 1.0 (effective or
// semi-empirical cores heavier than neon). Squared radii in bohr^2 by atomic number 1..109.
extern const float coreRadiusTable[109];
struct CoreValue {
  const std::int32_t* atomicNumbers = nullptr;  // per atom
};

// values += density of the packed lower triangle P (row by row, plain elements) at each point;
// with `diagonal` only sum P(mu,mu) phi_mu^2. A non-null core sets core points to 1.0.
void densityKernel(const GaussianBasis& basis, const PointList& points, float* values, const float* density,
                   const CoreValue* core, bool diagonal);

// g += grad rho; then values = |g| and g = g / |g| (a zero gradient gives 0 and the zero vector).
void densityGradientKernel(const GaussianBasis& basis, const PointList& points, float* gx, float* gy, float* gz,
                           const float* density, float* values);

// values += orbital `orbital` (from 1) of the coefficient table (basisCount per orbital).
void moKernel(const GaussianBasis& basis, const PointList& points, float* values, std::int32_t orbital,
              const float* coefficients);

// g += grad psi; then values = |g| and g = g / |g| (a zero gradient gives 0 and the zero vector).
void moGradientKernel(const GaussianBasis& basis, const PointList& points, float* gx, float* gy, float* gz,
                      std::int32_t orbital, const float* coefficients, float* values);

// The orbitals of one spin for the local ionization energy.
struct SpinOrbitals {
  const float* coefficients = nullptr;  // basisCount per orbital
  const float* energies = nullptr;      // hartree (semi-empirical: eV), per stored orbital
  std::int32_t occupied = 0;            // doubly occupied (restricted) or this spin's electrons
  std::int32_t stored = 0;              // orbitals held; those beyond count as none
};

// Average local ionization energy: values = sum_i w_i psi_i^2 / rho where rho >= 2e-5, else the
// no-value marker. `spins` 1 (restricted: weight factor 2) or 2 (alpha, beta: factor 1 each);
// `variant` the digit of "ionizationN" (0 the plain words). semiEmpirical: no eV factor and the
// diagonal of P only.
void localIPKernel(const GaussianBasis& basis, const PointList& points, float* values, const float* density,
                   const SpinOrbitals* spins, std::int32_t spinCount, bool semiEmpirical, std::int32_t variant);

// The float with bit pattern 0x7FF00000: a point without a value.
float noValueMarker();

}  // namespace qv::graphics::evaluate
